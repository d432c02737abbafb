#include "model/settings/SettingsFile.h"

#include <algorithm>

#include "model/catalogue/clsRadio.h"
#include "model/state/Errors.h"
#include "model/state/SafeFile.h"
#include "model/state/SettingsLocation.h"
#include "model/state/State.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// One number a line: a blank in the place of the sign unless it is negative,
// then the digits, a blank and the line end.
void appendNumber(QByteArray &out, std::int64_t value)
{
    if (value >= 0)
        out += ' ';
    out += QByteArray::number(value);
    out += " \r\n";
}

} // namespace

SettingsLocation settingsFileLocation()
{
    return locateSettings(QString::fromLatin1(kSettingsFileName));
}

QByteArray settingsFileContent()
{
    QByteArray out = "[arvel]\r\n";
    // KolRadio is the last index of Izbrannoe; should they ever disagree, the
    // count written still matches the pairs that follow it.
    std::int32_t last = -1;
    ignoreFailure([&] { last = Radio(0).KolRadio; });
    last = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(last, -1, static_cast<std::int64_t>(Izbrannoe.size()) - 1));
    appendNumber(out, last);
    for (std::int32_t i = 0; i <= last; ++i) {
        appendNumber(out, Izbrannoe[static_cast<std::size_t>(i)].Strana);
        appendNumber(out, Izbrannoe[static_cast<std::size_t>(i)].Nomer);
    }
    appendNumber(out, CurStrana);
    appendNumber(out, 10);
    for (std::int32_t s = 0; s <= 10; ++s)
        appendNumber(out, CurRadio[static_cast<std::size_t>(s)]);
    return out;
}

bool writeSettings(const QString &path)
{
    // Complete on disk before it takes the old file's place; a read-only
    // file, a full disk or a folder without write access leave the old one.
    return replaceFile(path, settingsFileContent());
}

} // namespace arvel
