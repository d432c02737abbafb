#include "playback/StreamFailure.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace arvel {

bool StreamFailure::isPermanent() const
{
    switch (kind) {
    case Kind::NoAddress:
    case Kind::Format:
    case Kind::BadPlaylist:
    case Kind::Protocol:
    case Kind::AudioDevice:
    case Kind::NoLibrary:
        return true;
    case Kind::Http:
        return httpStatus >= 400 && httpStatus < 500 && httpStatus != 408 && httpStatus != 429;
    default:
        return false;
    }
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
    if (line.contains(u"Connection refused"))
        return {Kind::Refused};
    if (line.contains(u"resolve hostname") || line.contains(u"Name or service not known"))
        return {Kind::HostNotFound};
    if (line.contains(u"timed out") || line.contains(u"Timeout"))
        return {Kind::Timeout};
    if (line.contains(u"tls:") || line.contains(u"TLS") || line.contains(u"certificate"))
        return {Kind::Tls};
    if (line.contains(u"Failed to recognize file format"))
        return {Kind::Format};
    static const QRegularExpression refused(u"Protocol '([\\w+.-]+)' not on whitelist"_s);
    if (const auto match = refused.match(line); match.hasMatch())
        return {Kind::Protocol, 0, match.captured(1).toLower()};
    if (line.contains(u"No protocol handler") || line.contains(u"Protocol not found"))
        return {Kind::Protocol};
    if (line.contains(u"initialize audio device"))
        return {Kind::AudioDevice};
    if (line.contains(u"Connection reset") || line.contains(u"Broken pipe") ||
        line.contains(u"Stream ends prematurely"))
        return {Kind::Cut};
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
