/*
 * Runs the load, edit and save cycle of a configuration page and supplies the form blocks around
 * it. PosConfigPage reads the configuration in runLoad, hands it to the derived page through
 * takeIn, and sends edits in runSave with the loaded revision, so that a stale revision can come
 * back as a conflict and raise the banner. While the page lives, both flows end in refreshFrame,
 * which picks the visible view from m_config, m_editor and m_loading. The coroutines runLoad,
 * runSave and ask are static and hold a QPointer, because their object may be gone when they
 * resume.
 */
#include "pos/widgets/pos_config_page.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/reported_failure.h"
#include "cloud/workspace.h"
#include "domain/home_status.h"
#include "pos/models/wire.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/frame_dialog.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pos::kit {

client::PosCloudApi posCloudApiOf(cloud::Workspace& workspace)
{
    return client::PosCloudApi(&workspace.api(), workspace.restaurantId());
}

bool isConfigConflict(std::exception_ptr error)
{
    // A 409 with some other code is not a conflict: runSave then shows it as a failure toast,
    // since reloading is offered only for a stale revision.
    const auto failure = core::failureAs<core::ApiException>(error);
    return failure && failure->statusCode() == 409
           && (failure->code().isEmpty() || failure->code() == QStringLiteral("POS_CONFIG_REVISION_CONFLICT"));
}

void digitsOnly(QLineEdit* line, int maxLength)
{
    if (!line)
        return;
    // The pattern also matches the empty string, so the user can clear the field. The line owns
    // the validator.
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), line));
    if (maxLength > 0)
        line->setMaxLength(maxLength);
}

// ----- text dialog

QCoro::Task<std::optional<QString>> askSettingsText(QWidget* context, QString label, QString title, QString initial, QString action)
{
    auto* frame = new ui::DialogFrame(title);
    frame->setObjectName(QStringLiteral("settings-text-dialog"));
    QPointer<ui::DialogFrame> guard(frame);
    // The field's submit handler and the save button share this holder, because the handler has to
    // exist before the field that the confirm function reads. The function captures no reference
    // to the holder itself, which would form an ownership cycle.
    auto confirmText = std::make_shared<std::function<void()>>();
    ui::AppTextField::Options fieldOptions;
    fieldOptions.label = label;
    fieldOptions.initialValue = initial;
    fieldOptions.maxLength = 40;
    fieldOptions.autofocus = true;
    fieldOptions.fieldKey = QStringLiteral("settings-text-dialog-field");
    fieldOptions.onSubmitted = [confirmText](const QString&) {
        if (*confirmText)
            (*confirmText)();
    };
    auto* field = new ui::AppTextField(fieldOptions);
    frame->setContent(field);
    QPointer<ui::AppTextField> fieldGuard(field);
    *confirmText = [guard, fieldGuard, label] {
        if (!guard || !fieldGuard)
            return;
        // Trimming comes before the length check, so three spaces become an empty text, fail the
        // minimum of 1 and leave the dialog open with the error under the field.
        const QString text = jsTrim(fieldGuard->text());
        if (!fitsPosText(text, 40, 1)) {
            fieldGuard->setErrorText(label + QStringLiteral(" 1–40 karakter olmalı."));
            return;
        }
        if (ui::Route* route = ui::enclosingRoute(guard))
            route->close(QVariant(text));
    };
    auto* save = new ui::AppButton(action, [confirmText] { (*confirmText)(); });
    save->setObjectName(QStringLiteral("settings-text-dialog-save"));
    auto running = ui::runFrameDialog(context, frame,
                                      {QStringLiteral("settings-text-dialog"), 420, QStringLiteral("settings-text-dialog-cancel"), save});
    // An empty optional means the dialog ended without a confirmed text. It stays distinct from an
    // empty string, which the check above never lets through.
    const std::optional<QVariant> result = co_await std::move(running);
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

// ----- save bar

SettingsSaveBar::SettingsSaveBar(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("settings-save-bar"));
    // A plain QWidget subclass paints its style sheet background only with this attribute. The id
    // selector below keeps the border and fill off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#settings-save-bar{background:%1;border-top:1px solid %2;}")
                      .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    m_message = new ui::WrappedText(QString(), 2, this);
    m_message->setObjectName(QStringLiteral("settings-save-message"));
    m_message->setFont(ui::appFont(12, QFont::Normal));
    m_message->setColour(ui::palette::muted);
    row->addWidget(m_message, 1);
    m_discard = new ui::AppButton(QStringLiteral("Vazgeç"), {}, ui::ButtonTone::secondary, this);
    m_discard->setObjectName(m_options.discardKey);
    row->addWidget(m_discard);
    m_save = new ui::AppButton(QStringLiteral("Kaydet"), {}, ui::ButtonTone::primary, this);
    m_save->setObjectName(m_options.saveKey);
    row->addWidget(m_save);
    setMessage(m_options.message);
    // The buttons were made without handlers; this call installs them from m_options, so it has to
    // follow the creation of both.
    setSaving(false);
    relayout();
}

