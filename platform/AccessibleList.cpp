/*
 * Presents rows painted on one surface to screen readers as a list with items, and sends the
 * events for a moved highlight or a changed set of rows. The list asks the surface's ListRows for
 * its content and makes row interfaces on demand; Qt's registry holds them, and the list keeps
 * only their ids by row number. Since a row is known by its number alone, the ids must be
 * forgotten when the rows change, before the news of it is sent.
 */
#include "platform/AccessibleList.h"

#include <QAccessible>
#include <QPointer>

#include <algorithm>
#include <utility>

#include "platform/PersistentSurface.h"

namespace arvel {

namespace {

// One row of the list. It holds no text of its own: what it says is asked
// of the list's rows each time, so it never speaks of a row that has gone.
class AccessibleRow : public QAccessibleInterface {
public:
    AccessibleRow(PersistentSurface *surface, int row) : surface_(surface), row_(row) {}

    bool isValid() const override
    {
        // Each test guards the next, and the count is asked anew: row 3 turns invalid once the
        // list shrinks to 3 rows.
        return surface_ && surface_->rows() && row_ < surface_->rows()->rowCount();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        const QAccessibleInterface *list = parent();
        return list ? list->window() : nullptr;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return surface_ ? QAccessible::queryAccessibleInterface(surface_.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !isValid())
            return {};
        return surface_->rows()->rowText(row_);
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect area = surface_->rows()->rowRect(row_);
        return QRect(surface_->mapToGlobal(area.topLeft()), area.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // The highlight counts as selected without the keyboard too; focused needs both.
        const bool current = surface_->rows()->currentRow() == row_;
        s.selectable = true;
        s.focusable = true;
        s.selected = current;
        s.focused = current && surface_->hasFocus();
        s.disabled = !surface_->isEnabled();
        s.invisible = !surface_->isVisible();
        // Scrolled out of the frame: still a row, but not on screen.
        s.offscreen = !surface_->rows()->rowRect(row_).intersects(surface_->band());
        return s;
    }

private:
    // Turns null when the surface is destroyed, so a row still held elsewhere reports itself
    // invalid.
    QPointer<PersistentSurface> surface_;
    int row_;
};

AccessibleList *listOf(PersistentSurface &surface)
{
    if (!surface.rows())
        return nullptr;
    // The cast gives null when the surface's interface is of another kind, as when the program's
    // factory was not installed.
    return dynamic_cast<AccessibleList *>(QAccessible::queryAccessibleInterface(&surface));
}

ListNewsEar &ear()
{
    static ListNewsEar listener;
    return listener;
}

// A child of -1 speaks of the list itself. A row number goes into the event, and Qt turns it into
// an interface through AccessibleList::child.
void send(PersistentSurface &surface, QAccessible::Event type, int child = -1)
{
    // Without the program's accessibility the list has no rows to speak of.
    if (child >= 0 && !listOf(surface))
        return;
    QAccessibleEvent event(&surface, type);
    if (child >= 0)
        event.setChild(child);
    QAccessible::updateAccessibility(&event);
    if (ear())
        ear()(event);
}

} // namespace

AccessibleList::AccessibleList(PersistentSurface *surface)
    : QAccessibleWidget(surface, QAccessible::List)
{
}

AccessibleList::~AccessibleList()
{
    // The registry holds the rows, so they would outlive the list. forgetRows uses just the ids
    // and asks nothing of the surface.
    forgetRows();
}

PersistentSurface *AccessibleList::surface() const
{
    return static_cast<PersistentSurface *>(widget());
}

const ListRows *AccessibleList::rows() const
{
    return surface()->rows();
}

void AccessibleList::forgetRows()
{
    for (const QAccessible::Id id : rowIds_)
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
    rowIds_.clear();
    // The old number would point at a different row of the new list.
    announcedRow_ = -1;
}

QString AccessibleList::text(QAccessible::Text t) const
{
    const ListRows *list = rows();
    if (!list)
        return QAccessibleWidget::text(t);
    switch (t) {
    case QAccessible::Name:
        return list->listName();
    case QAccessible::Description:
        return list->rowCount() == 0 ? list->listDescription() : QString();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State AccessibleList::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.focusable = true;
    return s;
}

int AccessibleList::childCount() const
{
    const ListRows *list = rows();
    return list ? list->rowCount() : 0;
}

QAccessibleInterface *AccessibleList::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    const auto at = static_cast<std::size_t>(index);
    // Grows only as far as asked: a first ask for row 7 makes eight entries, seven of them 0 for
    // "not made yet".
    if (rowIds_.size() <= at)
        rowIds_.resize(at + 1, 0);
    // The registry may no longer know the id; a new row is then made and its id takes the old
    // one's place.
    if (rowIds_[at] != 0)
        if (QAccessibleInterface *row = QAccessible::accessibleInterface(rowIds_[at]))
            return row;
    // Made once per row and kept by Qt's registry, so its id stays the same
    // from one event to the next.
    auto *row = new AccessibleRow(surface(), index);
    rowIds_[at] = QAccessible::registerAccessibleInterface(row);
    return row;
}

int AccessibleList::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    // There are fewer ids than rows while some were never asked for, and more after the list
    // shrinks. With 100 rows and 8 ids, 8 are searched: a row not yet made cannot be the one
    // sought.
    const int count = std::min(childCount(), static_cast<int>(rowIds_.size()));
    for (int i = 0; i < count; ++i) {
        const QAccessible::Id id = rowIds_[static_cast<std::size_t>(i)];
        if (id != 0 && QAccessible::accessibleInterface(id) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface *AccessibleList::childAt(int x, int y) const
{
    const ListRows *list = rows();
    if (!list)
        return nullptr;
    const QPoint at = surface()->mapFromGlobal(QPoint(x, y));
    // Rows scrolled out still have rectangles, so without this a point outside the visible band
    // could hit one.
    if (!surface()->band().contains(at))
        return nullptr;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->rowRect(r).contains(at))
            return child(r);
    return nullptr;
}

QAccessibleInterface *AccessibleList::focusChild() const
{
    const ListRows *list = rows();
    if (!list || !surface()->hasFocus())
        return nullptr;
    // With no highlight the row is -1, which child answers with null.
    return child(list->currentRow());
}

void announceCurrentRow(PersistentSurface &surface)
{
    const ListRows *rows = surface.rows();
    if (!rows)
        return;
    const int row = rows->currentRow();
    if (row < 0 || row >= rows->rowCount())
        return;
    // The row that lost the highlight says so too.
    if (AccessibleList *list = listOf(surface)) {
        // Moving from 2 to 5 stores 5, then sends Selection for 2, whose state now says
        // unselected, and for 5. Announcing 5 again skips the first event, and so does a previous
        // row beyond the present count.
        const int before = std::exchange(list->announcedRow_, row);
        if (before != row && before >= 0 && before < rows->rowCount())
            send(surface, QAccessible::Selection, before);
    }
    send(surface, QAccessible::Selection, row);
    if (surface.hasFocus())
        send(surface, QAccessible::Focus, row);
}

void listenToListNews(ListNewsEar listener)
{
    ear() = std::move(listener);
}

void announceNewRows(PersistentSurface &surface)
{
    // Comes before the events, since it also clears announcedRow_: otherwise announceCurrentRow
    // would report an old row number as deselected in the new list.
    if (AccessibleList *list = listOf(surface))
        list->forgetRows();
    send(surface, QAccessible::NameChanged);
    send(surface, QAccessible::DescriptionChanged);
    announceCurrentRow(surface);
}

} // namespace arvel
