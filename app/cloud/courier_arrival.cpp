#include "cloud/courier_arrival.h"

#include "base/clock.h"
#include "base/instant.h"
#include "base/json.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cloud {

namespace {

const QString kRestaurant = QStringLiteral("Divavudaa");
const QString kCustomer = QStringLiteral("Teslime");
const QString kNow = QStringLiteral("Şimdi");
const QString kPending = QStringLiteral("Hesaplanıyor");

constexpr qint64 kFreshMs = 120'000;

bool sameText(const Json& a, const Json& b)
{
    return !a.is_null() && !b.is_null() && core::textOf(a) == core::textOf(b);
}

} // namespace

QString CourierArrivalCopy::text() const
{
    if (m_value == kPending)
        return m_target + QStringLiteral(" varış hesaplanıyor");
    if (m_value == kNow)
        return m_target + QStringLiteral(" şimdi");
    return m_target + u' ' + m_value;
}

std::optional<Json> arrivalFor(const std::vector<Json>& arrivals, const Json& order)
{
    const Json& id = core::field(order, "id");
    for (const auto& arrival : arrivals) {
        if (sameText(core::field(arrival, "orderId"), id))
            return arrival;
    }
    return std::nullopt;
}

std::optional<CourierArrivalCopy> orderCourierArrivalCopy(const Json& order, const std::optional<Json>& arrival, const QDateTime& now)
{
    const Json& courierId = core::field(order, "activeCourierId");
    if (courierId.is_null() || core::textOf(courierId).isEmpty())
        return std::nullopt;

    const Json* record = nullptr;
    if (arrival && sameText(core::field(*arrival, "orderId"), core::field(order, "id")) && sameText(core::field(*arrival, "courierId"), courierId)) {
        const auto generatedAt = core::parseInstantMs(core::field(*arrival, "generatedAt"));
        if (generatedAt && std::llabs(now.toMSecsSinceEpoch() - *generatedAt) <= kFreshMs)
            record = &*arrival;
    }

    const Json& status = core::field(order, "status");
    // A delivered or cancelled order has no courier on the way any more.
    if (core::codeIs(status, "DELIVERED") || core::codeIs(status, "CANCELLED"))
        return std::nullopt;
    const bool toCustomer = core::codeIs(status, "PICKED_UP") || core::codeIs(status, "EN_ROUTE_TO_DROPOFF");
    const QString& target = toCustomer ? kCustomer : kRestaurant;
    const char* targetKind = toCustomer ? "CUSTOMER" : "RESTAURANT";

    if (core::codeIs(status, "AT_PICKUP"))
        return CourierArrivalCopy(kRestaurant, kNow);
    if (record && core::codeIs(core::field(*record, "status"), "ARRIVED"))
        return CourierArrivalCopy(kRestaurant, kNow);
    if (record && core::codeIs(core::field(*record, "status"), "AVAILABLE") && core::codeIs(core::field(*record, "target"), targetKind)) {
        const Json& duration = core::field(*record, "durationSeconds");
        if (duration.is_number()) {
            const double seconds = duration.get<double>();
            if (std::isfinite(seconds)) {
                // Clamped before the cast: an absurd estimate must not overflow the integer.
                const double minutes = std::clamp(std::ceil(seconds / 60.0), 1.0, 1e9);
                return CourierArrivalCopy(target, QStringLiteral("%1 dk").arg(static_cast<qint64>(minutes)));
            }
        }
    }
    return CourierArrivalCopy(target, kPending);
}

std::optional<CourierArrivalCopy> orderCourierArrivalCopy(const Json& order, const std::optional<Json>& arrival)
{
    return orderCourierArrivalCopy(order, arrival, core::Clock::current().now());
}

std::optional<CourierArrivalCopy> restaurantCourierArrivalCopy(const Json& order, const std::optional<Json>& arrival, const QDateTime& now)
{
    const Json& status = core::field(order, "status");
    if (core::field(order, "activeCourierId").is_null())
        return std::nullopt;
    for (const char* passed : {"PICKED_UP", "EN_ROUTE_TO_DROPOFF", "DELIVERED", "CANCELLED"}) {
        if (core::codeIs(status, passed))
            return std::nullopt;
    }
    return orderCourierArrivalCopy(order, arrival, now);
}

std::optional<CourierArrivalCopy> restaurantCourierArrivalCopy(const Json& order, const std::optional<Json>& arrival)
{
    return restaurantCourierArrivalCopy(order, arrival, core::Clock::current().now());
}

QString orderLineTitle(const Json& line)
{
    const QString product = core::textAt(line, "productName").trimmed();
    return product.isEmpty() ? core::textAt(line, "name") : product;
}

std::vector<OrderLineDetail> orderLineDetails(const Json& line)
{
    QStringList kept;
    QStringList removed;
    for (const auto& option : core::rowsAt(line, "options")) {
        const QString name = core::textAt(option, "name").trimmed();
        if (name.isEmpty())
            continue;
        const qint64 quantity = core::integerAt(option, "quantity");
        const QString text = quantity > 1 ? QString::number(quantity) + QStringLiteral(" × ") + name : name;
        (core::flagIs(option, "removed", true) ? removed : kept).append(text);
    }
    std::vector<OrderLineDetail> details;
    if (!kept.isEmpty())
        details.push_back({OrderLineDetailKind::options, kept.join(QStringLiteral(", "))});
    if (!removed.isEmpty())
        details.push_back({OrderLineDetailKind::removed, QStringLiteral("Çıkar: ") + removed.join(QStringLiteral(", "))});
    const QString note = core::textAt(line, "note").trimmed();
    if (!note.isEmpty())
        details.push_back({OrderLineDetailKind::note, QStringLiteral("Not: ") + note});
    return details;
}

} // namespace cloud
