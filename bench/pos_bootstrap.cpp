// Taking a hub's bootstrap: a busy evening's 600 open checks of 10 lines each, read into records
// and written back to wire JSON, against nlohmann's plain parse and dump of the same text in the
// same run. The store takes a new bootstrap on every reconnect and master-data change, so the
// records may cost at most as much again as the JSON itself (target: under 2x).

#include "pos/models/bootstrap.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

using namespace pos;

// Minutes after 17:00 on the fixed business day, each part padded to two digits: instant(175) is
// 19:55. The date never rolls over, so minutes must stay from 0 to 419; the callers pass at most
// 179.
QString instant(int minutes)
{
    return QStringLiteral("2025-03-05T%1:%2:00.000Z").arg(17 + minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Builds one check from its number and the shared generator. The generator is taken by reference,
// so each check continues the sequence and the result depends on the order of the calls. The lines
// come first because the payment and totals are worked out from their sum.
PosCheck makeCheck(int n, std::mt19937& random)
{
    static const char* products[] = {"Adana Kebap", "Urfa Kebap", "İskender",     "Mercimek Çorbası", "Ayran",
                                     "Künefe",      "Lahmacun",   "Çoban Salata", "Şalgam",           "Türk Kahvesi"};
    static const char* categories[] = {"Kebaplar", "Kebaplar", "Kebaplar",  "Çorbalar",  "İçecekler",
                                       "Tatlılar", "Pideler",  "Salatalar", "İçecekler", "İçecekler"};
    PosCheck c;
    c.id = QStringLiteral("01957a3c-7d10-7c11-9a0e-%1").arg(n, 12, 10, QLatin1Char('0'));
    c.restaurantId = QStringLiteral("rest-7");
    c.hubId = QStringLiteral("hub-1");
    c.hubEpoch = 2;
    c.number = 100 + n;
    c.businessDate = QStringLiteral("2025-03-05");
    // Every seventh check is a takeaway and leaves the table and area fields unset, so among the
    // 600 there are 86 without a table and 514 with one.
    c.orderType = n % 7 == 0 ? PosOrderType::takeaway : PosOrderType::dineIn;
    if (c.orderType == PosOrderType::dineIn) {
        c.tableId = QStringLiteral("tbl-%1").arg(n);
        // Table names repeat after 40 checks, while tableId stays unique to each check.
        c.tableName = QString::number(n % 40 + 1);
        c.areaName = n % 3 ? QStringLiteral("Salon") : QStringLiteral("Bahçe");
    }
    c.guestCount = int(random() % 6) + 1;
    c.waiterUserId = QStringLiteral("user-%1").arg(n % 8);
    c.waiterName = QStringLiteral("Garson %1").arg(n % 8);
    c.status = PosCheckStatus::open;
    c.openedAt = instant(int(random() % 180));
    // Dereferences the optional waiter id, so it has to stay below the line that sets it.
    c.openedByUserId = *c.waiterUserId;
    for (int i = 0; i < 10; ++i) {
        PosCheckLine l;
        l.id = QStringLiteral("%1-line-%2").arg(c.id).arg(i);
        l.productId = QStringLiteral("prod-%1").arg(i);
        l.name = QString::fromUtf8(products[i]);
        l.category = QString::fromUtf8(categories[i]);
        l.unitBasePriceKurus = 4000 + 1500 * i;
        if (i % 3 == 0)
            l.options.push_back({QStringLiteral("opt-aci"), QStringLiteral("grp-aci"), QStringLiteral("Acı"), QStringLiteral("Acılı"), 0});
        l.unitPriceKurus = l.unitBasePriceKurus;
        l.quantity = int(random() % 3) + 1;
        l.vatRatePercent = 10;
        l.stationId = QStringLiteral("st-izgara");
        l.sendState = i < 7 ? PosSendState::fired : PosSendState::unsent;
        if (i < 7) {
            l.kitchenStatus = PosKitchenStatus::preparing;
            l.fireBatchId = QStringLiteral("batch-%1").arg(n);
            l.firedAt = instant(int(random() % 180));
        }
        if (i == 9)
            l.voidStamp = PosLineVoid {instant(100), QStringLiteral("user-1"), QStringLiteral("Yanlış giriş"), false};
        l.addedAt = c.openedAt;
        l.addedByUserId = c.openedByUserId;
        l.addedDeviceId = QStringLiteral("dev-1");
        l.grossKurus = l.unitPriceKurus * l.quantity;
        l.netKurus = l.grossKurus;
        c.totals.grossKurus += l.grossKurus;
        c.lines.push_back(l);
    }
    PosPayment p;
    p.id = c.id + QStringLiteral("-pay");
    p.method = PosPaymentMethod::cash;
    // Half is paid, so every check stays open with a balance. The balance is taken by subtraction,
    // so paid and balance add up to the total even if the halving rounds down.
    p.amountKurus = c.totals.grossKurus / 2;
    p.tenderedKurus = p.amountKurus;
    p.allocation = PosPaymentAllocation::amount();
    p.createdAt = instant(170);
    p.createdByUserId = c.openedByUserId;
    p.deviceId = QStringLiteral("dev-1");
    c.payments.push_back(p);
    c.totals.totalKurus = c.totals.grossKurus;
    c.totals.paidKurus = p.amountKurus;
    c.totals.balanceKurus = c.totals.totalKurus - p.amountKurus;
    // Prices include the 10 percent tax, so the tax is 10/110 of the total, or one eleventh. A
    // total of 100000 gives 9090 tax, and the remainder of 90910 is a subtraction, so the two
    // parts always add up to the total.
    c.totals.vat.push_back({10, c.totals.totalKurus, c.totals.totalKurus / 11, c.totals.totalKurus - c.totals.totalKurus / 11});
    c.version = int(random() % 30) + 1;
    c.updatedAt = instant(175);
    return c;
}

// Generated once from a fixed seed and written by the records' own toJson, so both benchmarks read
// the same text in the form the records produce.
const std::string& bootstrapText()
{
    static const std::string text = [] {
        std::mt19937 random(20250305);
        PosBootstrap b;
        b.cursor = {2, 104200};
        b.hub = {QStringLiteral("hub-1"), QStringLiteral("rest-7"), QStringLiteral("Velmora Ocakbaşı"), 2, QStringLiteral("0.2.4")};
        b.openBusinessDate = QStringLiteral("2025-03-05");
        for (int n = 0; n < 600; ++n) {
            b.openChecks.push_back(makeCheck(n, random));
            // The reference is used only until the next push_back, which may move the vector's
            // elements. Filling the occupancy row from the stored check keeps the two in
            // agreement.
            const PosCheck& c = b.openChecks.back();
            b.occupancy.push_back({c.id, c.tableId, c.number, c.status, c.guestCount, c.openedAt, c.hubEpoch, c.version});
        }
        return b.toJson().dump();
    }();
    return text;
}

void BM_ParseAndDumpJson(benchmark::State& state)
{
    const std::string& text = bootstrapText();
    for (auto _ : state) {
        const Json json = Json::parse(text);
        std::string out = json.dump();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndDumpJson)->Unit(benchmark::kMillisecond);

// Does the same parse and dump as the baseline, with fromJson and toJson in between. What the
// ratio shows above 1 is therefore the cost of the records: 1.6 would mean 60 percent on top of
// the JSON work.
void BM_ReadAndWriteBootstrap(benchmark::State& state)
{
    const std::string& text = bootstrapText();
    for (auto _ : state) {
        const PosBootstrap bootstrap = PosBootstrap::fromJson(Json::parse(text));
        std::string out = bootstrap.toJson().dump();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadAndWriteBootstrap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Asking for the size also builds the text here, before any benchmark starts.
    std::printf("bootstrap text: %zu bytes\n", bootstrapText().size());
    return bench::runAndReportRatio(argc, argv, "bootstrap of 600 checks read into records and written back / plain JSON parse and dump",
                                    "BM_ReadAndWriteBootstrap", "BM_ParseAndDumpJson", 2.0);
}