void SettingsSaveBar::setSaving(bool saving)
{
    m_saving = saving;
    const QPointer<SettingsSaveBar> self(this);
    // Discard loses its handler while a save runs, so the edits being sent cannot be thrown away
    // under it. The handlers look up m_options when pressed instead of copying the callback.
    m_discard->setOnPressed(saving || !m_options.onDiscard ? std::function<void()>() : std::function<void()>([self] {
        if (self && self->m_options.onDiscard)
            self->m_options.onDiscard();
    }));
    m_save->setOnPressed(!m_options.onSave ? std::function<void()>() : std::function<void()>([self] {
        if (self && self->m_options.onSave)
            self->m_options.onSave();
    }));
    m_save->setLoading(saving);
}

void SettingsSaveBar::setMessage(const std::optional<QString>& message)
{
    m_options.message = message;
    m_message->setText(message.value_or(QStringLiteral("Kaydedilmemiş değişiklikler var.")));
}

void SettingsSaveBar::setOnSave(std::function<void()> onSave)
{
    m_options.onSave = std::move(onSave);
    // Whether the save button has a handler depends on onSave being set, so the buttons are wired
    // again with the saving state unchanged.
    setSaving(m_saving);
}

QString SettingsSaveBar::messageText() const
{
    return m_message->text();
}

bool SettingsSaveBar::event(QEvent* event)
{
    // The keyboard and the window's insets change the space kept free below the buttons.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // Both events can arrive many times in the bar's life; the unique connection keeps
        // relayout from running once per earlier show.
        connect(&ui::KeyboardMetrics::instance(), &ui::KeyboardMetrics::changed, this, &SettingsSaveBar::relayout, Qt::UniqueConnection);
        relayout();
    }
    return QWidget::event(event);
}

void SettingsSaveBar::relayout()
{
    // An open keyboard drops the room for the tab bar. With a tab bar inset of 50 the bottom
    // margin is 58, and with the keyboard up it is 8.
    const int tabBar = ui::KeyboardMetrics::instance().inset() > 0 ? 0 : ui::TabBarInset::of(this);
    layout()->setContentsMargins(12, 8, 12, 8 + tabBar);
}

// ----- form frame

SettingsFormFrame::SettingsFormFrame(QWidget* body, SettingsSaveBar* bar, QWidget* header, QWidget* parent)
    : QWidget(parent)
    , m_bar(bar)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (header)
        column->addWidget(header);
    if (bar) {
        // The bar adds the tab bar room in its own margins, so the body must not reserve it a
        // second time. The bar stays outside this inset because its relayout asks TabBarInset::of
        // for that room.
        auto* inset = new ui::TabBarInset(false, this);
        inset->setChild(body);
        column->addWidget(inset, 1);
        column->addWidget(bar);
    } else {
        column->addWidget(body, 1);
    }
}

