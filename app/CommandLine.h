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

// The stations to open that the command line names (files or addresses,
// relative paths made absolute against folder); Qt's own options are gone
// from arguments by then.
QStringList addressesToOpen(const QStringList &arguments, const QString &folder);

// The same on the process's own arguments and locale: prints the answer and
// gives the exit status, or nothing when the program is to start.
std::optional<int> answerFromTerminal(int argc, char **argv);

} // namespace arvel
