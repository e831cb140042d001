/*
 * Runs the page where a member turns push categories on and off, and a separate page that asks for
 * the push permission once. On the settings page, model changes and permission changes both lead
 * to refresh(), which makes the banner, loader, switches and error line match the current state. A
 * switch writes through the model: the handler copies the loaded preferences, changes the copy and
 * hands it to save(). The permission is read at construction and again whenever the application
 * becomes active. Coroutines hold their widgets through QPointer and check them again after
 * waiting, because a page can be destroyed meanwhile.
 */
#include "features/notification_settings/notification_settings_view.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "domain/push/restaurant_push.h"
#include "platform/native_push.h"
#include "ui/buttons.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/model_switch.h"
#include "widgets/shell_icons.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::notification_settings {

namespace {

/// The picture of each category's row.
ui::Icon categoryIcon(domain::PushCategory category)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a category is added.
    switch (category) {
    case domain::PushCategory::newOrders:
        return ui::Icon::box;
    case domain::PushCategory::orderUpdates:
        return ui::Icon::receipt;
    case domain::PushCategory::centerMessages:
        return ui::Icon::building;
    case domain::PushCategory::courierMessages:
        return ui::Icon::rider;
    case domain::PushCategory::announcements:
        return ui::Icon::loudspeaker;
    case domain::PushCategory::finance:
        return ui::Icon::wallet;
    case domain::PushCategory::integrations:
        return ui::Icon::storefront;
    }
    // Reached by a value without a case above; its row is then given no picture.
    return ui::Icon::none;
}

} // namespace

// The slots, the loader and both synced lists must exist before the first refresh(), which
// dereferences them without checks.
NotificationSettingsView::NotificationSettingsView(cloud::Api& api, domain::RestaurantPush& push, Json center, QWidget* parent)
    : QWidget(parent)
    , m_push(&push)
    , m_center(std::move(center))
    , m_model(new domain::NotificationPreferencesModel(api, this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget();
    m_column = new QVBoxLayout(content);
    // The inset is read once here, with the parent already set; 24 pixels are added so the last
    // row ends clear of that inset.
    m_column->setContentsMargins(16, 16, 16, ui::TabBarInset::of(this) + 24);
    m_column->setSpacing(12);
    m_bannerSlot = new QWidget(content);
    // A layout constructed with a widget installs itself on it and is owned by it. That is why
    // layout() below is non-null and the cast to QVBoxLayout is valid.
    new QVBoxLayout(m_bannerSlot);
    m_bannerSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_banner.emplace(static_cast<QVBoxLayout*>(m_bannerSlot->layout()));
    m_column->addWidget(m_bannerSlot);
    m_loading = new ui::VelmoraLoadingView(48);
    m_column->addWidget(m_loading, 0, Qt::AlignHCenter);
    m_errorSlot = new QWidget(content);
    new QVBoxLayout(m_errorSlot);
    m_errorSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_error.emplace(static_cast<QVBoxLayout*>(m_errorSlot->layout()));
    m_column->addWidget(m_errorSlot);
    // Takes up the spare height, so short content stays at the top of the scroll area.
    m_column->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notification-settings"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the content, which was created without a parent.
    scroll->setWidget(content);
    outer->addWidget(scroll);

    connect(m_model, &domain::NotificationPreferencesModel::changed, this, [this] { refresh(); });
    connect(&push, &domain::RestaurantPush::permissionChanged, this, [this] { refresh(); });
    // The cast gives null under a plain QCoreApplication, which has no application state to
    // follow.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The member may change the permission in the system settings and come back, so it is read
        // again on activation.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                readPermission();
        });
    }
    // Shows the state already known before any request. The signals are connected by now, so
    // changes from the reload reach refresh().
    refresh();
    m_model->reload();
    readPermission();
}

NotificationSettingsView::~NotificationSettingsView() = default;

void NotificationSettingsView::readPermission()
{
    if (!m_push)
        return;
    // The pointer is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, while captures would die with the temporary lambda at the first suspension.
    core::fireAndForget(
        [](QPointer<domain::RestaurantPush> push) -> QCoro::Task<> {
            if (!push)
                co_return;
            try {
                auto read = push->refreshPermission();
                co_await std::move(read);
            } catch (...) {
                // The page keeps the permission it shows.
                core::logDroppedFailure(u"push permission read");
            }
        }(m_push),
        QStringLiteral("push permission"));
}