// ----- switch row

SettingsSwitch::SettingsSwitch(const QString& title, const std::optional<QString>& subtitle, bool value, std::function<void(bool)> onChanged,
                               const QString& key, QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
{
    setMinimumHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* titleLabel = new ui::WrappedText(title, 0, this);
    titleLabel->setFont(ui::appFont(13, QFont::Bold));
    texts->addWidget(titleLabel);
    if (subtitle) {
        auto* sub = new ui::WrappedText(*subtitle, 0, this);
        sub->setFont(ui::appFont(12, QFont::Normal));
        sub->setColour(ui::palette::muted);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    m_box = new QCheckBox(this);
    m_box->setObjectName(key);
    m_box->setAccessibleName(title);
    m_box->setChecked(value);
    // Without a callback the switch is read-only. The initial value is set before the connection
    // below, so building the row reports no change.
    m_box->setEnabled(static_cast<bool>(m_onChanged));
    row->addWidget(m_box, 0, Qt::AlignVCenter);
    setAccessibleName(subtitle ? title + QStringLiteral(", ") + *subtitle : title);
    connect(m_box, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_setting && m_onChanged)
            m_onChanged(on);
    });
}

void SettingsSwitch::setValue(bool value)
{
    // setChecked emits toggled before it returns; the flag keeps that signal from m_onChanged, so
    // taking in a loaded configuration does not look like an edit by the user.
    m_setting = true;
    m_box->setChecked(value);
    m_setting = false;
}

bool SettingsSwitch::value() const
{
    return m_box->isChecked();
}

// ----- leave guard

UnsavedChangesGuard::UnsavedChangesGuard(QWidget* guarded, std::function<bool()> dirty)
    : QObject(guarded)
    , m_guarded(guarded)
    , m_dirty(std::move(dirty))
{
}

void UnsavedChangesGuard::attach()
{
    ui::Navigator* navigator = m_guarded ? ui::Navigator::of(m_guarded) : nullptr;
    if (!navigator)
        return;
    // Searches from the top route down for the one whose view is the guarded widget or contains
    // it. Without a navigator or a matching route no question is installed.
    for (int i = navigator->depth() - 1; i >= 0; --i) {
        ui::Route* route = navigator->routeAt(i);
        if (route && route->view() && (route->view() == m_guarded || route->view()->isAncestorOf(m_guarded))) {
            const QPointer<UnsavedChangesGuard> self(this);
            // The route may keep this function longer than the guard lives; once the guard is gone
            // it lets the page go.
            route->setCanPop([self] { return !self || self->allowPop(); });
            return;
        }
    }
}

bool UnsavedChangesGuard::allowPop()
{
    // The navigator needs its answer at once but the question is answered later, so a dirty page
    // refuses this pop and ask closes the route itself after confirmation. A second attempt while
    // the dialog is open is refused without opening another.
    if (m_leaving || !m_dirty || !m_dirty())
        return true;
    if (!m_asking) {
        auto task = ask(QPointer<UnsavedChangesGuard>(this));
        core::fireAndForget(std::move(task), QStringLiteral("unsaved changes"));
    }
    return false;
}

