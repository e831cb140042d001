/*
 * Builds the start-up screen and keeps it in step with the `DesktopUpdates` object. The
 * constructor lays out the widgets once, then leaves every later change to `refresh`, which runs
 * on the object's `changed` signal and when the skip timer ends. `refresh` works out what to show
 * from the current stage and the timer's flag, so it can be called at any moment and repeatedly.
 * The buttons don't touch the view; they only call the update object.
 */
#include "features/updates/update_startup_view.h"

#include "base/async.h"
#include "base/timer.h"
#include "domain/updates/desktop_updates.h"
#include "features/updates/update_parts.h"
#include "ui/buttons.h"
#include "ui/loader.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace features::updates {

namespace {

using domain::UpdateStage;

// In these stages the message is shown and the skip button is withheld, even when its timer has
// already run out.
bool installing(UpdateStage stage)
{
    return stage == UpdateStage::downloading || stage == UpdateStage::verifying || stage == UpdateStage::installing;
}

/// A failure the user can act on: a release or version is known.
bool actionableFailure(const domain::DesktopUpdates& updates)
{
    // A failure with neither a release nor a version stays quiet: no message and no retry row, and
    // the skip button is still offered once its time comes.
    return updates.stage() == UpdateStage::failed && (updates.release() || updates.updaterVersion());
}

} // namespace

