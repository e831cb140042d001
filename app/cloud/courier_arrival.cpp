/*
 * Words a courier's expected arrival for an order, and the title and details of an order's lines.
 * Estimates come in through `fromJson`, `arrivalFor` picks the one for an order, and
 * `orderCourierArrivalCopy` decides what may be said of it; the restaurant variant drops some
 * statuses first and then relies on the same decision. The line functions take either JSON or
 * typed items and pass both to shared helpers, so the wording stays the same.
 */
#include "cloud/courier_arrival.h"

#include "base/clock.h"
#include "base/instant.h"
#include "base/json.h"
#include "cloud/order.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cloud {

namespace {

const QString kRestaurant = QStringLiteral("Divavudaa");
const QString kCustomer = QStringLiteral("Teslime");
// `text()` compares the value with these two to choose its wording, so they serve as markers as
// well as text.
const QString kNow = QStringLiteral("Şimdi");
const QString kPending = QStringLiteral("Hesaplanıyor");

// Two minutes, counted in both directions from `now`.
constexpr qint64 kFreshMs = 120'000;

// Two empty ids are no match, or an order without an id would take an estimate without one.
bool sameText(const QString& a, const QString& b)
{
    return !a.isEmpty() && a == b;
}

bool isAny(const QString& code, std::initializer_list<const char*> codes)
{
    return std::any_of(codes.begin(), codes.end(), [&](const char* c) { return code == QLatin1String(c); });
}

} // namespace

// Gives "Teslime 5 dk", "Divavudaa şimdi" or "Divavudaa varış hesaplanıyor".
QString CourierArrivalCopy::text() const
{
    if (m_value == kPending)
        return m_target + QStringLiteral(" varış hesaplanıyor");
    if (m_value == kNow)
        return m_target + QStringLiteral(" şimdi");
    return m_target + u' ' + m_value;
}

RecordRead<CourierArrival> CourierArrival::fromJson(const Json& json)
{
    if (!json.is_object())
        return RecordRead<CourierArrival>::failed(QStringLiteral("not an object"));
    CourierArrival arrival;
    // An estimate of no order matches none.
    arrival.orderId = recordIdText(json, "orderId");
    if (arrival.orderId.isEmpty())
        return RecordRead<CourierArrival>::failed(QStringLiteral("no orderId"));
    arrival.courierId = recordIdText(json, "courierId");
    arrival.generatedAt = recordText(json, "generatedAt");
    arrival.status = recordText(json, "status");
    arrival.target = recordText(json, "target");
    if (const Json& duration = core::field(json, "durationSeconds"); duration.is_number())
        arrival.durationSeconds = duration.get<double>();
    arrival.raw = json;
    return RecordRead<CourierArrival>::ok(std::move(arrival));
}

std::optional<CourierArrival> arrivalFor(const std::vector<CourierArrival>& arrivals, const Order& order)
{
    for (const auto& arrival : arrivals) {
        if (sameText(arrival.orderId, order.id))
            return arrival;
    }
    return std::nullopt;
}

// The order's own status outranks the estimate: a final status ends the copy, and AT_PICKUP means
// arrived even without a record. What remains needs a matching, recent record, or the answer is
// pending.
std::optional<CourierArrivalCopy> orderCourierArrivalCopy(const Order& order, const std::optional<CourierArrival>& arrival, const QDateTime& now)
{
    const QString& courierId = order.activeCourierId;
    if (courierId.isEmpty())
        return std::nullopt;

    const CourierArrival* record = nullptr;
    // After a change of courier, the estimate for the earlier one no longer matches and is
    // ignored.
    if (arrival && sameText(arrival->orderId, order.id) && sameText(arrival->courierId, courierId)) {
        const auto generatedAt = core::parseInstantMs(QStringView(arrival->generatedAt));
        // A time that cannot be parsed counts as stale. The absolute difference also rejects a
        // time far ahead of the local clock.
        if (generatedAt && std::llabs(now.toMSecsSinceEpoch() - *generatedAt) <= kFreshMs)
            record = &*arrival;
    }

    const QString& status = order.status;
    // A delivered or cancelled order has no courier on the way any more.
    if (isAny(status, {"DELIVERED", "CANCELLED"}))
        return std::nullopt;
    const bool toCustomer = isAny(status, {"PICKED_UP", "EN_ROUTE_TO_DROPOFF"});
    const QString& target = toCustomer ? kCustomer : kRestaurant;
    const QLatin1String targetKind = toCustomer ? QLatin1String("CUSTOMER") : QLatin1String("RESTAURANT");

    if (status == QLatin1String("AT_PICKUP"))
        return CourierArrivalCopy(kRestaurant, kNow);
    if (record && record->status == QLatin1String("ARRIVED"))
        return CourierArrivalCopy(kRestaurant, kNow);
    // The target must fit the current leg: just after pickup, a leftover estimate for the
    // restaurant must not be shown as the customer's.
    if (record && record->status == QLatin1String("AVAILABLE") && record->target == targetKind && record->durationSeconds) {
        const double seconds = *record->durationSeconds;
        // Rounded up to whole minutes, at least one: 61 s gives "2 dk", 0 s gives "1 dk". NaN and
        // infinity end as pending.
        if (std::isfinite(seconds)) {
            // Clamped before the cast: an absurd estimate must not overflow the integer.
            const double minutes = std::clamp(std::ceil(seconds / 60.0), 1.0, 1e9);
            return CourierArrivalCopy(target, QStringLiteral("%1 dk").arg(static_cast<qint64>(minutes)));
        }
    }
    return CourierArrivalCopy(target, kPending);
}

