// The playback policy against a fake media library, fetch and clock: every
// state and transition as a script of events, with what the controller
// asked of the library after each.

#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "playback/PlaybackController.h"
#include "playback/PlaybackFakes.h"

using namespace Qt::StringLiterals;
using arvel::PlaybackController;
using arvel::StreamFailure;
using State = PlaybackController::State;
using Kind = StreamFailure::Kind;

namespace {

// The name has no playlist extension, so the controller opens it in the library directly.
// Addresses ending in .pls, .m3u, .m3u8 or .asx are fetched and read first instead.
const QString kStation = u"http://radio.example.net:8000/live"_s;

// One event of a script and what must hold after it.
struct Step {
    // An event reads only the fields named beside it; the others keep their defaults. Answered
    // differs from the library's other events: it emits nothing and only leaves a fact for the
    // controller to find later, for instance when the connect watch runs out.
    enum Event {
        Play,      // text: the address
        Opened,    // the library opened the stream
        Sound,     // sound came out
        Buffering, // number: the cache percentage; -1 when buffering ends
        Title,     // text: the raw title bytes
        Ended,     // failure: why; number 1 for a finite file that played out
        Fetched,   // text: the body the fetch read; failure: why it failed
        Wait,      // number: milliseconds
        Stop,
        Resume,
        Answered,   // text: the address whose server answered
        BehindLive, // the library lags behind the broadcast
        Output,     // the sound output may work again
    };
    // The helpers and the rows fill a Step by position, so the order of these members is part of
    // the format: moving one means changing each braced row and helper with it.
    Event event;
    QString text = {};
    // Its meaning depends on the event. The default 0 is harmless for Ended, where only 1 means
    // that a finite file played out, but for Buffering it would mean a cache filled to 0 %.
    int number = 0;
    StreamFailure failure = {};
    // After the event:
    State state = State::Idle;
    // Compared as a whole, so the retry number and the dots at the end count too.
    QString status = {};
    QString calls = {}; // what the controller asked for, as the CallLog writes it
};

// One test row. The steps run in order on one fresh controller, so each expectation rests on all
// the events before it.
struct Script {
    const char *name;
    std::vector<Step> steps;
};

// The calls have no default here, because a play asks for something even when the address is
// refused: those rows expect "stop; stop".
Step play(const QString &address, State state, const QString &status, const QString &calls)
{
    return {Step::Play, address, 0, {}, state, status, calls};
}

// For events that carry no data: Opened, Sound, Stop, Resume, BehindLive and Output.
Step on(Step::Event what, State state, const QString &status, const QString &calls = {})
{
    return {what, {}, 0, {}, state, status, calls};
}

// The number stays 0, so this is an end that is not the natural end of a file. With an empty
// failure the controller takes it for a cut stream. A file that played out needs a braced row with
// number 1.
Step ended(StreamFailure failure, State state, const QString &status, const QString &calls = {})
{
    return {Step::Ended, {}, 0, failure, state, status, calls};
}

// Deadlines are pinned to the millisecond with two of these: wait(999) must show no change and the
// following wait(1) must bring the retry. One wait(1000) alone would also pass with a timer that
// fires too early.
Step wait(int ms, State state, const QString &status, const QString &calls = {})
{
    return {Step::Wait, {}, ms, {}, state, status, calls};
}

// The failure comes last so that a row with a body can leave it out. A failed fetch passes an
// empty body and has to spell out the calls before the failure, even if they are empty. An empty
// body without a failure is a case of its own: the server answered and sent nothing.
Step fetched(const QString &body, State state, const QString &status, const QString &calls = {},
             StreamFailure failure = {})
{
    return {Step::Fetched, body, 0, failure, state, status, calls};
}

// A host of the build's placeholder kind, as the test controller is told.
const QString kPlaceholderHost = u"mms.d.test"_s;

const QString kConnecting = u"Соединение…"_s;
const QString kBuffering = u"Буферизация…"_s;
const QString kPlaying = u"Воспроизведение"_s;
// A play by the user first stops whatever was running. The return to the live broadcast expects
// the same pair, since the old stream is still playing at that moment.
const QString kOpenStation = u"stop; open "_s + kStation;
// A retry opens without a stop: the stream has ended by itself, or the stop was already asked for
// when the connect watch gave up.
const QString kRetryOpen = u"open "_s + kStation;

} // namespace

// Qt Test runs init() and cleanup() around each data row too, so each row gets its own controller
// and fakes, while the log and the clock are shared by the whole run. The controller owns the
// fakes; the tests keep plain pointers to them, to emit the library's signals, answer fetches and
// count opens. Time moves only when a test advances the clock, so minutes of retries pass without
// waiting.
class TestPlaybackController : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scripts_data();
    void scripts();
    void retriesOftenAtFirstThenSlower();
    void retryPaceCountsRequests_data();
    void retryPaceCountsRequests();
    void busyMirrorsPerMinute();
    void titles();
    void signalsFollowTheState();
    void volumeGoesToTheLibrary_data();
    void volumeGoesToTheLibrary();

private:
    // The engine and the fetch write into the same log, which is what makes their mutual order
    // testable, as in "stop; fetch …". It is declared before controller_ and so outlives it.
    CallLog log_;
    // Never set back between tests, so its time runs on from one to the next. Tests therefore
    // measure from nowMs() at their own start and do not expect absolute times.
    FakeClock clock_;
    // Not owned. It is valid only while the present controller_ lives and has to be set again
    // whenever that is replaced; the same holds for fetch_.
    FakeEngine *engine_ = nullptr;
    FakeFetch *fetch_ = nullptr;
    std::unique_ptr<PlaybackController> controller_;
    // Points to the static table in scripts_data(), which owns the scripts.
    const std::vector<Script> *scripts_ = nullptr;
};

