#pragma once

#include <QMenu>

namespace arvel {

// The popup menus of the list and the tray: their items answer the left
// button only (and the keyboard); another button's release chooses nothing.
class PopupMenu : public QMenu {
    Q_OBJECT

public:
    explicit PopupMenu(QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace arvel
