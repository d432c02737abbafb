#pragma once

#include <QTextBrowser>

#include <functional>

namespace arvel {

// The renderer of local documents: HTML text and the program's own pages, in
// Qt's rich-text subset (fonts, sizes, colours, alignment, tables, links).
// Costs a widget and a text document, no process of its own.
class LocalDocumentView : public QTextBrowser {
    Q_OBJECT

public:
    // Hooked asks only whether the document is hooked, running no handler.
    enum class Event { KeyDown, ContextMenu, SelectStart, Hooked };
    // Asked before each such event; true cancels it.
    using EventHook = std::function<bool(Event)>;

    explicit LocalDocumentView(QWidget *parent = nullptr);

    // Shows the HTML as the new content, in the way a browser lays out pages
    // written for Windows.
    void showHtml(const QString &html);

    void setEventHook(EventHook hook) { hook_ = std::move(hook); }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool cancels(Event event) const { return hook_ && hook_(event); }

    EventHook hook_;
    bool selectionCancelled_ = false; // the press of the drag under way was cancelled
    bool keyCancelled_ = false;       // the last key press was, so its release goes too
};

// Decodes a page's bytes by its meta tag or byte-order mark; UTF-8 otherwise.
QString decodeHtml(const QByteArray &bytes);

} // namespace arvel
