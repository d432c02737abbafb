#include "playback/StreamFailure.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// The system's error texts that the library quotes, with their English
// wording for a process whose language has no translation.
struct SystemError {
    int number;
    const char16_t *english;
    StreamFailure::Kind kind;
};
constexpr SystemError kSystemErrors[] = {
    {ECONNREFUSED, u"Connection refused", StreamFailure::Kind::Refused},
    {EHOSTUNREACH, u"No route to host", StreamFailure::Kind::Refused},
    {ENETUNREACH, u"Network is unreachable", StreamFailure::Kind::Refused},
    {ETIMEDOUT, u"Connection timed out", StreamFailure::Kind::Timeout},
    {ECONNRESET, u"Connection reset by peer", StreamFailure::Kind::Cut},
    {EPIPE, u"Broken pipe", StreamFailure::Kind::Cut},
};

// The kind of the first system error the line quotes, in whatever language
// the C library speaks now (it may change while the program runs).
StreamFailure::Kind quotedSystemError(QStringView line)
{
    for (const SystemError &error : kSystemErrors) {
        const QString local = QString::fromLocal8Bit(std::strerror(error.number));
        if ((!local.isEmpty() && line.contains(local)) || line.contains(error.english))
            return error.kind;
    }
    return StreamFailure::Kind::None;
}

} // namespace

bool StreamFailure::isPermanent() const
{
    switch (kind) {
    case Kind::NoAddress:
    case Kind::Format:
    case Kind::BadPlaylist:
    case Kind::Protocol:
    case Kind::NoLibrary:
    case Kind::NoBuildHost:
        return true;
    case Kind::Http:
        return httpStatus >= 400 && httpStatus < 500 && httpStatus != 408 && httpStatus != 429;
    default:
        return false;
    }
}

bool StreamFailure::isSlow() const
{
    // A certificate is not mended within seconds; a sound server that comes
    // back is heard of at once anyway.
    return kind == Kind::Certificate || kind == Kind::Tls || kind == Kind::AudioDevice;
}

QString failureText(const StreamFailure &failure)
{
    using Kind = StreamFailure::Kind;
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::NoAddress:
        return u"Нечего воспроизводить: у станции нет адреса"_s;
    case Kind::Refused:
        return u"Нет соединения с сервером"_s;
    case Kind::HostNotFound:
        return u"Сервер не найден"_s;
    case Kind::Timeout:
        return u"Сервер не отвечает"_s;
    case Kind::NoData:
        return u"Сервер не передаёт поток"_s;
    case Kind::Http:
        switch (failure.httpStatus) {
        case 404:
            return u"Станция не найдена (ошибка 404)"_s;
        case 401:
        case 403:
            return u"Доступ к станции закрыт (ошибка %1)"_s.arg(failure.httpStatus);
        default:
            if (failure.httpStatus >= 500)
                return u"Сбой на сервере станции (ошибка %1)"_s.arg(failure.httpStatus);
            return u"Сервер отказал (ошибка %1)"_s.arg(failure.httpStatus);
        }
    case Kind::Tls:
        return u"Ошибка защищённого соединения"_s;
    case Kind::Certificate:
        return u"Сертификат сервера не прошёл проверку"_s;
    case Kind::Format:
        return u"Неизвестный формат потока"_s;
    case Kind::BadPlaylist:
        return u"В списке воспроизведения нет адресов"_s;
    case Kind::Protocol:
        if (!failure.detail.isEmpty())
            return u"Адрес станции не поддерживается (%1:)"_s.arg(failure.detail);
        return u"Адрес станции не поддерживается"_s;
    case Kind::PlaylistLoop:
        return u"Списки воспроизведения ссылаются друг на друга"_s;
    case Kind::AudioDevice:
        return u"Нет звукового устройства"_s;
    case Kind::NoLibrary:
        return u"Не установлена библиотека воспроизведения (libmpv)"_s;
    case Kind::NoBuildHost:
        return u"В этой сборке программы нет адреса станции"_s;
    case Kind::Cut:
        return u"Поток прервался"_s;
    case Kind::Other:
        break;
    }
    return u"Не удалось открыть поток"_s;
}

StreamFailure failureFromLibraryMessage(QStringView prefix, QStringView line)
{
    using Kind = StreamFailure::Kind;
    // The audio drivers' own complaints ("Init failed: Connection refused")
    // are summed up in one line of the player core, read below.
    if (prefix.startsWith(u"ao"))
        return {};
    static const QRegularExpression httpError(u"HTTP error (\\d{3})"_s);
    if (const auto match = httpError.match(line); match.hasMatch())
        return {Kind::Http, match.capturedView(1).toInt()};
    // The TLS layer names itself; its verdict on the certificate is its own
    // English text.
    if (line.startsWith(u"tls:")) {
        if (line.contains(u"certificate", Qt::CaseInsensitive) ||
            line.contains(u"verif", Qt::CaseInsensitive))
            return {Kind::Certificate};
        return {Kind::Tls};
    }
    if (line.contains(u"resolve hostname"))
        return {Kind::HostNotFound};
    if (const Kind quoted = quotedSystemError(line); quoted != Kind::None)
        return {quoted};
    if (line.contains(u"Failed to recognize file format"))
        return {Kind::Format};
    static const QRegularExpression refused(u"Protocol '([\\w+.-]+)' not on whitelist"_s);
    if (const auto match = refused.match(line); match.hasMatch())
        return {Kind::Protocol, 0, match.captured(1).toLower()};
    if (line.contains(u"No protocol handler") || line.contains(u"Protocol not found"))
        return {Kind::Protocol};
    if (line.contains(u"initialize audio device"))
        return {Kind::AudioDevice};
    // The reader's own words, with how far the stream got.
    static const QRegularExpression ended(u"Stream ends prematurely at (\\d+)"_s);
    if (const auto match = ended.match(line); match.hasMatch())
        return {match.capturedView(1).toLongLong() == 0 ? Kind::NoData : Kind::Cut};
    return {};
}

StreamFailure moreTelling(const StreamFailure &first, const StreamFailure &next)
{
    using Kind = StreamFailure::Kind;
    if (first.kind == Kind::None || (first.kind == Kind::Cut && next.kind != Kind::None))
        return next;
    return first;
}

} // namespace arvel