std::optional<CourierArrivalCopy> orderCourierArrivalCopy(const Order& order, const std::optional<CourierArrival>& arrival)
{
    return orderCourierArrivalCopy(order, arrival, core::Clock::current().now());
}

// With these statuses gone, the shared function is left with the way to the restaurant, so its
// target is the restaurant here.
std::optional<CourierArrivalCopy> restaurantCourierArrivalCopy(const Order& order, const std::optional<CourierArrival>& arrival, const QDateTime& now)
{
    if (order.activeCourierId.isEmpty() || isAny(order.status, {"PICKED_UP", "EN_ROUTE_TO_DROPOFF", "DELIVERED", "CANCELLED"}))
        return std::nullopt;
    return orderCourierArrivalCopy(order, arrival, now);
}

std::optional<CourierArrivalCopy> restaurantCourierArrivalCopy(const Order& order, const std::optional<CourierArrival>& arrival)
{
    return restaurantCourierArrivalCopy(order, arrival, core::Clock::current().now());
}

namespace {

// A blank product name falls back to `name`, which is passed on untrimmed.
QString lineTitle(const QString& productName, const QString& name)
{
    const QString product = productName.trimmed();
    return product.isEmpty() ? name : product;
}

/// Adds one option to the kept or the removed ones; an option without a name says nothing.
void addOption(QStringList& kept, QStringList& removed, const QString& optionName, qint64 quantity, bool isRemoved)
{
    const QString name = optionName.trimmed();
    if (name.isEmpty())
        return;
    // A quantity of 2 puts "2 × " before the name; 1 or less gives the name alone.
    const QString text = quantity > 1 ? QString::number(quantity) + QStringLiteral(" × ") + name : name;
    (isRemoved ? removed : kept).append(text);
}

// The order is fixed: options, removed ones, note; an empty group adds no entry. Removed "A" and
// "B" read "Çıkar: A, B".
std::vector<OrderLineDetail> lineDetails(const QStringList& kept, const QStringList& removed, const QString& lineNote)
{
    std::vector<OrderLineDetail> details;
    if (!kept.isEmpty())
        details.push_back({OrderLineDetailKind::options, kept.join(QStringLiteral(", "))});
    if (!removed.isEmpty())
        details.push_back({OrderLineDetailKind::removed, QStringLiteral("Çıkar: ") + removed.join(QStringLiteral(", "))});
    const QString note = lineNote.trimmed();
    if (!note.isEmpty())
        details.push_back({OrderLineDetailKind::note, QStringLiteral("Not: ") + note});
    return details;
}

} // namespace

QString orderLineTitle(const Json& line)
{
    return lineTitle(core::textAt(line, "productName"), core::textAt(line, "name"));
}

QString orderLineTitle(const OrderItem& line)
{
    return lineTitle(line.productName, line.name);
}

std::vector<OrderLineDetail> orderLineDetails(const Json& line)
{
    QStringList kept;
    QStringList removed;
    for (const auto& option : core::rowsAt(line, "options"))
        addOption(kept, removed, core::textAt(option, "name"), core::integerAt(option, "quantity"), core::flagIs(option, "removed", true));
    return lineDetails(kept, removed, core::textAt(line, "note"));
}

std::vector<OrderLineDetail> orderLineDetails(const OrderItem& line)
{
    QStringList kept;
    QStringList removed;
    for (const OrderItemOption& option : line.options)
        addOption(kept, removed, option.name, option.quantity, option.removed);
    return lineDetails(kept, removed, line.note);
}

} // namespace cloud
