/*
 * Builds the request path and export body of a restaurant's balance statement and maps stored
 * labels and codes to the Turkish words shown for them. The functions keep no state between them
 * and can be called in any order.
 */
#include "domain/statements/balance_statement.h"

#include "base/json.h"
#include "domain/statement_words.h"

namespace domain {

QString restaurantStatementPath(const QString& restaurantId, const QString& statementQuery)
{
    // The id is encoded here but the query is appended as it comes, so its values must already be
    // encoded.
    return QStringLiteral("/statements/restaurants/") + urlComponent(restaurantId) + u'?' + statementQuery;
}

Json balanceExportBody(const QString& restaurantId, const QString& period, const std::optional<DayRange>& custom)
{
    Json body = Json::object();
    body["kind"] = "RESTAURANT";
    body["id"] = core::toStd(restaurantId);
    body["period"] = core::toStd(period);
    body["payment"] = "ALL";
    // Both conditions must hold: "CUSTOM" without a range sends no days, and a range handed in
    // with another period is left out.
    if (period == QLatin1String("CUSTOM") && custom) {
        body["from"] = core::toStd(salesDay(custom->first));
        body["to"] = core::toStd(salesDay(custom->last));
    }
    return body;
}

QString movementLabel(const QString& label)
{
    if (label == QStringLiteral("Para Alındı"))
        return QStringLiteral("Merkeze ödediğiniz");
    if (label == QStringLiteral("Para Verildi"))
        return QStringLiteral("Merkezin size ödediği");
    return label;
}

QString collectionLabel(const QString& code)
{
    return core::textAt(StatementWords::collectionLabels(), core::toStd(code), QStringLiteral("Tahsilatsız"));
}

QString balanceOutcomeLabel(const QString& code)
{
    if (code == QLatin1String("DELIVERED"))
        return QStringLiteral("Teslim edildi");
    if (code == QLatin1String("CANCELLED"))
        return QStringLiteral("İptal");
    if (code == QLatin1String("RETURNED"))
        return QStringLiteral("İade");
    return {};
}

} // namespace domain
