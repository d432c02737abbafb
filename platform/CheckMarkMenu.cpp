#include "platform/CheckMarkMenu.h"

#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace arvel {

namespace {

class CheckMarkStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (element == CE_MenuItem && item &&
            item->checkType != QStyleOptionMenuItem::NotCheckable && !item->checked) {
            // The text keeps its place: the menu still has checkable items.
            QStyleOptionMenuItem plain(*item);
            plain.checkType = QStyleOptionMenuItem::NotCheckable;
            QProxyStyle::drawControl(element, &plain, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

void showCheckMarksOnlyWhenChecked(QMenu &menu)
{
    // The proxy wraps the application's style; the menu owns it.
    auto *style = new CheckMarkStyle();
    style->setParent(&menu);
    menu.setStyle(style);
}

} // namespace arvel
