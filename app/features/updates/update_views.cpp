/*
 * Builds the widgets that offer an update and follow its course, plus the coroutines that open the
 * dialog or start the install. Each widget creates its children once, connects the controller's
 * changed signal to its refresh and then calls refresh for the first state. Refresh reads stage,
 * versions and message anew, and shows, hides or relabels the children. A press travels the other
 * way: the button calls the controller, and the effect returns through changed. Banner and panel
 * install by way of startUpdate, which picks the dialog or a direct install; the dialog's own
 * button calls install on the controller.
 */
#include "features/updates/update_views.h"

#include "base/async.h"
#include "domain/updates/desktop_updates.h"
#include "features/updates/update_parts.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace features::updates {

namespace {

using domain::UpdateStage;

// Width of the dialog's content without the insets. The notes are measured against it too, so a
// change moves both.
constexpr int kDialogWidth = 440;
constexpr int kNotesHeight = 160;

/// Busy as the views mean it: an update is being downloaded, verified or installed.
bool installing(UpdateStage stage)
{
    // A running check does not count: during it the dialog may be closed and the progress element
    // stays hidden.
    return stage == UpdateStage::downloading || stage == UpdateStage::verifying || stage == UpdateStage::installing;
}

/// The progress element's fraction: the downloaded share while downloading, else the mark.
std::optional<double> shownFraction(const domain::DesktopUpdates& updates)
{
    // Only a download has a share to report. Idle stages also fall through to nullopt, which does
    // no harm because each caller hides the element then.
    if (updates.stage() == UpdateStage::downloading)
        return updates.progress();
    return std::nullopt;
}

/// The offered version when it is known and not empty.
QString offeredText(const domain::DesktopUpdates& updates)
{
    // A missing version and an empty one both come out as an empty string, so callers need just
    // isEmpty(). The dialog reads the optional itself, since there its presence decides what is
    // shown.
    return updates.offeredVersion().value_or(QString());
}

// Button handlers are plain callbacks that cannot co_await, so the task is handed over to run on
// its own.
void runDetached(QCoro::Task<> task, const QString& what)
{
    core::fireAndForget(std::move(task), what);
}

} // namespace

// ----- opening the dialog -----------------------------------------------------------------------

QCoro::Task<> showUpdateDialog(QWidget* context, QPointer<domain::DesktopUpdates> updates)
{
    // The controller or the widget may be gone by the time the coroutine runs; it then completes
    // at once without a dialog.
    if (!updates || !context)
        co_return;
    auto* dialog = new UpdateDialog(*updates);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("update-dialog");
    options.barrierDismissible = false;
    // The content is fixed at kDialogWidth and the dialog adds its inset on both sides. An inset
    // of 24, for instance, needs 440 + 48 = 488; a smaller limit would squeeze the fixed content.
    options.maxWidth = kDialogWidth + 2 * ui::currentTheme().dialogInset;
    const QPointer<UpdateDialog> guard(dialog);
    // The route may ask after the dialog widget is destroyed, hence the guarded pointer; with no
    // dialog left there is nothing to hold open.
    options.canPop = [guard] { return !guard || guard->closable(); };
    // A null route means there is no close to wait for, so the coroutine ends right away.
    QPointer<ui::Route> route = ui::openModal(context, dialog, std::move(options));
    if (route)
        co_await route->result();
}

QCoro::Task<> startUpdate(QWidget* context, QPointer<domain::DesktopUpdates> updates)
{
    if (!updates)
        co_return;
    // On these platforms nothing is installed yet: the dialog opens, and its own button starts the
    // install. The caller's await lasts until the dialog closes.
    if (domain::installsFromFeed(updates->platform())) {
        auto showing = showUpdateDialog(context, updates);
        co_await std::move(showing);
        co_return;
    }
    // Without the feed's installer the press itself is the decision, and the await lasts as long
    // as the controller's install.
    auto installingTask = updates->install();
    co_await std::move(installingTask);
}

// ----- banner ------------------------------------------------------------------------------------

