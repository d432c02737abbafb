#pragma once

// Shared by the settings tests: the start-up state, files in the format the
// program writes, and the favourites invariant.

#include <QByteArray>
#include <QStringList>
#include <QTest>

#include <initializer_list>

#include "model/catalogue/LoadData.h"
#include "model/catalogue/clsRadio.h"
#include "model/settings/IzbrannoeKey.h"
#include "model/state/State.h"

namespace arvel::test {

// The state start-up leaves just before it reads the settings file.
inline void startUpState()
{
    resetGlobalState();
    loadSectionsOneToNine();
    LoadData();
    Radio(0).KolRadio = -1;
    CurStrana = 1;
}

// One value a line, as the program writes it.
inline QByteArray numberLine(qint64 value)
{
    return (value >= 0 ? QByteArray(" ") : QByteArray()) + QByteArray::number(value) + " \r\n";
}

inline QByteArray iniFile(std::initializer_list<qint64> numbers)
{
    QByteArray out = "[arvel]\r\n";
    for (qint64 value : numbers)
        out += numberLine(value);
    return out;
}

// The favourites as "section/number" in Izbrannoe order.
inline QString favourites()
{
    QStringList out;
    for (const IzbrannoeRec &rec : Izbrannoe)
        out << QString::number(rec.Strana) + u'/' + QString::number(rec.Nomer);
    return out.join(u' ');
}

// The favourites that count: those up to KolRadio of section 0.
inline QString liveFavourites()
{
    QStringList out;
    for (std::int32_t i = 0; i <= Radio(0).KolRadio; ++i) {
        const IzbrannoeRec &rec = Izbrannoe.at(static_cast<std::size_t>(i));
        out << QString::number(rec.Strana) + u'/' + QString::number(rec.Nomer);
    }
    return out.join(u' ');
}

inline QList<int> curRadio()
{
    return QList<int>(CurRadio.begin(), CurRadio.end());
}

// Entry i of List1, Izbrannoe(i) and row i of section 0 are one station.
inline void verifyFavouritesAgree()
{
    const auto n = static_cast<std::int32_t>(Izbrannoe.size());
    QCOMPARE(Radio(0).KolRadio, n - 1);
    QCOMPARE(List1.count(), n);
    for (std::int32_t i = 0; i < n; ++i) {
        const IzbrannoeRec &rec = Izbrannoe.at(static_cast<std::size_t>(i));
        clsRadio &source = Radio(rec.Strana);
        QCOMPARE(rec.Index, source.FoundNomer(rec.Nomer));
        QCOMPARE(List1.at(static_cast<std::int16_t>(i)),
                 IzbrannoeKey(source.List(rec.Index, 1), rec.Strana, rec.Nomer));
        for (std::int32_t f = 0; f <= 4; ++f)
            QCOMPARE(Radio(0).List(i, f), source.List(rec.Index, f));
        QCOMPARE(Radio(0).ListNomer(i), 0);
    }
}

} // namespace arvel::test
