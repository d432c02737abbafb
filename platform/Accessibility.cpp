/*
 * Registers a factory with Qt that chooses the accessibility interface for an object: the
 * application, a surface with rows, a local document, or a widget that carries a role property.
 * For other objects it returns null, which leaves them to Qt's own interfaces. setAccessibleRole
 * does not touch an interface directly; it stores the role on the widget, where the factory finds
 * it the next time Qt asks. The document interface keeps no text, so its answers follow the page
 * as it is at that moment.
 */
#include "platform/Accessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>
#include <QWidget>

#include <algorithm>

#include "platform/AccessibleList.h"
#include "platform/LocalDocumentView.h"
#include "platform/PersistentSurface.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

constexpr char kRoleProperty[] = "arvelAccessibleRole";

// Shared by installAccessibility, which sets it, and AccessibleApplication, which reads it at each
// ask, so a later name takes effect.
QString &applicationName()
{
    static QString name;
    return name;
}

// Qt names the application after its short name, which is also its window
// class and settings folder: a reader says the full one.
class AccessibleApplication : public QAccessibleApplication {
public:
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return applicationName();
        return QAccessibleApplication::text(t);
    }
};

// A local page as a reader reads it: its text as the user sees it. The
// toolkit's own hands out the document's inner marks (frame starts,
// paragraph and line separators), which a reader speaks as symbols. The
// plain text keeps every position of the document, one character for one.
class AccessibleDocument : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleDocument(LocalDocumentView *view)
        : QAccessibleWidget(view, QAccessible::Document)
    {
    }

    // Qt reaches the text functions through this untyped pointer, so the cast to the text base
    // must come first: as a second base it lies at another address than the object.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget wins, then the page's title, then a fixed word, so a page
        // without either still has a name.
        if (t == QAccessible::Name && view()->accessibleName().isEmpty()) {
            const QString title = view()->document()->metaInformation(QTextDocument::DocumentTitle);
            return title.isEmpty() ? u"Страница"_s : title;
        }
        if (t == QAccessible::Value)
            return plain();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }
    // The viewport and the scroll bars are the view's inner parts.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const QTextCursor cursor = view()->textCursor();
        if (selectionIndex != 0 || !cursor.hasSelection()) {
            *startOffset = *endOffset = 0;
            return;
        }
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return view()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return view()->textCursor().position(); }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        // The start is clamped first because it is the lower bound for the end, which keeps the
        // length from going negative. With 10 characters, (8, 20) gives the last two, (8, 3) gives
        // nothing, and (8, -1) runs to the end.
        const QString all = plain();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = endOffset < 0
                        ? static_cast<int>(all.size())
                        : std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(plain().size()); }
    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(view()->document());
        // An offset equal to the count is allowed: it is the place after the last character. The
        // rectangle is that of a text cursor there, in viewport coordinates until mapped.
        cursor.setPosition(std::clamp(offset, 0, characterCount()));
        const QRect area = view()->cursorRect(cursor);
        return QRect(view()->viewport()->mapToGlobal(area.topLeft()), area.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint at = view()->viewport()->mapFromGlobal(point);
        return view()->cursorForPosition(at).position();
    }
    void scrollToSubstring(int startIndex, int) override
    {
        // ensureCursorVisible works on the view's own cursor, so scrolling has to move that one;
        // the new cursor has no selection, and the user's selection is cleared with it.
        QTextCursor cursor(view()->document());
        cursor.setPosition(std::clamp(startIndex, 0, characterCount()));
        view()->setTextCursor(cursor);
        view()->ensureCursorVisible();
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    LocalDocumentView *view() const { return static_cast<LocalDocumentView *>(widget()); }
    // Built anew on each call, so a reader that asks often pays for the whole text each time.
    QString plain() const { return view()->document()->toPlainText(); }
};

QAccessibleInterface *makeInterface(const QString &, QObject *object)
{
    if (!object)
        return nullptr;
    if (object == qApp)
        return new AccessibleApplication;
    // A surface without rows falls through to the role property below.
    if (auto *surface = qobject_cast<PersistentSurface *>(object); surface && surface->rows())
        return new AccessibleList(surface);
    if (auto *view = qobject_cast<LocalDocumentView *>(object))
        return new AccessibleDocument(view);
    if (object->isWidgetType()) {
        const QVariant role = object->property(kRoleProperty);
        if (role.isValid())
            return new QAccessibleWidget(static_cast<QWidget *>(object),
                                         static_cast<QAccessible::Role>(role.toInt()));
    }
    return nullptr;
}

} // namespace

void installAccessibility(const QString &name)
{
    applicationName() = name;
    // The static runs its lambda once, so calling again changes the name but does not register the
    // factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget &widget, QAccessible::Role role)
{
    // The property belongs to the widget and so outlives the interface deleted below.
    widget.setProperty(kRoleProperty, static_cast<int>(role));
    // One made before (a widget asks for its own when it changes) would
    // keep the old role: the next ask makes one with the new.
    QAccessible::deleteAccessibleInterface(
        QAccessible::uniqueId(QAccessible::queryAccessibleInterface(&widget)));
}

} // namespace arvel