void TestPlaybackController::init()
{
    auto engine = std::make_unique<FakeEngine>(log_);
    auto fetch = std::make_unique<FakeFetch>(log_);
    // The plain pointers have to be taken before the std::move below, which leaves the local
    // unique_ptrs empty.
    engine_ = engine.get();
    fetch_ = fetch.get();
    controller_ = std::make_unique<PlaybackController>(std::move(engine), std::move(fetch), clock_);
    // Without this the row with the mms address on that host would be treated as an ordinary
    // station and opened, instead of failing at once with the message about the build.
    controller_->setHostsWithoutAddress({kPlaceholderHost});
    // Empties the log of whatever the last test or the setup left there, so that the first step
    // sees only its own requests.
    log_.take();
}

void TestPlaybackController::cleanup()
{
    // The fakes go with the controller, so engine_ and fetch_ dangle from here until the next
    // init().
    controller_.reset();
}

// The table fixes the deadlines. A stream that has neither opened nor sounded is given up after 10
// s. If its server did answer, the controller stops the library and fetches the address itself,
// with 3 s more for the first data: 10000, 2999 and 1 ms in the row that ends with "abort; stop".
// What the fetch brings decides the rest: a playlist is followed, an empty body is retried, and
// data of no known kind is final unless another mirror is left.
void TestPlaybackController::scripts_data()
{
    // A row carries only the position of its script, a plain int that QFETCH can handle without
    // the script types being known to the meta-type system.
    QTest::addColumn<int>("index");

    // Static, because scripts() reads it after this function has returned. On lists the rows agree
    // on this: entries are tried in order, each with its own 10 s, and only when the last has
    // failed does the retry begin again from the first address. Up to three nested lists are read,
    // so 1.m3u, 2.m3u and 3.m3u are fetched and 4.m3u is not. A list that leads back to itself
    // counts as a loop and is retried, while a list with no usable address is final.
    static const std::vector<Script> scripts = {
        {"connects, buffers, plays",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Opened, State::Buffering, kBuffering),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"buffering while playing shows the fill",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying),
          {Step::Buffering, {}, 40, {}, State::Buffering, u"Буферизация… 40 %"_s},
          {Step::Buffering, {}, -1, {}, State::Playing, kPlaying}}},
        {"no address",
         {play(u""_s, State::Failed, u"Нечего воспроизводить: у станции нет адреса"_s,
               u"stop; stop"_s),
          wait(60000, State::Failed, u"Нечего воспроизводить: у станции нет адреса"_s)}},
        {"refused first time: retried, counted",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Refused}, State::Reconnecting, u"Нет соединения с сервером — повтор…"_s),
          wait(999, State::Reconnecting, u"Нет соединения с сервером — повтор…"_s),
          wait(1, State::Reconnecting, u"Нет соединения с сервером — повтор…"_s, kRetryOpen),
          ended({Kind::Refused}, State::Reconnecting, u"Нет соединения с сервером — повтор №2"_s),
          wait(1000, State::Reconnecting, u"Нет соединения с сервером — повтор №2"_s, kRetryOpen),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"404 before any sound is final",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Http, 404}, State::Failed, u"Станция не найдена (ошибка 404)"_s, u"stop"_s),
          wait(60000, State::Failed, u"Станция не найдена (ошибка 404)"_s)}},
        {"404 after sound: the mount comes back",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying),
          ended({Kind::Http, 404}, State::Reconnecting, u"Поток прервался — переподключение…"_s),
          wait(1000, State::Reconnecting, u"Поток прервался — переподключение…"_s, kRetryOpen),
          ended({Kind::Http, 404}, State::Reconnecting, u"Поток прервался — переподключение №2"_s),
          wait(1000, State::Reconnecting, u"Поток прервался — переподключение №2"_s, kRetryOpen),
          on(Step::Opened, State::Reconnecting, u"Поток прервался — переподключение №2"_s),
          on(Step::Sound, State::Playing, kPlaying),
          ended({Kind::Cut}, State::Reconnecting, u"Поток прервался — переподключение…"_s)}},
        {"no audio device: the slow pace, and at once when the output is back",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying),
          ended({Kind::AudioDevice}, State::Reconnecting, u"Нет звукового устройства — повтор…"_s),
          wait(9999, State::Reconnecting, u"Нет звукового устройства — повтор…"_s),
          wait(1, State::Reconnecting, u"Нет звукового устройства — повтор…"_s, kRetryOpen),
          ended({Kind::AudioDevice}, State::Reconnecting,
                u"Нет звукового устройства — повтор №2"_s),
          on(Step::Output, State::Reconnecting, u"Нет звукового устройства — повтор №2"_s,
             kRetryOpen),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"an output that comes back does not hurry other retries",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Refused}, State::Reconnecting, u"Нет соединения с сервером — повтор…"_s),
          on(Step::Output, State::Reconnecting, u"Нет соединения с сервером — повтор…"_s),
          on(Step::Stop, State::Stopped, u"Остановлено"_s, u"stop"_s),
          on(Step::Output, State::Stopped, u"Остановлено"_s)}},
        {"a certificate refused: said, and tried at the slow pace",
         {play(u"https://radio.example.net/live"_s, State::Connecting, kConnecting,
               u"stop; open https://radio.example.net/live"_s),
          ended({Kind::Certificate}, State::Reconnecting,
                u"Сертификат сервера не прошёл проверку — повтор…"_s),
          wait(9999, State::Reconnecting, u"Сертификат сервера не прошёл проверку — повтор…"_s),
          wait(1, State::Reconnecting, u"Сертификат сервера не прошёл проверку — повтор…"_s,
               u"open https://radio.example.net/live"_s)}},
        {"a station the build has no address for fails at once",
         {play(u"mms://"_s + kPlaceholderHost + u"/c3_3_128"_s, State::Failed,
               u"В этой сборке программы нет адреса станции"_s, u"stop; stop"_s),
          wait(60000, State::Failed, u"В этой сборке программы нет адреса станции"_s)}},
        {"behind the broadcast: a new connection at once",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying),
          on(Step::BehindLive, State::Reconnecting, u"Возврат к прямому эфиру…"_s, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"ahead again soon after: a file read fast, left to play",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying),
          on(Step::BehindLive, State::Reconnecting, u"Возврат к прямому эфиру…"_s, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying), wait(59999, State::Playing, kPlaying),
          on(Step::BehindLive, State::Playing, kPlaying), wait(60000, State::Playing, kPlaying),
          on(Step::BehindLive, State::Playing, kPlaying)}},
        {"behind again a while later: mended again",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying),
          on(Step::BehindLive, State::Reconnecting, u"Возврат к прямому эфиру…"_s, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying), wait(60000, State::Playing, kPlaying),
          on(Step::BehindLive, State::Reconnecting, u"Возврат к прямому эфиру…"_s, kOpenStation)}},
        {"lagging matters only while it plays",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::BehindLive, State::Connecting, kConnecting),
          on(Step::Stop, State::Stopped, u"Остановлено"_s, u"stop"_s),
          on(Step::BehindLive, State::Stopped, u"Остановлено"_s)}},
        {"answered, then data that never decodes: final",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          {Step::Answered, kStation, 0, {}, State::Connecting, kConnecting},
          wait(10000, State::Connecting, kConnecting, u"stop; fetch "_s + kStation),
          fetched(u"\xFF\xFB\x90\x00garbage"_s, State::Failed, u"Неизвестный формат потока"_s,
                  u"stop"_s)}},
        {"answered, then nothing: no data, retried",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          {Step::Answered, kStation, 0, {}, State::Connecting, kConnecting},
          wait(10000, State::Connecting, kConnecting, u"stop; fetch "_s + kStation),
          wait(2999, State::Connecting, kConnecting),
          wait(1, State::Reconnecting, u"Сервер не передаёт поток — повтор…"_s, u"abort; stop"_s),
          wait(1000, State::Reconnecting, u"Сервер не передаёт поток — повтор…"_s, kRetryOpen)}},
        {"answered, then an empty body: no data, retried",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          {Step::Answered, kStation, 0, {}, State::Connecting, kConnecting},
          wait(10000, State::Connecting, kConnecting, u"stop; fetch "_s + kStation),
          fetched({}, State::Reconnecting, u"Сервер не передаёт поток — повтор…"_s)}},
        {"answered, then a playlist: followed",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          {Step::Answered, kStation, 0, {}, State::Connecting, kConnecting},
          wait(10000, State::Connecting, kConnecting, u"stop; fetch "_s + kStation),
          fetched(u"[playlist]\nFile1=http://a.example.net/1\n"_s, State::Connecting, kConnecting,
                  u"open http://a.example.net/1"_s),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"a mirror that answered with no stream gives way to the next",
         {play(u"http://radio.example.net/list.pls"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.pls"_s),
          fetched(u"[playlist]\nFile1=http://a.example.net/1\nFile2=http://b.example.net/2\n"_s,
                  State::Connecting, kConnecting, u"open http://a.example.net/1"_s),
          {Step::Answered, u"http://a.example.net/1"_s, 0, {}, State::Connecting, kConnecting},
          wait(10000, State::Connecting, kConnecting, u"stop; fetch http://a.example.net/1"_s),
          fetched(u"\x01\x02\x03"_s, State::Connecting, kConnecting,
                  u"open http://b.example.net/2"_s),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"the library read an empty body: no data, retried",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::NoData}, State::Reconnecting, u"Сервер не передаёт поток — повтор…"_s),
          wait(1000, State::Reconnecting, u"Сервер не передаёт поток — повтор…"_s, kRetryOpen)}},
        {"what the library could not read is empty when read: retried",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Format}, State::Connecting, kConnecting, u"fetch "_s + kStation),
          fetched({}, State::Reconnecting, u"Сервер не передаёт поток — повтор…"_s)}},
        {"a short reply that is a page: final",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Cut}, State::Connecting, kConnecting, u"fetch "_s + kStation),
          fetched(u"<html><body>503 busy</body></html>"_s, State::Failed,
                  u"Неизвестный формат потока"_s, u"stop"_s)}},
        {"a short reply of binary data: the library's reason stands",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Cut}, State::Connecting, kConnecting, u"fetch "_s + kStation),
          fetched(u"\xFF\xFB\x90\x00"_s, State::Reconnecting, u"Поток прервался — повтор…"_s)}},
        {"silent server: the connect watch speaks after 10 s",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          wait(9999, State::Connecting, kConnecting),
          wait(1, State::Reconnecting, u"Сервер не отвечает — повтор…"_s, u"stop"_s),
          wait(1000, State::Reconnecting, u"Сервер не отвечает — повтор…"_s, kRetryOpen)}},
        {"an opened stream is not watched",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Opened, State::Buffering, kBuffering),
          wait(60000, State::Buffering, kBuffering)}},
        {"stop stays stopped",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying),
          on(Step::Stop, State::Stopped, u"Остановлено"_s, u"stop"_s),
          ended({Kind::Cut}, State::Stopped, u"Остановлено"_s),
          wait(60000, State::Stopped, u"Остановлено"_s),
          on(Step::Resume, State::Connecting, kConnecting, kOpenStation)}},
        {"stop during a retry wait cancels it",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Refused}, State::Reconnecting, u"Нет соединения с сервером — повтор…"_s),
          on(Step::Stop, State::Stopped, u"Остановлено"_s, u"stop"_s),
          wait(60000, State::Stopped, u"Остановлено"_s)}},
        {"a file of known length ends",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying),
          {Step::Ended, {}, 1, {}, State::Stopped, u"Воспроизведение окончено"_s},
          wait(60000, State::Stopped, u"Воспроизведение окончено"_s)}},
        {"a live stream that ends was cut",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          on(Step::Sound, State::Playing, kPlaying),
          ended({}, State::Reconnecting, u"Поток прервался — переподключение…"_s)}},
        {"a new play during a retry wait starts at once",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Refused}, State::Reconnecting, u"Нет соединения с сервером — повтор…"_s),
          play(u"http://other.example.net/live"_s, State::Connecting, kConnecting,
               u"stop; open http://other.example.net/live"_s),
          wait(1000, State::Connecting, kConnecting)}},
        {"asx by name is read first",
         {play(u"http://radio.example.net/list.asx"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.asx"_s),
          fetched(u"<asx><entry><ref href=\"http://a.example.net/1\"/></entry>"
                  u"<entry><ref href=\"/2\"/></entry></asx>"_s,
                  State::Connecting, kConnecting, u"open http://a.example.net/1"_s),
          ended({Kind::Refused}, State::Connecting, kConnecting,
                u"open http://radio.example.net/2"_s),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"asx that is not one goes to the library",
         {play(u"http://radio.example.net/list.asx"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.asx"_s),
          fetched(u"\xFF\xFB"_s, State::Connecting, kConnecting,
                  u"open http://radio.example.net/list.asx"_s),
          ended({Kind::Format}, State::Failed, u"Неизвестный формат потока"_s, u"stop"_s)}},
        {"asx that names an asx",
         {play(u"http://radio.example.net/a.asx"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/a.asx"_s),
          fetched(u"<asx><entryref href=\"b.asx\"/></asx>"_s, State::Connecting, kConnecting,
                  u"fetch http://radio.example.net/b.asx"_s),
          fetched(u"<asx><ref href=\"http://a.example.net/1\"/></asx>"_s, State::Connecting,
                  kConnecting, u"open http://a.example.net/1"_s)}},
        {"empty asx",
         {play(u"http://radio.example.net/list.asx"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.asx"_s),
          fetched(u"<asx><title>x</title></asx>"_s, State::Failed,
                  u"В списке воспроизведения нет адресов"_s, u"stop"_s)}},
        {"asx that cannot be fetched",
         {play(u"http://radio.example.net/list.asx"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.asx"_s),
          fetched({}, State::Reconnecting, u"Нет соединения с сервером — повтор…"_s, {},
                  {Kind::Refused}),
          wait(1000, State::Reconnecting, u"Нет соединения с сервером — повтор…"_s,
               u"fetch http://radio.example.net/list.asx"_s)}},
        {"what the library cannot read is read once by us",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Format}, State::Connecting, kConnecting, u"fetch "_s + kStation),
          fetched(u"[Reference]\r\nRef1=http://a.example.net/1\r\n"_s, State::Connecting,
                  kConnecting, u"open http://a.example.net/1"_s),
          ended({Kind::Format}, State::Connecting, kConnecting, u"fetch http://a.example.net/1"_s),
          fetched(u"\xFF\xFB"_s, State::Failed, u"Неизвестный формат потока"_s, u"stop"_s)}},
        {"not a playlist either: the library's reason stands",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Format}, State::Connecting, kConnecting, u"fetch "_s + kStation),
          fetched(u"<html><body>no</body></html>"_s, State::Failed, u"Неизвестный формат потока"_s,
                  u"stop"_s),
          wait(60000, State::Failed, u"Неизвестный формат потока"_s)}},
        {"the connect watch ends a slow fetch",
         {play(u"http://radio.example.net/list.asx"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.asx"_s),
          wait(10000, State::Reconnecting, u"Сервер не отвечает — повтор…"_s, u"abort; stop"_s)}},
        {"a scheme stations do not use is refused at once",
         {play(u"gopher://127.0.0.1:6379/_x"_s, State::Failed,
               u"Адрес станции не поддерживается (gopher:)"_s, u"stop; stop"_s)}},
        {"a local file is refused",
         {play(u"file:///etc/passwd"_s, State::Failed, u"Адрес станции не поддерживается (file:)"_s,
               u"stop; stop"_s)}},
        {"a list naming only refused schemes says which",
         {play(u"http://radio.example.net/list.m3u"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.m3u"_s),
          fetched(u"#EXTM3U\ngopher://127.0.0.1:6379/_x\nfile:///dev/zero\n"_s, State::Failed,
                  u"Адрес станции не поддерживается (gopher:)"_s, u"stop"_s)}},
        {"an m3u naming itself ends as a loop, retried at the normal pace",
         {play(u"http://radio.example.net/list.m3u"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.m3u"_s),
          fetched(u"#EXTM3U\nhttp://radio.example.net/list.m3u\n"_s, State::Reconnecting,
                  u"Списки воспроизведения ссылаются друг на друга — повтор…"_s, {}),
          wait(999, State::Reconnecting,
               u"Списки воспроизведения ссылаются друг на друга — повтор…"_s),
          wait(1, State::Reconnecting,
               u"Списки воспроизведения ссылаются друг на друга — повтор…"_s,
               u"fetch http://radio.example.net/list.m3u"_s)}},
        {"two pls naming each other",
         {play(u"http://radio.example.net/a.pls"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/a.pls"_s),
          fetched(u"[playlist]\nFile1=b.pls\n"_s, State::Connecting, kConnecting,
                  u"fetch http://radio.example.net/b.pls"_s),
          fetched(u"[playlist]\nFile1=a.pls\n"_s, State::Reconnecting,
                  u"Списки воспроизведения ссылаются друг на друга — повтор…"_s)}},
        {"a loop through a list served under another name",
         {play(kStation, State::Connecting, kConnecting, kOpenStation),
          ended({Kind::Format}, State::Connecting, kConnecting, u"fetch "_s + kStation),
          fetched(u"#EXTM3U\n"_s + kStation + u"\n"_s, State::Reconnecting,
                  u"Списки воспроизведения ссылаются друг на друга — повтор…"_s)}},
        {"lists nested deeper than three",
         {play(u"http://radio.example.net/1.m3u"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/1.m3u"_s),
          fetched(u"#EXTM3U\n2.m3u"_s, State::Connecting, kConnecting,
                  u"fetch http://radio.example.net/2.m3u"_s),
          fetched(u"#EXTM3U\n3.m3u"_s, State::Connecting, kConnecting,
                  u"fetch http://radio.example.net/3.m3u"_s),
          fetched(u"#EXTM3U\n4.m3u"_s, State::Reconnecting,
                  u"Списки воспроизведения ссылаются друг на друга — повтор…"_s)}},
        {"a dead nested list falls back to the next entry",
         {play(u"http://radio.example.net/list.pls"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.pls"_s),
          fetched(u"[playlist]\rFile1=http://a.example.net/x.asx\rFile2=http://b.example.net/1\r"
                  u"File3=http://c.example.net/2\r"_s,
                  State::Connecting, kConnecting, u"fetch http://a.example.net/x.asx"_s),
          fetched({}, State::Connecting, kConnecting, u"open http://b.example.net/1"_s,
                  {Kind::Http, 404}),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"an address too deep to be read keeps the library's reason",
         {play(u"http://radio.example.net/1.m3u"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/1.m3u"_s),
          fetched(u"#EXTM3U\n2.m3u"_s, State::Connecting, kConnecting,
                  u"fetch http://radio.example.net/2.m3u"_s),
          fetched(u"#EXTM3U\n3.m3u"_s, State::Connecting, kConnecting,
                  u"fetch http://radio.example.net/3.m3u"_s),
          fetched(u"#EXTM3U\nlive"_s, State::Connecting, kConnecting,
                  u"open http://radio.example.net/live"_s),
          ended({Kind::Format}, State::Failed, u"Неизвестный формат потока"_s, u"stop"_s)}},
        {"a mirror that never answers gives way to the next",
         {play(u"http://radio.example.net/list.asx"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.asx"_s),
          fetched(u"<asx><ref href=\"http://a.example.net/1\"><ref href=\"http://b.example.net/2\">"
                  u"<ref href=\"http://c.example.net/3\"></asx>"_s,
                  State::Connecting, kConnecting, u"open http://a.example.net/1"_s),
          wait(10000, State::Connecting, kConnecting, u"stop; open http://b.example.net/2"_s),
          wait(10000, State::Connecting, kConnecting, u"stop; open http://c.example.net/3"_s),
          wait(10000, State::Reconnecting, u"Сервер не отвечает — повтор…"_s, u"stop"_s),
          wait(1000, State::Reconnecting, u"Сервер не отвечает — повтор…"_s,
               u"fetch http://radio.example.net/list.asx"_s)}},
        {"refused, silent, good: each mirror has its own time, the good one is reached in it",
         {play(u"http://radio.example.net/list.pls"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.pls"_s),
          wait(5000, State::Connecting, kConnecting),
          fetched(u"[playlist]\nFile1=http://a.example.net/1\nFile2=http://b.example.net/2\n"
                  u"File3=http://c.example.net/3\n"_s,
                  State::Connecting, kConnecting, u"open http://a.example.net/1"_s),
          ended({Kind::Refused}, State::Connecting, kConnecting, u"open http://b.example.net/2"_s),
          wait(9999, State::Connecting, kConnecting),
          wait(1, State::Connecting, kConnecting, u"stop; open http://c.example.net/3"_s),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"hls is read first: a live list within bounds goes to the library",
         {play(u"http://radio.example.net/live.m3u8"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/live.m3u8"_s),
          fetched(u"#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg7.ts\n"_s, State::Connecting,
                  kConnecting, u"open http://radio.example.net/live.m3u8"_s),
          on(Step::Sound, State::Playing, kPlaying)}},
        {"hls reloaded without pause is not handed on",
         {play(u"http://radio.example.net/live.m3u8"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/live.m3u8"_s),
          fetched(u"#EXTM3U\n#EXT-X-TARGETDURATION:0\n#EXTINF:0,\nseg7.ts\n"_s, State::Failed,
                  u"В списке воспроизведения нет адресов"_s, u"stop"_s)}},
        {"hls larger than a list the library should hold",
         {play(u"http://radio.example.net/live.m3u8"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/live.m3u8"_s),
          fetched(u"#EXTM3U\n#EXT-X-TARGETDURATION:10\n"_s +
                      u"#EXTINF:10,\nsegment000000.ts\n"_s.repeated(10000),
                  State::Failed, u"В списке воспроизведения нет адресов"_s, u"stop"_s)}},
        {"hls master: the variant is read too, whatever its name",
         {play(u"http://radio.example.net/master.m3u8"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/master.m3u8"_s),
          fetched(u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=96000\nchunks?id=1\n"_s, State::Connecting,
                  kConnecting, u"fetch http://radio.example.net/chunks?id=1"_s),
          fetched(u"#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg7.ts\n"_s, State::Connecting,
                  kConnecting, u"open http://radio.example.net/chunks?id=1"_s)}},
        {"hls master naming itself is a loop",
         {play(u"http://radio.example.net/master.m3u8"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/master.m3u8"_s),
          fetched(u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=96000\nmaster.m3u8\n"_s,
                  State::Reconnecting,
                  u"Списки воспроизведения ссылаются друг на друга — повтор…"_s)}},
        {"an empty reply at a playlist address: no data, tried again",
         {play(u"http://radio.example.net/list.m3u"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.m3u"_s),
          fetched({}, State::Reconnecting, u"Сервер не передаёт поток — повтор…"_s)}},
        {"an error page at a playlist address is no stream",
         {play(u"http://radio.example.net/list.m3u"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/list.m3u"_s),
          fetched(u"<html><body>Maintenance</body></html>"_s, State::Failed,
                  u"В списке воспроизведения нет адресов"_s, u"stop"_s)}},
        {"hls under a playlist name goes to the library",
         {play(u"http://radio.example.net/live.m3u"_s, State::Connecting, kConnecting,
               u"stop; fetch http://radio.example.net/live.m3u"_s),
          fetched(u"#EXTM3U\n#EXT-X-TARGETDURATION:6\nseg0.ts\n"_s, State::Connecting, kConnecting,
                  u"open http://radio.example.net/live.m3u"_s),
          on(Step::Sound, State::Playing, kPlaying)}},
    };

    // The names come from the scripts themselves, so the name of a row and its index cannot drift
    // apart. Qt Test runs the rows in this order.
    for (int i = 0; i < int(scripts.size()); ++i)
        QTest::newRow(scripts[size_t(i)].name) << i;
    // Qt Test calls the data function before the first row, so the pointer is set by the time
    // scripts() uses it.
    scripts_ = &scripts;
}

// Plays one script: each step causes its event and then checks state, status text and requests, in
// that order. The first mismatch ends the row, since later steps would start from a wrong state
// and only repeat the failure.
void TestPlaybackController::scripts()
{
    QFETCH(int, index);
    const Script &script = (*scripts_)[size_t(index)];
    // Raised before the event is run, so messages count steps from 1, as one counts them in the
    // table.
    int n = 0;
    for (const Step &step : script.steps) {
        ++n;
        // Play, Stop and Resume are calls on the controller, as the user makes them. The other
        // events come from outside it: a signal of the engine, an answer of the fetch, or time
        // passing.
        switch (step.event) {
        case Step::Play:
            controller_->play(step.text);
            break;
        case Step::Opened:
            emit engine_->opened();
            break;
        case Step::Sound:
            emit engine_->soundStarted();
            break;
        case Step::Buffering:
            // The step's single number becomes the signal's two values: 40 is sent as (true, 40)
            // and -1 as (false, 0), so the controller never sees a negative percentage.
            emit engine_->bufferingChanged(step.number >= 0, std::max(step.number, 0));
            break;
        case Step::Title:
            emit engine_->titleChanged(step.text.toUtf8());
            break;
        case Step::Ended:
            // Only 1 reports a finite file that played out, which ends in Stopped. Any other
            // number is an end the controller has to explain and, where it makes sense, mend.
            emit engine_->ended(step.number == 1, step.failure);
            break;
        case Step::Fetched:
            // An answer makes sense only if the controller has asked. Without this check a script
            // that fell out of step would fail later with a misleading message.
            QVERIFY2(fetch_->running, "no fetch under way");
            // Latin-1 turns each character up to U+00FF into one byte, so u"\xFF\xFB" arrives as
            // the two bytes FF FB. UTF-8 would make four bytes of it and the binary rows would
            // test something else.
            fetch_->answer(step.text.toLatin1(), step.failure);
            break;
        case Step::Wait:
            // Whatever falls due within this time has run when the checks below are made.
            clock_.advance(step.number);
            break;
        case Step::Stop:
            controller_->stop();
            break;
        case Step::Resume:
            controller_->resume();
            break;
        case Step::Answered:
            // No signal here, so the step itself must change nothing. The effect shows in a later
            // step: when the 10 s are over, the controller fetches this address instead of
            // reporting a silent server.
            engine_->answeredBy = QUrl(step.text);
            break;
        case Step::BehindLive:
            emit engine_->behindLive();
            break;
        case Step::Output:
            emit engine_->outputChanged();
            break;
        }
        // Rows are long and many steps expect the same state, so the failure message has to name
        // the step.
        const QByteArray where = "step " + QByteArray::number(n);
        QVERIFY2(controller_->state() == step.state,
                 where + ": state " + QByteArray::number(int(controller_->state())));
        QCOMPARE(controller_->statusText(), step.status);
        // Taking the log also empties it, so the next step is compared with its own requests only.
        const QString calls = log_.take();
        // The whole string must match: a missing request, an additional one and a wrong order all
        // fail. The message shows what was really asked.
        QVERIFY2(calls == step.calls, qPrintable(QString::fromLatin1(where) + u": "_s + calls));
    }
}

// Follows one outage for 80 s of fake time and records the gap before each retry. The expected sum
// fills that time exactly: 30 gaps of 1 s and 5 of 10 s make 30 + 50 = 80 s.
void TestPlaybackController::retriesOftenAtFirstThenSlower()
{
    controller_->play(kStation);
    emit engine_->soundStarted();
    // The cut after sound starts the outage. Its age, which decides the pace, counts from here and
    // not from the later refusals.
    emit engine_->ended(false, {Kind::Cut});
    // Each retry is refused at once; note when each one was made.
    QList<qint64> gaps;
    qint64 last = clock_.nowMs();
    // The open made by play() is already in the list and must not be taken for a retry.
    const int before = int(engine_->opens.size());
    const qint64 end = last + 80000;
    while (clock_.nowMs() < end) {
        // The step divides both 1000 and 10000, so each gap is read exactly. With steps of 300 ms
        // a retry due after 1000 would be seen only at 1200.
        clock_.advance(100);
        // gaps holds one entry for each retry noted so far, so the sum is the number of opens
        // already dealt with, and anything above it is a new one.
        if (engine_->opens.size() > before + gaps.size()) {
            gaps.append(clock_.nowMs() - last);
            last = clock_.nowMs();
            // Refused in the same instant it was opened, so the whole gap is waiting time and the
            // next wait starts at this moment.
            emit engine_->ended(false, {Kind::Refused});
        }
    }
    // 1 s while the outage is under 30 s old, then 10 s.
    QCOMPARE(gaps.mid(0, 30), QList<qint64>(30, 1000));
    // If the pace were chosen by the number of tries alone, this list would look the same; the
    // rows of retryPaceCountsRequests tell the two apart.
    QCOMPARE(gaps.mid(30), QList<qint64>(5, 10000));
    // The cut shows no number, the first refused retry shows 2, and so the 35th shows 36. The text
    // still speaks of the break, not of the refusals, because sound had been heard before.
    QCOMPARE(controller_->statusText(), u"Поток прервался — переподключение №36"_s);

    // Sound again: the next outage is young again.
    emit engine_->soundStarted();
    // Sound has reset both the count and the age of the outage, so the text below has no number
    // again.
    emit engine_->ended(false, {Kind::Cut});
    QCOMPARE(controller_->statusText(), u"Поток прервался — переподключение…"_s);
    const qsizetype opens = engine_->opens.size();
    clock_.advance(1000);
    // One open after a single second shows the fast pace. At the slow pace reached above, nothing
    // would have happened yet.
    QCOMPARE(engine_->opens.size(), opens + 1);
}

// The wait before the next try grows with the requests the last one cost: their number times 1 s
// in a young outage, times 10 s in an old one, and never more than five minutes. So a station with
// many dead mirrors does not burden them more than one with a single address.
void TestPlaybackController::retryPaceCountsRequests_data()
{
    QTest::addColumn<int>("requests"); // what the library reports for the try
    QTest::addColumn<bool>("young");   // the outage is in its fast period
    QTest::addColumn<Kind>("failure");
    // The exact wait: one millisecond earlier there must be no new open.
    QTest::addColumn<int>("waitMs"); // until the next try
    QTest::addColumn<int>("thenMs"); // after it, with one request

    // 1 request × 1000 ms. After that second the outage is still young, so the next wait is the
    // same.
    QTest::newRow("one address") << 1 << true << Kind::Refused << 1000 << 1000;
    // A failure can come before the library has reported anything. Multiplying by zero would mean
    // retrying without a pause, so zero is treated as one.
    QTest::newRow("none reported counts as one") << 0 << true << Kind::Refused << 1000 << 1000;
    // 3 × 1000 ms. The following try reports no more than one request and falls back to 1000 ms,
    // so the count does not add up over tries.
    QTest::newRow("three mirrors") << 3 << true << Kind::Refused << 3000 << 1000;
    // Requests to one and the same server count just like those to different mirrors.
    QTest::newRow("the library's own reconnects") << 5 << true << Kind::NoData << 5000 << 1000;
    // The wait outlasts the fast period: the next is at the slow pace.
    QTest::newRow("64 mirrors") << 64 << true << Kind::Http << 64000 << 10000;
    // The same single request as in the first row, now at the slow pace: 1 × 10000 ms.
    QTest::newRow("one address, old outage") << 1 << false << Kind::Refused << 10000 << 10000;
    QTest::newRow("three mirrors, old outage") << 3 << false << Kind::Refused << 30000 << 10000;
    // 64 × 10000 ms would be 640000, nearly eleven minutes; the limit cuts it to 300000.
    QTest::newRow("64 mirrors, old outage: at most five minutes")
        << 64 << false << Kind::Http << 300000 << 10000;
    // The outage is young, yet the slow pace applies: the kind of failure outweighs the age.
    QTest::newRow("a certificate is slow from the start")
        << 1 << true << Kind::Certificate << 10000 << 10000;
}

void TestPlaybackController::retryPaceCountsRequests()
{
    QFETCH(int, requests);
    QFETCH(bool, young);
    QFETCH(Kind, failure);
    QFETCH(int, waitMs);
    QFETCH(int, thenMs);

    // Instead of playing through 30 s of outage first, the controller is built again with a fast
    // period of zero, so the outage is old from its first failure. The other two values are the
    // 1000 and 10000 ms that the rows reckon with.
    if (!young) {
        auto engine = std::make_unique<FakeEngine>(log_);
        auto fetch = std::make_unique<FakeFetch>(log_);
        // Both pointers are set to the new fakes, because the assignment to controller_ below
        // destroys the old controller together with the fakes that init() made.
        engine_ = engine.get();
        fetch_ = fetch.get();
        controller_ = std::make_unique<PlaybackController>(
            std::move(engine), std::move(fetch), clock_, arvel::RetryTiming{1000, 10000, 0});
    }
    controller_->play(kStation);
    // The reports have to come between the open and the end, so that they count for this try. For
    // the row with 0 the loop does nothing.
    for (int i = 0; i < requests; ++i)
        emit engine_->requested();
    // The status matters in the Http rows: a 404 before any sound is final, as the scripts show,
    // while a 503 is tried again. The other kinds carry the number along.
    emit engine_->ended(false, {failure, 503});
    const qsizetype opens = engine_->opens.size();
    // One millisecond short of the deadline, then the last one: together they fix the wait
    // exactly. For three mirrors nothing may happen up to 2999, and the open must come at 3000.
    clock_.advance(waitMs - 1);
    QCOMPARE(engine_->opens.size(), opens);
    clock_.advance(1);
    QCOMPARE(engine_->opens.size(), opens + 1);

    // Each try is counted afresh.
    emit engine_->ended(false, {failure, 503});
    // No request is reported for this second try, which counts as one. If the count of the first
    // try were kept, the row with three mirrors would wait 3000 ms here instead of 1000.
    clock_.advance(thenMs - 1);
    QCOMPARE(engine_->opens.size(), opens + 1);
    clock_.advance(1);
    QCOMPARE(engine_->opens.size(), opens + 2);
}

// Counts the load a dead station with many mirrors causes over ten minutes. By the rules of the
// table above the tries fall at 0 s, at 64 s (64 × 1 s) and at 364 s (300 s later, the limit); the
// next would be due at 664 s, after the end. That makes 3 × 64 = 192 requests.
void TestPlaybackController::busyMirrorsPerMinute()
{
    // 64 mirrors, each answering 503 at once, for ten minutes.
    controller_->play(kStation);
    // Only for the line that is logged; the checks use the counts per minute.
    int requests = 0;
    // One slot for each minute. t stays below 600000, so t / 60000 goes from 0 to 9 and never
    // leaves the list.
    QList<int> perMinute(10, 0);
    // Includes the open made by play(), so that one does not show up as new in the loop; the test
    // for t == 0 lets it be answered all the same.
    qsizetype opens = engine_->opens.size();
    // t counts from zero by itself, since the shared clock may already stand at a later time. Both
    // move by 100 ms in each round and so stay in step.
    for (qint64 t = 0; t < 600000; t += 100) {
        if (engine_->opens.size() > opens || t == 0) {
            opens = engine_->opens.size();
            // The whole round of mirrors is reported before the end, so the controller sees one
            // try that cost 64 requests and not 64 tries.
            for (int i = 0; i < 64; ++i)
                emit engine_->requested();
            requests += 64;
            perMinute[int(t / 60000)] += 64;
            // Sent once for the whole try, after its last mirror. It starts the next wait.
            emit engine_->ended(false, {Kind::Http, 503});
        }
        clock_.advance(100);
    }
    qInfo("64 busy mirrors: %d requests in 10 minutes, per minute %s", requests,
          qPrintable(QString::number(perMinute.first()) + u" at first, "_s +
                     QString::number(perMinute.last()) + u" in the tenth"_s));
    // One a second while the outage is young, one in ten seconds after.
    for (const int minute : perMinute)
        QVERIFY2(minute <= 128, qPrintable(QString::number(minute)));
    // The first limit of 128 allows two full rounds in a minute, this one a single round in the
    // last minute, when the outage is long past its fast period.
    QVERIFY2(perMinute.last() <= 64, qPrintable(QString::number(perMinute.last())));
}

// The library hands titles over as raw bytes, so the controller has to find their encoding,
// announce a title only when it changes, and drop it when another play begins.
void TestPlaybackController::titles()
{
    // Set up before the play, so an announcement that comes too early would be counted as well.
    QSignalSpy titles(controller_.get(), &PlaybackController::nowPlayingChanged);
    controller_->play(kStation);
    emit engine_->soundStarted();
    // This is not valid UTF-8: CA opens a sequence of two bytes, but E8 cannot continue it. The
    // controller has to fall back to a one-byte Cyrillic encoding to get the text expected below.
    emit engine_->titleChanged("\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0");
    QCOMPARE(controller_->nowPlaying(), u"Кино - Группа"_s);
    emit engine_->titleChanged("\xCA\xE8\xED\xEE - \xC3\xF0\xF3\xEF\xEF\xE0");
    // Two signals from the library, one from the controller: the repeated title is swallowed.
    QCOMPARE(titles.count(), 1);
    // A new play forgets the old station's title at once.
    controller_->play(kStation);
    // The title is gone although the address is the same one and nothing new has arrived yet.
    QCOMPARE(controller_->nowPlaying(), QString());
    // Clearing counts as a change and is announced, so a display that only follows the signal does
    // not keep the old title.
    QCOMPARE(titles.count(), 2);
}

// State and text are announced separately. Anyone who wants to show the retry number has to follow
// statusChanged, because stateChanged stays quiet while the state remains Reconnecting.
void TestPlaybackController::signalsFollowTheState()
{
    QSignalSpy states(controller_.get(), &PlaybackController::stateChanged);
    // Three texts are expected: connecting, the first retry without a number, and retry 2.
    QSignalSpy statuses(controller_.get(), &PlaybackController::statusChanged);
    controller_->play(kStation);
    emit engine_->ended(false, {Kind::Refused});
    // Brings the retry, so that the second refusal belongs to a new try. The retry itself changes
    // neither state nor text, or the counts below would be higher.
    clock_.advance(1000);
    emit engine_->ended(false, {Kind::Refused});
    // Reconnecting once, but its text twice.
    QCOMPARE(states.count(), 2);
    // Entry 0 is Connecting, announced by play(), so the reconnecting state is at 1.
    QCOMPARE(states.at(1).first().value<State>(), State::Reconnecting);
    QCOMPARE(statuses.count(), 3);
    QCOMPARE(statuses.last().first().toString(), u"Нет соединения с сервером — повтор №2"_s);
}

// The controller holds the volume: each change goes to the library and is
// announced once; the same value again is no change.
void TestPlaybackController::volumeGoesToTheLibrary_data()
{
    QTest::addColumn<QList<int>>("set");
    QTest::addColumn<QList<int>>("announced");
    // The last value the library was given; -1 means it was not told anything.
    QTest::addColumn<int>("library");
    QTest::newRow("one change") << QList<int>{35} << QList<int>{35} << 35;
    // The controller starts at 100, so setting 100 neither announces anything nor reaches the
    // library.
    QTest::newRow("the start value is no change") << QList<int>{100} << QList<int>{} << -1;
    QTest::newRow("the same twice") << QList<int>{35, 35} << QList<int>{35} << 35;
    // 250 is cut to 100, which is the value already held. Since the comparison comes after the
    // cut, this is no change either.
    QTest::newRow("too loud") << QList<int>{250} << QList<int>{} << -1;
    // -4 becomes 0, which differs from 100, and both the signal and the library get the corrected
    // value, not the one passed in.
    QTest::newRow("below silent") << QList<int>{-4} << QList<int>{0} << 0;
    // 100 is compared with the value held now and not with the one at the start, so the way back
    // is announced too.
    QTest::newRow("down and back") << QList<int>{0, 100} << QList<int>{0, 100} << 100;
}

void TestPlaybackController::volumeGoesToTheLibrary()
{
    QFETCH(QList<int>, set);
    QFETCH(QList<int>, announced);
    QFETCH(int, library);
    // The rows rest on this start value; if it changed, those expecting no announcement would fail
    // without showing why.
    QCOMPARE(controller_->volume(), 100);
    QSignalSpy changes(controller_.get(), &PlaybackController::volumeChanged);
    for (int percent : set)
        controller_->setVolume(percent);
    QList<int> seen;
    // The spy keeps the arguments of each signal as a list; the volume is the first of them.
    for (const QList<QVariant> &change : changes)
        seen << change.first().toInt();
    QCOMPARE(seen, announced);
    QCOMPARE(engine_->volume, library);
    // Without an announcement the volume must still be the 100 from the start; otherwise it is the
    // last value announced.
    QCOMPARE(controller_->volume(), announced.isEmpty() ? 100 : announced.last());
    const int before = controller_->volume();
    // A step is relative to the volume held and keeps to the same lower bound: 100 goes to 95 and
    // 35 to 30, while 0 stays 0.
    controller_->stepVolume(-5);
    QCOMPARE(controller_->volume(), std::max(before - 5, 0));
}

// Runs with a core application and no window system, so the test needs no display.
QTEST_GUILESS_MAIN(TestPlaybackController)
#include "test_playbackcontroller.moc"
