/*
 * Turns Qt's text browser into a plain page renderer whose default reactions an owner can cancel.
 * showHtml reads layout hints from the raw HTML, loads it and then mends its fonts. Each input
 * handler first asks the event hook through cancels(), and falls back to QTextBrowser when the
 * answer is no. Two flags carry an answer from a press to the moves or the release that follow it.
 */
#include "platform/LocalDocumentView.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QKeyEvent>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// A browser's defaults: a serif of 16 px and a body margin of 8 px.
constexpr int kDefaultFontPixels = 16;
constexpr qreal kBodyMargin = 8;

// Searches the raw text, as the pattern is itself a regular expression; "[^>]*" keeps the match
// inside the body tag. "<BODY bgcolor=white TOPMARGIN=0>" matches the margin pattern.
bool bodyHasAttribute(const QString &html, QStringView pattern)
{
    const QRegularExpression body(u"<body\\b[^>]*\\b%1"_s.arg(pattern),
                                  QRegularExpression::CaseInsensitiveOption);
    return body.match(html).hasMatch();
}

// Pages written for Windows name "Arial Black", which this system lacks: a
// heavy sans in its place, as the fonts such pages expect. A merge splits
// and joins fragments, so the ranges are gathered before any is changed.
void giveArialBlackItsWeight(QTextDocument &document)
{
    QList<std::pair<int, int>> ranges; // position, length
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList families = fragment.charFormat().fontFamilies().toStringList();
            if (families.contains(u"Arial Black"_s, Qt::CaseInsensitive))
                ranges.append({fragment.position(), fragment.length()});
        }
    }
    if (ranges.isEmpty())
        return;
    QTextCharFormat heavy;
    // The original name stays first, so a system that has the font still uses it.
    heavy.setFontFamilies(QStringList{u"Arial Black"_s, u"DejaVu Sans"_s, u"Liberation Sans"_s});
    heavy.setFontWeight(QFont::Black);
    QTextCursor cursor(&document);
    // Merging changes formats but no text, so the gathered positions stay right. Position 10 with
    // length 5 selects from 10 to 15; size and colour are kept.
    for (const auto &[position, length] : ranges) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(heavy);
    }
}

} // namespace

QString decodeHtml(const QByteArray &bytes)
{
    // The decoder is invalid when the page names an encoding Qt cannot decode.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

LocalDocumentView::LocalDocumentView(QWidget *parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    // A click only emits anchorClicked; the owner decides where it leads.
    setOpenLinks(false);
    setFocusPolicy(Qt::ClickFocus);
    QFont font(u"serif"_s);
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(kDefaultFontPixels);
    document()->setDefaultFont(font);
    // Fixed colours, since pages that set only one of the two would be unreadable under a dark
    // desktop theme.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
}

void LocalDocumentView::showHtml(const QString &html)
{
    // <body topmargin=0 leftmargin=0> and <body scroll=no> of such pages.
    const bool noMargin = bodyHasAttribute(html, u"(top|left)margin\\s*=\\s*['\"]?0");
    // Margin and scroll bars are set for every page, so nothing lingers from the one before.
    document()->setDocumentMargin(noMargin ? 0 : kBodyMargin);
    const Qt::ScrollBarPolicy bars = bodyHasAttribute(html, u"scroll\\s*=\\s*['\"]?no")
                                         ? Qt::ScrollBarAlwaysOff
                                         : Qt::ScrollBarAsNeeded;
    setVerticalScrollBarPolicy(bars);
    setHorizontalScrollBarPolicy(bars);
    setHtml(html);
    // Works on the parsed document, so it has to follow setHtml.
    giveArialBlackItsWeight(*document());
}

bool LocalDocumentView::event(QEvent *event)
{
    // A swallowed key must still reach the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && cancels(Event::Hooked)) {
        // The base class would accept keys it handles itself, such as Ctrl+C, and an accepted
        // override keeps the key from the shortcuts.
        event->ignore();
        return false;
    }
    return QTextBrowser::event(event);
}

void LocalDocumentView::keyPressEvent(QKeyEvent *event)
{
    // Kept for keyReleaseEvent, so that the base class never sees a release without its press.
    keyCancelled_ = cancels(Event::KeyDown);
    if (keyCancelled_) {
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void LocalDocumentView::keyReleaseEvent(QKeyEvent *event)
{
    if (keyCancelled_) {
        event->accept();
        return;
    }
    QTextBrowser::keyReleaseEvent(event);
}

void LocalDocumentView::contextMenuEvent(QContextMenuEvent *event)
{
    if (cancels(Event::ContextMenu)) {
        event->accept();
        return;
    }
    QTextBrowser::contextMenuEvent(event);
}

void LocalDocumentView::mousePressEvent(QMouseEvent *event)
{
    selectionCancelled_ = false;
    if (event->button() == Qt::LeftButton && cancels(Event::SelectStart)) {
        // The press that would start a selection; a link still takes its click.
        selectionCancelled_ = true;
        // Over a link the base class gets the press, but selectionCancelled_ stays set, so
        // dragging from the link selects nothing.
        if (anchorAt(event->position().toPoint()).isEmpty()) {
            event->accept();
            return;
        }
    }
    QTextBrowser::mousePressEvent(event);
}

void LocalDocumentView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves with no left button held still pass, so links go on reacting to the pointer.
    if (selectionCancelled_ && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        return;
    }
    QTextBrowser::mouseMoveEvent(event);
}

void LocalDocumentView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends this in place of the second press, and the base class would select a word, so the
    // hook is asked here as well.
    if (event->button() == Qt::LeftButton && cancels(Event::SelectStart)) {
        event->accept();
        return;
    }
    QTextBrowser::mouseDoubleClickEvent(event);
}

} // namespace arvel
