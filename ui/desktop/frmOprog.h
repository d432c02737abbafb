#pragma once

#include <QDialog>
#include <QString>

#include "platform/ShellOpen.h"

class QDate;
class QLabel;
class QPushButton;

namespace arvel {

class PersistentSurface;

// The About window: who made the program, its version and date, a link to
// the maker's site and the three-band picture.
class frmOprog : public QDialog {
    Q_OBJECT

public:
    // The link's address goes to `open`.
    explicit frmOprog(QWidget *owner = nullptr, ShellOpenHandler open = shellOpen);

    QLabel *Image1() const { return Image1_; }
    QLabel *Label1() const { return Label1_; }
    QString Label1Tag() const { return Label1Tag_; }
    PersistentSurface *Picture1() const { return Picture1_; }
    QPushButton *OK() const { return OK_; }

    void Label1_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Form_Load();
    QLabel *addLabel(int left, int top, const QString &text);

    QLabel *Image1_ = nullptr;
    QLabel *Label1_ = nullptr;
    QString Label1Tag_;
    ShellOpenHandler open_;
    PersistentSurface *Picture1_ = nullptr;
    QPushButton *OK_ = nullptr;
};

// Loads the About window, shows it modally over owner and unloads it.
void showAboutWindow(QWidget *owner);

// "22 декабря 2026 год": day, month in the genitive, year, then "год".
QString releaseDateText(const QDate &date);

} // namespace arvel
