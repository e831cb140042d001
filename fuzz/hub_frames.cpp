// Hub event frames (bytes off the socket) and the store they are applied to.

#include "fuzz.h"

#include "pos/client/hub_event_stream.h"
#include "pos/client/pos_store.h"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static pos::client::PosStore* store = new pos::client::PosStore(); // kept across inputs, as a long session keeps it
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // One frame per line, so one input can carry a bootstrap-like run of events.
    for (const QByteArray& frame : bytes.split('\n')) {
        const std::optional<pos::PosHubEvent> event = pos::client::decodeHubMessage(frame);
        if (!event)
            continue;
        if (const auto* op = std::get_if<pos::PosHubOpEvent>(&event->kind))
            store->applyEvent(*op);
        else if (const auto* sync = std::get_if<pos::PosHubSyncEvent>(&event->kind))
            store->applySync(sync->clockSuspect, sync->cloudOnline, sync->pendingOps);
    }
    (void)store->openChecks();
    (void)store->occupancy();
    (void)store->kitchenCheckViews();
    if (store->heldCheckCount() > 100000)
        store->clear();
    return 0;
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    return {
        QByteArrayLiteral(R"({"type":"hello","cursor":{"hubEpoch":1,"seq":0}})"),
        QByteArrayLiteral(
            R"({"type":"op","cursor":{"hubEpoch":1,"seq":3},"after":{"checks":[{"id":"c1","hubEpoch":1,"version":2,"status":"OPEN",)"
            R"("number":7,"businessDate":"2025-03-05","lines":[{"id":"l1","productId":"p1","name":"Çay","quantity":2000,"unitPriceKurus":1500}]}],)"
            R"("occupancy":[{"id":"c2","hubEpoch":1,"version":1,"status":"CLOSED","tableId":"t1"}]}})"
            "\n"
            R"({"type":"sync","clockSuspect":false,"cloudOnline":true,"pendingOps":2})")};
}