// Serves both the building of the rows and toggleAll(), so that the master switch writes by the
// same role rule that chose the rows.
std::vector<domain::PushCategory> NotificationSettingsView::shownCategories() const
{
    const auto access = ui::StaffAccessScope::maybeOf(this);
    // Outside a scope the member counts as owner.
    return domain::categoriesFor(access ? access->role() : core::RestaurantStaffRole::owner);
}

void NotificationSettingsView::toggle(domain::PushCategory category, bool on)
{
    // Before the first successful load there is nothing to copy, and saving a fresh set would lose
    // the stored choices.
    if (!m_model->preferences())
        return;
    // Works on a copy, leaving the model's own value to save(). The whole set is passed on:
    // turning finance off carries the other categories along unchanged.
    domain::PushPreferences next = *m_model->preferences();
    next[category] = on;
    core::fireAndForget(m_model->save(std::move(next)), QStringLiteral("notification preferences"));
}

void NotificationSettingsView::toggleAll(bool on)
{
    if (!m_model->preferences())
        return;
    domain::PushPreferences next = *m_model->preferences();
    // Only the categories of this role are written. If announcements is not among them, it keeps
    // its loaded value whichever way the master switch goes.
    for (domain::PushCategory category : shownCategories())
        next[category] = on;
    core::fireAndForget(m_model->save(std::move(next)), QStringLiteral("notification preferences"));
}

void NotificationSettingsView::permissionAction()
{
    if (m_asking)
        return;
    core::fireAndForget(runPermissionAction(QPointer<NotificationSettingsView>(this)), QStringLiteral("push permission"));
}

// Static, with the view as a guarded pointer, so that the coroutine can outlive the page. The
// branch is chosen from the permission as it stood at the press.
QCoro::Task<> NotificationSettingsView::runPermissionAction(QPointer<NotificationSettingsView> self)
{
    if (!self || self->m_asking || !self->m_push)
        co_return;
    // Set before anything can trigger a refresh, since refresh() reads it for the button's loading
    // state; it also makes further presses return early.
    self->m_asking = true;
    self->m_model->setError(QString());
    QPointer<domain::RestaurantPush> push = self->m_push;
    const auto permission = push->permission();
    // Only a final denial leads to the system settings. Denied with canAskAgain true, or a
    // permission not read yet, goes to registerDevice() instead.
    const bool settings = permission && permission->status == domain::PushPermissionStatus::denied && !permission->canAskAgain;
    QString error;
    if (settings) {
        try {
            auto open = push->native().call(QStringLiteral("openSettings"));
            const Json opened = co_await std::move(open);
            // The type is checked before get<bool>(), so null, a string or false all count as not
            // opened.
            if (!(opened.is_boolean() && opened.get<bool>()))
                error = QStringLiteral("Ayarlar açılamadı.");
        } catch (...) {
            core::logDroppedFailure(u"opening the notification settings");
            error = QStringLiteral("Cihaz bildirim kaydı tamamlanamadı.");
        }
    } else {
        try {
            auto ask = push->registerDevice(true);
            co_await std::move(ask);
        } catch (...) {
            core::logDroppedFailure(u"push registration");
            error = QStringLiteral("Cihaz bildirim kaydı tamamlanamadı.");
        }
    }
    // The wait may have outlasted the page; nothing of self may be touched before this check.
    if (!self)
        co_return;
    // Cleared before the refresh below, or the button would be painted as still loading.
    self->m_asking = false;
    if (!error.isEmpty())
        self->m_model->setError(error);
    else
        self->refresh();
}

