#pragma once

// A store fed with a small menu, configuration and open check, connected to a fake hub on
// loopback, and a window laid out like the application's root (toasts over a navigator).

#include "net/http_client.h"
#include "pos/client/pos_store.h"
#include "pos/models/bootstrap.h"
#include "support/app_window.h"
#include "support/fake_http_server.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kit_test {

inline QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

inline Json product(const char* id, const char* name, const char* category, qint64 price, bool active = true)
{
    return Json {{"id", id}, {"name", name}, {"category", category}, {"priceKurus", price}, {"active", active}};
}

inline Json openCheck(const char* id, qint64 version, Json lines = Json::array())
{
    return Json {{"id", id},
                 {"hubEpoch", 1},
                 {"version", version},
                 {"status", "OPEN"},
                 {"number", 7},
                 {"orderType", "DINE_IN"},
                 {"tableName", "5"},
                 {"businessDate", "2025-03-05"},
                 {"lines", std::move(lines)}};
}

/// A bootstrap of the hub on the business day 2025-03-05.
inline Json bootstrapJson(Json products, Json config = Json::object(), Json checks = Json::array(), Json me = Json::object())
{
    return Json {{"cursor", Json {{"hubEpoch", 1}, {"seq", 10}}},
                 {"serverTime", "2025-03-05T09:00:00.000Z"},
                 {"hub", Json {{"hubId", "hub-1"}, {"restaurantId", "rest-1"}, {"restaurantName", "Lokanta"}, {"hubEpoch", 1}}},
                 {"openBusinessDate", "2025-03-05"},
                 {"me", me.empty() ? Json {{"userId", "user-1"}, {"fullName", "Ayşe"}} : me},
                 {"config", config},
                 {"products", products},
                 {"openChecks", checks},
                 {"sync", Json {{"cloudOnline", true}, {"pendingOps", 0}}}};
}

/// The fixture menu: three categories, nine products.
inline Json menu()
{
    return Json::array({product("p-ayran", "Ayran", "İçecekler", 2500), product("p-cay", "Çay", "İçecekler", 1500),
                        product("p-su", "Su bardak", "İçecekler", 1000), product("p-kofte", "Izgara Köfte", "Ana yemek", 24000),
                        product("p-ispanak", "ISPANAK", "Ana yemek", 18000), product("p-pilav", "Pilav", "Ana yemek", 6000),
                        product("p-sutlac", "Sütlaç", "Tatlı", 9000), product("p-baklava", "Baklava", "Tatlı", 15000),
                        product("p-kunefe", "Künefe", "Tatlı", 16000)});
}

struct HubStore {
    testing_support::FakeHttpServer hub;
    std::shared_ptr<net::HttpClient> client = std::make_shared<net::HttpClient>();
    std::unique_ptr<pos::client::PosStore> store = std::make_unique<pos::client::PosStore>();

    void connect(const Json& bootstrap)
    {
        store->setHubApi(std::make_shared<const pos::client::HubApi>(hub.baseUrl(), client, QStringLiteral("dev-1"), QStringLiteral("tok")));
        store->applyBootstrap(pos::PosBootstrap::fromJson(bootstrap));
    }
    /// Passes a marker request through the store's client (see FakeHttpServer::passMarker): the
    /// proof a test waits on before asserting that no command went out.
    void passMarker() { hub.passMarker(*client); }
};

inline void ensureTheme()
{
    testing_support::applyTestTheme();
}

/// The application's root window; the first page has no margins.
struct Window : testing_support::AppWindow {
    explicit Window(QSize size = {1200, 800})
        : AppWindow(size, true)
    {
    }
};

using testing_support::click;

} // namespace kit_test
