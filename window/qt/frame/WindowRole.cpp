/*
 * Gives a top-level Form1 widget an accessible object with the Window role; the factory returns
 * nullptr for any other object, leaving it to other factories or Qt's defaults, and is installed
 * on the first call only.
 */
#include "WindowRole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace ruvodavedor {
namespace {

QAccessibleInterface* form1Interface(const QString& className, QObject* object) {
    if (className != QLatin1String("ruvodavedor::Form1") || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    // A Form1 embedded in another widget keeps its default role.
    if (!widget->isWindow()) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void presentForm1AsWindow() {
    static const bool installed = [] {
        QAccessible::installFactory(&form1Interface);
        return true;
    }();
    static_cast<void>(installed);
}

} // namespace ruvodavedor
