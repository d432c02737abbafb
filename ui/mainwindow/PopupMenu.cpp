/*
 * Accepts and drops non-left releases before QMenu's own handler, where a release over an item
 * triggers it.
 */
#include "ui/mainwindow/PopupMenu.h"

#include <QMouseEvent>

namespace arvel {

PopupMenu::PopupMenu(QWidget *parent) : QMenu(parent) {}

void PopupMenu::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QMenu::mouseReleaseEvent(event);
}

} // namespace arvel