UpdateBanner::UpdateBanner(domain::DesktopUpdates& updates, QWidget* parent)
    : QFrame(parent)
    , m_updates(&updates)
{
    setObjectName(QStringLiteral("update-banner"));
    // Without this a child widget does not paint the Window colour set below, and the tint would
    // not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ui::palette::brandTint);
    setPalette(colours);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(10);
    row->addWidget(new UpdateGlyph(20, ui::palette::brand, this), 0, Qt::AlignVCenter);
    m_text = new ui::ElidedLabel(QString(), this);
    m_text->setObjectName(QStringLiteral("update-banner-text"));
    m_text->setFont(ui::appFont(13, QFont::DemiBold));
    m_text->setColour(ui::palette::ink);
    // The stretch of 1 gives the text the width that the progress and the buttons leave over.
    row->addWidget(m_text, 1);
    m_progress = new UpdateProgress(160, 6, 20, this);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
    // The handlers hold guarded pointers by value, so a press after the controller is gone does
    // nothing.
    const QPointer<domain::DesktopUpdates> guard(m_updates);
    m_later = new ui::AppButton(
        QStringLiteral("Sonra"),
        [guard] {
            if (guard)
                guard->dismissBanner();
        },
        ui::ButtonTone::ghost, this);
    m_later->setObjectName(QStringLiteral("update-banner-later"));
    m_later->setButtonSize(ui::ButtonSize::small);
    row->addWidget(m_later);
    const QPointer<UpdateBanner> self(this);
    m_install = new ui::AppButton(
        QStringLiteral("Güncelle"),
        [self, guard] {
            if (self)
                runDetached(startUpdate(self, guard), QStringLiteral("update"));
        },
        ui::ButtonTone::primary, this);
    m_install->setObjectName(QStringLiteral("update-banner-install"));
    m_install->setButtonSize(ui::ButtonSize::small);
    row->addWidget(m_install);
    // With this as the receiver, Qt drops the connection when either side is destroyed.
    connect(&updates, &domain::DesktopUpdates::changed, this, &UpdateBanner::refresh);
    // The signal reports later changes only, so the present state has to be read once here.
    refresh();
}

QString UpdateBanner::text() const
{
    return m_text->text();
}

void UpdateBanner::refresh()
{
    // Leaves before the children are touched, so text() keeps its last value while the banner is
    // hidden.
    if (!m_updates || !m_updates->showBanner()) {
        setVisible(false);
        return;
    }
    const domain::DesktopUpdates& updates = *m_updates;
    const bool busy = installing(updates.stage());
    const QString offered = offeredText(updates);
    // A running update shows the controller's message. Otherwise an offered "2.4.0" gives "Yeni
    // sürüm hazır: 2.4.0", and an unknown version gives the short sentence without a colon.
    m_text->setText(busy ? updates.message()
                         : (offered.isEmpty() ? QStringLiteral("Yeni sürüm hazır.") : QStringLiteral("Yeni sürüm hazır: ") + offered));
    m_progress->setVisible(busy);
    m_progress->setFraction(shownFraction(updates));
    // Buttons and progress swap places: a running update can be neither put off nor started again
    // from here.
    m_later->setVisible(!busy);
    m_install->setVisible(!busy);
    // Comes last, so the banner appears with its children already in their new state.
    setVisible(true);
}

// ----- dialog ----------------------------------------------------------------------------------

