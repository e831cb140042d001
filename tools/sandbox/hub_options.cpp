// The options a line is ordered with: each chosen option must be an active option of one of the
// option groups the configuration gives the product, and no group may hold more than its
// maximum. The line keeps them in the configuration's order with their group and price.

#include "hub.h"

#include <set>

namespace sandbox {

Json Hub::chosenOptions(const std::string& productId, const Json& optionIds) const
{
    const HttpError invalid(422, "OPTION_SELECTION_INVALID", "Seçenekler geçersiz. Yeniden seçin.");
    if (optionIds.is_null())
        return Json::array();
    if (!optionIds.is_array())
        throw HttpError(400, "VALIDATION_ERROR", "Hatalı alan: optionIds.");
    std::set<std::string> wanted;
    for (const Json& id : optionIds) {
        if (!id.is_string() || !wanted.insert(id.get<std::string>()).second)
            throw invalid;
    }
    if (wanted.empty())
        return Json::array();

    const Json config = configJson();
    std::set<std::string> groupIds;
    for (const Json& setting : config.value("productSettings", Json::array())) {
        if (!setting.is_object() || setting.value("productId", std::string()) != productId)
            continue;
        for (const Json& id : setting.value("optionGroupIds", Json::array())) {
            if (id.is_string())
                groupIds.insert(id.get<std::string>());
        }
    }
    Json options = Json::array();
    size_t found = 0;
    for (const Json& group : config.value("optionGroups", Json::array())) {
        if (!group.is_object() || !groupIds.contains(group.value("id", std::string())))
            continue;
        qint64 inGroup = 0;
        for (const Json& option : group.value("options", Json::array())) {
            if (!option.is_object() || !wanted.contains(option.value("id", std::string())))
                continue;
            if (!option.value("active", false))
                throw invalid;
            ++inGroup;
            ++found;
            options.push_back({{"optionId", option["id"]},
                               {"groupId", group["id"]},
                               {"groupName", group.value("name", std::string())},
                               {"name", option.value("name", std::string())},
                               {"priceDeltaKurus", option.value("priceDeltaKurus", qint64(0))}});
        }
        if (inGroup > group.value("maxSelect", qint64(1)))
            throw invalid;
    }
    if (found != wanted.size())
        throw invalid;
    return options;
}

qint64 Hub::optionsDelta(const Json& options)
{
    qint64 delta = 0;
    for (const Json& option : options)
        delta += option.value("priceDeltaKurus", qint64(0));
    return delta;
}

} // namespace sandbox
