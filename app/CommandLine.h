#pragma once

#include <QByteArray>
#include <QLocale>
#include <QStringList>

#include <optional>

namespace arvel {

// What a terminal asks of the program before any window: --help or
// --version print and end. Every other argument is left to the program.
struct InfoAnswer {
    int status = 0;
    QByteArray text; // UTF-8, for standard output
};

std::optional<InfoAnswer> answerInfoOption(const QStringList &arguments, const QLocale &locale);

// The same on the process's own arguments and locale: prints the answer and
// gives the exit status, or nothing when the program is to start.
std::optional<int> answerFromTerminal(int argc, char **argv);

} // namespace arvel
