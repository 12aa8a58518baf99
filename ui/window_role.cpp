#include "window_role.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QSet>
#include <QWidget>

namespace mezamerun::ui {

namespace {

// The windows presented as dialogs, each until it starts to go away: a window
// being destroyed may still be asked about, and must not get a new interface.
QSet<const QObject*>& dialogs()
{
    static QSet<const QObject*> windows;
    return windows;
}

// The toolkit asks the factories installed last first, so this one is asked
// before the toolkit's own, which would make a filler of these windows.
QAccessibleInterface* dialogInterface(const QString& /*className*/, QObject* object)
{
    if (!object || !dialogs().contains(object))
        return nullptr;
    // Named by its title, as any top-level widget is.
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
}

} // namespace

void presentAsDialog(QWidget* window)
{
    static const bool installed = [] {
        QAccessible::installFactory(dialogInterface);
        return true;
    }();
    Q_UNUSED(installed);
    dialogs().insert(window);
    QObject::connect(window, &QObject::destroyed, [](QObject* gone) { dialogs().remove(gone); });
}

} // namespace mezamerun::ui
