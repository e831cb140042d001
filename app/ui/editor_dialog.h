#pragma once

// The frame of a dialog that edits one record and writes it: an error line, then a delete button
// on the left when the dialog offers one, Vazgeç and Kaydet. While a write runs the dialog is
// busy: the buttons are off, Kaydet shows its loader and the dialog does not close. A write that
// succeeds closes the dialog's route; one that fails leaves every typed value where it was, with
// the failure's message when the write raised one.

#include "ui/dialogs.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace ui {

class AppButton;
class WrappedText;

class EditorDialog : public QWidget {
    Q_OBJECT
public:
    /// A write of the dialog: answers whether it succeeded (a refusal the writer has already
    /// shown), or raises the failure the dialog shows.
    using Write = std::function<QCoro::Task<bool>()>;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    /// Closes the dialog unless a write is under way; the route ends with `value`.
    void close(std::optional<QVariant> value = std::nullopt);
    /// Kaydet's action; a dialog without the footer, whose every change writes, has none.
    virtual void save() { }
    /// The delete button's action; only dialogs that offer one have it.
    virtual void remove() { }

protected:
    explicit EditorDialog(QWidget* parent = nullptr);

    enum class FooterLayout {
        /// The buttons at the row's end, at their natural size.
        trailing,
        /// Vazgeç and Kaydet share the row in equal halves at the large size (a touch dialog).
        halves,
    };
    /// Adds the error line and the buttons at the end of `column`. Keys: `keyPrefix` + "-error",
    /// "-delete" (only with a `deleteText`), "-cancel" and "-save". A dialog without a footer
    /// (one whose writes do not close it) shows `error()` itself.
    void addFooter(QVBoxLayout* column, const QString& keyPrefix, const QString& deleteText = {}, FooterLayout layout = FooterLayout::trailing);
    /// Shows `error` (none hides the line) and brings the controls up to date.
    void setError(std::optional<QString> error);
    /// Runs `write` with the dialog busy; `what` names it in the log of a failure.
    void startWrite(Write write, const QString& what);
    /// Asks `request` first; writes only when the user confirms and no write has started meanwhile.
    void confirmWrite(ConfirmRequest request, Write write, const QString& what);
    /// Brings the dialog's own controls up to date with `busy()`; the frame's follow by itself.
    virtual void refreshForm() { }
    /// Whether Kaydet may be pressed when no write runs (a form with a known problem says no).
    [[nodiscard]] virtual bool canSave() const { return true; }
    /// A write succeeded: closes the dialog unless it overrides this (a dialog that stays open
    /// after each write, or one that tells its opener what was written).
    virtual void written() { close(); }
    /// What the error line shows: `error()`, unless the dialog shows a problem of its form there
    /// too while no write has failed.
    [[nodiscard]] virtual std::optional<QString> shownError() const { return m_error; }
    /// The error line of the footer, for a dialog that keeps its own key for it.
    [[nodiscard]] WrappedText* errorLine() const { return m_errorText; }
    /// The user's message of a write that raised `failure`; `what` names the write in the log.
    [[nodiscard]] virtual QString failureMessage(QStringView what, std::exception_ptr failure) const;
    /// Brings every control up to date.
    void refresh();

private:
    static QCoro::Task<void> runWrite(QPointer<EditorDialog> self, Write write, QString what);
    static QCoro::Task<void> runConfirmed(QPointer<EditorDialog> self, ConfirmRequest request, Write write, QString what);

    bool m_busy = false;
    std::optional<QString> m_error;
    WrappedText* m_errorText = nullptr;
    AppButton* m_delete = nullptr;
    AppButton* m_cancel = nullptr;
    AppButton* m_save = nullptr;
};

} // namespace ui
