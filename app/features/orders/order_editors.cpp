/*
 * Builds the dialog requests for order writes and the coroutines that run when a dialog is saved.
 * An editor fills a request with its fields and an `onSave`, which turns the entered values into a
 * body through the domain builders and awaits the caller's `SendBody`. A decision's answer is
 * checked before it is handed back; the other writes return it as it came. The save handlers own
 * copies of the order and the send function, so a request may outlive the arguments it was made
 * from.
 */
#include "features/orders/order_editors.h"

#include "cloud/marketplace.h"
#include "cloud/order.h"
#include "domain/order_actions.h"
#include "domain/order_facts.h"

namespace features::orders {

namespace {

// The key has to be the one the save handler reads back, such as "preparationMinutes" in
// `sendDecision`. The initial value is not fitted to the range here.
ui::EntryField integerField(const char* key, const QString& label, qint64 initial, qint64 min, qint64 max)
{
    ui::EntryField field;
    field.key = QString::fromLatin1(key);
    field.label = label;
    field.initial = QString::number(initial);
    field.min = min;
    field.max = max;
    return field;
}

// The key is fixed, because `cancellationEditor` reads the text back under "reason".
ui::EntryField reasonField(const QString& label, bool optional)
{
    ui::EntryField field;
    field.key = QStringLiteral("reason");
    field.label = label;
    field.minLength = 3;
    field.lines = 3;
    field.optional = optional;
    return field;
}

// Coroutines take their inputs by value: the editor's lambdas only forward to these.
QCoro::Task<std::optional<Json>> sendDecision(SendBody send, Json order, bool accept, Json values)
{
    Json body = accept ? domain::acceptBody(core::integerAt(values, "preparationMinutes")) : domain::rejectBody(order, values);
    Json answer = co_await send(std::move(body));
    // Nothing is read from this call, so an unconfirmed decision can stop the save only by
    // throwing here, before the answer is returned.
    domain::requireConfirmedDecision(answer, accept);
    co_return answer;
}

// The answer is passed on unchecked; what `send` throws goes through to the dialog's await.
QCoro::Task<std::optional<Json>> sendBody(SendBody send, Json body)
{
    Json answer = co_await send(std::move(body));
    co_return answer;
}

} // namespace

QString decisionDetail(const Json& order)
{
    return QLatin1Char('#') + domain::orderLabel(order) + QStringLiteral(" · ") + domain::orderSourceName(order);
}

ui::FieldsRequest decisionEditor(const Json& order, bool accept, SendBody send)
{
    ui::FieldsRequest request;
    request.detail = decisionDetail(order);
    if (accept) {
        request.title = QStringLiteral("Siparişi Onayla");
        request.action = QStringLiteral("Onayla");
        request.fields.push_back(
            integerField("preparationMinutes", QStringLiteral("Hazırlık Süresi (Dakika)"), domain::defaultPreparationMinutes(order), 1, 240));
    } else {
        request.title = QStringLiteral("Siparişi Reddet");
        request.action = QStringLiteral("Reddet");
        // With a reason list the chosen entry carries the reason and the free text becomes
        // optional; without one the text is the only field and is required.
        const bool reasonList = cloud::usesTgoRejectionReasons(order);
        if (reasonList) {
            ui::EntryField choice;
            choice.key = QStringLiteral("tgoReasonId");
            choice.label = QStringLiteral("Ret Nedeni");
            choice.options = cloud::tgoRejectionReasonsFor(order);
            request.fields.push_back(std::move(choice));
        }
        request.fields.push_back(reasonField(QStringLiteral("Açıklama"), reasonList));
    }
    // Copies of `send` and `order` are passed on, so the handler still holds both when it is
    // called again after a failed save.
    request.onSave = [send = std::move(send), order, accept](Json values) { return sendDecision(send, order, accept, std::move(values)); };
    return request;
}

namespace {
ui::FieldsRequest versionedEditor(QString title, ui::EntryField field, Json order, SendBody send, QString action = QStringLiteral("Kaydet"))
{
    ui::FieldsRequest request;
    request.title = std::move(title);
    request.action = std::move(action);
    // Taken before the next line moves the field away; the save handler needs the key later.
    const QString key = field.key;
    request.fields.push_back(std::move(field));
    request.onSave = [send = std::move(send), order = std::move(order), key](Json values) {
        Json body = domain::versionBody(order);
        // The field's key is also the body's key: a "courierCount" of 3 is added to the version
        // body as "courierCount": 3.
        body[core::toStd(key)] = core::field(values, core::toStd(key));
        return sendBody(send, std::move(body));
    };
    return request;
}
} // namespace

ui::FieldsRequest preparationEditor(const Json& order, SendBody send)
{
    return versionedEditor(QStringLiteral("Hazırlık Süresi"),
                           integerField("preparationMinutes", QStringLiteral("Dakika"), domain::defaultPreparationMinutes(order), 1, 240), order,
                           std::move(send));
}

ui::FieldsRequest splitEditor(const Json& order, SendBody send)
{
    return versionedEditor(QStringLiteral("Paketi Böl"), integerField("courierCount", QStringLiteral("Kurye Sayısı"), 2, 2, 5), order,
                           std::move(send));
}

ui::FieldsRequest ratingEditor(const Json& order, SendBody send)
{
    return versionedEditor(QStringLiteral("Kuryeyi Değerlendir"), integerField("rating", QStringLiteral("Puan"), 5, 1, 5), order, std::move(send));
}

ui::FieldsRequest cancellationEditor(const Json& order, SendBody send)
{
    ui::FieldsRequest request;
    request.title = QStringLiteral("Merkeze İptal Talebi");
    request.action = QStringLiteral("Talep gönder");
    request.fields.push_back(reasonField(QStringLiteral("İptal Nedeni"), false));
    // This body is built from the order and the reason text, so the editor does not go through
    // `versionedEditor`.
    request.onSave = [send = std::move(send), order](Json values) {
        return sendBody(send, domain::cancellationBody(order, core::textAt(values, "reason")));
    };
    return request;
}

std::vector<PreparationChoice> preparationChoices(const cloud::Order& order)
{
    // One flag picks the label, the path and the body, and the three have to agree: for 10
    // minutes, "10 dk" goes with "preparation-time" and "+10 dk" with "preparation-extension".
    const bool extend = order.readyAt.has_value();
    std::vector<PreparationChoice> choices;
    for (const int minutes : {2, 5, 10}) {
        PreparationChoice choice;
        choice.label = (extend ? QStringLiteral("+") : QString()) + QString::number(minutes) + QStringLiteral(" dk");
        choice.subPath = extend ? QStringLiteral("preparation-extension") : QStringLiteral("preparation-time");
        choice.body = extend ? domain::preparationExtensionBody(order.raw, minutes) : domain::preparationTimeBody(order.raw, minutes);
        choices.push_back(std::move(choice));
    }
    return choices;
}

} // namespace features::orders
