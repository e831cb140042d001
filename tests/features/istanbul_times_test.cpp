// Every time the screens show is read on the Istanbul wall clock, whatever zone the machine is
// set to. The tests run with TZ=UTC, where a local-time slip shows as a three-hour (and, near
// midnight, a one-day) difference.

#include "base/day_input.h"
#include "base/format.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_closures.h"
#include "domain/order_tone.h"
#include "domain/statements/sales_summary.h"
#include "features/stock/stock_common.h"
#include "features/updates/update_parts.h"
#include "pos/models/display_texts.h"
#include "shell/alert_host.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <functional>

namespace {

// 23:17 UTC on 15 December is 02:17 on 16 December in Istanbul.
const QString kInstantText = QStringLiteral("2026-12-15T23:17:00.000Z");

QDateTime instant()
{
    return QDateTime::fromString(kInstantText, Qt::ISODateWithMs);
}

struct FormatterCase {
    const char* name;
    std::function<QString()> format;
    QString expected;
};

TEST(IstanbulTimes, TheMachineRunsOnUtc)
{
    // Without this the other cases would pass on an Istanbul machine for the wrong reason.
    const char* zone = std::getenv("TZ");
    ASSERT_NE(zone, nullptr);
    EXPECT_STREQ(zone, "UTC");
    EXPECT_EQ(instant().toLocalTime().time().hour(), 23);
}

TEST(IstanbulTimes, EveryFormatterTheScreensUseReadsTheIstanbulClock)
{
    const QDateTime at = instant();
    const Json atJson = kInstantText.toStdString();
    const Json order = {{"createdAt", kInstantText.toStdString()}};
    const QDateTime nextMorning = at.addSecs(6 * 3600);
    const std::vector<FormatterCase> cases = {
        {"alert header", [&] { return shell::alertTimeText(at); }, QStringLiteral("02:17")},
        {"base clock", [&] { return core::istanbulClock(at); }, QStringLiteral("02:17")},
        {"base day", [&] { return core::istanbulDate(at).toString(QStringLiteral("dd.MM.yyyy")); }, QStringLiteral("16.12.2026")},
        {"date label", [&] { return core::dateLabel(atJson); }, QStringLiteral("16 Ara 2026 · 02:17")},
        {"date label, time only", [&] { return core::dateLabel(atJson, true); }, QStringLiteral("02:17:00")},
        {"order clock", [&] { return domain::clockLabel(atJson); }, QStringLiteral("02:17")},
        {"marketplace clock", [&] { return domain::istanbulClock(kInstantText); }, QStringLiteral("02:17")},
        {"marketplace short date", [&] { return domain::marketplaceShortDate(kInstantText); }, QStringLiteral("16.12 02:17")},
        {"sales order time", [&] { return domain::salesOrderTime(order); }, QStringLiteral("16.12 02:17")},
        {"point-of-sale clock", [&] { return pos::posClockText(kInstantText); }, QStringLiteral("02:17")},
        {"stock movement", [&] { return features::stock::stockWhenText(kInstantText, nextMorning); }, QStringLiteral("Bugün 02:17")},
        {"update checked", [&] { return features::updates::updateCheckedLabel(at); }, QStringLiteral("16 Aralık 02:17")},
    };
    for (const FormatterCase& formatter : cases)
        EXPECT_EQ(formatter.format(), formatter.expected) << formatter.name;
}

TEST(IstanbulTimes, InvalidInstantsShowNoClock)
{
    EXPECT_EQ(shell::alertTimeText(QDateTime()), QString());
    EXPECT_EQ(core::istanbulClock(QDateTime()), QString());
    EXPECT_FALSE(core::istanbulDate(QDateTime()).isValid());
}

} // namespace
