#pragma once

// Customer accounts for sales on account ("cari"): the account, its statement and the search
// that the account list and picker use.

#include "base/json_fwd.h"
#include "pos/models/check.h"
#include "pos/models/reports.h"
#include "pos/models/wire_enum.h"
#include "pos/models/wire_types.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace pos {

enum class PosAccountEntryKind { charge, collection, unknown };

template <>
struct WireEnumTable<PosAccountEntryKind> {
    static constexpr std::string_view typeName = "PosAccountEntryKind";
    static constexpr PosAccountEntryKind fallback = PosAccountEntryKind::unknown;
    static constexpr std::array<WireEnumEntry<PosAccountEntryKind>, 3> entries {{
        {PosAccountEntryKind::charge, "charge", "CHARGE"},
        {PosAccountEntryKind::collection, "collection", "COLLECTION"},
        {PosAccountEntryKind::unknown, "unknown", ""},
    }};
};

struct PosAccountView {
    QString id;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> note;
    bool archived = false;
    bool registered = true; // only JSON false makes it false
    qint64 chargedKurus = 0;
    qint64 collectedKurus = 0;
    qint64 balanceKurus = 0; // what the customer owes
    std::optional<QString> lastChargeAt;
    std::optional<QString> lastCollectionAt;

    static PosAccountView fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosAccountView&, const PosAccountView&) = default;
};

struct PosAccountEntry {
    PosAccountEntryKind kind = PosAccountEntryKind::unknown;
    QString at;
    qint64 amountKurus = 0;
    std::optional<QString> paymentId; // the check payment that made a charge
    std::optional<qint64> checkNumber;
    std::optional<QString> businessDate;
    std::optional<QString> tableName;
    std::optional<QString> label;
    std::optional<QString> collectionId;
    std::optional<PosPaymentMethod> method;
    std::optional<QString> mealVoucherBrand;
    std::optional<QString> note;
    std::optional<QString> byName;
    bool voided = false;
    std::optional<QString> voidReason;

    static PosAccountEntry fromJson(const Json& json);
    friend bool operator==(const PosAccountEntry&, const PosAccountEntry&) = default;
};

struct PosAccountStatement {
    PosAccountView account;
    QList<PosAccountEntry> entries;
    bool truncated = false; // the server left older entries out

    static PosAccountStatement fromJson(const Json& json);
    friend bool operator==(const PosAccountStatement&, const PosAccountStatement&) = default;
};

/// The account that the account picker hands to the payment view. The balance is nothing for an
/// account just made while the cloud could not be reached.
struct PosAccountChoice {
    QString accountId;
    QString name;
    std::optional<qint64> balanceKurus;
    friend bool operator==(const PosAccountChoice&, const PosAccountChoice&) = default;
};

/// The search key of a text: every form of I, ı, İ and i becomes i, the other Turkish letters
/// their plain Latin letter, everything else lower case.
[[nodiscard]] QString posAccountFold(const QString& text);
/// A blank query matches every account; else the folded name contains the folded query, or the
/// query has at least 3 digits and the phone's digits contain them.
[[nodiscard]] bool posAccountMatches(const PosAccountView& account, const QString& query);

} // namespace pos
