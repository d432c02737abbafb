#pragma once

#include <QApplication>

namespace arvel {

// The program's application object. An error that escapes an event handler
// is caught here, so that one failing handler never ends the program (and
// with it the favourites of the run, which only the exit writes).
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Handler errors caught since the start.
    int caughtErrors() const { return caughtErrors_; }
    // For tests: the next error is reported as if it were the first.
    void resetReportForTests() { reported_ = false; }

private:
    void report(const char *what);

    int caughtErrors_ = 0;
    bool reported_ = false;
};

} // namespace arvel
