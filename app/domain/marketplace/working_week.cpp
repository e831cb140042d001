/*
 * Turns a seven-day opening schedule into and out of JSON, edits and compares it, words it in
 * Turkish and checks it before use. One table of days sets the order and spelling that parsing,
 * checking and labels share, so a parsed week runs Monday to Sunday whatever order the input had.
 * Times stay as HH:MM text inside the slots, and clockMinutes is the one gate that turns them into
 * numbers. Parsing copies slot times unchecked, so a bad time only comes to light in
 * workingHoursProblem.
 */
#include "domain/marketplace/working_week.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <set>

namespace domain {

namespace {

struct DayName {
    const char* word;
    const char* label;
    const char* shortName;
};

// The row order is the week order. Labels hold non-ASCII letters and must be read as UTF-8, while
// the words are plain ASCII.
const DayName kDays[] = {
    {"MONDAY", "Pazartesi", "Pzt"}, {"TUESDAY", "Salı", "Sal"},       {"WEDNESDAY", "Çarşamba", "Çar"}, {"THURSDAY", "Perşembe", "Per"},
    {"FRIDAY", "Cuma", "Cum"},      {"SATURDAY", "Cumartesi", "Cmt"}, {"SUNDAY", "Pazar", "Paz"},
};

// Matches the exact upper-case word. Callers handle null by showing the raw word instead.
const DayName* dayNamed(const QString& word)
{
    for (const DayName& day : kDays) {
        if (word == QLatin1String(day.word))
            return &day;
    }
    return nullptr;
}

} // namespace

Json WorkingSlot::toJson() const
{
    return Json {{"opensAt", core::toStd(opensAt)}, {"closesAt", core::toStd(closesAt)}};
}

WorkingSlot WorkingSlot::copyWith(std::optional<QString> opens, std::optional<QString> closes) const
{
    return {opens.value_or(opensAt), closes.value_or(closesAt)};
}

// Equal times count as past midnight too: 18:00–02:00 gives 1080 >= 120, true. An unreadable time
// gives false.
bool WorkingSlot::pastMidnight() const
{
    const auto opens = clockMinutes(opensAt);
    const auto closes = clockMinutes(closesAt);
    return opens && closes && *opens >= *closes;
}

// Slots are written for a closed day as well, so its hours survive a round trip.
Json WorkingDay::toJson() const
{
    Json list = Json::array();
    for (const WorkingSlot& slot : timeSlots)
        list.push_back(slot.toJson());
    Json object = Json::object();
    object["day"] = core::toStd(day);
    object["open"] = open;
    object["slots"] = list;
    return object;
}

// The slots are always replaced, whereas `open` keeps its value when none is given.
WorkingDay WorkingDay::copyWith(std::vector<WorkingSlot> newSlots, std::optional<bool> newOpen) const
{
    return {day, newOpen.value_or(open), std::move(newSlots)};
}

QString WorkingDay::label() const
{
    const DayName* name = dayNamed(day);
    return name ? QString::fromUtf8(name->label) : day;
}

const QStringList& workingDayWords()
{
    static const QStringList words = [] {
        QStringList list;
        for (const DayName& day : kDays)
            list << QString::fromLatin1(day.word);
        return list;
    }();
    return words;
}

QString workingDayShort(const QString& day)
{
    const DayName* name = dayNamed(day);
    return name ? QString::fromUtf8(name->shortName) : day;
}

// Always yields seven days: a day without a row becomes closed with no slots, and rows with an
// unknown day are dropped.
WorkingWeek workingWeekFrom(const Json& value)
{
    const std::vector<Json> dayRows = core::rows(value);
    WorkingWeek week;
    for (const QString& word : workingDayWords()) {
        WorkingDay day {word, false, {}};
        // The first row wins when a day is repeated. The string test comes first because reading a
        // non-string as text would throw.
        const auto row = std::find_if(dayRows.begin(), dayRows.end(), [&](const Json& r) {
            const Json& d = core::field(r, "day");
            return d.is_string() && core::fromStd(d.get<std::string>()) == word;
        });
        if (row != dayRows.end()) {
            const Json& open = core::field(*row, "open");
            day.open = open.is_boolean() && open.get<bool>();
            for (const Json& slot : core::rowsAt(*row, "slots"))
                day.timeSlots.push_back({core::textAt(slot, "opensAt"), core::textAt(slot, "closesAt")});
        }
        week.push_back(std::move(day));
    }
    return week;
}

Json workingWeekJson(const WorkingWeek& week)
{
    Json list = Json::array();
    for (const WorkingDay& day : week)
        list.push_back(day.toJson());
    return list;
}

// Compares the serialised text, so the order of days and slots matters: the same two slots swapped
// count as a change.
bool sameWorkingWeek(const WorkingWeek& a, const WorkingWeek& b)
{
    return workingWeekJson(a).dump() == workingWeekJson(b).dump();
}

// Each day keeps its own word and takes only the source's open flag and slots.
WorkingWeek applyDayToWeek(const WorkingWeek& week, const WorkingDay& source)
{
    WorkingWeek result;
    for (const WorkingDay& day : week)
        result.push_back({day.day, source.open, source.timeSlots});
    return result;
}

QString workingDayText(const WorkingDay& day)
{
    if (!day.open)
        return QStringLiteral("Kapalı");
    // A single 00:00–23:59 slot decides the text, even when other slots stand beside it.
    for (const WorkingSlot& slot : day.timeSlots) {
        if (slot.opensAt == QLatin1String("00:00") && slot.closesAt == QLatin1String("23:59"))
            return QStringLiteral("Tüm gün");
    }
    if (day.timeSlots.empty())
        return QStringLiteral("Kapalı");
    QStringList parts;
    for (const WorkingSlot& slot : day.timeSlots)
        parts << slot.opensAt + QChar(0x2013) + slot.closesAt;
    return parts.join(QStringLiteral(", "));
}

QString workingWeekSummary(const WorkingWeek& week)
{
    QStringList parts;
    for (const WorkingDay& day : week)
        parts << workingDayShort(day.day) + u' ' + workingDayText(day);
    return parts.join(QStringLiteral(" · "));
}

// Returns the first problem found as a message for the user, or none when the week passes. Time
// format and slot count are checked on closed days too.
std::optional<QString> workingHoursProblem(const WorkingWeek& week, int slotsPerDay)
{
    const QString shape = QStringLiteral("Her gün bir kez gönderilmeli.");
    if (week.size() != 7)
        return shape;
    // With the size fixed at seven, finding each word exactly once rules out both duplicates and
    // unknown days.
    for (const QString& word : workingDayWords()) {
        if (std::count_if(week.begin(), week.end(), [&](const WorkingDay& d) { return d.day == word; }) != 1)
            return shape;
    }
    // The overlap test below compares just one pair, so the limit may never exceed two: 0 becomes
    // 1 and 5 becomes 2.
    const int limit = std::clamp(slotsPerDay, 1, 2);
    for (const WorkingDay& day : week) {
        const QString label = day.label();
        for (const WorkingSlot& slot : day.timeSlots) {
            const auto opens = clockMinutes(slot.opensAt);
            const auto closes = clockMinutes(slot.closesAt);
            if (!opens || !closes)
                return label + QStringLiteral(": saat SS:DD biçiminde olmalı.");
            if (*opens == *closes)
                return label + QStringLiteral(": açılış ve kapanış aynı olamaz.");
        }
        if (int(day.timeSlots.size()) > limit)
            return label + QStringLiteral(": günde en çok ") + QString::number(limit) + QStringLiteral(" aralık olabilir.");
        if (!day.open)
            continue;
        if (day.timeSlots.empty())
            return label + QStringLiteral(": açık güne saat girilmeli.");
        if (day.timeSlots.size() == 2) {
            WorkingSlot first = day.timeSlots[0];
            WorkingSlot second = day.timeSlots[1];
            // Comparing as text is enough, since the zero-padded form checked above sorts by time.
            if (second.opensAt < first.opensAt)
                std::swap(first, second);
            // Dereferencing is valid here because the loop above has returned on any unreadable
            // time. Touching slots pass: 10:00–14:00 with 14:00–18:00 tests 840 < 840.
            const int firstCloses = *clockMinutes(first.closesAt);
            if (first.pastMidnight() || *clockMinutes(second.opensAt) < firstCloses)
                return label + QStringLiteral(": aralıklar çakışıyor.");
        }
    }
    return std::nullopt;
}

// Wraps around the day in both directions: 1500 gives 01:00, and -30 leaves remainder -30, which
// becomes 1410, or 23:30.
QString clockText(qint64 minutes)
{
    qint64 m = minutes % 1440;
    if (m < 0)
        m += 1440;
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

// Needs two digits on each side, so 9:30 is refused while 09:30 gives 9 * 60 + 30 = 570.
std::optional<int> clockMinutes(const QString& text)
{
    static const QRegularExpression valid(QStringLiteral("^(?:[01]\\d|2[0-3]):[0-5]\\d$"));
    if (!valid.match(text).hasMatch())
        return std::nullopt;
    return text.left(2).toInt() * 60 + text.mid(3, 2).toInt();
}

QStringList marketplaceTimeOptions(const QString& current)
{
    QStringList options;
    for (int m = 0; m < 1440; m += 30)
        options << clockText(m);
    // A valid time off the half-hour grid, such as 10:15, is added and sorted in between 10:00 and
    // 10:30, so the current value stays selectable.
    if (clockMinutes(current) && !options.contains(current)) {
        options << current;
        options.sort();
    }
    return options;
}

// An unreadable clock counts as midnight. The UTC date can differ from the given day: at UTC+3,
// 01:30 becomes 22:30 on the day before.
QString istanbulIso(const QDate& day, const QString& clock)
{
    const int minutes = clockMinutes(clock).value_or(0);
    const QDateTime local(day, QTime(minutes / 60, minutes % 60), QTimeZone("Europe/Istanbul"));
    return local.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

} // namespace domain