UpdateStartupView::UpdateStartupView(domain::DesktopUpdates& updates, QWidget* parent)
    : QWidget(parent)
    , m_updates(&updates)
    , m_skipTimer(new core::Timer(this))
{
    setObjectName(QStringLiteral("update-startup-view"));
    // A plain child widget doesn't paint its palette's window colour unless this is on.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ui::palette::page);
    setPalette(colours);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setFixedWidth(360);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new ui::VelmoraLoader(88, column, QStringLiteral("Yükleniyor")), 0, Qt::AlignHCenter);
    auto* title = ui::plainLabel(QStringLiteral("Velmora Divavuda"), ui::appFont(ui::TextStyle::titleLarge), ui::palette::ink, column);
    title->setObjectName(QStringLiteral("startup-update-title"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    m_status = new ui::WrappedText(QString(), 2, column);
    m_status->setObjectName(QStringLiteral("startup-update-status"));
    m_status->setFont(ui::appFont(13, QFont::Medium));
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setMaximumTextWidth(360);
    m_statusFade = new QGraphicsOpacityEffect(m_status);
    m_statusFade->setOpacity(1.0);
    m_status->setGraphicsEffect(m_statusFade);
    m_statusAnimation = new QPropertyAnimation(m_statusFade, "opacity", this);
    m_statusAnimation->setDuration(250);
    m_statusAnimation->setStartValue(0.0);
    m_statusAnimation->setEndValue(1.0);
    layout->addWidget(m_status);

    // The button callbacks hold this guarded pointer, which becomes null when the update object is
    // destroyed, so a late click does nothing.
    const QPointer<domain::DesktopUpdates> guard(m_updates);
    m_failureRow = new QWidget(column);
    auto* failure = new QHBoxLayout(m_failureRow);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(8);
    failure->addStretch(1);
    auto* retry = new ui::AppButton(
        QStringLiteral("Tekrar dene"),
        [guard] {
            if (guard)
                core::fireAndForget(guard->retryStartupUpdate(), QStringLiteral("update retry"));
        },
        ui::ButtonTone::primary, m_failureRow);
    retry->setObjectName(QStringLiteral("startup-update-retry"));
    failure->addWidget(retry);
    auto* later = new ui::AppButton(
        QStringLiteral("Şimdilik devam et"),
        [guard] {
            if (guard)
                guard->finishStartup();
        },
        ui::ButtonTone::ghost, m_failureRow);
    later->setObjectName(QStringLiteral("startup-update-continue"));
    failure->addWidget(later);
    failure->addStretch(1);
    layout->addWidget(m_failureRow);

    m_bar = new UpdateBar(180, 3, column);
    // The column is centred between two stretches, so it would jump each time the bar appeared or
    // vanished if the bar's room weren't kept.
    QSizePolicy keepPlace = m_bar->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_bar->setSizePolicy(keepPlace);
    layout->addWidget(m_bar, 0, Qt::AlignHCenter);

    m_skip = new ui::AppButton(
        QStringLiteral("Beklemeden devam et"),
        [guard] {
            if (guard)
                guard->finishStartup();
        },
        ui::ButtonTone::ghost, column);
    m_skip->setObjectName(QStringLiteral("startup-update-skip"));
    QSizePolicy skipPlace = m_skip->sizePolicy();
    skipPlace.setRetainSizeWhenHidden(true); // invisible until offered, but it keeps its place
    m_skip->setSizePolicy(skipPlace);
    // A widget holds one graphics effect and owns it, so the status and this button each need
    // their own.
    m_skipFade = new QGraphicsOpacityEffect(m_skip);
    m_skipFade->setOpacity(0.0);
    m_skip->setGraphicsEffect(m_skipFade);
    m_skipAnimation = new QPropertyAnimation(m_skipFade, "opacity", this);
    m_skipAnimation->setDuration(300);
    m_skipAnimation->setStartValue(0.0);
    m_skipAnimation->setEndValue(1.0);
    layout->addWidget(m_skip, 0, Qt::AlignHCenter);

    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    connect(m_skipTimer, &core::Timer::timeout, this, [this] {
        // Nothing here clears the flag again, so the button can come back when a busy stage ends
        // without a failure.
        m_showSkip = true;
        refresh();
    });
    m_skipTimer->startOnce(kSkipAfterMs);
    connect(&updates, &domain::DesktopUpdates::changed, this, &UpdateStartupView::refresh);
    // The updates may already be past their first stage, and no signal would report that, so the
    // first state is read directly.
    refresh();
}

QString UpdateStartupView::statusText() const
{
    return m_status->text();
}

void UpdateStartupView::refresh()
{
    // Once the update object is gone, the view keeps its last state.
    if (!m_updates)
        return;
    const domain::DesktopUpdates& updates = *m_updates;
    const bool busy = installing(updates.stage());
    const bool failed = actionableFailure(updates);

    const QString status = busy || failed ? updates.message() : QString();
    // `refresh` can run many times during a download; comparing the text keeps the fade from
    // restarting while the message stays the same.
    if (status != m_status->text()) {
        m_status->setText(status);
        // Starting a running animation does nothing, so it is stopped first to fade a new message
        // in from zero.
        m_statusAnimation->stop();
        m_statusAnimation->start();
    }
    m_status->setColour(updates.stage() == UpdateStage::failed ? ui::palette::danger : ui::palette::muted);

    m_failureRow->setVisible(failed);
    // Progress counts only while downloading. In the verifying and installing stages the bar
    // hides, even if the object still reports a figure.
    const std::optional<double> fraction = updates.stage() == UpdateStage::downloading ? updates.progress() : std::nullopt;
    m_bar->setVisible(!failed && fraction.has_value());
    if (fraction)
        m_bar->setFraction(*fraction);

    const bool offerSkip = !failed && m_showSkip && !busy;
    // The failure row has its own button to continue, so the skip button gives way to it.
    if (failed) {
        m_skip->setVisible(false);
    } else {
        m_skip->setVisible(offerSkip);
        m_skip->setEnabled(offerSkip);
        // A button already fully shown must not fade in again on the next refresh, hence the
        // opacity test.
        if (offerSkip && m_skipFade->opacity() < 1.0 && m_skipAnimation->state() != QAbstractAnimation::Running)
            m_skipAnimation->start();
        // The animation stops before the opacity is reset, or its next step would overwrite the
        // zero. The next offer then fades in from the start.
        if (!offerSkip) {
            m_skipAnimation->stop();
            m_skipFade->setOpacity(0.0);
        }
    }
}

} // namespace features::updates
