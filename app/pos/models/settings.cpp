/*
 * Converts the restaurant settings and their discount presets between JSON and structs. One
 * constexpr field table per struct drives both directions, so a key added to a table is read and
 * written alike. Payment methods go through a custom pair of functions because they fill two
 * members at once. After the table read, PosSettings::fromJson drops unusable presets and empty
 * product ids, and the shared defaults are built along the same path.
 */
#include "pos/models/settings.h"

#include "pos/models/wire_fields.h"

namespace pos {

namespace {

constexpr auto kDiscountPresetFields = wireFields<PosDiscountPreset>(
    wireField("id", &PosDiscountPreset::id), wireField("name", &PosDiscountPreset::name), wireField("kind", &PosDiscountPreset::kind),
    wireField("value", &PosDiscountPreset::value));

// Unknown methods keep their place so a newer hub's list is not reordered, and their wire values
// so that writing the settings back keeps them.
void readPaymentMethods(const Json& methods, PosSettings& s)
{
    // Anything but an array leaves the default methods in place, while an empty array empties the
    // list.
    if (!methods.is_array())
        return;
    s.paymentMethods.clear();
    for (const auto& method : methods) {
        const PosPaymentMethod known = fromWire<PosPaymentMethod>(method);
        s.paymentMethods.push_back(known);
        // For known, X, known, Y the list becomes known, unknown, known, unknown, and X and Y are
        // kept aside in that order.
        if (known == PosPaymentMethod::unknown)
            s.unknownPaymentMethods.push_back(method);
    }
}

Json writePaymentMethods(const PosSettings& s)
{
    Json methods = Json::array();
    // Moves on only at unknown entries, which pairs the n-th unknown with the n-th kept value.
    // Code that removes or reorders unknown entries must change both lists, or the values land in
    // the wrong places.
    qsizetype unknownSeen = 0;
    for (PosPaymentMethod method : s.paymentMethods) {
        if (method != PosPaymentMethod::unknown)
            methods.push_back(wireJson(method));
        else if (unknownSeen < s.unknownPaymentMethods.size())
            methods.push_back(s.unknownPaymentMethods.at(unknownSeen++));
    }
    return methods;
}

constexpr auto kSettingsFields = wireFields<PosSettings>(
    wireField("defaultVatRatePercent", &PosSettings::defaultVatRatePercent), wireField("businessDayStartHour", &PosSettings::businessDayStartHour),
    wireField("defaultStationId", &PosSettings::defaultStationId), wireField("receiptPrinterId", &PosSettings::receiptPrinterId),
    wireField("receiptHeader", &PosSettings::receiptHeader), wireField("receiptFooter", &PosSettings::receiptFooter),
    wireCustom<PosSettings>("paymentMethods", readPaymentMethods, writePaymentMethods),
    wireField("mealVoucherBrands", &PosSettings::mealVoucherBrands), wireField("voidReasons", &PosSettings::voidReasons),
    wireField("discountReasons", &PosSettings::discountReasons), wireField("complimentaryReasons", &PosSettings::complimentaryReasons),
    wireField("kitchenYellowAfterMinutes", &PosSettings::kitchenYellowAfterMinutes),
    wireField("kitchenRedAfterMinutes", &PosSettings::kitchenRedAfterMinutes), wireField("waiterSeesAllTables", &PosSettings::waiterSeesAllTables),
    wireField("waitersCanTakePayment", &PosSettings::waitersCanTakePayment), wireField("cashiersCanDiscount", &PosSettings::cashiersCanDiscount),
    wireField("requireGuestCount", &PosSettings::requireGuestCount), wireField("printBillOnRequest", &PosSettings::printBillOnRequest),
    wireField("discountPresets", &PosSettings::discountPresets), wireField("quickProductIds", &PosSettings::quickProductIds));

} // namespace

PosDiscountPreset PosDiscountPreset::fromJson(const Json& json)
{
    return kDiscountPresetFields.read(json);
}

Json PosDiscountPreset::toJson() const
{
    return kDiscountPresetFields.write(*this);
}

bool PosDiscountPreset::valid() const
{
    // The trimmed name counts, so " A " has length 1 and fails.
    if (id.isEmpty() || jsTrim(name).size() < 2 || value < 1)
        return false;
    // Only a percent has an upper limit: 100 passes and 101 fails. A preset of unknown kind is
    // never valid.
    return kind == PosDiscountKind::amount || (kind == PosDiscountKind::percent && value <= 100);
}

PosSettings PosSettings::fromJson(const Json& json)
{
    PosSettings s = kSettingsFields.read(json);
    // What the screens offer is kept clean: only valid presets and no empty product ids.
    s.discountPresets.removeIf([](const PosDiscountPreset& preset) { return !preset.valid(); });
    // Entries removed here are gone from the next toJson as well, since it writes the lists as
    // they stand.
    s.quickProductIds.removeIf([](const QString& id) { return id.isEmpty(); });
    return s;
}

Json PosSettings::toJson() const
{
    return kSettingsFields.write(*this);
}

const PosSettings& PosSettings::defaults()
{
    // Built once, on the first call, and then shared by reference; take a copy to change anything.
    static const PosSettings kDefaults = fromJson(Json::object());
    return kDefaults;
}

} // namespace pos
