#pragma once

// Readers of command payload fields that refuse what the hub would refuse, and look-ups in the
// seeded menu and floor. Shared by the hub's command handlers.

#include "sandbox_support.h"
#include "seed.h"

#include <QString>

namespace sandbox {

inline bool isInteger(const Json& value)
{
    return value.is_number_integer() || value.is_number_unsigned();
}

inline std::string requiredText(const Json& payload, const char* key)
{
    const std::string value = str(payload, key);
    if (value.empty()) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Eksik alan: ") + key + ".");
    }
    return value;
}

inline qint64 requiredInteger(const Json& payload, const char* key, qint64 low, qint64 high)
{
    const auto it = payload.find(key);
    // An unsigned value beyond the signed range must not wrap into a small one.
    if (it == payload.end() || !isInteger(*it) || (it->is_number_unsigned() && it->get<quint64>() > quint64(high)) || it->get<qint64>() < low
        || it->get<qint64>() > high) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Eksik ya da hatalı alan: ") + key + ".");
    }
    return it->get<qint64>();
}

inline qint64 optionalInteger(const Json& payload, const char* key, qint64 fallback, qint64 low, qint64 high)
{
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null()) {
        return fallback;
    }
    return requiredInteger(payload, key, low, high);
}

inline bool requiredBoolean(const Json& payload, const char* key)
{
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_boolean()) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Eksik ya da hatalı alan: ") + key + ".");
    }
    return it->get<bool>();
}

/// A trimmed text of at most 250 characters; null when absent, null or blank.
inline Json optionalText(const Json& payload, const char* key)
{
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_string()) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Hatalı alan: ") + key + ".");
    }
    const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
    if (text.size() > 250) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Çok uzun alan: ") + key + ".");
    }
    return text.isEmpty() ? Json(nullptr) : Json(text.toStdString());
}

/// An array of non-empty texts with at least one element and at most `limit`.
inline std::vector<std::string> requiredIdList(const Json& payload, const char* key, std::size_t limit = 200)
{
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_array() || it->empty() || it->size() > limit) {
        throw HttpError(400, "VALIDATION_ERROR", std::string("Eksik ya da hatalı alan: ") + key + ".");
    }
    std::vector<std::string> ids;
    for (const Json& id : *it) {
        if (!id.is_string() || id.get<std::string>().empty()) {
            throw HttpError(400, "VALIDATION_ERROR", std::string("Hatalı alan: ") + key + ".");
        }
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

inline const SeedProduct* productById(const std::string& id)
{
    for (const SeedProduct& product : seedProducts()) {
        if (product.id == id)
            return &product;
    }
    return nullptr;
}

inline const SeedTable* tableById(const std::string& id)
{
    for (const SeedTable& table : seedTables()) {
        if (table.id == id)
            return &table;
    }
    return nullptr;
}

/// The seeded floor as wire lists: "areas", "tables" or "floorItems" (hub_floor.cpp).
[[nodiscard]] Json seedFloor(const char* list);

inline const std::string& areaNameOf(const SeedTable& table)
{
    return table.areaName;
}

} // namespace sandbox
