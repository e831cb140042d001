/*
 * Covers the weekly opening hours of a marketplace: reading them from JSON, writing them back,
 * summing them up as text, validating them and copying one day over the week. A week is a list of
 * seven days, Monday first, and the functions under test rely on that order. Reading is lenient
 * and keeps unusable times as they are, so validation has to run before a week is sent. The week
 * and slot helpers build input for the other tests.
 */
#include "domain/marketplace/working_week.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {

// Builds a full week from the days given, starting with Monday. Days past the end of the list are
// closed and have no intervals, so a test names just the days it needs.
WorkingWeek week(std::vector<std::pair<bool, std::vector<WorkingSlot>>> days)
{
    WorkingWeek out;
    for (int i = 0; i < int(workingDayWords().size()); ++i) {
        // Both branches give a temporary pair, which the const reference keeps alive until the end
        // of the loop body.
        const auto& [open, intervals] = std::size_t(i) < days.size() ? days[std::size_t(i)] : std::pair<bool, std::vector<WorkingSlot>> {false, {}};
        out.push_back({workingDayWords()[i], open, intervals});
    }
    return out;
}

WorkingSlot slot(const char* opens, const char* closes)
{
    return {q(opens), q(closes)};
}

} // namespace

TEST(WorkingWeek, ReadsSevenDaysMondayFirst)
{
    // Input that is no list, or an empty one, still gives seven closed days, so callers may index
    // 0 to 6.
    for (const char* value : {"5", "[]", "{}"}) {
        const WorkingWeek read = workingWeekFrom(parseJson(value));
        ASSERT_EQ(read.size(), 7u);
        EXPECT_EQ(read[0].day, q("MONDAY"));
        EXPECT_FALSE(read[6].open);
    }
    // Rows are placed by their day word, not by their position. The lower-case "monday" is no day
    // word and is skipped, so the row with the text "true" becomes Monday.
    const WorkingWeek read = workingWeekFrom(parseJson(R"([
        {"day":"SUNDAY","open":true,"slots":[{"opensAt":"10:00","closesAt":"14:00"}]},
        {"day":"monday","open":true},
        {"day":"MONDAY","open":"true","slots":[{"opensAt":null,"closesAt":"22:00"}]},
        {"day":"MONDAY","open":true}])"));
    EXPECT_EQ(read[6].day, q("SUNDAY"));
    EXPECT_TRUE(read[6].open);
    EXPECT_FALSE(read[0].open) << "the text true is not true; the second MONDAY row is ignored";
    ASSERT_EQ(read[0].timeSlots.size(), 1u);
    // A null time is kept as an empty text and its slot stays, which lets the validation below
    // name the day.
    EXPECT_EQ(read[0].timeSlots[0].opensAt, QString());
    EXPECT_EQ(workingHoursProblem(read, 1), q("Pazartesi: saat SS:DD biçiminde olmalı."));
    EXPECT_EQ(workingWeekJson(read)[6].dump(), R"({"day":"SUNDAY","open":true,"slots":[{"opensAt":"10:00","closesAt":"14:00"}]})");
}

TEST(WorkingWeek, TextsAndSummary)
{
    // 00:00 to 23:59 is shown as the whole day, an open day without intervals as closed, and the
    // seventh day comes closed from the helper.
    const WorkingWeek w = week({{true, {slot("10:00", "22:00")}},
                                {false, {}},
                                {true, {slot("09:00", "14:00"), slot("17:00", "23:30")}},
                                {true, {slot("00:00", "23:59")}},
                                {true, {slot("18:00", "02:00")}},
                                {true, {}}});
    EXPECT_EQ(workingWeekSummary(w), q("Pzt 10:00–22:00 · Sal Kapalı · Çar 09:00–14:00, 17:00–23:30 · Per Tüm gün · Cum 18:00–02:00 · "
                                       "Cmt Kapalı · Paz Kapalı"));
}

