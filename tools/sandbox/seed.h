#pragma once

// The seeded restaurant that both the cloud stand-in and the hub stand-in serve: one center,
// one restaurant, its staff of every role, its menu and its tables. Identifiers are fixed, so
// that scripts and tests can name them.

#include "base/json.h"

#include <QtGlobal>

#include <string>
#include <vector>

namespace sandbox {

struct SeedStaff {
    std::string id;
    std::string email;
    std::string fullName;
    std::string role; // restaurant staff role wire text
    std::vector<std::string> kitchenStationIds;
};

/// A product of the restaurant's one menu: the cloud's own menu lists it and the hub sells it.
struct SeedProduct {
    std::string id;
    std::string name;
    std::string category;
    qint64 priceKurus;
    int vatRatePercent;
    std::string stationId;
    std::string description;
    bool active = true;
    int prepMinutes = 0;
};

/// A table of the seeded floor (the default layout of the seeded restaurant).
struct SeedTable {
    std::string id;
    std::string areaId;
    std::string areaName;
    std::string name;
    int seats;
    double x;
    double y;
    std::string shape; // wire text
    int w;
    int h;
    int rotation;
};

struct SeedCustomer {
    std::string id;
    std::string fullName;
    std::string phone;
    std::string address;
    double lat;
    double lng;
};

inline constexpr const char* kCenterId = "c0a80001-0000-4000-8000-000000000001";
inline constexpr const char* kRestaurantId = "c0a80001-0000-4000-8000-000000000010";
inline constexpr const char* kOtherRestaurantId = "c0a80001-0000-4000-8000-000000000011";
inline constexpr const char* kHubId = "c0a80001-0000-4000-8000-000000000020";
inline constexpr const char* kRestaurantName = "Sandbox Köfte Evi";
inline constexpr const char* kCenterName = "Kadıköy Takip Merkezi";
inline constexpr const char* kHotStationId = "station-hot";
inline constexpr const char* kBarStationId = "station-bar";
/// The account whose membership the center turned down; signing in with it is refused.
inline constexpr const char* kRejectedEmail = "reddedilen@sandbox.velmora.test";
/// The staff member who was invited and has not chosen a password yet.
inline constexpr const char* kInvitedEmail = "davetli@sandbox.velmora.test";

[[nodiscard]] const std::vector<SeedStaff>& seedStaff();
/// The menu, in menu order: its categories appear in the order of their first product. The first
/// nine keep their places (scripts and tests name them by index and id).
[[nodiscard]] const std::vector<SeedProduct>& seedProducts();
/// The products on sale (the menu without the ones switched off).
[[nodiscard]] std::vector<SeedProduct> activeSeedProducts();
/// The point-of-sale stock cards and recipes the cloud's configuration starts with (cloud_stock.cpp).
[[nodiscard]] Json seedStockCards();
[[nodiscard]] Json seedStockRecipes();
/// The floor's tables (hub_floor.cpp).
[[nodiscard]] const std::vector<SeedTable>& seedTables();
[[nodiscard]] const std::vector<SeedCustomer>& seedCustomers();

/// A distance band of the center's package service-fee tariff.
struct SeedFeeBand {
    const char* key;
    const char* label;
    qint64 upToMeters;
    qint64 feeKurus;
};

/// The center's tariff for the restaurant, the one the restaurant record carries and the
/// service-fee statement charges by: fees by distance band (the last band takes every longer
/// route), the flat fee of a package, and the fee a returned package costs on top of its own.
[[nodiscard]] const std::vector<SeedFeeBand>& seedFeeBands();
inline constexpr qint64 kSeedFlatDeliveryFeeKurus = 4000;
inline constexpr qint64 kSeedReturnFeeKurus = 2500;
/// The band of a route (the last one beyond its limit).
[[nodiscard]] const SeedFeeBand& seedFeeBandOf(qint64 routeMeters);
/// The tariff as the restaurant record carries it: "deliveryFeeKurus", "deliveryFeeDistanceBands"
/// and "returnPricing".
[[nodiscard]] Json seedRestaurantTariff();
/// The road distance from the restaurant to a point, in metres (the straight line and a third).
[[nodiscard]] qint64 seedRouteMeters(double lat, double lng);

} // namespace sandbox