UpdateDialog::UpdateDialog(domain::DesktopUpdates& updates, QWidget* parent)
    : QWidget(parent)
    , m_updates(&updates)
{
    setObjectName(QStringLiteral("update-dialog"));
    const int inset = ui::currentTheme().dialogInset;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset - 4);
    column->setSpacing(16);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(12);
    m_tile = new UpdateTile(40, this);
    titleRow->addWidget(m_tile, 0, Qt::AlignVCenter);
    m_title = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::titleLarge), ui::palette::ink, this);
    m_title->setObjectName(QStringLiteral("dialog-title"));
    titleRow->addWidget(m_title, 1, Qt::AlignVCenter);
    column->addLayout(titleRow);

    auto* content = new QWidget(this);
    // The fixed width gives the wrapped texts a known line length, and refresh() relies on it when
    // it works out the height of the notes.
    content->setFixedWidth(kDialogWidth);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);

    // The chips and the arrow share one parent, so refresh() hides the whole row with a single
    // call.
    m_versions = new QWidget(content);
    auto* versions = new QHBoxLayout(m_versions);
    versions->setContentsMargins(0, 0, 0, 0);
    versions->setSpacing(10);
    m_installed = new VersionChip(false, m_versions);
    m_offered = new VersionChip(true, m_versions);
    versions->addWidget(m_installed);
    auto* arrow = new ui::IconView(ui::Icon::chevronRight, 18, ui::palette::muted, m_versions);
    versions->addWidget(arrow);
    versions->addWidget(m_offered);
    versions->addStretch(1);
    body->addWidget(m_versions);

    m_notesBlock = new QWidget(content);
    auto* notes = new QVBoxLayout(m_notesBlock);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(6);
    notes->addWidget(ui::plainLabel(QStringLiteral("Bu Sürümde"), ui::appFont(13, QFont::Bold), ui::palette::ink, m_notesBlock));
    m_notesScroll = new QScrollArea(m_notesBlock);
    m_notesScroll->setObjectName(QStringLiteral("update-notes-scroll"));
    m_notesScroll->setFrameShape(QFrame::NoFrame);
    // Lets the label take the viewport's width, so that long lines wrap instead of running out to
    // the right.
    m_notesScroll->setWidgetResizable(true);
    m_notesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selector names this one scroll area, so the rule does not spread to the widgets inside
    // it.
    m_notesScroll->setStyleSheet(QStringLiteral("QScrollArea#update-notes-scroll{background:transparent;}"));
    // Notes are outside text with line breaks: a plain-text label that wraps.
    m_notes = ui::plainLabel(QString(), ui::appFont(13, QFont::Normal), ui::palette::muted);
    m_notes->setObjectName(QStringLiteral("update-notes"));
    m_notes->setWordWrap(true);
    m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The scroll area takes ownership of the label here, which is why it was made without a
    // parent.
    m_notesScroll->setWidget(m_notes);
    m_notesScroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which switches the label's background filling on; set earlier, it
    // would be undone and the label would cover the dialog's background.
    m_notes->setAutoFillBackground(false);
    notes->addWidget(m_notesScroll);
    body->addWidget(m_notesBlock);

    m_progress = new UpdateProgress(-1, 6, 28, content);
    body->addWidget(m_progress);
    // One status line: plain under the progress, or red in a light red box on failure.
    m_statusBox = new QFrame(content);
    // The style sheet in refresh() selects the box by this name, so the two must change together.
    m_statusBox->setObjectName(QStringLiteral("update-status-box"));
    // Kept as a field because refresh() changes the padding between the plain and the failed look.
    m_statusMargins = new QVBoxLayout(m_statusBox);
    m_status = new ui::WrappedText(QString(), 0, m_statusBox);
    m_status->setObjectName(QStringLiteral("update-status"));
    m_status->setFont(ui::appFont(13, QFont::Medium));
    m_statusMargins->addWidget(m_status);
    body->addWidget(m_statusBox);

    m_info = new ui::WrappedText(QStringLiteral("Güncelleme indirildikten sonra uygulama kapanır ve yeni sürümle yeniden açılır. "
                                                "Kaydetmediğiniz bir iş varsa önce kaydedin."),
                                 0, content);
    m_info->setObjectName(QStringLiteral("update-info"));
    m_info->setFont(ui::appFont(13, QFont::Normal));
    m_info->setColour(ui::palette::muted);
    body->addWidget(m_info);
    column->addWidget(content);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    const QPointer<domain::DesktopUpdates> guard(m_updates);
    const QPointer<UpdateDialog> self(this);
    // Stops the download only; the dialog stays open and refresh() shows whatever stage follows.
    m_cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [guard] {
            if (guard)
                guard->cancelDownload();
        },
        ui::ButtonTone::secondary, this);
    m_cancel->setObjectName(QStringLiteral("update-dialog-cancel"));
    m_later = new ui::AppButton(
        QStringLiteral("Sonra"),
        [self] {
            if (self)
                self->closeDialog();
        },
        ui::ButtonTone::secondary, this);
    m_later->setObjectName(QStringLiteral("update-dialog-later"));
    // Calls the controller directly. Going through startUpdate() would open a second dialog on
    // platforms that install from the feed.
    m_install = new ui::AppButton(
        QStringLiteral("Şimdi güncelle"),
        [guard] {
            if (guard)
                runDetached(guard->install(), QStringLiteral("update install"));
        },
        ui::ButtonTone::primary, this);
    m_install->setObjectName(QStringLiteral("update-dialog-install"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_later);
    actions->addWidget(m_install);
    column->addLayout(actions);

    connect(&updates, &domain::DesktopUpdates::changed, this, &UpdateDialog::refresh);
    refresh();
}

