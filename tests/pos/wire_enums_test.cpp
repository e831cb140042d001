// The wire texts of the point-of-sale enumerations (apart from the other wire readers, as the
// typed test over every enumeration is heavy to compile).

#include "pos/models/accounts.h"
#include "pos/models/bootstrap.h"
#include "pos/models/check.h"
#include "pos/models/commands.h"
#include "pos/models/config.h"
#include "pos/models/hub.h"
#include "pos/models/reports.h"
#include "pos/models/shift.h"
#include "pos/models/staff.h"
#include "pos/models/stock.h"
#include "pos/models/wire.h"

#include "pos_test_support.h"

#include <QSet>

using namespace pos;

// Every enumeration: declared in table order, each known value read back from its own wire text,
// the fallback never matched by its text, and case, other types and unknown texts falling back.
template <typename E>
class PosEnumTable : public testing::Test {
};

using PosEnums =
    testing::Types<PosCheckStatus, PosOrderType, PosSendState, PosKitchenStatus, PosPaymentMethod, PosDiscountKind, PosAllocationKind, PosOpType,
                   PosTableShape, PosFloorItemKind, PosPrinterEncoding, PosPrinterConnectionKind, PosHubState, PosHubStatus, PosHubKind,
                   PosNetworkProfile, PosDevicePlatform, PosSnapshotReason, PosPrintJobKind, PosShiftStatus, PosCashMovementKind,
                   PosSalesAdjustmentKind, PosStockUnit, PosStockMovementKind, PosAccountEntryKind, RestaurantStaffStatus>;
TYPED_TEST_SUITE(PosEnumTable, PosEnums);

// Runs once for each type listed in PosEnums and takes its expectations from that type's
// WireEnumTable, so an enumeration added to the list is covered without a test of its own.
TYPED_TEST(PosEnumTable, WireTextsReadBackAndUnknownsFallBack)
{
    using E = TypeParam;
    const auto& entries = WireEnumTable<E>::entries;
    const E fallback = WireEnumTable<E>::fallback;
    // Collects the wire texts of all rows; two values sharing a text would leave the set smaller
    // than the table.
    QSet<QString> texts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        SCOPED_TRACE(std::string(entry.name));
        // Row i must hold the enumerator whose number is i. An enumerator inserted in the middle
        // without its row at the same place fails here.
        EXPECT_EQ(static_cast<std::size_t>(entry.value), i);
        const Json wire = wireJson(entry.value);
        // This holds for the fallback too, though its text is never matched: a text without a
        // match gives the fallback anyway.
        EXPECT_EQ(fromWire<E>(wire), entry.value);
        texts.insert(QString::fromStdString(wire.get<std::string>()));
        // The fallback is left out because a failed match also returns it, so the case check would
        // prove nothing there.
        if (entry.value != fallback) {
            QString lower = QString::fromStdString(wire.get<std::string>()).toLower();
            // A text that is lower-case already, such as "windows", has no differing variant;
            // lowering it would give the valid text again.
            if (lower != QString::fromStdString(wire.get<std::string>())) {
                EXPECT_EQ(fromWire<E>(toJsonText(lower)), fallback);
            }
        }
    }
    EXPECT_EQ(texts.size(), qsizetype(entries.size())) << "wire texts must be distinct";
    EXPECT_EQ(fromWire<E>(Json(5)), fallback);
    EXPECT_EQ(fromWire<E>(Json()), fallback);
    EXPECT_EQ(fromWire<E>(Json("NO_SUCH_VALUE")), fallback);
    // The known values are all rows but the fallback. The stock unit, for example, has four known
    // values and five rows.
    EXPECT_EQ(knownValues<E>().size() + 1, qsizetype(entries.size()));
    EXPECT_FALSE(knownValues<E>().contains(fallback));
}

