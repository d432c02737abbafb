#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace arvel {

enum class Answer { Yes, No };

// A modal Yes/No question with the warning icon and No as the default
// button (the original platform's style 308).
Answer askYesNo(QWidget *parent, const QString &text, const QString &title);

// For tests: the next question is not shown but answered with `answer`;
// nullopt withdraws an answer no question took.
void setNextAnswer(std::optional<Answer> answer);
struct AskedQuestion {
    QString text;
    QString title;
};
// The last question asked since the previous call, if any.
std::optional<AskedQuestion> takeAskedQuestion();

} // namespace arvel
