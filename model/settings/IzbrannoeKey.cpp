/*
 * Joins a station's name, section and number into one text key, and recovers the two numbers from
 * the key's tail.
 */
#include "model/settings/IzbrannoeKey.h"

namespace arvel {

QString IzbrannoeKey(const QString &name, std::int32_t Strana, std::int32_t Nomer)
{
    return name + u'\\' + QString::number(Strana) + u'/' + QString::number(Nomer);
}

KeyTail splitIzbrannoeKey(const QString &key)
{
    const qsizetype slash = key.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    // The search runs back from the slash, so "A\B\3/12" gives section 3, number 12.
    const qsizetype backslash = key.lastIndexOf(u'\\', slash);
    if (backslash < 0)
        return {};
    KeyTail tail;
    tail.Strana = QStringView(key).sliced(backslash + 1, slash - backslash - 1).toInt();
    tail.Nomer = QStringView(key).sliced(slash + 1).toInt();
    return tail;
}

} // namespace arvel
