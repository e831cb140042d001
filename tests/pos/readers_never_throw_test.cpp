/*
 * Feeds malformed JSON to the readers of POS records and hub events and fails when an exception
 * escapes. The typed suite runs one body for each type in PosRecords: read with fromJson, then
 * write the result with toJson and dump. Hub events and three more views sit outside that list and
 * are read but not written back. The values that come out are not compared with anything; not
 * throwing is the whole requirement.
 */
#include "pos/models/accounts.h"
#include "pos/models/bootstrap.h"
#include "pos/models/staff.h"

#include "pos_test_support.h"

using namespace pos;

// Every record reader takes anything a peer may send: wrong types at the top, in every field
// and inside nested records, without throwing; what it reads is then written without throwing.
template <typename T>
class PosReaderNeverThrows : public testing::Test {
};

using PosRecords = testing::Types<PosCheck, PosCheckLine, PosPayment, PosPaymentAllocation, PosCheckOccupancy, PosStaffName, PosRestaurantConfig,
                                  PosSettings, PosPrinter, PosProductSetting, PosFloorItem, PosHubInfo, PosHubMe, PosHubView, PosBootstrap, PosShift,
                                  PosDayClosure, PosSalesReport, PosKitchenTicket, PosKitchenCheckView, PosStockItem, PosStockMovement,
                                  PosAccountView, PosCommandResult, PosHubOpAfter, PosCursor>;
// A type added to PosRecords needs a static fromJson that takes a Json and a toJson whose result
// can be dumped; the test body calls nothing else on it.
TYPED_TEST_SUITE(PosReaderNeverThrows, PosRecords);

TYPED_TEST(PosReaderNeverThrows, OnHostileValues)
{
    // 1e300 is far outside every 64-bit integer, and 18446744073709551615 fits an unsigned 64-bit
    // integer but not a signed one. Both reach readers that expect a number and must be converted
    // without throwing.
    const char* values[] = {
        "null", "1e300", "-1e300", "18446744073709551615", "\"text\"", "true", "[]", "[[],{}]", "{}", "{\"a\":{\"b\":[1,{\"c\":null}]}}"};
    // The keys the records read, each given every hostile value in turn.
    const char* keys[] = {"id",           "lines",          "payments",     "totals",
                          "discount",     "void",           "allocation",   "kind",
                          "items",        "parts",          "settings",     "connection",
                          "stationId",    "optionGroupIds", "mobileLayout", "hub",
                          "me",           "config",         "openChecks",   "openShift",
                          "sync",         "cursor",         "summary",      "cash",
                          "hours",        "movements",      "options",      "permissions",
                          "lanAddresses", "checks",         "occupancy",    "seq",
                          "hubEpoch",     "version",        "status",       "criticalLevelMilli",
                          "registered",   "quantity",       "method",       "kitchenStatus"};
    for (const char* value : values) {
        const Json hostile = Json::parse(value);
        EXPECT_NO_THROW({
            const TypeParam record = TypeParam::fromJson(hostile);
            (void)record.toJson().dump();
        }) << value;
        // In the second pass all keys hold the same value at once, so nested readers get it too.
        // The object is built outside the macro, which leaves the reader and writer as the code
        // under test.
        Json object = Json::object();
        for (const char* key : keys)
            object[key] = hostile;
        EXPECT_NO_THROW({
            const TypeParam record = TypeParam::fromJson(object);
            (void)record.toJson().dump();
        }) << value;
    }
}

TEST(PosReaderNeverThrowsEvents, OnHostileValues)
{
    for (const char* type : {"hello", "op", "print-failed", "sync", "x"}) {
        for (const char* value : {"null", "1e300", "\"t\"", "[]", "{}", "[1,{}]"}) {
            Json message = Json::object();
            // The type stays a proper string while the other keys take the odd value, so the
            // reader can get past the type to the fields.
            message["type"] = type;
            for (const char* key : {"cursor", "after", "job", "jobId", "printerName", "checkNumber", "pendingOps"})
                message[key] = Json::parse(value);
            EXPECT_NO_THROW((void)PosHubEvent::fromJson(message)) << type << " " << value;
        }
    }
    EXPECT_NO_THROW((void)PosAccountStatement::fromJson(Json::parse("[1]")));
    EXPECT_NO_THROW((void)PosStockMovementPage::fromJson(Json::parse("\"x\"")));
    // Here the odd value sits one level down, inside activeHub.
    EXPECT_NO_THROW((void)PosSyncStatusView::fromJson(Json::parse("{\"activeHub\":{\"lanAddresses\":{}}}")));
}