QCoro::Task<void> UnsavedChangesGuard::ask(QPointer<UnsavedChangesGuard> self)
{
    // A QCoro task runs at once up to its first suspension, so this flag is set before allowPop
    // returns, and self is still alive here.
    self->m_asking = true;
    ui::ConfirmRequest request;
    request.title = QStringLiteral("Değişiklikler kaydedilmedi");
    request.body = QStringLiteral("Kaydedilmemiş değişiklikler silinsin mi?");
    request.action = QStringLiteral("Sil ve çık");
    request.danger = true;
    auto asking = ui::DialogService::current().confirm(self->m_guarded, request);
    const bool leave = co_await std::move(asking);
    // The page can be destroyed while the dialog is open, so self is tested before any member is
    // touched.
    if (!self)
        co_return;
    // Cleared even when the user stays, so that the next attempt to leave asks again.
    self->m_asking = false;
    if (!leave || !self->m_guarded)
        co_return;
    // Set before the route closes: from here on allowPop answers true, although the form is still
    // dirty, and the question cannot come up again.
    self->m_leaving = true;
    if (ui::Navigator* navigator = ui::Navigator::of(self->m_guarded)) {
        // The route is looked up afresh, since the stack may have changed while the question was
        // open.
        for (int i = navigator->depth() - 1; i >= 0; --i) {
            ui::Route* route = navigator->routeAt(i);
            if (route && route->view() && (route->view() == self->m_guarded || route->view()->isAncestorOf(self->m_guarded))) {
                route->close();
                break;
            }
        }
    }
}

// ----- the page frame

PosConfigPage::PosConfigPage(cloud::Workspace& workspace, QString conflictText, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_cloud(posCloudApiOf(workspace))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = new ui::InlineBanner(conflictText, ui::StatusTone::warning, this);
    m_banner->setObjectName(QStringLiteral("settings-conflict"));
    m_banner->setAccessibleName(conflictText);
    const QPointer<PosConfigPage> self(this);
    m_reload = new ui::AppButton(
        QStringLiteral("Yeniden yükle"),
        [self] {
            if (self)
                self->loadConfig();
        },
        ui::ButtonTone::secondary);
    m_reload->setButtonSize(ui::ButtonSize::small);
    m_reload->setObjectName(QStringLiteral("settings-reload"));
    m_banner->setAction(m_reload);
    // The holder carries the 12 pixel gap below the banner, so hiding the holder removes the gap
    // too. Adding the banner to its layout makes the holder the banner's parent, which
    // refreshFrame relies on.
    auto* bannerHolder = new QWidget(this);
    auto* bannerColumn = new QVBoxLayout(bannerHolder);
    bannerColumn->setContentsMargins(0, 0, 0, 12);
    bannerColumn->addWidget(m_banner);
    bannerHolder->setObjectName(QStringLiteral("settings-conflict-holder"));
    column->addWidget(bannerHolder);
    m_stack = new QStackedWidget(this);
    m_loadingView = new ui::VelmoraLoadingView(64);
    m_stack->addWidget(m_loadingView);
    m_errorHolder = new QWidget();
    new QVBoxLayout(m_errorHolder);
    m_stack->addWidget(m_errorHolder);
    column->addWidget(m_stack, 1);
    refreshFrame();
    // The first load starts on the next turn: a read that ends at once (no session) would
    // otherwise reach the page's own hooks while its constructor still runs.
    QMetaObject::invokeMethod(this, &PosConfigPage::loadConfig, Qt::QueuedConnection);
}

void PosConfigPage::loadConfig()
{
    // The constructor already shows the loading state, so the first load skips the refresh. A
    // retry or reload drops the old error and refreshes, which shows the loading view or, once
    // there is a configuration, keeps the editor in place.
    if (!(m_loading && !m_config && !m_error)) {
        m_loading = true;
        m_error.reset();
        refreshFrame();
    }
    auto task = runLoad(QPointer<PosConfigPage>(this), m_cloud);
    core::fireAndForget(std::move(task), QStringLiteral("point-of-sale configuration"));
}

