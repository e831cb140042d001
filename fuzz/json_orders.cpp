// Outside JSON (cloud answers) through the reader and the order logic that reads it.

#include "fuzz.h"

#include "base/json.h"
#include "domain/order_facts.h"

#include <QDateTime>

// No exception is caught here, so one that leaves the reader or an order function ends the process
// and counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Json parsed = core::parseJson(text);
    if (parsed.is_discarded())
        fuzz::fail("a discarded value escaped the reader");
    // What the reader answers is written, read and written again the same way.
    const std::string written = parsed.dump();
    // Compares the two written texts, not the input, because spacing may differ: { "a": 1 } is
    // written as {"a":1}, and that text must then come back unchanged.
    if (core::parseJson(written).dump() != written)
        fuzz::fail("a parsed value does not read back the same");
    // A fixed time keeps the results that depend on now the same whenever an input is run again.
    const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
    const auto readOrder = [&now](const Json& order) {
        (void)domain::orderLabel(order);
        (void)domain::address(order);
        (void)domain::orderSourceName(order);
        (void)domain::collectionText(order);
        (void)domain::orderStatus(order, now);
        (void)domain::activeOrder(order);
        (void)domain::pendingMarketplace(order);
        (void)domain::canPrepare(order);
        (void)domain::automaticallyReady(order, now);
    };
    // The value goes in whatever its type, so the order functions must also cope with null,
    // numbers and arrays.
    readOrder(parsed);
    // The key is checked first because reading a missing key from a const object is undefined.
    if (parsed.is_object() && parsed.contains("data"))
        readOrder(parsed["data"]);
    if (parsed.is_array()) {
        for (const Json& item : parsed)
            readOrder(item);
    }
    return 0;
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    return {
        QByteArrayLiteral(R"({"id":"o-5","displayCode":"K-5","status":"PREPARING","source":"YEMEKSEPETI","marketplaceDecision":"ACCEPTED",)"
                          R"("createdAt":"2025-03-05T08:50:00Z","items":[{"name":"Köfte","quantity":1,"unitPriceKurus":25000}],)"
                          R"("totalKurus":25000,"version":2,"collection":{"method":"CASH"},"address":{"line1":"Moda Cd. 5","district":"Kadıköy"}})")};
}
