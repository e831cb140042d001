#include "cloud/order.h"

#include <cstdint>
#include <limits>

namespace cloud {

QString recordIdText(const Json& object, std::string_view key)
{
    const Json& value = core::field(object, key);
    if (value.is_number_integer())
        return core::textOf(value);
    if (!value.is_string())
        return {};
    const QString text = core::textOf(value);
    return text.trimmed().isEmpty() ? QString() : text;
}

std::optional<qint64> recordWhole(const Json& object, std::string_view key)
{
    const Json& value = core::field(object, key);
    if (value.is_number_float())
        return core::truncateToInt64(value.get<double>());
    if (value.is_number_unsigned()) {
        const auto whole = value.get<std::uint64_t>();
        if (whole > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(whole);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

namespace {

/// The text of `key` when it holds one; absent when missing or of another type.
std::optional<QString> optionalText(const Json& object, std::string_view key)
{
    const Json& value = core::field(object, key);
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

/// The flag of `key` when it holds one; absent when missing or of another type.
std::optional<bool> optionalFlag(const Json& object, std::string_view key)
{
    const Json& value = core::field(object, key);
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

OrderItem readItem(const Json& json)
{
    OrderItem item;
    item.quantity = core::integerAt(json, "quantity", 1);
    item.productId = recordIdText(json, "productId");
    item.productName = recordText(json, "productName");
    item.name = recordText(json, "name");
    item.unitPriceKurus = recordWhole(json, "unitPriceKurus");
    item.totalKurus = recordWhole(json, "totalKurus");
    if (const Json& options = core::field(json, "options"); options.is_array()) {
        for (const Json& option : options) {
            if (option.is_object())
                item.options.push_back({recordText(option, "name"), core::integerAt(option, "quantity"), core::flagIs(option, "removed", true)});
        }
    }
    item.note = recordText(json, "note");
    return item;
}

/// The fields of an order object, `raw` left out.
Order readFields(const Json& json)
{
    Order order;
    if (!json.is_object())
        return order;
    order.id = recordIdText(json, "id");
    order.version = recordWhole(json, "version");
    order.restaurantId = recordText(json, "restaurantId");
    order.status = recordText(json, "status");
    order.source = recordText(json, "source");
    order.customerId = recordText(json, "customerId");
    order.createdAt = recordText(json, "createdAt");
    order.readyAt = optionalText(json, "readyAt");
    order.preparedAt = optionalText(json, "preparedAt");
    order.selfDeliveryStartedAt = optionalText(json, "selfDeliveryStartedAt");
    order.pickedUpAt = optionalText(json, "pickedUpAt");
    order.deliveredAt = optionalText(json, "deliveredAt");
    order.preparationTimeExtendable = optionalFlag(json, "preparationTimeExtendable");
    order.deliveryNote = optionalText(core::field(json, "dropoff"), "deliveryNote");
    order.description = recordText(json, "description");
    order.notes = recordText(json, "notes");
    order.orderAmountKurus = recordWhole(json, "orderAmountKurus");
    order.deliveryFeeKurus = recordWhole(json, "deliveryFeeKurus");
    order.collectionMethod = recordText(json, "collectionMethod");
    order.activeCourierId = recordText(json, "activeCourierId");
    order.hasReturnFlow = core::field(json, "returnFlow").is_object();
    if (const Json& items = core::field(json, "items"); items.is_array()) {
        order.items.reserve(items.size());
        for (const Json& item : items) {
            if (item.is_object())
                order.items.push_back(readItem(item));
        }
    }
    return order;
}

template <typename Document>
RecordRead<Order> readOrder(Document&& json)
{
    if (!json.is_object())
        return RecordRead<Order>::failed(QStringLiteral("not an object"));
    // Every screen, alert and write names an order by its id: one without is nothing to show.
    // Whole numbers are read as their text, as the order readings always have.
    Order order = readFields(json);
    if (order.id.isEmpty())
        return RecordRead<Order>::failed(QStringLiteral("no id"));
    order.raw = std::forward<Document>(json);
    return RecordRead<Order>::ok(std::move(order));
}

} // namespace

Order Order::readAny(const Json& json)
{
    Order order = readFields(json);
    if (json.is_object())
        order.raw = json;
    return order;
}

Order Order::readAny(Json&& json)
{
    Order order = readFields(json);
    if (json.is_object())
        order.raw = std::move(json);
    return order;
}

RecordRead<Order> Order::fromJson(const Json& json)
{
    return readOrder(json);
}

RecordRead<Order> Order::fromJson(Json&& json)
{
    return readOrder(std::move(json));
}

} // namespace cloud
