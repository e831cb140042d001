#include "seed.h"

namespace sandbox {

const std::vector<SeedStaff>& seedStaff()
{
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
    static const std::vector<SeedProduct> products = {
        {"c0a80001-0000-4000-8000-000000000201", "İzgara Köfte", "Ana Yemek", 32000, 10, kHotStationId},
        {"c0a80001-0000-4000-8000-000000000202", "Tavuk Şiş", "Ana Yemek", 28500, 10, kHotStationId},
        {"c0a80001-0000-4000-8000-000000000203", "Adana Dürüm", "Dürüm", 24000, 10, kHotStationId},
        {"c0a80001-0000-4000-8000-000000000204", "Çiğ Köfte Dürüm", "Dürüm", 12000, 10, kHotStationId},
        {"c0a80001-0000-4000-8000-000000000205", "Mercimek Çorbası", "Çorba", 9000, 10, kHotStationId},
        {"c0a80001-0000-4000-8000-000000000206", "Çoban Salata", "Salata", 11000, 10, kHotStationId},
        {"c0a80001-0000-4000-8000-000000000207", "Ayran", "İçecek", 3500, 20, kBarStationId},
        {"c0a80001-0000-4000-8000-000000000208", "Şalgam", "İçecek", 4000, 20, kBarStationId},
        {"c0a80001-0000-4000-8000-000000000209", "Künefe", "Tatlı", 16500, 10, kHotStationId},
    };
    return products;
}

const std::vector<SeedCustomer>& seedCustomers()
{
    static const std::vector<SeedCustomer> customers = {
        {"c0a80001-0000-4000-8000-000000000401", "Ayşe Yılmaz", "+905321112233",
         "Caferağa Mah. Moda Cad. No:12 D:3, Kadıköy/İstanbul", 40.9862, 29.0253},
        {"c0a80001-0000-4000-8000-000000000402", "Mehmet Demir", "+905334445566",
         "Osmanağa Mah. Söğütlüçeşme Cad. No:40, Kadıköy/İstanbul", 40.9905, 29.0289},
        {"c0a80001-0000-4000-8000-000000000403", "Zeynep Kaya", "+905357778899",
         "Rasimpaşa Mah. Rıhtım Cad. No:5, Kadıköy/İstanbul", 40.9948, 29.0221},
        {"c0a80001-0000-4000-8000-000000000404", "İsmail Çelik", "+905301231234",
         "Fenerbahçe Mah. Bağdat Cad. No:210, Kadıköy/İstanbul", 40.9765, 29.0412},
    };
    return customers;
}

} // namespace sandbox
