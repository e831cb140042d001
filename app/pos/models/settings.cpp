#include "pos/models/settings.h"

namespace pos {

PosDiscountPreset PosDiscountPreset::fromJson(const Json& json)
{
    return {readText(json, "id"), readText(json, "name"), readEnum<PosDiscountKind>(json, "kind"), readInt(json, "value")};
}

Json PosDiscountPreset::toJson() const
{
    Json json = newObject(4);
    put(json, "id", id);
    put(json, "name", name);
    put(json, "kind", kind);
    put(json, "value", value);
    return json;
}

bool PosDiscountPreset::valid() const
{
    if (id.isEmpty() || jsTrim(name).size() < 2 || value < 1)
        return false;
    return kind == PosDiscountKind::amount || (kind == PosDiscountKind::percent && value <= 100);
}

PosSettings PosSettings::fromJson(const Json& json)
{
    PosSettings s;
    s.defaultVatRatePercent = readInt(json, "defaultVatRatePercent", s.defaultVatRatePercent);
    s.businessDayStartHour = readInt(json, "businessDayStartHour", s.businessDayStartHour);
    s.defaultStationId = readTextOrNull(json, "defaultStationId");
    s.receiptPrinterId = readTextOrNull(json, "receiptPrinterId");
    s.receiptHeader = readText(json, "receiptHeader");
    if (const Json& footer = at(json, "receiptFooter"); footer.is_string())
        s.receiptFooter = textOf(footer);
    if (const Json& methods = at(json, "paymentMethods"); methods.is_array()) {
        // Unknown methods keep their place so a newer hub's list is not reordered, and their
        // wire values so that writing the settings back keeps them.
        s.paymentMethods.clear();
        for (const auto& method : methods) {
            const PosPaymentMethod known = fromWire<PosPaymentMethod>(method);
            s.paymentMethods.push_back(known);
            if (known == PosPaymentMethod::unknown)
                s.unknownPaymentMethods.push_back(method);
        }
    }
    const auto textList = [&json](std::string_view key, QStringList& target) {
        if (const Json& value = at(json, key); value.is_array())
            target = wireStrings(value);
    };
    textList("mealVoucherBrands", s.mealVoucherBrands);
    textList("voidReasons", s.voidReasons);
    textList("discountReasons", s.discountReasons);
    textList("complimentaryReasons", s.complimentaryReasons);
    s.kitchenYellowAfterMinutes = readInt(json, "kitchenYellowAfterMinutes", s.kitchenYellowAfterMinutes);
    s.kitchenRedAfterMinutes = readInt(json, "kitchenRedAfterMinutes", s.kitchenRedAfterMinutes);
    s.waiterSeesAllTables = readBool(json, "waiterSeesAllTables", s.waiterSeesAllTables);
    s.waitersCanTakePayment = readBool(json, "waitersCanTakePayment", s.waitersCanTakePayment);
    s.cashiersCanDiscount = readBool(json, "cashiersCanDiscount", s.cashiersCanDiscount);
    s.requireGuestCount = readBool(json, "requireGuestCount", s.requireGuestCount);
    s.printBillOnRequest = readBool(json, "printBillOnRequest", s.printBillOnRequest);
    for (const PosDiscountPreset& preset : readList<PosDiscountPreset>(json, "discountPresets")) {
        if (preset.valid())
            s.discountPresets.push_back(preset);
    }
    for (const QString& id : readStrings(json, "quickProductIds")) {
        if (!id.isEmpty())
            s.quickProductIds.push_back(id);
    }
    return s;
}

Json PosSettings::toJson() const
{
    Json json = newObject(20);
    put(json, "defaultVatRatePercent", defaultVatRatePercent);
    put(json, "businessDayStartHour", businessDayStartHour);
    put(json, "defaultStationId", defaultStationId);
    put(json, "receiptPrinterId", receiptPrinterId);
    put(json, "receiptHeader", receiptHeader);
    put(json, "receiptFooter", receiptFooter);
    Json methods = Json::array();
    qsizetype unknownSeen = 0;
    for (PosPaymentMethod method : paymentMethods) {
        if (method != PosPaymentMethod::unknown)
            methods.push_back(wireJson(method));
        else if (unknownSeen < unknownPaymentMethods.size())
            methods.push_back(unknownPaymentMethods.at(unknownSeen++));
    }
    putJson(json, "paymentMethods", std::move(methods));
    put(json, "mealVoucherBrands", mealVoucherBrands);
    put(json, "voidReasons", voidReasons);
    put(json, "discountReasons", discountReasons);
    put(json, "complimentaryReasons", complimentaryReasons);
    put(json, "kitchenYellowAfterMinutes", kitchenYellowAfterMinutes);
    put(json, "kitchenRedAfterMinutes", kitchenRedAfterMinutes);
    put(json, "waiterSeesAllTables", waiterSeesAllTables);
    put(json, "waitersCanTakePayment", waitersCanTakePayment);
    put(json, "cashiersCanDiscount", cashiersCanDiscount);
    put(json, "requireGuestCount", requireGuestCount);
    put(json, "printBillOnRequest", printBillOnRequest);
    putList(json, "discountPresets", discountPresets);
    put(json, "quickProductIds", quickProductIds);
    return json;
}

const PosSettings& PosSettings::defaults()
{
    static const PosSettings kDefaults = fromJson(Json::object());
    return kDefaults;
}

} // namespace pos
