#pragma once

#include <QAccessibleWidget>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

namespace arvel {

class PersistentSurface;

// What a list drawn row by row on a surface shows, as a screen reader must
// hear it: a list is pixels to the toolkit, so its owner tells the rows.
class ListRows {
public:
    virtual ~ListRows() = default;
    virtual QString listName() const = 0;
    // Read when the list has no rows: what it shows instead.
    virtual QString listDescription() const = 0;
    virtual int rowCount() const = 0;
    virtual QString rowText(int row) const = 0;
    // The highlighted row, -1 for none.
    virtual int currentRow() const = 0;
    // In the surface's coordinates.
    virtual QRect rowRect(int row) const = 0;
};

// The list as a screen reader sees it: one child per row, in order, rows out
// of view included (a reader moves by rows, not by pixels).
class AccessibleList : public QAccessibleWidget {
public:
    explicit AccessibleList(PersistentSurface *surface);
    ~AccessibleList() override;

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    const ListRows *rows() const;
    PersistentSurface *surface() const;
    // The row interfaces go; the next asks make new ones (new ids), so a
    // reader keeps nothing of the rows of before.
    void forgetRows();

private:
    friend void announceCurrentRow(PersistentSurface &surface);

    mutable std::vector<QAccessible::Id> rowIds_;
    int announcedRow_ = -1; // the row last told selected
};

// Tells a screen reader that the highlight is on the current row now: the
// row is selected and, while the list has the keyboard, focused.
void announceCurrentRow(PersistentSurface &surface);
// Tells it that the list holds other rows now (another section, a row
// removed): new row objects, the list's new name and description, then the
// current row as above.
void announceNewRows(PersistentSurface &surface);

// Hears every piece of news the lists send, besides the toolkit (which
// passes it on only while a screen reader listens); for tests.
using ListNewsEar = std::function<void(QAccessibleEvent &event)>;
void listenToListNews(ListNewsEar ear);

} // namespace arvel