// Safe to call at any time after construction: it derives everything from the model, the push
// object and m_asking. Widgets for the switches are created once and afterwards only updated.
void NotificationSettingsView::refresh()
{
    // 1. The permission banner.
    const auto permission = m_push ? m_push->permission() : std::nullopt;
    // Stays empty when the permission is granted or still unknown, which means no banner. Denied
    // with canAskAgain false gives "settings", denied with it true gives "ask".
    QString bannerKey;
    if (permission && permission->status != domain::PushPermissionStatus::granted) {
        if (permission->status == domain::PushPermissionStatus::unavailable)
            bannerKey = QStringLiteral("unavailable");
        else if (permission->status == domain::PushPermissionStatus::denied && !permission->canAskAgain)
            bannerKey = QStringLiteral("settings");
        else
            bannerKey = QStringLiteral("ask");
    }
    std::vector<QString> banners;
    if (!bannerKey.isEmpty())
        banners.push_back(bannerKey);
    const QPointer<NotificationSettingsView> self(this);
    // The key carries everything the builder depends on, namely title and button text. The loading
    // state is not part of it and is set by the last function.
    m_banner->sync(
        banners, [](const QString& key) { return key; },
        [self](const QString& key) {
            const bool unavailable = key == QLatin1String("unavailable");
            auto* banner = new ui::InlineBanner(unavailable ? QStringLiteral("Bu cihazda bildirim alınamıyor") : QStringLiteral("Bildirimler kapalı"),
                                                ui::StatusTone::warning);
            banner->setObjectName(QStringLiteral("notification-permission-off"));
            banner->setIcon(ui::Icon::bellOff);
            if (!unavailable) {
                auto* action = new ui::AppButton(
                    key == QLatin1String("settings") ? QStringLiteral("Ayarları aç") : QStringLiteral("Bildirimleri aç"),
                    [self] {
                        if (self)
                            self->permissionAction();
                    },
                    ui::ButtonTone::primary);
                action->setObjectName(QStringLiteral("notification-permission-action"));
                action->setButtonSize(ui::ButtonSize::small);
                banner->setAction(action);
            }
            return banner;
        },
        [this](ui::InlineBanner& banner, const QString&) {
            // The "unavailable" banner has no button, so the search by object name can come back
            // null.
            if (auto* action = banner.findChild<ui::AppButton*>(QStringLiteral("notification-permission-action")))
                action->setLoading(m_asking);
        });

    // 2.-3. Loading and the switches.
    const auto& preferences = m_model->preferences();
    // The loader shows only while there is nothing else to show; a reload with preferences present
    // leaves the switches in place.
    m_loading->setVisible(m_model->loading() && !preferences);
    // Waits for the first loaded preferences and runs once, because m_groups stays set from then
    // on.
    if (preferences && !m_groups) {
        const auto categories = shownCategories();
        m_groups = new QWidget();
        auto* groups = new QVBoxLayout(m_groups);
        groups->setContentsMargins(0, 0, 0, 0);
        groups->setSpacing(12);
        // With a single category a master switch would only repeat that row, so m_all stays null
        // and is checked below.
        if (categories.size() > 1) {
            m_all = new widgets::ModelSwitch(QStringLiteral("notification-switch-all"), QStringLiteral("Tüm bildirimler"), [self](bool on) {
                if (self)
                    self->toggleAll(on);
            });
            auto* row = new ui::SettingRow(ui::Icon::bell, QStringLiteral("Tüm bildirimler"), m_all);
            row->setObjectName(QStringLiteral("notification-row-all"));
            groups->addWidget(new ui::SectionCard(row));
        }
        auto* list = new QWidget();
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        for (domain::PushCategory category : categories) {
            const QString name = domain::pushCategoryKey(category);
            const QString label = domain::categoryLabel(category, m_center);
            auto* control = new widgets::ModelSwitch(QStringLiteral("notification-switch-") + name, label, [self, category](bool on) {
                if (self)
                    self->toggle(category, on);
            });
            auto* row = new ui::SettingRow(categoryIcon(category), label, control);
            row->setObjectName(QStringLiteral("notification-row-") + name);
            rows->addWidget(row);
            m_switches[category] = control;
        }
        ui::SectionCard::Options card;
        card.title = QStringLiteral("Kategoriler");
        groups->addWidget(new ui::SectionCard(list, card));
        // Inserting at the error slot's index puts the groups above it: banner 0, loader 1 and
        // error 2 become banner 0, loader 1, groups 2 and error 3.
        m_column->insertWidget(m_column->indexOf(m_errorSlot), m_groups);
    }
    if (m_groups) {
        m_groups->setVisible(preferences.has_value());
        // Switches are locked during a load or save, so that a second change is not built on a
        // copy about to be replaced.
        const bool enabled = !m_model->loading() && !m_model->saving();
        // The master switch is on only if each shown category is on: with five rows on and one off
        // it shows off.
        bool every = true;
        for (auto& [category, control] : m_switches) {
            const bool on = m_model->valueOf(category);
            every = every && on;
            control->setValue(on);
            control->setEnabled(enabled);
        }
        if (m_all) {
            m_all->setValue(every);
            m_all->setEnabled(enabled);
        }
    }

    // 4. The error.
    // Made again when the message or the retry changes.
    std::vector<QString> errors;
    // The suffix makes the retry part of the key. The same message X gives "X|retry" before
    // preferences are loaded and "X|" after, so the line is rebuilt when only that differs.
    if (!m_model->error().isEmpty())
        errors.push_back(m_model->error() + (preferences ? QStringLiteral("|") : QStringLiteral("|retry")));
    m_error->sync(
        errors, [](const QString& key) { return key; },
        [this, self, retrying = !preferences](const QString&) {
            // Left empty once preferences exist: the error may then come from a save, which
            // reloading would not repeat.
            std::function<void()> retry;
            if (retrying) {
                retry = [self] {
                    if (self)
                        self->m_model->reload();
                };
            }
            auto* line = new ui::ErrorLine(m_model->error(), retry, true);
            line->setObjectName(QStringLiteral("notification-settings-error"));
            return line;
        },
        [](ui::ErrorLine&, const QString&) {});
}

