#include "ui/mainwindow/StationRows.h"

#include <QAction>
#include <QStringList>

#include "model/catalogue/clsRadio.h"
#include "model/state/State.h"
#include "ui/mainwindow/ListGeometry.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;

namespace arvel {

QString emptyFavouritesHint()
{
    return u"Чтобы добавить радиостанцию в \"Избранное\" или удалить ее, нажмите правую кнопку мыши."_s;
}

QString StationRows::listName() const
{
    return forma_.MenuStrana(CurStrana)->text();
}

QString StationRows::listDescription() const
{
    return rowCount() == 0 ? emptyFavouritesHint() : QString();
}

int StationRows::rowCount() const
{
    // The rows drawn at the last switch, not what the section holds since.
    return MaxRadio + 1;
}

QString StationRows::rowText(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // The four columns as the row shows them; a blank column says nothing.
    clsRadio &section = Radio(CurStrana);
    QStringList columns;
    for (int k = 1; k <= 4; ++k) {
        QString text = section.List(row, k).trimmed();
        if (k == 1)
            text = (QString::number(row + 1) + u' ' + text).trimmed();
        if (!text.isEmpty())
            columns << text;
    }
    return columns.join(u", "_s);
}

int StationRows::currentRow() const
{
    return rowCount() > 0 ? SelRadio : -1;
}

QRect StationRows::rowRect(int row) const
{
    return QRect(0, kRowPitch * row, kListWidth, kRowBoxBottom + 1);
}

} // namespace arvel
