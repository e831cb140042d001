#include "ui/popup_menu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

const char* const kListsPopups = "velmoraListsPopups";
// The role the toolkit gives the root (a dialog stays a dialog to a screen reader).
const char* const kRootRole = "velmoraPopupRootRole";

QList<QMenu*> shownMenusOf(const QWidget* root)
{
    QList<QMenu*> menus;
    for (QObject* child : root->children()) {
        if (auto* menu = qobject_cast<QMenu*>(child); menu && menu->isVisible())
            menus << menu;
    }
    return menus;
}

// The root's own children, then its open pop-up menus.
class PopupListingAccessible final : public QAccessibleWidget {
public:
    PopupListingAccessible(QWidget* root, QAccessible::Role role)
        : QAccessibleWidget(root, role)
    {
    }

    [[nodiscard]] int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(shownMenusOf(widget()).size()); }

    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QMenu*> menus = shownMenusOf(widget());
        const int at = index - own;
        return at >= 0 && at < menus.size() ? QAccessible::queryAccessibleInterface(menus[at]) : nullptr;
    }

    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child && qobject_cast<QMenu*>(child->object())) {
            const int at = static_cast<int>(shownMenusOf(widget()).indexOf(static_cast<QMenu*>(child->object())));
            return at < 0 ? -1 : QAccessibleWidget::childCount() + at;
        }
        return QAccessibleWidget::indexOfChild(child);
    }
};

QAccessibleInterface* popupListingFactory(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && className == QLatin1String(widget->metaObject()->className()) && widget->property(kListsPopups).toBool()) {
        const QVariant role = widget->property(kRootRole);
        return new PopupListingAccessible(widget, role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessible::Client);
    }
    return nullptr;
}

} // namespace

QPoint popupMenuPosition(const QRect& anchor, const QSize& menuSize, const QRect& bounds)
{
    int x = anchor.left();
    if (x + menuSize.width() - 1 > bounds.right())
        x = anchor.right() + 1 - menuSize.width();
    x = std::max(bounds.left(), std::min(x, bounds.right() + 1 - menuSize.width()));

    // Below the control; above it when only there it fits; below again when it fits neither
    // way (a window smaller than the menu), where the screen bounds it.
    int y = anchor.bottom() + 1;
    if (y + menuSize.height() - 1 > bounds.bottom() && anchor.top() - menuSize.height() >= bounds.top())
        y = anchor.top() - menuSize.height();
    return {x, y};
}

void popupMenuBelow(QMenu* menu, const QWidget* anchor)
{
    if (!menu || !anchor)
        return;
    const QWidget* window = anchor->window();
    const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect control(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    adoptPopupMenu(menu, anchor);
    menu->ensurePolished();
    menu->adjustSize();
    menu->popup(popupMenuPosition(control, menu->sizeHint(), bounds));
}

void exposePopupMenus(QWidget* root)
{
    static const bool installed = [] {
        QAccessible::installFactory(popupListingFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (root->property(kListsPopups).toBool())
        return;
    // The toolkit's interface for the root (it is kept per object) would never list the menus:
    // it is replaced by one that does, in the same role.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(root);
    root->setProperty(kRootRole, made ? int(made->role()) : int(QAccessible::Client));
    root->setProperty(kListsPopups, true);
    if (made && !dynamic_cast<PopupListingAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(root);
    }
}

void adoptPopupMenu(QMenu* menu, const QWidget* anchor)
{
    if (!menu || !anchor)
        return;
    // Within the anchor's own window: a menu opened in a dialog window is listed by that window,
    // where the reader is, never by the window behind it.
    QWidget* root = nullptr;
    for (const QWidget* w = anchor; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->property(kListsPopups).toBool()) {
            root = const_cast<QWidget*>(w);
            break;
        }
    }
    if (!root || menu->parentWidget() == root)
        return;
    QObject* owner = menu->parent();
    menu->setParent(root, menu->windowFlags());
    if (owner) {
        const QPointer<QMenu> adopted(menu);
        QObject::connect(owner, &QObject::destroyed, menu, [adopted] {
            if (adopted)
                adopted->deleteLater();
        });
    }
}

void adoptPopupMenuWhenShown(QMenu* menu, const QWidget* anchor)
{
    if (!menu || !anchor)
        return;
    // Where the menu will be listed is known only once its control sits in a window: it is
    // adopted as it is about to show, before the toolkit places and shows it.
    const QPointer<const QWidget> opener(anchor);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, opener] {
        if (opener)
            adoptPopupMenu(menu, opener.data());
    });
}

} // namespace ui
