#include "cloud/answer_limits.h"

#include <QList>

namespace core {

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

QList<QStringView> segmentsOf(QStringView path)
{
    const qsizetype end = path.indexOf(QLatin1Char('?'));
    if (end >= 0)
        path = path.left(end);
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool matches(const char* pattern, const QList<QStringView>& segments)
{
    const QString text = QString::fromLatin1(pattern);
    const QList<QStringView> wanted = segmentsOf(text);
    if (wanted.size() != segments.size())
        return false;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (wanted.at(i) != QLatin1String("{id}") && wanted.at(i) != segments.at(i))
            return false;
    }
    return true;
}

} // namespace

qint64 answerLimitFor(QStringView path)
{
    const QList<QStringView> segments = segmentsOf(path);
    for (const Rule& rule : kRules) {
        if (matches(rule.pattern, segments))
            return rule.bytes;
    }
    return answerLimit::kOrdinary;
}

} // namespace core
