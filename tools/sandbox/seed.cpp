/*
 * Holds the fixed records of the seeded restaurant and works out what a delivery to a point costs.
 * Each table is a function-local static, built on first use and handed out by reference, so every
 * caller reads the same rows. For a delivery, seedRouteMeters turns coordinates into metres and
 * seedFeeBandOf turns metres into a fee band. seedRestaurantTariff writes the same bands out as
 * JSON, so the published tariff and the fee that is charged cannot drift apart.
 */
#include "seed.h"

#include <cmath>

namespace sandbox {

const std::vector<SeedStaff>& seedStaff()
{
    // Rows are filled by position, so their order must follow the struct's members. The kitchen
    // account alone names a station.
    static const std::vector<SeedStaff> staff = {
        {"c0a80001-0000-4000-8000-000000000101", "sahip@sandbox.velmora.test", "Selin Sahip", "OWNER", {}},
        {"c0a80001-0000-4000-8000-000000000102", "mudur@sandbox.velmora.test", "Mert Müdür", "MANAGER", {}},
        {"c0a80001-0000-4000-8000-000000000103", "kasiyer@sandbox.velmora.test", "Kader Kasiyer", "CASHIER", {}},
        {"c0a80001-0000-4000-8000-000000000104", "garson@sandbox.velmora.test", "Gökhan Garson", "WAITER", {}},
        {"c0a80001-0000-4000-8000-000000000105", "mutfak@sandbox.velmora.test", "Mustafa Mutfak", "KITCHEN", {kHotStationId}},
        {"c0a80001-0000-4000-8000-000000000106", "paket@sandbox.velmora.test", "Pınar Paket", "DELIVERY_DESK", {}},
        {"c0a80001-0000-4000-8000-000000000107", "izleyici@sandbox.velmora.test", "İpek İzleyici", "VIEWER", {}},
    };
    return staff;
}

const std::vector<SeedProduct>& seedProducts()
{
    // Prices are in kuruş, so 32000 is 320 lira. The columns after the name are category, price,
    // VAT percent, station, description, active and preparation minutes; one soup is switched off,
    // which gives activeSeedProducts something to leave out.
    static const std::vector<SeedProduct> products = {
        {"c0a80001-0000-4000-8000-000000000201", "İzgara Köfte", "Ana Yemek", 32000, 10, kHotStationId, "Közlenmiş biber ve domates ile", true, 15},
        {"c0a80001-0000-4000-8000-000000000202", "Tavuk Şiş", "Ana Yemek", 28500, 10, kHotStationId, "Bulgur pilavı ile", true, 18},
        {"c0a80001-0000-4000-8000-000000000203", "Adana Dürüm", "Dürüm", 24000, 10, kHotStationId, "Acılı, lavaşa sarılı", true, 12},
        {"c0a80001-0000-4000-8000-000000000204", "Çiğ Köfte Dürüm", "Dürüm", 12000, 10, kHotStationId, "", true, 5},
        {"c0a80001-0000-4000-8000-000000000205", "Mercimek Çorbası", "Çorba", 9000, 10, kHotStationId, "Limon ve kıtır ekmek ile", true, 5},
        {"c0a80001-0000-4000-8000-000000000206", "Çoban Salata", "Salata", 11000, 10, kHotStationId, "", true, 5},
        {"c0a80001-0000-4000-8000-000000000207", "Ayran", "İçecek", 3500, 20, kBarStationId, "", true, 0},
        {"c0a80001-0000-4000-8000-000000000208", "Şalgam", "İçecek", 4000, 20, kBarStationId, "Acılı ya da acısız", true, 0},
        {"c0a80001-0000-4000-8000-000000000209", "Künefe", "Tatlı", 16500, 10, kHotStationId, "Antep fıstıklı", true, 10},
        {"c0a80001-0000-4000-8000-000000000210", "Kaşarlı Köfte", "Ana Yemek", 34000, 10, kHotStationId, "Eriyen kaşar ile", true, 15},
        {"c0a80001-0000-4000-8000-000000000211", "Piyaz", "Salata", 9000, 10, kHotStationId, "Kuru fasulye, soğan, maydanoz", true, 5},
        {"c0a80001-0000-4000-8000-000000000212", "İşkembe Çorbası", "Çorba", 11000, 10, kHotStationId, "Sarımsaklı sirke ile", false, 5},
        {"c0a80001-0000-4000-8000-000000000213", "Sütlaç", "Tatlı", 8500, 10, kHotStationId, "Fırında", true, 0},
        {"c0a80001-0000-4000-8000-000000000214", "Çay", "İçecek", 1500, 20, kBarStationId, "İnce belli bardakta", true, 0},
        {"c0a80001-0000-4000-8000-000000000215", "Türk Kahvesi", "İçecek", 6000, 20, kBarStationId, "", true, 5},
        {"c0a80001-0000-4000-8000-000000000216", "Kıymalı Pide", "Pide", 22000, 10, kHotStationId, "", true, 20},
        {"c0a80001-0000-4000-8000-000000000217", "Kaşarlı Pide", "Pide", 21000, 10, kHotStationId, "", true, 20},
    };
    return products;
}

std::vector<SeedProduct> activeSeedProducts()
{
    // The products are copied, so the caller may change the list without touching the menu.
    std::vector<SeedProduct> active;
    for (const SeedProduct& product : seedProducts()) {
        if (product.active)
            active.push_back(product);
    }
    return active;
}

const std::vector<SeedCustomer>& seedCustomers()
{
    // The coordinates stand latitude first, the order in which seedRouteMeters takes them.
    static const std::vector<SeedCustomer> customers = {
        {"c0a80001-0000-4000-8000-000000000401", "Ayşe Yılmaz", "+905321112233", "Caferağa Mah. Moda Cad. No:12 D:3, Kadıköy/İstanbul", 40.9862,
         29.0253},
        {"c0a80001-0000-4000-8000-000000000402", "Mehmet Demir", "+905334445566", "Osmanağa Mah. Söğütlüçeşme Cad. No:40, Kadıköy/İstanbul", 40.9905,
         29.0289},
        {"c0a80001-0000-4000-8000-000000000403", "Zeynep Kaya", "+905357778899", "Rasimpaşa Mah. Rıhtım Cad. No:5, Kadıköy/İstanbul", 40.9948,
         29.0221},
        {"c0a80001-0000-4000-8000-000000000404", "İsmail Çelik", "+905301231234", "Fenerbahçe Mah. Bağdat Cad. No:210, Kadıköy/İstanbul", 40.9765,
         29.0412},
    };
    return customers;
}

const std::vector<SeedFeeBand>& seedFeeBands()
{
    // The bands must stay in ascending order of their limit, because seedFeeBandOf takes the first
    // one that fits.
    static const std::vector<SeedFeeBand> bands = {
        {"B1", "0–3 km", 3000, 4000},
        {"B2", "3–5 km", 5000, 5500},
        {"B3", "5 km üzeri", 15000, 7000},
    };
    return bands;
}

const SeedFeeBand& seedFeeBandOf(qint64 routeMeters)
{
    for (const SeedFeeBand& band : seedFeeBands()) {
        // The limit belongs to its band: 3000 m costs 4000 kuruş and 3001 m costs 5500.
        if (routeMeters <= band.upToMeters)
            return band;
    }
    // A route past the last limit, such as 20000 m, still pays the last band's 7000. The table
    // must therefore never be empty.
    return seedFeeBands().back();
}

Json seedRestaurantTariff()
{
    Json bands = Json::array();
    for (const SeedFeeBand& band : seedFeeBands())
        bands.push_back({{"upToMeters", band.upToMeters}, {"feeKurus", band.feeKurus}});
    // A package that comes back costs its service fee and the return fee on top, brought back or not.
    const Json rule = {{"mode", "ORDER_FEE"}, {"multiplier", 1}, {"extraKurus", kSeedReturnFeeKurus}};
    // Both cases share one rule, so a returned package whose own fee is 5500 costs 5500 + 2500 =
    // 8000 kuruş whether or not the goods come back.
    return {{"deliveryFeeKurus", kSeedFlatDeliveryFeeKurus},
            {"deliveryFeeDistanceBands", bands},
            {"returnPricing", {{"withReturn", rule}, {"withoutReturn", rule}}}};
}

// Treats the ground around the restaurant as flat, which is close enough over a city's distances,
// and works with the offsets from the restaurant in radians.
qint64 seedRouteMeters(double lat, double lng)
{
    // The restaurant stands at 40.9871, 29.0267 (Caferağa).
    constexpr double kEarthMeters = 6371000.0;
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const double dLat = (lat - 40.9871) * kRadians;
    // A degree of longitude is shorter than one of latitude away from the equator; the cosine,
    // about 0.755 here, corrects for it.
    const double dLng = (lng - 29.0267) * kRadians * std::cos(40.9871 * kRadians);
    // The factor 4/3 turns the straight line into a road distance. A point 0.01 degrees due north
    // is about 1112 m away and gives 1483 m, which falls in band B1.
    return static_cast<qint64>(std::llround(std::sqrt(dLat * dLat + dLng * dLng) * kEarthMeters * 4.0 / 3.0));
}

} // namespace sandbox
