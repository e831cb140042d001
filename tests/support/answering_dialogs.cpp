/*
 * Answers confirmations and field editors with values the test has set, recording each request
 * before acting on it.
 */
#include "support/answering_dialogs.h"

#include "base/api_exception.h"

namespace testing_support {

AnsweringDialogs::AnsweringDialogs(bool answer)
    : InstalledWhileAlive(this)
    , answer(answer)
{
}

QCoro::Task<bool> AnsweringDialogs::confirm(QWidget*, ui::ConfirmRequest request)
{
    asked.push_back(request);
    co_return answer;
}

QCoro::Task<std::optional<Json>> AnsweringDialogs::editFields(QWidget*, ui::FieldsRequest request)
{
    editors.push_back(request);
    // Loops over a copy, because the test may change `fieldValues` while a save is suspended,
    // which would invalidate the iteration.
    const std::vector<Json> tries = fieldValues;
    for (const Json& values : tries) {
        try {
            auto saving = request.onSave(values);
            std::optional<Json> result = co_await std::move(saving);
            // A save that yields no value still returns a JSON true, since an empty optional means
            // the editor was dismissed.
            co_return result ? result : std::optional<Json>(Json(true));
        } catch (const core::ApiException& failure) {
            errors.push_back(failure.message());
        }
    }
    co_return std::nullopt;
}

QStringList AnsweringDialogs::titles() const
{
    QStringList titles;
    for (const ui::ConfirmRequest& request : asked)
        titles.append(request.title);
    return titles;
}

} // namespace testing_support
