/*
 * Runs the writes of an editing dialog and keeps its footer in step with them. `startWrite` and
 * `confirmWrite` launch detached coroutines that hold the dialog weakly, and both paths end in
 * `runWrite`, the one place that sets and clears `m_busy`. `refresh` derives the state of the
 * controls from `m_busy`, `m_error` and the virtual hooks. The footer is optional, so its widgets
 * may be null.
 */
#include "ui/editor_dialog.h"

#include "base/async.h"
#include "base/reported_failure.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

EditorDialog::EditorDialog(QWidget* parent)
    : QWidget(parent)
{
}

// The buttons start in their default state; `canSave()` and `shownError()` are first consulted at
// the next `refresh()`.
void EditorDialog::addFooter(QVBoxLayout* column, const QString& keyPrefix, const QString& deleteText, FooterLayout layout)
{
    const bool halves = layout == FooterLayout::halves;
    m_errorText = new WrappedText();
    m_errorText->setObjectName(keyPrefix + QStringLiteral("-error"));
    m_errorText->setColour(palette::danger);
    m_errorText->hide();
    column->addWidget(m_errorText);

    const QPointer<EditorDialog> self(this);
    auto* actions = new QHBoxLayout();
    if (halves)
        actions->setSpacing(8);
    if (!deleteText.isEmpty()) {
        m_delete = new AppButton(
            deleteText,
            [self] {
                if (self)
                    self->remove();
            },
            ButtonTone::dangerGhost);
        m_delete->setObjectName(keyPrefix + QStringLiteral("-delete"));
        actions->addWidget(m_delete);
    }
    // The stretch follows the delete button, so that one stays on the left while cancel and save
    // move to the right.
    if (!halves)
        actions->addStretch(1);
    m_cancel = new AppButton(
        QStringLiteral("Vazgeç"),
        [self] {
            if (self)
                self->close();
        },
        ButtonTone::secondary);
    m_cancel->setObjectName(keyPrefix + QStringLiteral("-cancel"));
    m_save = new AppButton(QStringLiteral("Kaydet"), [self] {
        if (self)
            self->save();
    });
    m_save->setObjectName(keyPrefix + QStringLiteral("-save"));
    if (halves) {
        m_cancel->setButtonSize(ButtonSize::large);
        m_save->setButtonSize(ButtonSize::large);
    }
    actions->addWidget(m_cancel, halves ? 1 : 0);
    actions->addWidget(m_save, halves ? 1 : 0);
    column->addLayout(actions);
}

void EditorDialog::close(std::optional<QVariant> value)
{
    // Ignores the request while a write runs, whoever makes it, so a write's outcome still finds
    // the dialog open.
    if (m_busy)
        return;
    if (Route* route = enclosingRoute(this))
        route->close(std::move(value));
}

QString EditorDialog::failureMessage(QStringView what, std::exception_ptr failure) const
{
    return core::reportFailure(what, failure);
}

void EditorDialog::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    refresh();
}

void EditorDialog::refresh()
{
    refreshForm();
    if (m_delete)
        m_delete->setEnabled(!m_busy);
    if (m_cancel)
        m_cancel->setEnabled(!m_busy);
    if (m_save) {
        m_save->setLoading(m_busy);
        // Loading settles the button's enabled state first; a form that cannot be saved then disables it.
        if (!canSave())
            m_save->setEnabled(false);
    }
    if (m_errorText) {
        const std::optional<QString> shown = shownError();
        m_errorText->setText(shown.value_or(QString()));
        m_errorText->setVisible(shown.has_value());
    }
}

void EditorDialog::startWrite(Write write, const QString& what)
{
    // A second write during a running one is dropped, not queued.
    if (m_busy || !write)
        return;
    core::fireAndForget(runWrite(QPointer<EditorDialog>(this), std::move(write), what), what);
}

QCoro::Task<void> EditorDialog::runWrite(QPointer<EditorDialog> self, Write write, QString what)
{
    // `self` is used unchecked up to the await: `startWrite` passes a live dialog, and
    // `runConfirmed` checks it just before calling.
    self->m_busy = true;
    self->m_error.reset();
    self->refresh();
    bool ok = false;
    std::optional<QString> failure;
    try {
        auto writing = write();
        ok = co_await std::move(writing);
    } catch (...) {
        // The dialog may have been destroyed during the await. Then there is nobody to show a
        // message to, and the failure is only reported.
        if (self)
            failure = self->failureMessage(what, std::current_exception());
        else
            (void)core::reportFailure(what);
    }
    if (!self)
        co_return;
    // Must be cleared before `written()`, whose default calls `close()`, and that returns early
    // while busy.
    self->m_busy = false;
    if (ok) {
        self->written();
        co_return;
    }
    // Empty when the write answered false without raising, so a refusal the writer has already
    // shown adds no message here.
    self->m_error = std::move(failure);
    self->refresh();
}

void EditorDialog::confirmWrite(ConfirmRequest request, Write write, const QString& what)
{
    if (m_busy || !write)
        return;
    core::fireAndForget(runConfirmed(QPointer<EditorDialog>(this), std::move(request), std::move(write), what), what);
}

QCoro::Task<void> EditorDialog::runConfirmed(QPointer<EditorDialog> self, ConfirmRequest request, Write write, QString what)
{
    auto asking = DialogService::current().confirm(self, std::move(request));
    const bool confirmed = co_await std::move(asking);
    // Everything is checked again after the question: while it was open the dialog may have gone
    // or another write may have begun.
    if (!confirmed || !self || self->m_busy)
        co_return;
    auto writing = runWrite(self, std::move(write), std::move(what));
    co_await std::move(writing);
}

} // namespace ui