QCoro::Task<void> PosConfigPage::runLoad(QPointer<PosConfigPage> self, client::PosCloudApi cloud)
{
    std::optional<PosRestaurantConfig> loaded;
    std::exception_ptr failure;
    try {
        auto read = cloud.config();
        loaded = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_loading = false;
    // A failed reload leaves m_config and m_conflict as they were, so the editor and a raised
    // banner stay. Only a successful read clears the conflict.
    if (loaded) {
        self->m_conflict = false;
        self->takeIn(*loaded);
    } else {
        self->m_error = core::reportFailure(u"point-of-sale settings read", failure);
    }
    self->refreshFrame();
}

QCoro::Task<bool> PosConfigPage::saveConfig(Write write, QString successText)
{
    if (!m_config || m_saving)
        co_return false;
    // Set before the write starts, so a second call made meanwhile is turned away by the check
    // above.
    m_saving = true;
    refreshFrame();
    // The write receives the revision as it stands now. If 7 was loaded and the cloud is already
    // at 8, the write can be answered with a conflict, and later saves keep sending 7 until a new
    // configuration is taken in.
    auto run = runSave(QPointer<PosConfigPage>(this), m_cloud, std::move(write), m_config->revision, std::move(successText));
    co_return co_await std::move(run);
}

QCoro::Task<bool> PosConfigPage::runSave(QPointer<PosConfigPage> self, client::PosCloudApi cloud, Write write, qint64 revision, QString successText)
{
    std::optional<PosRestaurantConfig> saved;
    std::exception_ptr failure;
    try {
        // This coroutine holds its own copy of write, which keeps the captures of a coroutine
        // lambda alive until the awaited task ends.
        auto running = write(cloud, revision);
        saved = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the page gone there is nothing to update or to toast on, but the caller still learns
    // whether the write succeeded.
    if (!self)
        co_return saved.has_value();
    self->m_saving = false;
    if (saved) {
        self->m_conflict = false;
        self->takeIn(*saved);
        self->refreshFrame();
        ui::showToast(self, successText, ui::StatusTone::success);
        co_return true;
    }
    if (isConfigConflict(failure))
        self->m_conflict = true;
    else
        ui::showToast(self, core::reportFailure(u"point-of-sale settings save", failure), ui::StatusTone::danger);
    self->refreshFrame();
    co_return false;
}

void PosConfigPage::takeIn(const PosRestaurantConfig& config)
{
    // m_config is replaced first, so that buildEditor and configLoaded both see the new
    // configuration through config(). The editor is made once and reused, which keeps its widgets
    // across reloads and saves.
    m_config = config;
    if (!m_editor) {
        m_editor = buildEditor();
        m_stack->addWidget(m_editor);
    }
    configLoaded(config);
}

void PosConfigPage::adoptConfig(const PosRestaurantConfig& config)
{
    // If revision 5 was loaded and the first request returned 6, adopting it makes a retry after a
    // failed second request send 6 instead of 5.
    takeIn(config);
    refreshFrame();
}

void PosConfigPage::refreshFrame()
{
    m_banner->parentWidget()->setVisible(m_conflict);
    // Reload has no handler while a read runs, so pressing it cannot start a second one.
    m_reload->setOnPressed(m_loading ? std::function<void()>() : std::function<void()>([self = QPointer<PosConfigPage>(this)] {
        if (self)
            self->loadConfig();
    }));
    // An existing editor wins over loading and errors, so a reload never hides the form. In the
    // constructor m_loading is true, so the virtual loadErrorView is not reached before the
    // derived page exists.
    if (m_config && m_editor) {
        m_stack->setCurrentWidget(m_editor);
    } else if (m_loading) {
        m_stack->setCurrentWidget(m_loadingView);
    } else {
        QLayout* layout = m_errorHolder->layout();
        // The error view is rebuilt on each pass through this branch, so the previous one has to
        // be cleared or the lines would pile up.
        ui::clearLayout(layout);
        if (QWidget* own = loadErrorView()) {
            layout->addWidget(own);
        } else {
            const QPointer<PosConfigPage> self(this);
            auto* line = new ui::ErrorLine(
                m_error.value_or(QStringLiteral("Ayarlar yüklenemedi.")),
                [self] {
                    if (self)
                        self->loadConfig();
                },
                true);
            line->setObjectName(QStringLiteral("settings-load-error"));
            layout->addWidget(line);
        }
        m_stack->setCurrentWidget(m_errorHolder);
    }
    Q_EMIT stateChanged();
}

} // namespace pos::kit
