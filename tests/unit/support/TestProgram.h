#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include "app/Program.h"
#include "platform/MessageBox.h"
#include "ui/desktop/Tray.h"
#include "ui/mainwindow/frmForma.h"

namespace arvel::test {

// A Yes/No question the test answers itself, remembering what was asked.
// Without an answer the real question is shown.
class CannedQuestion {
public:
    struct Asked {
        QString text;
        QString title;
    };

    void answerNext(std::optional<Answer> answer) { next_ = answer; }
    // The last question asked since the previous call, if any.
    std::optional<Asked> takeAsked()
    {
        std::optional<Asked> last;
        last.swap(asked_);
        return last;
    }
    YesNoQuestion asker()
    {
        return [this](QWidget *parent, const QString &text, const QString &title) {
            asked_ = Asked{text, title};
            if (!next_)
                return askYesNo(parent, text, title);
            const Answer answer = *next_;
            next_.reset();
            return answer;
        };
    }

private:
    std::optional<Answer> next_;
    std::optional<Asked> asked_;
};

// The program's parts under test, made and connected as the program makes
// them, one set at a time; the window starts hidden.
struct TestProgram {
    CannedQuestion question;
    std::unique_ptr<Program> program;
};

inline TestProgram &testProgram()
{
    static TestProgram current;
    return current;
}

// Options as the program's own, but with the test's exit answers and a
// volume file of the test's own, so that no run starts at another's volume.
inline ProgramOptions testOptions()
{
    static QTemporaryDir volumeFolder;
    ProgramOptions options;
    options.exitQuestion = testProgram().question.asker();
    const QString volume = volumeFolder.filePath(QString::fromLatin1(kVolumeFileName));
    options.volume = {volumeFolder.path(), volume, volume};
    return options;
}

// Replaces the parts under test by new ones.
inline Program &startProgram(ProgramOptions options = testOptions())
{
    TestProgram &current = testProgram();
    current.program.reset();
    current.program = std::make_unique<Program>(std::move(options));
    return *current.program;
}

// The parts under test; made with the test options when there are none.
inline Program &program()
{
    TestProgram &current = testProgram();
    if (!current.program)
        startProgram();
    return *current.program;
}

// The windows must go before the application does.
inline void endProgram()
{
    testProgram().program.reset();
}

inline CannedQuestion &exitQuestion()
{
    return testProgram().question;
}

inline frmForma &Forma()
{
    return program().window();
}

inline Tray &tray()
{
    return program().tray();
}

} // namespace arvel::test
