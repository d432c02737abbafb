/*
 * Splits the process's arguments into options answered with text on the terminal and names of
 * stations to open. answerFromTerminal decodes argv and asks answerInfoOption, whose empty result
 * means the program is to start. addressesToOpen walks a list of its own and keeps what is not an
 * option. Both walks begin at index 1 and take "--" as the end of the options, so they agree on
 * what a leading dash means.
 */
#include "app/CommandLine.h"

#include "model/state/BuildSettings.h"
#include "playback/OutsideAddress.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace arvel {

namespace {
// The program speaks Russian; a terminal in another language gets English.
bool speaksRussian(const QLocale &locale)
{
    // Only the language counts, not the territory: a Ukrainian or Belarusian locale gets the
    // Russian help, a German one the English.
    switch (locale.language()) {
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
        return true;
    default:
        return false;
    }
}

QString helpText(bool russian)
{
    if (russian)
        return u"Использование: arvel [--help | --version] [ФАЙЛ | АДРЕС]\n"
               "\n"
               "Радиоприёмник ARVEL: 452 интернет-радиостанции в десяти разделах,\n"
               "свой раздел «Избранное» и значок в области уведомлений.\n"
               "Повторный запуск показывает окно уже запущенной программы.\n"
               "\n"
               "  -h, --help     показать эту справку и выйти\n"
               "  --version      показать версию и выйти\n"
               "  ФАЙЛ | АДРЕС   играть список станций (.pls, .m3u, .xspf, .asx)\n"
               "                 или адрес потока (http://…, mms://…)\n"
               "\n"
               "Настройки хранятся в Arvel.ini и Arvel-player.ini рядом с программой,\n"
               "если в её папку можно писать, иначе в $XDG_CONFIG_HOME/arvel/\n"
               "(по умолчанию ~/.config/arvel/). Подробнее: man arvel.\n"_s;
    return u"Usage: arvel [--help | --version] [FILE | ADDRESS]\n"
           "\n"
           "Радиоприёмник ARVEL, an internet radio receiver: 452 stations in ten\n"
           "sections, a section of favourites and an icon in the notification area.\n"
           "A second start shows the window of the one already running.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  --version      show the version and exit\n"
           "  FILE | ADDRESS play a station file (.pls, .m3u, .xspf, .asx)\n"
           "                 or a stream address (http://…, mms://…)\n"
           "\n"
           "Settings are kept in Arvel.ini and Arvel-player.ini beside the program\n"
           "while its folder can be written, otherwise in $XDG_CONFIG_HOME/arvel/\n"
           "(by default ~/.config/arvel/). See man arvel.\n"_s;
}
} // namespace

std::optional<InfoAnswer> answerInfoOption(const QStringList &arguments, const QLocale &locale)
{
    // The first argument is the program itself; "--" ends the options.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // What follows "--" is a name even if it looks like an option: "arvel -- --help" prints
        // nothing here and leaves "--help" to addressesToOpen.
        if (argument == "--"_L1)
            break;
        // The first option recognised wins, so "--version --help" prints the version. The match is
        // exact; "--help=x" passes by.
        if (argument == "--help"_L1 || argument == "-h"_L1)
            return InfoAnswer{0, helpText(speaksRussian(locale)).toUtf8()};
        if (argument == "--version"_L1)
            return InfoAnswer{0, u"arvel %1\n"_s.arg(ProgramVersion()).toUtf8()};
    }
    return std::nullopt;
}

QStringList addressesToOpen(const QStringList &arguments, const QString &folder)
{
    QStringList addresses;
    // True until the first "--". For "-x a.pls -- -b.pls", "-x" is skipped, "a.pls" kept, "--"
    // consumed and "-b.pls" kept, which gives two addresses in the order typed.
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (options && argument == "--"_L1) {
            options = false;
            continue;
        }
        // Unknown options are dropped without a word, and so is a lone "-".
        if (options && argument.startsWith(u'-'))
            continue;
        addresses.append(absoluteOutsideAddress(argument, folder));
    }
    return addresses;
}

std::optional<int> answerFromTerminal(int argc, char **argv)
{
    // Built by hand from argv in the terminal's encoding, since no application object is needed
    // here to supply the arguments.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const std::optional<InfoAnswer> answer = answerInfoOption(arguments, QLocale::system());
    if (!answer)
        return std::nullopt;
    // The size is that of the UTF-8 bytes, not of the characters, so the Russian text comes out
    // whole.
    std::fwrite(answer->text.constData(), 1, static_cast<size_t>(answer->text.size()), stdout);
    return answer->status;
}

} // namespace arvel
