/*
 * Keeps one JSON section in process-wide storage and turns it, together with a connection's
 * record, into the words and sentences a screen shows. MarketplaceContracts::load or use fills the
 * storage, and this has to happen before the lookups can return asset texts. For a connection, the
 * record is first reduced to a state word, and that word then selects the entry supplying label,
 * tone, explanation and actions. A paused label also takes its end time through the Istanbul clock
 * and the Turkish dative ending, whose tables come from the same section.
 */
#include "domain/marketplace_contracts.h"

#include "base/clock.h"
#include "base/day_input.h"
#include "base/instant.h"
#include "domain/contracts_asset.h"

#include <QRegularExpression>

namespace domain {

namespace {

// The static is built on the first call, so a lookup made before load finds an empty object.
// Access is not locked here: the section must not be replaced while another thread reads it.
Json& store()
{
    static Json section = Json::object();
    return section;
}

// The type is checked first because get_ref throws on a value that is no string; a missing or
// non-text field simply compares unequal.
bool textEquals(const Json& value, const char* expected)
{
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

QString clockText(const QString& instant, const QString& pattern)
{
    const auto at = core::parseInstant(instant);
    if (!at)
        return QStringLiteral("—");
    // Converting to the Istanbul zone before formatting keeps the text independent of the
    // machine's own time zone.
    return at->toTimeZone(core::istanbulZone()).toString(pattern);
}

} // namespace

void MarketplaceContracts::load()
{
    const Json document = readContractsAsset();
    // A result that is no object is ignored, so a section set earlier stays in place.
    if (document.is_object())
        use(document);
}

void MarketplaceContracts::use(const Json& document)
{
    // The section is replaced as a whole, not merged; a reference taken from section() shows the
    // new content afterwards.
    store() = core::objAt(document, "marketplace");
}

const Json& MarketplaceContracts::section()
{
    return store();
}

Json MarketplaceContracts::text()
{
    return core::objAt(store(), "MARKETPLACE_TEXT");
}

Json MarketplaceContracts::states()
{
    return core::objAt(store(), "MARKETPLACE_CONNECTION_STATES");
}

Json MarketplaceContracts::actionLabels()
{
    return core::objAt(store(), "MARKETPLACE_CONNECTION_ACTION_LABELS");
}

Json MarketplaceContracts::pauseLabels()
{
    return core::objAt(store(), "MARKETPLACE_PAUSE_LABELS");
}

Json MarketplaceContracts::dative()
{
    return core::objAt(store(), "TURKISH_NUMBER_DATIVE");
}

QString MarketplaceContracts::yemeksepetiLocked()
{
    return core::textAt(store(), "MARKETPLACE_YEMEKSEPETI_LOCKED");
}

// Goes through the template once from left to right, so braces inside an inserted value are not
// expanded again. With "A {x} B" and x = 5 the loop appends "A " and "5", and the return adds the
// tail " B".
QString mpText(const QString& key, const Json& values)
{
    const Json& entry = core::field(core::field(store(), "MARKETPLACE_TEXT"), key.toStdString());
    const QString text = entry.is_null() ? key : core::textOf(entry);
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QString result;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const Json& value = core::field(values, match.captured(1).toStdString());
        result += text.mid(last, match.capturedStart() - last);
        result += value.is_null() ? match.captured(0) : core::textOf(value);
        last = match.capturedEnd();
    }
    return result + text.mid(last);
}

// The checks form a precedence list in which the first match wins, so reordering them changes the
// state of records that satisfy several. The result can change without a write, because a pause is
// compared with the current clock.
QString marketplaceConnectionState(const QString& provider, const std::optional<Json>& record)
{
    // This provider has one fixed state, whatever the record holds and even without a record.
    if (provider == QLatin1String("GETIR_YEMEK"))
        return QStringLiteral("GETIR_LEGACY");
    if (!record)
        return QStringLiteral("NOT_CONNECTED");
    const Json& status = core::field(*record, "status");
    const Json& testStatus = core::field(*record, "testStatus");
    if (textEquals(status, "DISABLED"))
        return QStringLiteral("DISABLED");
    if (textEquals(status, "ACTIVE")) {
        // A closure by the center outranks a failed test, and both outrank a pause or the
        // restaurant's own closing.
        if (textEquals(core::field(*record, "storeClosedBy"), "CENTER"))
            return QStringLiteral("CLOSED_BY_CENTER");
        if (textEquals(testStatus, "FAILED"))
            return QStringLiteral("CHECK_FAILED");
        // For this provider an active record also needs a passed test; for the others an active
        // connection without a test result goes on to the store checks.
        if (provider == QLatin1String("UBER_EATS") && !textEquals(testStatus, "PASSED"))
            return QStringLiteral("NOT_CHECKED");
        const auto pausedUntil = core::parseInstantMs(core::field(*record, "storePausedUntil"));
        // The pause must end strictly after now; once the time is reached, storeOpen decides.
        if (pausedUntil && *pausedUntil > core::Clock::current().nowMs())
            return QStringLiteral("PAUSED");
        const Json& storeOpen = core::field(*record, "storeOpen");
        // Just an explicit false closes the store, so a missing or non-boolean field counts as
        // open.
        if (storeOpen.is_boolean() && !storeOpen.get<bool>())
            return QStringLiteral("CLOSED_BY_RESTAURANT");
        return QStringLiteral("OPEN");
    }
    // Reached with a status that is neither DISABLED nor ACTIVE; these two providers stay pending
    // here even when testStatus is FAILED.
    if (provider == QLatin1String("YEMEKSEPETI"))
        return QStringLiteral("PENDING_YEMEKSEPETI");
    if (provider == QLatin1String("MIGROS_YEMEK"))
        return QStringLiteral("PENDING_MIGROS");
    return textEquals(testStatus, "FAILED") ? QStringLiteral("CHECK_FAILED") : QStringLiteral("NOT_CHECKED");
}

// Judged by the state word alone: an ACTIVE record whose state is CHECK_FAILED or NOT_CHECKED is
// not live.
bool MarketplaceConnectionPresentation::live() const
{
    return state == QLatin1String("OPEN") || state == QLatin1String("PAUSED") || state == QLatin1String("CLOSED_BY_RESTAURANT")
           || state == QLatin1String("CLOSED_BY_CENTER");
}

// A state without an entry in the asset still gives a usable result: the state word as label, a
// neutral tone and no actions.
MarketplaceConnectionPresentation marketplaceConnectionPresentation(const QString& provider, const std::optional<Json>& record)
{
    MarketplaceConnectionPresentation result;
    result.state = marketplaceConnectionState(provider, record);
    const Json entry = core::objAt(MarketplaceContracts::states(), result.state.toStdString());
    result.label = core::textAt(entry, "label", result.state);
    if (result.state == QLatin1String("PAUSED") && record) {
        const QString until = core::textAt(*record, "storePausedUntil");
        // Without a readable end time the label keeps its {until} placeholder.
        if (!until.isEmpty())
            result.label.replace(QStringLiteral("{until}"), turkishTimeDative(istanbulClock(until)));
    }
    QString explanation;
    // For a failed check the record's own error message comes first; a blank one gives way to the
    // asset's explanation, and if that is blank too the optional stays empty.
    if (result.state == QLatin1String("CHECK_FAILED") && record)
        explanation = core::textAt(*record, "lastErrorMessage").trimmed();
    if (explanation.isEmpty())
        explanation = core::textAt(entry, "explanation").trimmed();
    if (!explanation.isEmpty())
        result.explanation = explanation;
    result.tone = core::textAt(entry, "tone", QStringLiteral("neutral"));
    const Json& actions = core::field(entry, "actions");
    if (actions.is_array()) {
        for (const Json& action : actions)
            result.actions << core::textOf(action);
    }
    return result;
}

QString istanbulClock(const QString& instant)
{
    return clockText(instant, QStringLiteral("HH:mm"));
}

QString marketplaceShortDate(const QString& instant)
{
    return clockText(instant, QStringLiteral("dd.MM HH:mm"));
}

// The ending follows the last number spoken, looked up by its final non-zero part. "14:30" gives n
// = 30 and takes tens[3], "09:05" takes units[5], and "10:00" falls back to the hour and takes
// tens[1].
QString turkishTimeDative(const QString& clock)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const QString trimmed = clock.trimmed();
    const auto match = form.match(trimmed);
    // Text that is no clock, such as the dash istanbulClock returns for an unreadable instant,
    // comes back untouched.
    if (!match.hasMatch())
        return clock;
    int n = match.captured(2).toInt();
    if (n == 0)
        n = match.captured(1).toInt(); // a full hour is read by its hour number
    const Json dative = MarketplaceContracts::dative();
    const int digit = n % 10;
    const Json& group = core::field(dative, digit != 0 ? "units" : "tens");
    const std::size_t index = std::size_t(digit != 0 ? digit : (n / 10) % 10);
    // The tables come from the asset, so a missing or short one yields the clock without an ending
    // instead of reading out of range.
    if (!group.is_array() || index >= group.size())
        return trimmed;
    return trimmed + core::textOf(group[index]);
}