// --- PushPermissionView ------------------------------------------------------------------------

PushPermissionView::PushPermissionView(domain::RestaurantPush& push, QWidget* parent)
    : QWidget(parent)
    , m_push(&push)
{
    setObjectName(QStringLiteral("push-permission"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    // Together with the equal stretch after the text, this centres the bell and both lines in the
    // space above the button.
    column->addStretch(1);
    auto* bell = new widgets::ShellGlyphView(widgets::ShellGlyph::bell, 56, ui::palette::brand);
    bell->setFixedSize(56, 56);
    column->addWidget(bell, 0, Qt::AlignHCenter);
    auto* heading = ui::plainLabel(QStringLiteral("Bildirimleri açın"), ui::appFont(20, QFont::Bold), ui::palette::ink);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* line = ui::plainLabel(QStringLiteral("Yeni siparişler ve mesajlar anında gelsin."), ui::appFont(14, QFont::Medium), ui::palette::muted);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addStretch(1);
    const QPointer<PushPermissionView> self(this);
    m_continue = new ui::AppButton(
        QStringLiteral("Devam et"),
        [self] {
            if (self)
                self->proceed();
        },
        ui::ButtonTone::primary, this);
    m_continue->setObjectName(QStringLiteral("push-permission-continue"));
    m_continue->setButtonSize(ui::ButtonSize::large);
    m_continue->setFullWidth(true);
    column->addWidget(m_continue);
}

void PushPermissionView::proceed()
{
    if (m_busy)
        return;
    // Set before the coroutine starts, so a second press cannot start another registration.
    m_busy = true;
    m_continue->setLoading(true);
    // The push object travels as its own guarded pointer, so run() needs nothing from the page
    // until the wait is over.
    core::fireAndForget(run(QPointer<PushPermissionView>(this), m_push), QStringLiteral("push permission page"));
}

QCoro::Task<> PushPermissionView::run(QPointer<PushPermissionView> self, QPointer<domain::RestaurantPush> push)
{
    // If the push object is already gone, registration is skipped and the page still goes on to
    // close.
    if (push) {
        try {
            auto ask = push->registerDevice(true);
            co_await std::move(ask);
        } catch (...) {
            // The page closes either way; the notification settings show the outcome.
            core::logDroppedFailure(u"push registration");
        }
    }
    if (!self)
        co_return;
    // The page may be shown outside a route, in which case there is nothing to close.
    if (ui::Route* route = ui::enclosingRoute(self))
        route->close();
}

} // namespace features::notification_settings
