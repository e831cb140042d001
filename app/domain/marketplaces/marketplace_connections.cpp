/*
 * Supports connecting a marketplace and maintaining the connection: request paths and versioned
 * bodies, checks of typed keys, and readings of the cloud's answers. A write body passes through
 * connectionMutationBody, which adds the settings version the caller last saw, and
 * isConnectionConflict recognizes the matching refusal so that the conflict message can be shown.
 * For the key form, tgoKeysProblem judges what was typed, tgoCredentials packs it, and
 * tgoSavedKeysUsable tells whether the stored keys can serve instead. The functions keep no state
 * of their own.
 */
#include "domain/marketplaces/marketplace_connections.h"

#include "base/api_exception.h"
#include "base/text.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "domain/order_facts.h"

#include <algorithm>
#include <cmath>

namespace domain {

namespace {

bool textIs(const Json& value, const char* expected)
{
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

} // namespace

QString marketplaceConnectionsPath(const cloud::Workspace& workspace)
{
    return workspace.integrationRoot() + QStringLiteral("/connections");
}

// The id is percent-encoded but the action is appended as given, so it must already be fit for a
// path.
QString marketplaceConnectionPath(const cloud::Workspace& workspace, const Json& connection, const QString& action)
{
    return marketplaceConnectionsPath(workspace) + QLatin1Char('/') + encodeUriComponent(core::textAt(connection, "id")) + QLatin1Char('/') + action;
}

// Returns a version from 1 up to the largest qint64; zero, negative, fractional or non-numeric
// values count as none.
std::optional<qint64> connectionSettingsVersion(const std::optional<Json>& connection)
{
    if (!connection)
        return std::nullopt;
    const Json& version = core::field(*connection, "settingsVersion");
    // Handled before the signed case because is_number_integer is true for unsigned numbers too,
    // and a value above the qint64 range would not survive the conversion there.
    if (version.is_number_unsigned()) {
        const auto value = version.get<std::uint64_t>();
        if (value > 0 && value <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(value);
        return std::nullopt;
    }
    if (version.is_number_integer() && version.get<qint64>() > 0)
        return version.get<qint64>();
    return std::nullopt;
}

// A body that is no object is replaced by an empty one. Without a usable version the expectation
// is left out, and with one it overwrites a member of that name already in the body.
Json connectionMutationBody(const std::optional<Json>& connection, Json body)
{
    Json copy = body.is_object() ? std::move(body) : Json::object();
    if (const auto version = connectionSettingsVersion(connection))
        copy["expectedSettingsVersion"] = *version;
    return copy;
}

bool isConnectionConflict(const std::exception_ptr& error)
{
    if (!error)
        return false;
    // An exception_ptr can be inspected just by rethrowing it; the catch-all keeps other errors
    // from leaving this function and reports them as no conflict.
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiException& failure) {
        return failure.code() == QLatin1String("MARKETPLACE_CONNECTION_VERSION_CONFLICT");
    } catch (...) {
        return false;
    }
}

QString connectionConflictMessage()
{
    return mpText(QStringLiteral("changedElsewhere"));
}

// Collects pointers into the caller's vector, which stays unchanged during the call, and sorts
// those instead of copying records. createdAt is compared as text, so the order is chronological
// as long as the texts share one sortable format.
QString tgoAccountPrefill(const std::vector<Json>& connections)
{
    std::vector<const Json*> kept;
    for (const Json& connection : connections) {
        if (core::textAt(connection, "provider") != QLatin1String("UBER_EATS"))
            continue;
        if (core::textAt(connection, "status") == QLatin1String("DISABLED"))
            continue;
        if (core::textAt(connection, "providerAccountId").trimmed().isEmpty())
            continue;
        kept.push_back(&connection);
    }
    // Newest first; among equal texts the cloud's order stands.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Json* a, const Json* b) { return core::textAt(*a, "createdAt") > core::textAt(*b, "createdAt"); });
    // Returns an empty text when no connection qualifies.
    return kept.empty() ? QString() : core::textAt(*kept.front(), "providerAccountId").trimmed();
}

MarketplaceTestOutcome marketplaceTestOutcome(const Json& answer)
{
    MarketplaceTestOutcome outcome;
    const Json& passed = core::field(answer, "passed");
    // Either sign of success is enough, so a PASSED status wins over a passed flag that is false.
    outcome.passed = (passed.is_boolean() && passed.get<bool>()) || textIs(core::field(answer, "status"), "PASSED");
    const Json& message = core::field(answer, "message");
    if (!message.is_null())
        outcome.message = core::textOf(message);
    else
        outcome.message = outcome.passed ? mpText(QStringLiteral("connected")) : QStringLiteral("Bağlantı kontrolü başarısız oldu.");
    // Danger needs an explicit false: an answer with just a FAILED status is not passed, yet not
    // marked as danger.
    outcome.danger = !outcome.passed && passed.is_boolean() && !passed.get<bool>();
    return outcome;
}

// Blank input means 0 minutes, while none means the text is invalid: "240" is accepted, "241" and
// "12a" are not.
std::optional<int> marketplacePreparationMinutes(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    // toInt alone would also accept a sign, as in "+5", so the digits are checked beforehand.
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok);
    // ok is false when a long run of digits overflows int.
    if (!ok || value < 0 || value > 240)
        return std::nullopt;
    return value;
}

// The key loses its outer spaces, while the secret is passed on exactly as typed.
std::optional<Json> tgoCredentials(const QString& apiKey, const QString& apiSecret)
{
    const QString key = apiKey.trimmed();
    if (key.isEmpty() || apiSecret.isEmpty())
        return std::nullopt;
    return Json {{"apiKey", core::toStd(key)}, {"apiSecretKey", core::toStd(apiSecret)}};
}

// Stored keys belong to one supplier id, so a new connection or a changed id asks for keys again;
// outer spaces do not count as a change.
bool tgoKeysRequired(const std::optional<Json>& record, const QString& supplierId)
{
    return !record || supplierId.trimmed() != core::textAt(*record, "providerAccountId").trimmed();
}

std::optional<QString> tgoKeysProblem(const std::optional<Json>& record, const QString& supplierId, const QString& apiKey, const QString& apiSecret)
{
    const bool hasKey = !apiKey.trimmed().isEmpty();
    const bool hasSecret = !apiSecret.trimmed().isEmpty();
    // Past this check both fields are filled or both are blank, which is why the next one looks at
    // hasKey alone.
    if (hasKey != hasSecret)
        return mpText(QStringLiteral("keysTogether"));
    // Blank keys are fine for an existing record with an unchanged supplier id.
    if (!hasKey && tgoKeysRequired(record, supplierId))
        return mpText(record ? QStringLiteral("keysRequired") : QStringLiteral("keysTogether"));
    return std::nullopt;
}

// Asks for more than an unchanged id: the id must not be blank, and the record must list both key
// names.
bool tgoSavedKeysUsable(const std::optional<Json>& record, const QString& supplierId)
{
    if (!record)
        return false;
    const QString typed = supplierId.trimmed();
    if (typed.isEmpty() || typed != core::textAt(*record, "providerAccountId").trimmed())
        return false;
    bool key = false;
    bool secret = false;
    // A credentialFields value that is no array is walked as an empty one, leaving both flags
    // false.
    for (const Json& name : core::field(*record, "credentialFields").is_array() ? core::field(*record, "credentialFields") : Json::array()) {
        key = key || textIs(name, "apiKey");
        secret = secret || textIs(name, "apiSecretKey");
    }
    return key && secret;
}

bool tgoPassed(const std::optional<Json>& record)
{
    return record && textIs(core::field(*record, "status"), "ACTIVE") && textIs(core::field(*record, "testStatus"), "PASSED");
}

QString storeDiscoveryWaitMessage(const Json& details)
{
    const Json& after = core::field(details, "retryAfterSeconds");
    if (after.is_number()) {
        const double seconds = after.get<double>();
        // The bounds come before the cast because converting a NaN or an out-of-range double to an
        // integer is undefined.
        if (std::isfinite(seconds) && seconds > 0 && seconds < 1e9) {
            // Rounding up avoids announcing too short a wait: 12.3 becomes 13 seconds, 59.2
            // becomes 60 and so 1 minute, and 61 gives (61 + 59) / 60 = 2 minutes.
            const auto n = static_cast<qint64>(std::ceil(seconds));
            if (n < 60)
                return QStringLiteral("Çok sık denendi; ") + QString::number(n) + QStringLiteral(" saniye sonra tekrar deneyin.");
            return QStringLiteral("Çok sık denendi; ") + QString::number((n + 59) / 60) + QStringLiteral(" dakika sonra tekrar deneyin.");
        }
    }
    return QStringLiteral("Çok sık denendi; biraz bekleyip tekrar deneyin.");
}

std::vector<Json> shownMarketplaceStores(const std::vector<Json>& stores, const QString& query)
{
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return stores;
    const QString key = core::searchKey(needle);
    std::vector<Json> shown;
    for (const Json& store : stores) {
        // Name and address are joined into one text, so a query may run from the end of the name
        // into the address.
        const QString haystack = core::searchKey(core::textAt(store, "name") + QLatin1Char(' ') + core::textAt(store, "address"));
        if (haystack.contains(key))
            shown.push_back(store);
    }
    return shown;
}

} // namespace domain
