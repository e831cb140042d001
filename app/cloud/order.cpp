/*
 * Turns cloud JSON into Order records. One walk over the object's keys fills the fields, each
 * through a reader that leaves a value of the wrong type empty or absent instead of failing the
 * whole order. Two ways lead in: fromJson refuses a document that is no object or has no usable
 * id, while readAny returns whatever could be read. Both attach the document as raw only after the
 * fields are read, because the rvalue forms move it away at that point.
 */
#include "cloud/order.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace cloud {

namespace {

// Blankness is tested on a trimmed copy, but the text comes back untrimmed: " A7 " stays " A7 ",
// and "   " becomes empty. The number 42 gives "42"; 42.0 is stored as a real, so it gives an
// empty text.
QString idTextOf(const Json& value)
{
    if (value.is_number_integer())
        return core::textOf(value);
    if (!value.is_string())
        return {};
    const QString text = core::textOf(value);
    return text.trimmed().isEmpty() ? QString() : text;
}

// The order of the type tests matters. The JSON library's is_number_integer() is also true for
// unsigned values, so those must be caught first, with their own range check.
std::optional<qint64> wholeOf(const Json& value)
{
    // The fraction is cut, not rounded: 12.9 becomes 12 and -12.9 becomes -12.
    if (value.is_number_float())
        return core::truncateToInt64(value.get<double>());
    if (value.is_number_unsigned()) {
        const auto whole = value.get<std::uint64_t>();
        // 9223372036854775807 still fits; 9223372036854775808 would turn negative in the cast
        // below, so it reads as absent.
        if (whole > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(whole);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

// An empty text is still a value here: "" gives a present, empty QString, while null or a number
// gives nullopt. Callers can so tell a field that was sent empty from one that was not sent as
// text.
std::optional<QString> optionalTextOf(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

} // namespace

QString recordIdText(const Json& object, std::string_view key)
{
    return idTextOf(core::field(object, key));
}

std::optional<qint64> recordWhole(const Json& object, std::string_view key)
{
    return wholeOf(core::field(object, key));
}

namespace {

// Reads one line of the order with a separate lookup per key, unlike the single walk in
// readFields. The amounts stay optional, so a line without totalKurus keeps no total instead of
// gaining one of 0.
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
            // Entries that are not objects are skipped, so the options can be fewer than the
            // array's elements and their positions need not match those in raw.
            if (option.is_object())
                item.options.push_back({recordText(option, "name"), core::integerAt(option, "quantity"), core::flagIs(option, "removed", true)});
        }
    }
    item.note = recordText(json, "note");
    return item;
}

/// The keys an order's fields are read from.
enum class OrderKey {
    id,
    version,
    restaurantId,
    status,
    source,
    customerId,
    createdAt,
    readyAt,
    preparedAt,
    selfDeliveryStartedAt,
    pickedUpAt,
    deliveredAt,
    preparationTimeExtendable,
    dropoff,
    description,
    notes,
    orderAmountKurus,
    deliveryFeeKurus,
    collectionMethod,
    activeCourierId,
    returnFlow,
    items,
};

// Built on the first call and shared by later ones. The string_view keys point at string literals,
// which live as long as the program. A new field needs an enum value, an entry here and a case in
// readFields; without the entry its key is passed over as unknown.
const std::unordered_map<std::string_view, OrderKey>& orderKeys()
{
    static const std::unordered_map<std::string_view, OrderKey> keys {
        {"id", OrderKey::id},
        {"version", OrderKey::version},
        {"restaurantId", OrderKey::restaurantId},
        {"status", OrderKey::status},
        {"source", OrderKey::source},
        {"customerId", OrderKey::customerId},
        {"createdAt", OrderKey::createdAt},
        {"readyAt", OrderKey::readyAt},
        {"preparedAt", OrderKey::preparedAt},
        {"selfDeliveryStartedAt", OrderKey::selfDeliveryStartedAt},
        {"pickedUpAt", OrderKey::pickedUpAt},
        {"deliveredAt", OrderKey::deliveredAt},
        {"preparationTimeExtendable", OrderKey::preparationTimeExtendable},
        {"dropoff", OrderKey::dropoff},
        {"description", OrderKey::description},
        {"notes", OrderKey::notes},
        {"orderAmountKurus", OrderKey::orderAmountKurus},
        {"deliveryFeeKurus", OrderKey::deliveryFeeKurus},
        {"collectionMethod", OrderKey::collectionMethod},
        {"activeCourierId", OrderKey::activeCourierId},
        {"returnFlow", OrderKey::returnFlow},
        {"items", OrderKey::items},
    };
    return keys;
}

/// The fields of an order object, `raw` left out. The object's keys are walked once: an ordered
/// object finds a key by walking its keys, and an order has a few dozen of them.
Order readFields(const Json& json)
{
    Order order;
    // A document that is no object yields a default Order with an empty id. readAny hands that on
    // as it is; readOrder has refused such a document before getting here.
    if (!json.is_object())
        return order;
    const auto& keys = orderKeys();
    for (auto entry = json.begin(); entry != json.end(); ++entry) {
        const auto known = keys.find(entry.key());
        // Keys without an entry are not lost: they remain readable through raw.
        if (known == keys.end())
            continue;
        const Json& value = entry.value();
        switch (known->second) {
        case OrderKey::id:
            order.id = idTextOf(value);
            break;
        case OrderKey::version:
            order.version = wholeOf(value);
            break;
        case OrderKey::restaurantId:
            order.restaurantId = recordTextOf(value);
            break;
        case OrderKey::status:
            order.status = recordTextOf(value);
            break;
        case OrderKey::source:
            order.source = recordTextOf(value);
            break;
        case OrderKey::customerId:
            order.customerId = recordTextOf(value);
            break;
        case OrderKey::createdAt:
            order.createdAt = recordTextOf(value);
            break;
        case OrderKey::readyAt:
            order.readyAt = optionalTextOf(value);
            break;
        case OrderKey::preparedAt:
            order.preparedAt = optionalTextOf(value);
            break;
        case OrderKey::selfDeliveryStartedAt:
            order.selfDeliveryStartedAt = optionalTextOf(value);
            break;
        case OrderKey::pickedUpAt:
            order.pickedUpAt = optionalTextOf(value);
            break;
        case OrderKey::deliveredAt:
            order.deliveredAt = optionalTextOf(value);
            break;
        case OrderKey::preparationTimeExtendable:
            // Only a real boolean counts. A text such as "false" leaves the field absent, which
            // does not forbid the extension.
            if (value.is_boolean())
                order.preparationTimeExtendable = value.get<bool>();
            break;
        case OrderKey::dropoff:
            // The note sits one level down, inside the dropoff object. A deliveryNote of "" is
            // kept as a present, empty note.
            order.deliveryNote = optionalTextOf(core::field(value, "deliveryNote"));
            break;
        case OrderKey::description:
            order.description = recordTextOf(value);
            break;
        case OrderKey::notes:
            order.notes = recordTextOf(value);
            break;
        case OrderKey::orderAmountKurus:
            order.orderAmountKurus = wholeOf(value);
            break;
        case OrderKey::deliveryFeeKurus:
            order.deliveryFeeKurus = wholeOf(value);
            break;
        case OrderKey::collectionMethod:
            order.collectionMethod = recordTextOf(value);
            break;
        case OrderKey::activeCourierId:
            order.activeCourierId = recordTextOf(value);
            break;
        case OrderKey::returnFlow:
            // Only the presence of an object counts, not its content: {} sets the flag, null
            // clears it.
            order.hasReturnFlow = value.is_object();
            break;
        case OrderKey::items:
            if (value.is_array()) {
                // The array's size is an upper bound, since entries that are not objects are
                // dropped below.
                order.items.reserve(value.size());
                for (const Json& item : value) {
                    if (item.is_object())
                        order.items.push_back(readItem(item));
                }
            }
            break;
        }
    }
    return order;
}

// Serves both fromJson overloads. Document is deduced as a const reference for an lvalue and as
// plain Json for an rvalue, so the forward near the end copies in the first case and moves in the
// second.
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
    // Must follow the reading of the fields, since a moved-from document has nothing left to read.
    // It also follows the id check, so a refused document is neither copied nor emptied.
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
    // The fields are taken before the move below; swapping the two would read an emptied document.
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
