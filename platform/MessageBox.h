#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace arvel {

enum class Answer { Yes, No };

// A modal Yes/No question with the warning icon and No as the default
// button.
Answer askYesNo(QWidget *parent, const QString &text, const QString &title);

// Who asks a Yes/No question of the user: askYesNo, or a test's own answer.
using YesNoQuestion =
    std::function<Answer(QWidget *parent, const QString &text, const QString &title)>;

} // namespace arvel