TEST(PosEnums, WireTextsThatDepartFromTheNamingRule)
{
    // Upper-case words joined by underscores are the usual form, as in dineIn and DINE_IN; several
    // of the texts below cannot be derived from the enumerator's name.
    EXPECT_EQ(wireText(PosOrderType::dineIn), "DINE_IN");
    EXPECT_EQ(wireText(PosPaymentMethod::mealVoucher), "MEAL_VOUCHER");
    EXPECT_EQ(wireText(PosOpType::checkLineComplimentarySet), "CHECK_LINE_COMPLIMENTARY_SET");
    EXPECT_EQ(wireText(PosFloorItemKind::text), "LABEL");
    EXPECT_EQ(wireText(PosPrintJobKind::voided), "VOID");
    // VOID serves two enumerations, which is allowed because texts must be distinct only within
    // one.
    EXPECT_EQ(wireText(PosSalesAdjustmentKind::lineVoid), "VOID");
    EXPECT_EQ(wireText(PosStockMovementKind::stockIn), "IN");
    EXPECT_EQ(wireText(PosStockMovementKind::stockOut), "OUT");
    EXPECT_EQ(wireText(PosDevicePlatform::windows), "windows");
    EXPECT_EQ(wireText(PosNetworkProfile::unknown), "UNKNOWN");
    // Fallbacks do not share one text: the network profile writes "UNKNOWN", the check status
    // nothing. An empty text is therefore no general test for an unknown value.
    EXPECT_EQ(wireText(PosCheckStatus::unknown), "");

    // The fallback's own text never matches, so "UNKNOWN" reads as unknown like any other text.
    EXPECT_EQ(fromWire<PosNetworkProfile>(Json("UNKNOWN")), PosNetworkProfile::unknown);
    EXPECT_EQ(fromWire<PosHubState>(Json("UNKNOWN")), PosHubState::unknown);
    EXPECT_EQ(fromWire<PosOrderType>(Json("dine_in")), PosOrderType::unknown);
    EXPECT_EQ(fromWire<PosOrderType>(Json("DINE_IN")), PosOrderType::dineIn);
    EXPECT_EQ(fromWire<PosHubKind>(Json("lan")), PosHubKind::lan);
    EXPECT_EQ(fromWire<PosHubKind>(Json("HOSTED")), PosHubKind::hosted);
    // Here the fallback is a real kind, so a malformed value cannot be told from lan, and
    // knownValues leaves lan out for this type.
    EXPECT_EQ(fromWire<PosHubKind>(Json(5)), PosHubKind::lan);

    // wireEnum searches only the values it is given.
    const PosPaymentMethod some[] = {PosPaymentMethod::cash, PosPaymentMethod::card};
    EXPECT_EQ(wireEnum<PosPaymentMethod>(some, Json("CARD"), PosPaymentMethod::unknown), PosPaymentMethod::card);
    // Neither cash nor card has this text, so the third argument comes back.
    EXPECT_EQ(wireEnum<PosPaymentMethod>(some, Json("OTHER"), PosPaymentMethod::unknown), PosPaymentMethod::unknown);
}

TEST(PosEnums, LabelsAndDiagnosticNames)
{
    // The expected labels are plain bytes holding Turkish letters, hence the explicit fromUtf8 in
    // the comparison.
    struct Case {
        QString label;
        const char* expected;
    };
    // A fallback may have a label of its own, such as "Diğer" or "Hareket", but the one for an
    // unknown stock unit is empty, so a caller must cope with no text.
    const Case cases[] = {
        {labelOf(PosCheckStatus::merged), "Birleştirildi"},
        {labelOf(PosOrderType::takeaway), "Hızlı satış"},
        {labelOf(PosKitchenStatus::served), "Servis edildi"},
        {labelOf(PosPaymentMethod::transfer), "Havale/EFT"},
        {labelOf(PosTableShape::rect), "Dikdörtgen"},
        {labelOf(PosFloorItemKind::text), "Yazı"},
        {labelOf(PosPrinterEncoding::raster), "Görüntü olarak (yavaş, her yazıcıda çalışır)"},
        {labelOf(PosPrintJobKind::unknown), "Yazdırma"},
        {labelOf(PosCashMovementKind::payOut), "Para çıkışı"},
        {labelOf(PosSalesAdjustmentKind::unknown), "Diğer"},
        {labelOf(PosStockUnit::liter), "lt"},
        {labelOf(PosStockUnit::unknown), ""},
        {labelOf(PosStockMovementKind::unknown), "Hareket"},
        {labelOf(RestaurantStaffStatus::pending), "Davet bekleniyor"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.label, QString::fromUtf8(c.expected));

    // Diagnostic names join the type and the C++ enumerator, not the wire text: lineVoid appears
    // here although it is sent as VOID.
    EXPECT_EQ(enumName(PosShiftStatus::open), "PosShiftStatus.open");
    EXPECT_EQ(enumName(PosSalesAdjustmentKind::lineVoid), "PosSalesAdjustmentKind.lineVoid");
    EXPECT_EQ(enumName(PosStockMovementKind::stockIn), "PosStockMovementKind.stockIn");
    EXPECT_EQ(enumName(RestaurantStaffStatus::archived), "RestaurantStaffStatus.archived");
    // The list keeps the order of the table, so reordering the enumerators changes it.
    EXPECT_EQ(knownValues<PosStockUnit>(), (QList<PosStockUnit> {PosStockUnit::piece, PosStockUnit::kg, PosStockUnit::liter, PosStockUnit::portion}));
}