QString marketplaceOverallStatusText(qint64 openCount, qint64 closedCount)
{
    // Tested first, so two zero counts read as all open.
    if (closedCount == 0)
        return mpText(QStringLiteral("allOpen"));
    if (openCount == 0)
        return mpText(QStringLiteral("allClosed"));
    return mpText(QStringLiteral("someClosed"), Json {{"open", openCount}, {"closed", closedCount}});
}

// Each count falls back to the entries on its own, so a given total can stand beside a counted
// active number.
QString marketplaceOnSaleText(const Json& product)
{
    const std::vector<Json> entries = core::rowsAt(product, "entries");
    const Json& totalCount = core::field(product, "totalCount");
    const Json& onSaleCount = core::field(product, "onSaleCount");
    const qint64 total = totalCount.is_number() ? core::integer(totalCount) : qint64(entries.size());
    qint64 active = 0;
    if (onSaleCount.is_number()) {
        active = core::integer(onSaleCount);
    } else {
        for (const Json& entry : entries) {
            const Json& on = core::field(entry, "active");
            // The condition adds 1 or 0; entries whose flag is missing or no boolean count as not
            // on sale.
            active += on.is_boolean() && on.get<bool>();
        }
    }
    return mpText(QStringLiteral("onSale"), Json {{"active", active}, {"total", total}});
}

// The two notes are independent and can appear together, the pending verification first.
QStringList connectionNotes(const Json& connection)
{
    QStringList notes;
    const Json& pending = core::field(connection, "pendingVerification");
    if (pending.is_boolean() && pending.get<bool>())
        notes << QStringLiteral("Yeni anahtarlar doğrulanıyor; eski bağlantı çalışmaya devam ediyor.");
    const qint64 failed = core::integerAt(connection, "failedPackageCount", 0);
    if (failed > 0)
        notes << QString::number(failed) + QStringLiteral(" sipariş alınamadı, otomatik tekrar deneniyor.");
    return notes;
}

} // namespace domain
