/*
 * Builds customer records from the cloud's JSON and answers look-ups on their addresses.
 * Customer::fromJson refuses a value without a usable id and passes each object in "addresses" to
 * CustomerAddress::read, which never fails. Both keep a copy of their input in raw. The look-ups
 * then scan the addresses in the order sent.
 */
#include "cloud/customer.h"

namespace cloud {

CustomerAddress CustomerAddress::read(const Json& json)
{
    CustomerAddress address;
    address.id = recordText(json, "id");
    address.label = recordText(json, "label");
    address.fullText = recordText(json, "fullText");
    address.deliveryNote = recordText(json, "deliveryNote");
    address.archived = !core::field(json, "archivedAt").is_null();
    // Any key in "components" sets hasParts, so the eight parts may still all be empty.
    if (const Json& parts = core::field(json, "components"); parts.is_object() && !parts.empty()) {
        address.hasParts = true;
        address.parts = {recordText(parts, "province"),        recordText(parts, "district"),      recordText(parts, "neighborhood"),
                         recordText(parts, "street"),          recordText(parts, "buildingName"),  recordText(parts, "buildingNumber"),
                         recordText(parts, "apartmentNumber"), recordText(parts, "additionalText")};
    }
    address.point = core::point(core::field(json, "point"));
    address.manualPin = recordText(json, "pinSource") == QLatin1String("MANUAL");
    address.raw = json;
    return address;
}

// The first match wins when ids repeat. The pointer leads into addresses, so it holds only while
// this customer lives and that list is unchanged.
const CustomerAddress* Customer::address(const QString& id) const
{
    for (const CustomerAddress& entry : addresses) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

const CustomerAddress* Customer::defaultAddress() const
{
    // A default id that no listed address carries ends in nullptr, just as having no default id
    // does.
    for (const CustomerAddress& entry : addresses) {
        if (isDefault(entry))
            return &entry;
    }
    return nullptr;
}

bool Customer::isDefault(const CustomerAddress& address) const
{
    // An address without an id is nobody's default, not even of an empty default id.
    return defaultAddressId && !address.id.isEmpty() && address.id == *defaultAddressId;
}

RecordRead<Customer> Customer::fromJson(const Json& json)
{
    if (!json.is_object())
        return RecordRead<Customer>::failed(QStringLiteral("not an object"));
    Customer customer;
    customer.id = recordText(json, "id");
    // Only the test trims: a blank id is refused, but an accepted one is stored as read.
    if (customer.id.trimmed().isEmpty())
        return RecordRead<Customer>::failed(QStringLiteral("no id"));
    customer.restaurantId = recordText(json, "restaurantId");
    // The type test keeps a sent empty name apart from none; assigning without it would always set
    // the optional.
    if (core::field(json, "fullName").is_string())
        customer.fullName = recordText(json, "fullName");
    customer.phone = recordText(json, "phone");
    if (core::field(json, "defaultAddressId").is_string())
        customer.defaultAddressId = recordText(json, "defaultAddressId");
    if (const Json& addresses = core::field(json, "addresses"); addresses.is_array()) {
        for (const Json& entry : addresses) {
            // An entry that is no object is skipped, so it does not cost the whole customer.
            if (entry.is_object())
                customer.addresses.push_back(CustomerAddress::read(entry));
        }
    }
    customer.updatedAt = core::field(json, "updatedAt");
    customer.raw = json;
    return RecordRead<Customer>::ok(std::move(customer));
}

} // namespace cloud
