#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace arvel {

namespace {
std::optional<Answer> nextAnswer;
std::optional<AskedQuestion> asked;
} // namespace

Answer askYesNo(QWidget *parent, const QString &text, const QString &title)
{
    asked = AskedQuestion{text, title};
    if (nextAnswer) {
        const Answer answer = *nextAnswer;
        nextAnswer.reset();
        return answer;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // The program speaks Russian whatever the system's language; the letters
    // answer as the English ones did.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Нет"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes) ? Answer::Yes : Answer::No;
}

void setNextAnswer(std::optional<Answer> answer)
{
    nextAnswer = answer;
}

std::optional<AskedQuestion> takeAskedQuestion()
{
    std::optional<AskedQuestion> last;
    last.swap(asked);
    return last;
}

} // namespace arvel
