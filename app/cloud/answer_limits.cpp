#include "cloud/answer_limits.h"

#include <QLatin1StringView>

namespace cloud {

namespace {

// Why these sizes. An ordinary answer is one record, a settings document or a short list; the
// largest of them, an order with its lines, options, notes and status history, is some tens of
// KiB, so 4 MiB is ample, and an answer gone wrong costs the program no more than that.
// The reads that carry lists get room for their largest answer:
// - orders: a page of the board holds up to 200 orders (`Api::kPageSize`) of up to ~40 KiB, about
//   8 MiB; a server that answers the whole list at once gets four times that: 32 MiB.
// - statements: a sales statement pages its orders by 100 but carries the period's breakdowns by
//   day, channel and payment besides; a balance or service-fee statement lists a year's entries
//   in one answer: 32 MiB.
// - menus: the cloud menu comes in pages of 200 products, but a marketplace's menu and the
//   point-of-sale configuration (option groups, product settings, recipes) come whole; a large
//   menu of a few thousand products with their options is a few MiB: 16 MiB.
// - reports: a point-of-sale report lists the period's rows per product, payment and day, an
//   account statement its entries, the day closures a range of days: 16 MiB.
// - exports answer only with the address of the file they made: ordinary.
// "{id}" stands for any one path segment. The first rule that matches counts.
struct Rule {
    const char* pattern;
    qint64 bytes;
};

constexpr Rule kRules[] = {
    {"/orders", answerLimit::kOrderList},
    {"/statements/exports", answerLimit::kOrdinary},
    {"/statements/sales", answerLimit::kStatement},
    {"/statements/restaurants/{id}", answerLimit::kStatement},
    {"/statements/restaurants/{id}/service-fees", answerLimit::kStatement},
    {"/restaurants/{id}/products", answerLimit::kMenu},
    {"/integrations/restaurants/{id}/marketplace-settings/{id}/menu", answerLimit::kMenu},
    {"/pos/restaurants/{id}/config", answerLimit::kMenu},
    {"/pos/restaurants/{id}/reports/sales", answerLimit::kReport},
    {"/pos/restaurants/{id}/accounts/{id}/statement", answerLimit::kReport},
    {"/pos/restaurants/{id}/day-closures", answerLimit::kReport},
};

/// Takes the next segment off the front of `rest` (empty segments are skipped); empty at its end.
template <typename View>
View nextSegment(View& rest)
{
    qsizetype start = 0;
    while (start < rest.size() && rest[start] == QLatin1Char('/'))
        ++start;
    qsizetype end = start;
    while (end < rest.size() && rest[end] != QLatin1Char('/'))
        ++end;
    const View segment = rest.sliced(start, end - start);
    rest = rest.sliced(end);
    return segment;
}

// Every request asks: the path is walked in place against each pattern, nothing is copied.
bool matches(QLatin1StringView pattern, QStringView path)
{
    while (true) {
        const QLatin1StringView wanted = nextSegment(pattern);
        const QStringView segment = nextSegment(path);
        if (wanted.isEmpty() || segment.isEmpty())
            return wanted.isEmpty() && segment.isEmpty();
        if (wanted != QLatin1StringView("{id}") && wanted != segment)
            return false;
    }
}

} // namespace

qint64 answerLimitFor(QStringView path)
{
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path = path.first(query);
    for (const Rule& rule : kRules) {
        if (matches(QLatin1StringView(rule.pattern), path))
            return rule.bytes;
    }
    return answerLimit::kOrdinary;
}

} // namespace cloud
