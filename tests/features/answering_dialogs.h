#pragma once

#include "base/current.h"
#include "base/json.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

/// The dialogs of a test: every confirmation is recorded and answered with `answer`; field
/// editors are dismissed. Installed while it lives.
class AnsweringDialogs final : public ui::DialogService, private core::InstalledWhileAlive<ui::DialogService> {
public:
    explicit AnsweringDialogs(bool answer = true)
        : InstalledWhileAlive(this)
        , answer(answer)
    {
    }
    QCoro::Task<bool> confirm(QWidget*, ui::ConfirmRequest request) override
    {
        asked.push_back(request);
        co_return answer;
    }
    QCoro::Task<std::optional<Json>> editFields(QWidget*, ui::FieldsRequest) override { co_return std::nullopt; }

    bool answer;
    std::vector<ui::ConfirmRequest> asked;
};
