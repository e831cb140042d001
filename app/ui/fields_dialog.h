#pragma once

// The one generic editor of short forms: a title, a list of field descriptions and a save
// operation. A dialog on wide windows, a bottom sheet on the phone layout. It validates on save
// only, hands the values over keyed by field, shows the save's failure inside and keeps the
// user's input when the save fails.

#include "base/json.h"
#include "base/json_metatype.h"
#include "ui/dialogs.h"
#include "ui/fields.h"

#include <QCoro/QCoroTask>

#include <QMetaType>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ui {

class AppButton;
class ErrorText;
class VelmoraLoader;

/// One field of the editor. A field with `options` is a choice; with `min` a whole number;
/// with `amount` an amount in lira returned as kuruş; else a text.
struct EntryField {
    QString key;
    QString label;
    QString initial;
    int minLength = 0;
    int maxLength = 0; // 0: unlimited
    int lines = 1;
    bool obscure = false;
    bool optional = false;
    bool amount = false;
    bool keepSpaces = false;
    std::optional<qint64> min;
    std::optional<qint64> max; // 1,000,000,000 when absent
    std::optional<std::vector<std::pair<QString, QString>>> options;

    /// The message for `text` (already trimmed unless `keepSpaces`), or none when valid.
    [[nodiscard]] std::optional<QString> validate(const QString& text) const;
    /// The value handed to the save, or none when it is left out (an empty optional field).
    [[nodiscard]] std::optional<Json> valueOf(const QString& text) const;
    /// The text as validated and returned: trimmed unless `keepSpaces`.
    [[nodiscard]] QString prepared(const QString& text) const;
};

inline constexpr qint64 kWholeNumberMax = 1'000'000'000;
inline constexpr qint64 kAmountMaxKurus = 1'000'000'000;

/// An optional second action of the editor, asked first (the product editor's delete).
struct FieldsExtraAction {
    QString label;
    Icon icon = Icon::none;
    QString key;
    std::function<QCoro::Task<bool>()> ask;
    /// A value closes the editor with it; none leaves it open.
    std::function<QCoro::Task<std::optional<Json>>()> run;
};

/// The save operation: receives the values keyed by field (in field order) and answers a
/// value, or none. To refuse the input it raises an error whose message is shown.
using FieldsSave = std::function<QCoro::Task<std::optional<Json>>(Json values)>;

struct FieldsRequest {
    QString title;
    std::vector<EntryField> fields;
    FieldsSave onSave;
    QString action = QStringLiteral("Kaydet");
    QString detail;
    std::optional<FieldsExtraAction> extraAction;
    /// Made when the editor opens (such as a help button); may be empty.
    std::function<QWidget*()> titleTrailing;
};

/// The editor's view: the fields, the error line and the buttons, as a dialog or as a sheet.
class FieldsDialog final : public QWidget {
    Q_OBJECT
public:
    FieldsDialog(std::shared_ptr<FieldsRequest> request, bool sheet, QWidget* parent = nullptr);
    ~FieldsDialog() override;

    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool isExtraBusy() const { return m_extraBusy; }
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    /// The current text (for a choice: the chosen key) of a field.
    [[nodiscard]] QString textOf(const QString& key) const;

    void save();
    void extra();
    void cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> runSave(QPointer<FieldsDialog> self, std::shared_ptr<FieldsRequest> request, Json values);
    static QCoro::Task<> runExtra(QPointer<FieldsDialog> self, std::shared_ptr<FieldsRequest> request);
    void refresh();
    void closeWith(std::optional<Json> value);
    [[nodiscard]] bool isOpen() const;
    QWidget* buildField(const EntryField& field, bool first);

    std::shared_ptr<FieldsRequest> m_request;
    bool m_sheet;
    Form m_form;
    std::vector<QPointer<AppTextField>> m_textFields;
    std::vector<QPointer<AppSelect>> m_selects;
    std::map<QString, QString> m_choices;
    bool m_busy = false;
    bool m_extraBusy = false;
    bool m_closed = false;
    std::optional<QString> m_error;
    ErrorText* m_errorView = nullptr;
    QWidget* m_errorSlot = nullptr;
    AppButton* m_cancel = nullptr;
    AppButton* m_saveButton = nullptr;
    AppButton* m_extraButton = nullptr;
};

/// Opens the editor through the dialog service and completes when the user closes it: none
/// when cancelled, else the save's value (true when it gave none) or the extra action's value.
QCoro::Task<std::optional<Json>> editFields(QWidget* context, FieldsRequest request);

/// Opens the real editor in the window of `context` (the in-window dialog service uses it).
QCoro::Task<std::optional<Json>> openFieldsEditor(QWidget* context, FieldsRequest request);

} // namespace ui
