/*
 * Turns a store's state record into what the user sees and may do: the status text, tone, offered
 * action and the passive or locked notices. It also prepares the writes that address all stores at
 * once and reads their per-store results. `marketplaceStateAction` is the base:
 * `marketplaceStateClosed` treats any answer other than `close` as closed, and the tone builds on
 * that. The status text walks the same fields through its own ordered checks, so a new closing
 * reason has to be added in both places.
 */
#include "domain/marketplaces/marketplace_store_status.h"

#include "base/clock.h"
#include "base/day_input.h"
#include "base/instant.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_settings.h"

#include <QLocale>

namespace domain {

namespace {

// The type is checked first because `get_ref` throws when the value is not a string.
bool textIs(const Json& value, const char* expected)
{
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

QString yemeksepetiStatus(const QString& provider, const Json& state)
{
    // Other providers get an empty text, so comparisons with Yemeksepeti status words fail for
    // them without a separate provider check.
    return provider == QLatin1String("YEMEKSEPETI") ? core::textAt(state, "providerStatus") : QString();
}

bool closedByNobody(const Json& state)
{
    return core::field(state, "closedBy").is_null();
}

} // namespace

std::optional<QString> marketplaceProviderStatusLabel(const QString& provider, const Json& providerStatus)
{
    // No label is not an error: `marketplaceStoreStateText` then goes on to its later checks. A
    // status word not listed below ends the same way.
    if (provider != QLatin1String("YEMEKSEPETI") || !providerStatus.is_string())
        return std::nullopt;
    const QString status = core::textOf(providerStatus);
    if (status == QLatin1String("OPEN"))
        return QStringLiteral("Açık");
    if (status == QLatin1String("CLOSED_UNTIL"))
        return QStringLiteral("Geçici kapalı");
    if (status == QLatin1String("CLOSED") || status == QLatin1String("INACTIVE"))
        return QStringLiteral("Kapalı");
    if (status == QLatin1String("CLOSED_TODAY"))
        return QStringLiteral("Bugün kapalı");
    return std::nullopt;
}

QString marketplaceUntilText(const QString& instant)
{
    const auto at = core::parseInstant(instant);
    if (!at)
        return QStringLiteral("—");
    // The time is shown in Istanbul time, so the computer's own time zone does not shift the hour
    // or the day.
    const QDateTime local = at->toTimeZone(core::istanbulZone());
    const QString time = turkishTimeDative(local.toString(QStringLiteral("HH:mm")));
    const qint64 ahead = at->toMSecsSinceEpoch() - core::Clock::current().nowMs();
    // A bare time is ambiguous beyond one day, so the date is added. From Monday 10:00, Tuesday
    // 09:00 is 23 hours ahead and shows only the time, while Tuesday 11:00 is 25 hours ahead and
    // gets the date. Exactly 24 hours, or an instant already past, shows only the time.
    if (ahead > 24LL * 60 * 60 * 1000) {
        // A fixed Turkish locale keeps the month and day names independent of the system language.
        const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
        return turkish.toString(local, QStringLiteral("d MMM ddd")) + QLatin1Char(' ') + time;
    }
    return time;
}

QString marketplaceStoreStateText(const Json& state, const QString& provider)
{
    const Json& closedBy = core::field(state, "closedBy");
    if (textIs(closedBy, "CENTER"))
        return QStringLiteral("Takip merkezi kapattı");
    const QString pausedUntil = core::textAt(state, "pausedUntil");
    if (textIs(closedBy, "PAUSE") && !pausedUntil.isEmpty()) {
        // The prefix names why the pause exists; with any other `closedFor` value it stays empty
        // and only the end time is told.
        QString prefix;
        const QString closedFor = core::textAt(state, "closedFor");
        if (closedFor == QLatin1String("CLOSURE"))
            prefix = mpText(QStringLiteral("closedForClosure")) + QStringLiteral(" · ");
        else if (closedFor == QLatin1String("HOURS"))
            prefix = mpText(QStringLiteral("closedForHours")) + QStringLiteral(" · ");
        return prefix + marketplaceUntilText(pausedUntil) + QStringLiteral(" kadar kapalı");
    }
    if (textIs(closedBy, "RESTAURANT"))
        return QStringLiteral("Kapalı");
    // A recognised Yemeksepeti status settles the text here. The reopening time and the
    // working-hours hint below are reached only without such a label.
    if (const auto label = marketplaceProviderStatusLabel(provider, core::field(state, "providerStatus")))
        return *label;
    const QString reopensAt = core::textAt(state, "providerReopensAt");
    if (!reopensAt.isEmpty())
        return turkishTimeDative(istanbulClock(reopensAt)) + QStringLiteral(" kadar kapalı");
    const Json& inHours = core::field(state, "inWorkingHours");
    // Only an explicit false adds the hint; a missing or null value reads as plainly open.
    if (inHours.is_boolean() && !inHours.get<bool>())
        return QStringLiteral("Açık · çalışma saatleri dışında");
    return QStringLiteral("Açık");
}

MarketplaceStateAction marketplaceStateAction(const Json& state, const QString& provider)
{
    const Json& closedBy = core::field(state, "closedBy");
    const QString ys = yemeksepetiStatus(provider, state);
    if (textIs(closedBy, "CENTER"))
        return MarketplaceStateAction::none;
    // The provider itself has made the store passive, so neither button is offered. This condition
    // must stay equal to the one in `marketplacePassiveLine`, which explains the missing action.
    // If `closedBy` is "RESTAURANT", reopening is still offered.
    if (closedBy.is_null() && ys == QLatin1String("INACTIVE"))
        return MarketplaceStateAction::none;
    if (textIs(closedBy, "RESTAURANT"))
        return MarketplaceStateAction::reopen;
    // A reopening time from the provider counts as a closure whichever provider it is.
    if (textIs(closedBy, "PAUSE") || !core::textAt(state, "providerReopensAt").isEmpty())
        return MarketplaceStateAction::reopen;
    if (ys == QLatin1String("CLOSED_UNTIL") || ys == QLatin1String("CLOSED") || ys == QLatin1String("CLOSED_TODAY"))
        return MarketplaceStateAction::reopen;
    return MarketplaceStateAction::close;
}

bool marketplaceStateClosed(const Json& state, const QString& provider)
{
    // Both `none` and `reopen` mean closed, so a store closed by the center is included although
    // the user cannot act on it.
    if (marketplaceStateAction(state, provider) != MarketplaceStateAction::close)
        return true;
    const Json& open = core::field(state, "open");
    // Even when closing is still offered, an explicit "open": false marks the store as closed; a
    // missing field does not.
    return open.is_boolean() && !open.get<bool>();
}

bool marketplaceStateLocked(const Json& state)
{
    const Json& changeable = core::field(state, "providerChangeable");
    // Locked needs an explicit false, so a record without the field stays changeable.
    return changeable.is_boolean() && !changeable.get<bool>();
}

core::StatusTone marketplaceStateTone(const Json& state, const QString& provider)
{
    // Closed is tested before the working hours, so a closed store outside its hours shows danger,
    // not warning.
    if (marketplaceStateClosed(state, provider))
        return core::StatusTone::danger;
    const Json& inHours = core::field(state, "inWorkingHours");
    if (inHours.is_boolean() && !inHours.get<bool>())
        return core::StatusTone::warning;
    return core::StatusTone::success;
}

std::optional<QString> marketplacePassiveLine(const Json& state, const QString& provider)
{
    if (closedByNobody(state) && yemeksepetiStatus(provider, state) == QLatin1String("INACTIVE"))
        return mpText(QStringLiteral("providerPassive"));
    return std::nullopt;
}

QString marketplaceLockedText(const QString& provider)
{
    const QString name = marketplaceSettingsName(provider);
    QString locked = MarketplaceContracts::yemeksepetiLocked();
    // Without a contracts text, a sentence is built here so that the user still gets a reason.
    if (locked.isEmpty())
        return name + QStringLiteral(" şu an durum değişikliğine izin vermiyor.");
    // The contracts text is written for Yemeksepeti, so its first mention is swapped for the
    // actual provider's name. A text without that word is returned as it is.
    const qsizetype at = locked.indexOf(QStringLiteral("Yemeksepeti"));
    if (at >= 0)
        locked.replace(at, QStringLiteral("Yemeksepeti").size(), name);
    return locked;
}

std::vector<std::pair<QString, QString>> marketplacePauseDurations()
{
    const Json labels = MarketplaceContracts::pauseLabels();
    std::vector<std::pair<QString, QString>> durations;
    // This list fixes both the choices and their order; the contracts object only supplies the
    // wording.
    for (const char* duration : {"ONE_HOUR", "FOUR_HOURS", "UNTIL_TOMORROW"}) {
        const Json& label = core::field(labels, duration);
        // A duration without a label shows its own code, so the choice does not disappear.
        durations.emplace_back(QString::fromLatin1(duration), label.is_null() ? QString::fromLatin1(duration) : core::textOf(label));
    }
    return durations;
}

QString marketplacePauseLabel(const QString& duration)
{
    // This duration takes its own wording here, while `marketplacePauseDurations` reads its label
    // from the contracts object.
    if (duration == QLatin1String("UNTIL_TOMORROW"))
        return mpText(QStringLiteral("closeUntilMorning"));
    const Json labels = MarketplaceContracts::pauseLabels();
    const Json& label = core::field(labels, core::toStd(duration));
    return label.is_null() ? duration : core::textOf(label);
}

MarketplaceAllStoresWrite marketplaceAllStoresWrite(const cloud::Workspace& workspace, const QString& action)
{
    const QString common = marketplaceSettingsRoot(workspace) + QStringLiteral("/common");
    if (action == QLatin1String("OPEN"))
        return {common + QStringLiteral("/resume"), Json::object()};
    if (action == QLatin1String("CLOSE"))
        return {common + QStringLiteral("/close"), Json::object()};
    // Any action other than "OPEN" and "CLOSE" is sent as a pause duration without a check, so
    // callers must pass a valid code: "ONE_HOUR" posts {"duration": "ONE_HOUR"} to the pause path.
    return {common + QStringLiteral("/pause"), Json {{"duration", core::toStd(action)}}};
}

std::vector<Json> marketplaceResults(const Json& answer)
{
    return core::rowsAt(answer, "results");
}

bool marketplaceResultsOk(const std::vector<Json>& results)
{
    // An empty list confirms no store, so it does not count as success.
    if (results.empty())
        return false;
    for (const Json& result : results) {
        const Json& ok = core::field(result, "ok");
        if (!ok.is_boolean() || !ok.get<bool>())
            return false;
    }
    return true;
}

std::set<QString> marketplaceResultsDone(const std::vector<Json>& results)
{
    std::set<QString> done;
    for (const Json& result : results) {
        const Json& ok = core::field(result, "ok");
        // Failed and malformed results are left out. The keys come from
        // `marketplaceConnectionKey`, so a connection record must be looked up through the same
        // function.
        if (ok.is_boolean() && ok.get<bool>())
            done.insert(marketplaceConnectionKey(result));
    }
    return done;
}

QString marketplaceConnectionKey(const Json& record)
{
    const QString id = core::textAt(record, "connectionId").trimmed();
    // Without an id the provider stands in, so two such records of one provider share a key and
    // merge into one entry in the set.
    return id.isEmpty() ? core::textAt(record, "provider") : id;
}

QString marketplaceResultText(const Json& result)
{
    const QString label = marketplaceSettingsLabel(result);
    const Json& ok = core::field(result, "ok");
    if (ok.is_boolean() && ok.get<bool>())
        return mpText(QStringLiteral("resultOk"), Json {{"label", core::toStd(label)}});
    QString reason = core::textAt(result, "message").trimmed();
    if (reason.isEmpty())
        reason = mpText(QStringLiteral("resultFallbackReason"));
    // The reason is placed inside a longer sentence, so it gets a full stop unless it already ends
    // in one of these marks: "Bağlantı yok" becomes "Bağlantı yok.", while "Tekrar deneyin!"
    // stays.
    if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('!')) && !reason.endsWith(QLatin1Char('?')))
        reason += QLatin1Char('.');
    return mpText(QStringLiteral("resultFailed"), Json {{"label", core::toStd(label)}, {"reason", core::toStd(reason)}});
}

} // namespace domain
