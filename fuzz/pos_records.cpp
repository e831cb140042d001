// Point-of-sale wire records from the hub or the cloud: read, written, read again.

#include "fuzz.h"

#include "base/json.h"
#include "pos/models/accounts.h"
#include "pos/models/bootstrap.h"
#include "pos/models/commands.h"
#include "pos/models/kitchen.h"
#include "pos/models/reports.h"
#include "pos/models/staff.h"
#include "pos/models/stock.h"

#include <typeinfo>

namespace {

template <typename T>
void roundTrip(const Json& json)
{
    const T first = T::fromJson(json);
    const Json written = first.toJson();
    // What a record writes it reads back as the same record, and writes the same way again.
    const T second = T::fromJson(written);
    if (second.toJson() != written)
        fuzz::fail(typeid(T).name());
}

template <typename... T>
void all(const Json& json)
{
    (roundTrip<T>(json), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Json json = core::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    using namespace pos;
    all<PosCheck, PosCheckLine, PosPayment, PosCheckOccupancy, PosRestaurantConfig, PosSettings, PosPrinter, PosFloorItem, PosBootstrap, PosShift,
        PosDayClosure, PosSalesReport, PosKitchenTicket, PosKitchenCheckView, PosStockItem, PosStockMovement, PosAccountView, PosCommandResult,
        PosHubOpAfter, PosCursor>(json);
    return 0;
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    return {};
}