QString UpdateDialog::title() const
{
    return m_title->text();
}

bool UpdateDialog::closable() const
{
    // Also answers the route's canPop. When the controller is gone it must be true, or the dialog
    // could no longer be dismissed.
    return !m_updates || !installing(m_updates->stage());
}

// Puts the banner off as well, as the banner's own "Sonra" does, then closes the route, which ends
// the wait in showUpdateDialog(). Outside a route only the banner is affected.
void UpdateDialog::closeDialog()
{
    if (m_updates)
        m_updates->dismissBanner();
    if (ui::Route* route = ui::enclosingRoute(this))
        route->close(std::nullopt);
}

void UpdateDialog::refresh()
{
    // With the controller gone the dialog keeps its last look, and closable() lets the user leave.
    if (!m_updates)
        return;
    const domain::DesktopUpdates& updates = *m_updates;
    const UpdateStage stage = updates.stage();
    const bool failed = stage == UpdateStage::failed;
    const bool busy = installing(stage);
    const std::optional<QString> offered = updates.offeredVersion();

    m_tile->setLook(failed ? UpdateTile::Look::failed : UpdateTile::Look::update);
    m_title->setText(failed ? QStringLiteral("Güncelleme Tamamlanamadı") : QStringLiteral("Yeni Sürüm Hazır"));

    m_versions->setVisible(offered.has_value());
    m_installed->setText(updates.currentVersionLabel());
    m_offered->setText(offered.value_or(QString()));

    const std::optional<QString> notes = updates.release() ? updates.release()->notes : std::nullopt;
    // Hidden notes keep their text and height, so they return without new measuring when a run
    // fails.
    m_notesBlock->setVisible(notes.has_value() && !busy);
    // Refresh runs on every change of the controller; unchanged notes skip the new layout and the
    // measuring.
    if (m_notes->text() != notes.value_or(QString())) {
        m_notes->setText(notes.value_or(QString()));
        // As high as the notes, at most 160; longer notes scroll. (Measured in the font the
        // style gives it.)
        m_notes->ensurePolished();
        // Measured at 440 - 12 = 428, slightly narrower than the content. Notes 90 high get a
        // height of 90; notes 300 high get 160 and scroll.
        m_notesScroll->setFixedHeight(std::min(kNotesHeight, m_notes->heightForWidth(kDialogWidth - 12)));
    }

    m_progress->setVisible(busy);
    m_progress->setFraction(shownFraction(updates));
    const bool showStatus = busy || failed;
    m_statusBox->setVisible(showStatus);
    m_status->setText(showStatus ? updates.message() : QString());
    // Restyles on a flip between plain and failed only. The extra flag forces the first pass:
    // m_statusFailed starts as false, so a first state that has not failed would otherwise look
    // unchanged and never be styled.
    if (failed != m_statusFailed || !m_statusStyled) {
        m_statusStyled = true;
        m_statusFailed = failed;
        const ui::ToneColours colours = ui::toneColours(ui::StatusTone::danger);
        m_status->setColour(failed ? colours.foreground : ui::palette::ink);
        // Default margins are zero, so the plain line aligns with the rest of the content; the red
        // box needs padding around its text.
        m_statusMargins->setContentsMargins(failed ? QMargins(12, 10, 12, 10) : QMargins());
        m_statusBox->setStyleSheet(failed ? QStringLiteral("QFrame#update-status-box{background:%1;border-radius:%2px;}")
                                                .arg(ui::css(colours.background))
                                                .arg(ui::currentTheme().radius)
                                          : QString());
    }
    m_info->setVisible(!busy && !failed);

    // A download can be stopped, but while verifying or installing no button is left, and
    // closable() is false too.
    m_cancel->setVisible(stage == UpdateStage::downloading);
    m_later->setVisible(!busy);
    m_later->setLabel(failed ? QStringLiteral("Kapat") : QStringLiteral("Sonra"));
    // Needs a known version: a failure without one leaves just "Kapat".
    m_install->setVisible(!busy && offered.has_value());
    m_install->setLabel(failed ? QStringLiteral("Tekrar dene") : QStringLiteral("Şimdi güncelle"));
}

// ----- settings panel --------------------------------------------------------------------------

