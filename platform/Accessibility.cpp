#include "platform/Accessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QVariant>
#include <QWidget>

#include "platform/AccessibleList.h"
#include "platform/PersistentSurface.h"

namespace arvel {

namespace {

constexpr char kRoleProperty[] = "arvelAccessibleRole";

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

QAccessibleInterface *makeInterface(const QString &, QObject *object)
{
    if (!object)
        return nullptr;
    if (object == qApp)
        return new AccessibleApplication;
    if (auto *surface = qobject_cast<PersistentSurface *>(object); surface && surface->rows())
        return new AccessibleList(surface);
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
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget &widget, QAccessible::Role role)
{
    widget.setProperty(kRoleProperty, static_cast<int>(role));
}

} // namespace arvel
