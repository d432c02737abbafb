// The media library's messages read into failures the same way whatever
// the system's language: its own words are English, the system's error
// texts it quotes are translated.

#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <netdb.h>

#include "playback/StreamFailure.h"

using namespace Qt::StringLiterals;
using arvel::StreamFailure;
using Kind = StreamFailure::Kind;

namespace {

// The languages of the test: the C library's own texts and a translation.
constexpr const char *kLocales[] = {"C.UTF-8", "ru_RU.UTF-8"};

// A line as the library writes it; "%1" stands for the system's text of
// the error number (or of the resolver's error, negative).
struct Line {
    // First half of the test row's name; the locale makes the second half, as in "refused,
    // C.UTF-8".
    const char *name;
    // The part of the library that speaks. It goes to the reader as an argument of its own,
    // because the same error text means different things from different parts.
    const char *prefix;
    const char *text;
    // Zero marks a text with no "%1" in it, which is used as it stands.
    int error;
    // What must be read from the line. Fields left out keep their defaults, so {} expects a line
    // that is read as no particular failure.
    StreamFailure failure;
};

// Several rows differ in one detail only, and that detail decides. ECONNREFUSED after a tcp
// connection is Refused, but the same error from "ao/pulse" gives the default failure. A stream
// that ends at 0 is NoData, and one that ends at 36 is Cut.
const Line kLines[] = {
    {"refused",
     "ffmpeg",
     "tcp: Connection to tcp://127.0.0.1:1 failed: %1",
     ECONNREFUSED,
     {Kind::Refused}},
    {"no route",
     "ffmpeg",
     "tcp: Connection to tcp://10.9.9.9:80 failed: %1",
     EHOSTUNREACH,
     {Kind::Refused}},
    {"network down",
     "ffmpeg",
     "tcp: Connection to tcp://10.9.9.9:80 failed: %1",
     ENETUNREACH,
     {Kind::Refused}},
    {"timed out",
     "ffmpeg",
     "tcp: Connection to tcp://10.9.9.9:80 failed: %1",
     ETIMEDOUT,
     {Kind::Timeout}},
    {"reset", "ffmpeg", "http: Failed reading: %1", ECONNRESET, {Kind::Cut}},
    {"broken pipe", "ffmpeg", "http: Failed writing: %1", EPIPE, {Kind::Cut}},
    {"host not found",
     "ffmpeg",
     "tcp: Failed to resolve hostname mms.d.test: %1",
     -EAI_NONAME,
     {Kind::HostNotFound}},
    {"404", "ffmpeg", "http: HTTP error 404 Not Found", 0, {Kind::Http, 404}},
    {"503", "ffmpeg", "http: HTTP error 503 Service Unavailable", 0, {Kind::Http, 503}},
    {"certificate", "ffmpeg", "tls: Peer certificate failed verification", 0, {Kind::Certificate}},
    {"tls", "ffmpeg", "tls: Error in the pull function.", 0, {Kind::Tls}},
    {"format", "cplayer", "Failed to recognize file format.", 0, {Kind::Format}},
    {"empty body",
     "ffmpeg",
     "http: Stream ends prematurely at 0, should be 18446744073709551615",
     0,
     {Kind::NoData}},
    {"short body",
     "ffmpeg",
     "http: Stream ends prematurely at 36, should be 18446744073709551615",
     0,
     {Kind::Cut}},
    {"audio device",
     "cplayer",
     "Could not open/initialize audio device -> no sound.",
     0,
     {Kind::AudioDevice}},
    {"audio driver's own words", "ao/pulse", "Init failed: %1", ECONNREFUSED, {}},
    {"scheme refused",
     "ffmpeg",
     "Protocol 'gopher' not on whitelist 'http,https'!",
     0,
     {Kind::Protocol, 0, u"gopher"_s}},
    {"other system error", "ffmpeg", "http: Will reconnect in 0 second(s), error=%1.", EIO, {}},
};

// The text follows the process's locale at the moment of the call, so the locale must be set
// before this is called.
QString systemText(int error)
{
    return QString::fromLocal8Bit(error < 0 ? gai_strerror(-error) : std::strerror(error));
}

} // namespace

class TestStreamFailure : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void readsTheLibrarysLines_data();
    void readsTheLibrarysLines();
};

void TestStreamFailure::cleanup()
{
    // The locale belongs to the whole process. Qt Test calls cleanup() after each data row, also
    // after a failed or skipped one, so no row hands its language to the next.
    std::setlocale(LC_ALL, "C");
}

void TestStreamFailure::readsTheLibrarysLines_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("line");
    // Every line is tried in every locale: 18 lines in 2 locales make 36 rows. The row carries the
    // index into kLines, since a Line itself would need to be known to Qt's type system.
    for (const char *locale : kLocales)
        for (int i = 0; i < int(std::size(kLines)); ++i)
            QTest::addRow("%s, %s", kLines[i].name, locale) << QByteArray(locale) << i;
}

void TestStreamFailure::readsTheLibrarysLines()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, line);
    // setlocale() returns null for a locale that is not installed. Only this row is skipped then,
    // and the rows of the other locale still run.
    if (!std::setlocale(LC_ALL, locale.constData()))
        QSKIP(qPrintable(u"the locale "_s + QString::fromLatin1(locale) +
                         u" is not installed (locales, locale-gen)"_s));
    const Line &row = kLines[line];
    // arg() is left out for error 0, as it would warn about a text without a place marker.
    const QString said = row.error == 0 ? QString::fromLatin1(row.text)
                                        : QString::fromLatin1(row.text).arg(systemText(row.error));
    // Guards the test itself: if the system's texts stayed English, the Russian rows would pass
    // without trying a translation.
    if (locale.startsWith("ru") && row.error > 0)
        QVERIFY2(said.contains(QRegularExpression(u"[а-яА-Я]"_s)), "the system speaks Russian");
    const StreamFailure failure =
        arvel::failureFromLibraryMessage(QString::fromLatin1(row.prefix), said);
    // The kind is checked with the whole line as the message, so a failure shows which text was
    // misread.
    QVERIFY2(failure.kind == row.failure.kind, qPrintable(said));
    QCOMPARE(failure.httpStatus, row.failure.httpStatus);
    QCOMPARE(failure.detail, row.failure.detail);
}

QTEST_GUILESS_MAIN(TestStreamFailure)
#include "test_streamfailure.moc"
