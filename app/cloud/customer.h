#pragma once

// One of the restaurant's saved customers, as the customers list and the customer writes give
// it: what the customers page, the phone order page, the order dialog and the searches read of a
// customer, and the record as sent for the writes that hand it back.

#include "base/format.h"
#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace cloud {

/// The structured parts of an address, as the address forms fill them; empty texts where the
/// cloud sent none.
struct AddressParts {
    QString province;
    QString district;
    QString neighborhood;
    QString street;
    QString buildingName;
    QString buildingNumber;
    QString apartmentNumber;
    QString additionalText;

    bool operator==(const AddressParts&) const = default;
};

/// One delivery address of a customer.
struct CustomerAddress {
    /// A text; empty when the cloud sent none.
    QString id;
    QString label;
    QString fullText;
    QString deliveryNote;
    /// Its "archivedAt" holds anything but null: the address is kept but offered nowhere.
    bool archived = false;
    /// The "components" object has any key: an address typed as one line has none.
    bool hasParts = false;
    AddressParts parts;
    /// The located point; none while the address is not located (or its point does not read).
    std::optional<core::MapPoint> point;
    /// The point was placed by hand ("pinSource" is "MANUAL").
    bool manualPin = false;
    /// The entry as the cloud sent it: what the address writes and the catalogue look-up of its
    /// parts take.
    Json raw;

    /// Reads an address entry: every object reads, keys of the wrong type as absent.
    [[nodiscard]] static CustomerAddress read(const Json& json);
    bool operator==(const CustomerAddress&) const = default;
};

struct Customer {
    QString id;
    QString restaurantId;
    /// Nothing when the cloud sent no name as text: an order then names its customer "Müşteri".
    std::optional<QString> fullName;
    QString phone;
    /// Nothing when no default address is set.
    std::optional<QString> defaultAddressId;
    /// The object entries of "addresses", archived ones included, in the order sent.
    std::vector<CustomerAddress> addresses;
    /// The value as sent: the writes of the customer send it back as "expectedUpdatedAt", so it
    /// is kept whatever its kind.
    Json updatedAt;
    /// The entry as the cloud sent it, keys this record does not name included: for the writes
    /// and the readings that still take the cloud's JSON.
    Json raw;

    /// The name, empty when there is none.
    [[nodiscard]] QString name() const { return fullName.value_or(QString()); }
    /// The "updatedAt" as a text, for comparing which of two copies is newer.
    [[nodiscard]] QString updatedAtText() const { return core::textOf(updatedAt); }
    /// The cloud has anonymised the customer (deleted it): its phone begins with "anonim:". Such
    /// customers are kept out of every customer list the app shows.
    [[nodiscard]] bool anonymized() const { return phone.startsWith(QLatin1String("anonim:")); }
    /// The address of `id`, archived or not; none when the customer has none of that id.
    [[nodiscard]] const CustomerAddress* address(const QString& id) const;
    /// The default address when set and still listed (archived or not).
    [[nodiscard]] const CustomerAddress* defaultAddress() const;
    /// `address` is the one the default address id names.
    [[nodiscard]] bool isDefault(const CustomerAddress& address) const;

    /// A record for an object with a non-empty text "id"; other keys of the wrong type read as
    /// absent, address entries that are no object are left out.
    [[nodiscard]] static RecordRead<Customer> fromJson(const Json& json);
    bool operator==(const Customer&) const = default;
};

} // namespace cloud