UpdatePanel::UpdatePanel(domain::DesktopUpdates& updates, QWidget* parent)
    : QFrame(parent)
    , m_updates(&updates)
{
    setObjectName(QStringLiteral("update-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    m_tile = new UpdateTile(36, this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_version = ui::plainLabel(QString(), ui::appFont(13, QFont::Bold), ui::palette::ink, this);
    m_version->setObjectName(QStringLiteral("update-panel-version"));
    texts->addWidget(m_version);
    m_status = new ui::WrappedText(QString(), 0, this);
    m_status->setObjectName(QStringLiteral("update-panel-status"));
    m_status->setFont(ui::appFont(13, QFont::Medium));
    texts->addWidget(m_status);
    m_checked = ui::plainLabel(QString(), ui::appFont(11.5, QFont::Medium), ui::palette::faint, this);
    m_checked->setObjectName(QStringLiteral("update-panel-checked"));
    texts->addWidget(m_checked);
    row->addLayout(texts, 1);
    const QPointer<UpdatePanel> self(this);
    // Made without label or action; refresh() supplies both, since the one button serves for
    // checking and for installing.
    m_button = new ui::AppButton(QString(), {}, ui::ButtonTone::secondary, this);
    m_button->setObjectName(QStringLiteral("update-panel-button"));
    m_button->setButtonSize(ui::ButtonSize::small);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    column->addLayout(row);
    m_progress = new UpdateProgress(-1, 6, 28, this);
    column->addWidget(m_progress);
    connect(&updates, &domain::DesktopUpdates::changed, this, &UpdatePanel::refresh);
    refresh();
}

void UpdatePanel::refresh()
{
    if (!m_updates)
        return;
    const domain::DesktopUpdates& updates = *m_updates;
    const UpdateStage stage = updates.stage();
    const bool failed = stage == UpdateStage::failed;
    // A known release is enough even without a version text, unlike in the dialog, whose install
    // button needs the version.
    const bool canInstall = (updates.offeredVersion() || updates.release()) && !domain::isBusy(stage);
    const QString offered = offeredText(updates);

    m_tile->setLook(failed ? UpdateTile::Look::failed : (stage == UpdateStage::upToDate ? UpdateTile::Look::done : UpdateTile::Look::update));
    m_version->setText(QStringLiteral("Sürüm ") + updates.currentVersionLabel());
    // A failure takes precedence, so its message is not hidden behind the offer. A release without
    // a version text also falls back to the message.
    m_status->setText(canInstall && !failed && !offered.isEmpty() ? QStringLiteral("Yeni sürüm hazır: ") + offered : updates.message());
    m_status->setColour(failed ? ui::palette::danger : ui::palette::muted);
    // Reads back the text just set, so it must come after it; an empty line would otherwise take
    // up room in the column.
    m_status->setVisible(!m_status->text().isEmpty());
    const auto& checked = updates.lastCheckedAt();
    m_checked->setVisible(checked.has_value());
    m_checked->setText(checked ? QStringLiteral("Son kontrol: ") + updateCheckedLabel(*checked) : QString());

    const QPointer<UpdatePanel> self(this);
    const QPointer<domain::DesktopUpdates> guard(m_updates);
    if (canInstall) {
        m_button->setLabel(QStringLiteral("Güncelle"));
        m_button->setTone(ui::ButtonTone::primary);
    } else {
        m_button->setLabel(QStringLiteral("Güncellemeleri Kontrol Et"));
        m_button->setTone(ui::ButtonTone::secondary);
    }
    const bool enabled = updates.checksEnabled() && !domain::isBusy(stage);
    // The action is replaced on every refresh to match the label. The last branch clears it, so an
    // earlier handler cannot start a second run while one is going.
    if (enabled && canInstall)
        m_button->setOnPressed([self, guard] {
            if (self)
                runDetached(startUpdate(self, guard), QStringLiteral("update"));
        });
    else if (enabled)
        m_button->setOnPressed([guard] {
            if (guard)
                runDetached(guard->check(false), QStringLiteral("update check"));
        });
    else
        m_button->setOnPressed({});
    // Only a check shows on the button; download and install show in the progress element below.
    m_button->setLoading(stage == UpdateStage::checking);

    const bool busy = installing(stage);
    m_progress->setVisible(busy);
    m_progress->setFraction(shownFraction(updates));
}

} // namespace features::updates