TEST(WorkingWeek, Validation)
{
    // The intervals go on the second day, so the messages name Tuesday.
    const auto problem = [](std::vector<WorkingSlot> intervals, int limit, bool open = true) {
        return workingHoursProblem(week({{false, {}}, {open, std::move(intervals)}}), limit);
    };
    // Intervals may touch: one ends at 14:00 as the next begins.
    EXPECT_EQ(problem({slot("10:00", "14:00"), slot("14:00", "22:00")}, 2), std::nullopt);
    EXPECT_EQ(problem({slot("10:00", "15:00"), slot("14:00", "22:00")}, 2), q("Salı: aralıklar çakışıyor."));
    EXPECT_EQ(problem({slot("22:00", "02:00"), slot("10:00", "14:00")}, 2), std::nullopt);
    // 18:00 to 01:00 runs past midnight, from minute 1080 to 1500, and so covers 20:00 to 23:00.
    EXPECT_EQ(problem({slot("18:00", "01:00"), slot("20:00", "23:00")}, 2), q("Salı: aralıklar çakışıyor."));
    // A limit of 0 counts as 1, as the message shows.
    EXPECT_EQ(problem({slot("10:00", "14:00"), slot("15:00", "22:00")}, 0), q("Salı: günde en çok 1 aralık olabilir."));
    EXPECT_EQ(problem({slot("10:00", "10:00")}, 1), q("Salı: açılış ve kapanış aynı olamaz."));
    EXPECT_EQ(problem({slot("24:00", "10:00")}, 1), q("Salı: saat SS:DD biçiminde olmalı."));
    EXPECT_EQ(problem({}, 1), q("Salı: açık güne saat girilmeli."));
    EXPECT_EQ(problem({slot("10:00", "15:00"), slot("14:00", "22:00")}, 2, false), std::nullopt) << "a closed day's overlap";
    WorkingWeek six = week({});
    six.pop_back();
    EXPECT_EQ(workingHoursProblem(six, 1), q("Her gün bir kez gönderilmeli."));
    // Seven entries are not enough; with Monday twice, Tuesday is missing.
    WorkingWeek twice = week({});
    twice[1].day = q("MONDAY");
    EXPECT_EQ(workingHoursProblem(twice, 1), q("Her gün bir kez gönderilmeli."));
}

TEST(WorkingWeek, ClockOperations)
{
    // Minutes wrap around the day of 1440: 1440 becomes 0, and -30 becomes 1410, which is 23:30.
    EXPECT_EQ(clockText(1440), q("00:00"));
    EXPECT_EQ(clockText(-30), q("23:30"));
    EXPECT_EQ(clockMinutes(q("07:05")), 425);
    EXPECT_EQ(clockMinutes(q("24:00")), std::nullopt);
    EXPECT_EQ(clockMinutes(q("9:00")), std::nullopt);
    EXPECT_EQ(clockMinutes(q("23:59")), 1439);
    // The list has 48 half-hour steps. A time between two steps is added in its sorted place,
    // which makes 49.
    const QStringList options = marketplaceTimeOptions(q("09:15"));
    EXPECT_EQ(options.size(), 49);
    EXPECT_EQ(options.indexOf(q("09:15")), options.indexOf(q("09:00")) + 1);
    EXPECT_EQ(marketplaceTimeOptions(QString()).size(), 48);
    // Istanbul is three hours ahead of UTC, so 14:30 becomes 11:30Z.
    EXPECT_EQ(istanbulIso(QDate(2025, 5, 15), q("14:30")), q("2025-05-15T11:30:00.000Z"));
    EXPECT_TRUE(slot("23:00", "01:00").pastMidnight());
    EXPECT_FALSE(slot("x", "01:00").pastMidnight());
}

TEST(WorkingWeek, SameWeekAndCopies)
{
    const WorkingWeek a = week({{true, {slot("10:00", "22:00")}}, {false, {slot("09:00", "12:00")}}});
    WorkingWeek b = a;
    EXPECT_TRUE(sameWorkingWeek(a, b));
    b[1].timeSlots.clear();
    EXPECT_FALSE(sameWorkingWeek(a, b)) << "a closed day's intervals count";
    // The day's state and intervals are copied to the whole week, but each day keeps its own word,
    // as index 3 shows below.
    const WorkingWeek all = applyDayToWeek(a, WorkingDay {q("MONDAY"), false, {slot("08:00", "09:00")}});
    for (const WorkingDay& day : all) {
        EXPECT_FALSE(day.open);
        ASSERT_EQ(day.timeSlots.size(), 1u);
    }
    EXPECT_EQ(all[3].day, q("THURSDAY"));
}
