/*
 * Checks how the command line is read, first for the options that are answered with text and then
 * for the files and addresses left to open. The answering cases are a table: each row gives
 * arguments, a locale and the expected outcome, and one test function runs them all. Both
 * functions under test get their arguments, locale or folder as parameters, so no application
 * object is needed.
 */
#include <QTest>

#include "app/CommandLine.h"
#include "model/state/BuildSettings.h"

using namespace Qt::StringLiterals;

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void addressesToOpen();
};

void CommandLineTest::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("says");

    // The closing newline matters: answers() compares a text that ends in one exactly, and only
    // searches for the others.
    const QString version = u"arvel "_s + arvel::ProgramVersion() + u'\n';
    QTest::newRow("nothing") << QStringList{u"arvel"_s} << u"ru_RU"_s << false << QString();
    QTest::newRow("help, Russian")
        << QStringList{u"arvel"_s, u"--help"_s} << u"ru_RU"_s << true << u"Использование: arvel"_s;
    // A Ukrainian locale is expected to get the Russian help text.
    QTest::newRow("short help, Ukrainian")
        << QStringList{u"arvel"_s, u"-h"_s} << u"uk_UA"_s << true << u"показать версию"_s;
    QTest::newRow("help, English")
        << QStringList{u"arvel"_s, u"--help"_s} << u"en_GB"_s << true << u"Usage: arvel"_s;
    QTest::newRow("version") << QStringList{u"arvel"_s, u"--version"_s} << u"C"_s << true
                             << version;
    QTest::newRow("after another argument")
        << QStringList{u"arvel"_s, u"-style"_s, u"fusion"_s, u"--version"_s} << u"C"_s << true
        << version;
    // Qt's own options and what follows "--" are not ours.
    QTest::newRow("Qt's options") << QStringList{u"arvel"_s, u"-platform"_s, u"xcb"_s} << u"C"_s
                                  << false << QString();
    QTest::newRow("after the end of options")
        << QStringList{u"arvel"_s, u"--"_s, u"--help"_s} << u"C"_s << false << QString();
}

void CommandLineTest::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(bool, answered);
    QFETCH(QString, says);

    const auto answer = arvel::answerInfoOption(arguments, QLocale(locale));
    // QCOMPARE leaves the function on a mismatch, so the dereferences below are reached only with
    // an answer present.
    QCOMPARE(answer.has_value(), answered);
    if (!answered)
        return;
    QCOMPARE(answer->status, 0);
    const QString text = QString::fromUtf8(answer->text);
    if (says.endsWith(u'\n'))
        QCOMPARE(text, says);
    else
        QVERIFY2(text.contains(says), qPrintable(text));
}

void CommandLineTest::addressesToOpen()
{
    // What is left once Qt has taken its own options: files and addresses,
    // relative files made absolute for the running program to read.
    const QStringList arguments{u"arvel"_s,     u"--unknown"_s,
                                u"radio.pls"_s, u"http://a.example/x"_s,
                                u"--"_s,        u"-odd name.m3u"_s};
    // The unknown option before "--" is dropped, while "-odd name.m3u" after it counts as a file
    // despite its dash. The http address stays as it is; only the two file names get the folder in
    // front.
    QCOMPARE(arvel::addressesToOpen(arguments, u"/home/user"_s),
             (QStringList{u"/home/user/radio.pls"_s, u"http://a.example/x"_s,
                          u"/home/user/-odd name.m3u"_s}));
    // The program's own name, the first argument, is not taken for a file.
    QCOMPARE(arvel::addressesToOpen({u"arvel"_s}, u"/home/user"_s), QStringList());
}

QTEST_APPLESS_MAIN(CommandLineTest)
#include "test_commandline.moc"
