#pragma once

// The frame of a dialog that edits one record and writes it: an error line, then a delete button
// on the left when the dialog offers one, Vazgeç and Kaydet. While a write runs the dialog is
// busy: the buttons are off, Kaydet shows its loader and the dialog does not close. A write that
// succeeds closes the dialog's route; one that fails leaves every typed value where it was, with
// the failure's message when the write raised one.

#include "ui/dialogs.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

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
    /// Closes the dialog unless a write is under way.
    void close();
    virtual void save() = 0;
    /// The delete button's action; only dialogs that offer one have it.
    virtual void remove() { }

protected:
    explicit EditorDialog(QWidget* parent = nullptr);

    /// Adds the error line and the buttons at the end of `column`. Keys: `keyPrefix` + "-error",
    /// "-delete" (only with a `deleteText`), "-cancel" and "-save".
    void addFooter(QVBoxLayout* column, const QString& keyPrefix, const QString& deleteText = {});
    /// Shows `error` (none hides the line) and brings the controls up to date.
    void setError(std::optional<QString> error);
    /// Runs `write` with the dialog busy; `what` names it in the log of a failure.
    void startWrite(Write write, const QString& what);
    /// Asks `request` first; writes only when the user confirms and no write has started meanwhile.
    void confirmWrite(ConfirmRequest request, Write write, const QString& what);
    /// Brings the dialog's own controls up to date with `busy()`; the frame's follow by itself.
    virtual void refreshForm() { }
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
