#pragma once

// The dialogs of a test, answered as the test says instead of opening: installed as the dialog
// service while it lives, it keeps every question it was asked.

#include "base/current.h"
#include "base/json.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace testing_support {

/// Confirmations are answered with `answer`. Field editors run their save with each of
/// `fieldValues` in turn, as a user correcting the form would: a save that fails with an API
/// failure keeps its message in `errors` and the next values are tried; the editor is dismissed
/// when none is left (at once when `fieldValues` is empty).
class AnsweringDialogs final : public ui::DialogService, private core::InstalledWhileAlive<ui::DialogService> {
public:
    explicit AnsweringDialogs(bool answer = true);

    QCoro::Task<bool> confirm(QWidget* context, ui::ConfirmRequest request) override;
    QCoro::Task<std::optional<Json>> editFields(QWidget* context, ui::FieldsRequest request) override;

    /// The titles of the confirmations asked, oldest first.
    [[nodiscard]] QStringList titles() const;

    bool answer;
    std::vector<Json> fieldValues;
    std::vector<ui::ConfirmRequest> asked;
    std::vector<ui::FieldsRequest> editors;
    std::vector<QString> errors;
};

} // namespace testing_support
