/*
 * Keeps an address draft consistent while its parts arrive from option lists, typed text, saved
 * records and the map. `options` turns the levels chosen so far into a request; the user's pick
 * goes to `choose`, which stores the label, drops the later levels and works out which point still
 * holds. The context read can finish after the draft has changed or gone, so it checks both before
 * it writes. `catalogPointFor` needs no draft: it takes the components and a lookup, and tries the
 * building number before the street.
 */
#include "domain/address/address_draft.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/text.h"
#include "cloud/api.h"

namespace domain {

namespace {

constexpr int kQueryLimit = 80;

QCoro::Task<Json> unauthenticatedGet(QPointer<cloud::Api> api, QString request)
{
    if (!api)
        throw core::ApiException(core::apiText::somethingWrong);
    auto task = api->raw(std::move(request));
    co_return co_await std::move(task);
}

QCoro::Task<Json> authenticatedGet(QPointer<cloud::Api> api, QString request)
{
    if (!api)
        throw core::ApiException(core::apiText::sessionChanged, 401);
    auto task = api->get(std::move(request));
    co_return co_await std::move(task);
}

/// The options of an answer: objects with a non-empty label, the first of each label kept.
std::vector<Json> keptOptions(const Json& data)
{
    std::vector<Json> kept;
    QStringList seen;
    for (Json& option : core::rowsAt(data, "options")) {
        const QString label = core::textAt(option, "label");
        if (label.isEmpty() || seen.contains(label))
            continue;
        seen << label;
        kept.push_back(std::move(option));
    }
    return kept;
}

QString wireTrimmed(const Json& components, const char* key)
{
    return core::textAt(components, key).trimmed();
}

} // namespace

const std::array<AddressLevel, kAddressLevelCount>& addressLevels()
{
    static const std::array<AddressLevel, kAddressLevelCount> levels {{
        {QStringLiteral("PROVINCE"), QStringLiteral("province"), QStringLiteral("İl")},
        {QStringLiteral("DISTRICT"), QStringLiteral("district"), QStringLiteral("İlçe")},
        {QStringLiteral("NEIGHBORHOOD"), QStringLiteral("neighborhood"), QStringLiteral("Mahalle")},
        {QStringLiteral("STREET"), QStringLiteral("street"), QStringLiteral("Cadde / Sokak")},
        {QStringLiteral("BUILDING_NUMBER"), QStringLiteral("buildingNumber"), QStringLiteral("Bina No")},
    }};
    return levels;
}

const QStringList& addressFreeTextKeys()
{
    static const QStringList keys {QStringLiteral("apartmentNumber"), QStringLiteral("buildingName"), QStringLiteral("additionalText")};
    return keys;
}

QString addressQuery(const QList<QPair<QString, QString>>& parameters)
{
    // Works on UTF-8 bytes, so one letter can give several groups: "Kadıköy" becomes
    // "Kad%C4%B1k%C3%B6y".
    const auto encode = [](const QString& text) {
        QByteArray out;
        for (const char byte : text.toUtf8()) {
            // `char` may be signed; without the cast a byte such as 0xC4 could be negative, and `c
            // >> 4` would index `hex` out of range. As unsigned it gives 12 and 4, written "C4".
            const auto c = static_cast<unsigned char>(byte);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
                out.append(static_cast<char>(c));
            } else if (c == ' ') {
                out.append('+');
            } else {
                static const char hex[] = "0123456789ABCDEF";
                out.append('%');
                out.append(hex[c >> 4]);
                out.append(hex[c & 0x0F]);
            }
        }
        return QString::fromLatin1(out);
    };
    QStringList pairs;
    for (const auto& [name, value] : parameters)
        pairs << encode(name) + QLatin1Char('=') + encode(value);
    return pairs.join(QLatin1Char('&'));
}

// --- AddressDraft ----------------------------------------------------------------------------

AddressDraft::AddressDraft(cloud::Api* client, QString path, AddressLookup lookupFn, QObject* parent)
    : QObject(parent)
    , api(client)
    , optionsPath(std::move(path))
    , lookup(std::move(lookupFn))
{
    if (!lookup) {
        QPointer<cloud::Api> guard(client);
        // The lambda is no coroutine itself. It passes the guard and the request by value, so the
        // running task owns its copies and still works if `lookup` is replaced or destroyed
        // meanwhile.
        lookup = [guard](QString request) { return authenticatedGet(guard, std::move(request)); };
    }
}

AddressDraft* AddressDraft::registration(cloud::Api& client, QObject* parent)
{
    QPointer<cloud::Api> guard(&client);
    return new AddressDraft(
        &client, kRegistrationOptionsPath, [guard](QString request) { return unauthenticatedGet(guard, std::move(request)); }, parent);
}

QString AddressDraft::value(const QString& key) const
{
    for (const auto& [name, text] : values) {
        if (name == key)
            return text;
    }
    return {};
}

// Overwrites in place, so no second entry arises for a key and its position stays; a key that was
// removed and is set again moves to the end.
void AddressDraft::setValue(const QString& key, const QString& text)
{
    for (auto& entry : values) {
        if (entry.first == key) {
            entry.second = text;
            return;
        }
    }
    values.append({key, text});
}

void AddressDraft::removeValue(const QString& key)
{
    values.removeIf([&key](const QPair<QString, QString>& entry) { return entry.first == key; });
}

Json AddressDraft::components() const
{
    Json result = Json::object();
    for (const auto& [key, text] : values) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            result[core::toStd(key)] = core::toStd(trimmed);
    }
    return result;
}

QString AddressDraft::fullText() const
{
    QStringList parts {value(QStringLiteral("neighborhood")), value(QStringLiteral("street")), value(QStringLiteral("buildingName"))};
    if (const QString number = value(QStringLiteral("buildingNumber")); !number.isEmpty())
        parts << QStringLiteral("No: ") + number;
    if (const QString apartment = value(QStringLiteral("apartmentNumber")); !apartment.isEmpty())
        parts << QStringLiteral("Daire: ") + apartment;
    parts << value(QStringLiteral("additionalText"));
    const QString district = value(QStringLiteral("district"));
    const QString province = value(QStringLiteral("province"));
    // Without this test a lone "/" would be added when both are empty, and the removal below,
    // which drops only empty parts, would leave it in the text.
    if (!district.isEmpty() || !province.isEmpty())
        parts << district + QLatin1Char('/') + province;
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

bool AddressDraft::complete() const
{
    for (int level = kProvinceLevel; level <= kStreetLevel; ++level) {
        if (value(addressLevels()[level].key).isEmpty())
            return false;
    }
    return true;
}

bool AddressDraft::needsPin() const
{
    return complete() && !point;
}

bool AddressDraft::pinRequired() const
{
    // A street point is not enough here: with `point` taken from the street, `exactPoint` is false
    // and the user must still pin, although `needsPin` already answers false. A manual pin ends
    // the demand whatever `exactPoint` says.
    return complete() && !manualPin && (!point || !exactPoint);
}

bool AddressDraft::canSelect(int level) const
{
    if (level <= 0)
        return level == 0;
    if (level >= kAddressLevelCount)
        return false;
    return !value(addressLevels()[level - 1].key).isEmpty();
}

std::optional<AddressMapStart> AddressDraft::mapStart() const
{
    if (point)
        return AddressMapStart {*point, 17};
    if (streetPoint)
        return AddressMapStart {*streetPoint, 17};
    // Finest level first, so the search ends at the closest known place: with points for levels 0
    // and 1 only, the map opens on the district at zoom 13.
    static const std::array<std::pair<int, int>, 3> levelZooms {{{kNeighborhoodLevel, 15}, {kDistrictLevel, 13}, {kProvinceLevel, 10}}};
    for (const auto& [level, zoom] : levelZooms) {
        if (const auto found = levelPoints.find(level); found != levelPoints.end())
            return AddressMapStart {found->second, zoom};
    }
    if (restaurantPoint)
        return AddressMapStart {*restaurantPoint, 17};
    return std::nullopt;
}

Json AddressDraft::pointJson() const
{
    return point ? core::pointJson(*point) : Json();
}

void AddressDraft::notify()
{
    if (!disposed)
        Q_EMIT changed();
}

void AddressDraft::initialize(const Json& restaurant)
{
    // The new generation makes the answer of an earlier context read stale. `g` goes along with
    // the read started below, so that it can tell whether it is still wanted.
    const quint64 g = ++generation;
    const Json pickup = core::objAt(restaurant, "pickupAddress");
    const Json pickupComponents = core::objAt(pickup, "components");
    setValue(QStringLiteral("province"), core::textAt(pickupComponents, "province"));
    setValue(QStringLiteral("district"), core::textAt(pickupComponents, "district"));
    point.reset();
    streetPoint.reset();
    levelPoints.clear();
    manualPin = false;
    // The pickup point goes through the point reader like every other point of the cloud.
    restaurantPoint = core::point(core::field(pickup, "point"));
    notify();
    if (restaurantPoint)
        core::fireAndForget(loadContext(QPointer<AddressDraft>(this), api, g, *restaurantPoint), QStringLiteral("address context"));
}

// Static, with the draft passed as a `QPointer`, because the draft can be destroyed while the
// request is pending. A failure is noted in a flag and acted on only after the staleness test, so
// a late failure shows no notice either.
QCoro::Task<void> AddressDraft::loadContext(QPointer<AddressDraft> self, QPointer<cloud::Api> api, quint64 g, core::MapPoint at)
{
    const Json coordinates = core::pointJson(at);
    const QString request = QStringLiteral("/maps/address-context?")
                            + addressQuery({{QStringLiteral("latitude"), core::textOf(coordinates["latitude"])},
                                            {QStringLiteral("longitude"), core::textOf(coordinates["longitude"])}});
    bool failed = false;
    Json context;
    try {
        auto task = authenticatedGet(api, request);
        const Json answer = co_await std::move(task);
        context = core::objAt(answer, "context");
    } catch (...) {
        core::logDroppedFailure(u"address context read");
        failed = true;
    }
    // `self` is tested first, since the other two tests read through it. `choose`, `load` and
    // `initialize` move the generation, so a newer province is not overwritten; `placePin` and
    // `update` do not, and the answer still applies after them.
    if (!self || self->disposed || self->generation != g)
        co_return;
    if (failed) {
        self->notice = kContextFailedNotice;
    } else {
        for (const char* key : {"province", "district"}) {
            const QString text = core::textAt(context, key);
            if (!text.isEmpty())
                self->setValue(QString::fromLatin1(key), text);
        }
    }
    self->notify();
}

void AddressDraft::load(const Json& address)
{
    ++generation;
    values.clear();
    const Json saved = core::objAt(address, "components");
    for (const auto& [key, member] : saved.items()) {
        const QString text = core::textOf(member).trimmed();
        if (!text.isEmpty())
            values.append({QString::fromStdString(key), text});
    }
    const std::optional<core::MapPoint> p = core::point(core::field(address, "point"));
    point = p;
    streetPoint.reset();
    levelPoints.clear();
    // A saved point counts as exact to the building, so `pinRequired` does not ask for it again. A
    // complete record without a point and not marked MANUAL does ask.
    exactPoint = p.has_value();
    manualPin = core::textAt(address, "pinSource") == QLatin1String("MANUAL");
    notice.reset();
    edited = true;
    notify();
}

void AddressDraft::reset(const Json& restaurant)
{
    values.clear();
    streetPoint.reset();
    point.reset();
    levelPoints.clear();
    manualPin = false;
    exactPoint = false;
    notice.reset();
    // Runs last: it fills in province and district again, moves the generation and notifies, so
    // this method does none of that itself. The option cache and `edited` stay as they were.
    initialize(restaurant);
}

// Names the earlier levels in fixed order, so equal choices give equal text, which `optionCache`
// uses as its key: level 2 gives level, province, district. The level must be 0 to 4, as it
// indexes `addressLevels` unchecked; `options` tests that first.
QString AddressDraft::optionsRequest(int level) const
{
    QList<QPair<QString, QString>> query {{QStringLiteral("level"), addressLevels()[level].wire}};
    for (int earlier = 0; earlier < level; ++earlier)
        query.append({addressLevels()[earlier].key, value(addressLevels()[earlier].key)});
    return optionsPath + QLatin1Char('?') + addressQuery(query);
}

// Not a coroutine: the request text and the cached list are fixed at the call, from the draft as
// it is then. `fetchOptions` gets its own copies, so later choices do not alter a running request.
// A refresh skips the cached list, and its answer replaces that entry.
QCoro::Task<std::vector<Json>> AddressDraft::options(int level, bool refresh)
{
    std::optional<QString> request;
    std::optional<std::vector<Json>> cached;
    if (level >= 0 && level < kAddressLevelCount && canSelect(level)) {
        request = optionsRequest(level);
        if (const auto found = optionCache.find(*request); !refresh && found != optionCache.end())
            cached = found->second;
    }
    return fetchOptions(QPointer<AddressDraft>(this), lookup, std::move(request), std::move(cached));
}

QCoro::Task<std::vector<Json>> AddressDraft::fetchOptions(QPointer<AddressDraft> self, AddressLookup lookupFn, std::optional<QString> request,
                                                          std::optional<std::vector<Json>> cached)
{
    if (!request)
        co_return std::vector<Json> {};
    if (cached)
        co_return std::move(*cached);
    if (!lookupFn)
        throw core::ApiException(kOptionsUnavailable);
    auto task = lookupFn(*request);
    const Json data = co_await std::move(task);
    if (core::textAt(data, "status") != QLatin1String("AVAILABLE"))
        throw core::ApiException(kOptionsUnavailable, 0, QString(), Json::object());
    std::vector<Json> kept = keptOptions(data);
    // No generation test is needed: the key is the request text, so a late answer is filed under
    // the choices it was asked for. The draft itself may be gone by now, hence the check.
    if (self)
        self->optionCache[*request] = kept;
    co_return kept;
}

// Relies on the order of the levels: a choice drops what was chosen after it, and the point is
// then worked out from what remains. Free-text parts are left alone.
void AddressDraft::choose(int level, const Json& option)
{
    if (level < 0 || level >= kAddressLevelCount)
        return;
    edited = true;
    ++generation;
    notice.reset();
    setValue(addressLevels()[level].key, core::textAt(option, "label").trimmed());
    for (int later = level + 1; later < kAddressLevelCount; ++later)
        removeValue(addressLevels()[later].key);
    manualPin = false;
    const std::optional<core::MapPoint> p = core::point(core::field(option, "point"));
    // Only a building number with its own point is exact. A number without one takes the street's
    // point below and leaves this false.
    exactPoint = level == kBuildingNumberLevel && p.has_value();
    // Drops the points from this level down to the neighbourhood: choosing a district erases 1 and
    // 2 and keeps the province's 0. For a street or building number the loop does not run.
    for (int index = level; index <= kNeighborhoodLevel; ++index)
        levelPoints.erase(index);
    if (level < kStreetLevel && p)
        levelPoints[level] = *p;
    if (level < kStreetLevel) {
        streetPoint.reset();
        point.reset();
    } else if (level == kStreetLevel) {
        streetPoint = p;
        point = streetPoint;
    } else {
        point = p ? p : streetPoint;
    }
    notify();
}

void AddressDraft::placePin(const Json& pin)
{
    const std::optional<core::MapPoint> p = core::point(pin);
    if (!p)
        return;
    edited = true;
    point = p;
    manualPin = true;
    notice.reset();
    notify();
}

void AddressDraft::update(const QString& key, const QString& text)
{
    edited = true;
    setValue(key, text);
    notify();
}

void AddressDraft::dispose()
{
    // The flag also makes a pending context read drop its answer; the disconnect then removes the
    // listeners of `changed`.
    disposed = true;
    disconnect(this, &AddressDraft::changed, nullptr, nullptr);
}

// --- catalogue point -------------------------------------------------------------------------

namespace {

/// The point of the option whose folded label equals the folded query, or none. (Only an equal
/// label counts: the first option of a list may lie on another street altogether.)
QCoro::Task<std::optional<core::MapPoint>> findCatalogPoint(AddressLookup lookup, QString level, Json components, QString query)
{
    QList<QPair<QString, QString>> parameters {{QStringLiteral("level"), level}};
    for (const char* key : {"province", "district", "neighborhood"})
        parameters.append({QString::fromLatin1(key), wireTrimmed(components, key)});
    if (level == QLatin1String("BUILDING_NUMBER"))
        parameters.append({QStringLiteral("street"), wireTrimmed(components, "street")});
    // The request carries at most 80 characters of the text, but the comparison below uses all of
    // it, so a label that equals only the cut part is not accepted.
    parameters.append({QStringLiteral("query"), query.left(kQueryLimit)});
    auto task = lookup(AddressDraft::kDefaultOptionsPath + QLatin1Char('?') + addressQuery(parameters));
    const Json data = co_await std::move(task);
    if (core::textAt(data, "status") != QLatin1String("AVAILABLE"))
        co_return std::nullopt;
    const QString wanted = core::searchKey(query);
    for (const Json& option : core::rowsAt(data, "options")) {
        // The first equal label ends the search even when it has no readable point; the result is
        // then none.
        if (core::searchKey(core::textAt(option, "label").trimmed()) == wanted)
            co_return core::point(core::field(option, "point"));
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<CatalogPoint>> catalogPointFor(Json components, AddressLookup lookup)
{
    for (const char* key : {"province", "district", "neighborhood", "street"}) {
        if (wireTrimmed(components, key).isEmpty())
            co_return std::nullopt;
    }
    if (!lookup)
        co_return std::nullopt;
    const QString building = wireTrimmed(components, "buildingNumber");
    if (!building.isEmpty()) {
        // A number that is unknown or has no point leads on to the street. An exception from this
        // request goes straight to the caller, and the street is not asked.
        auto task = findCatalogPoint(lookup, QStringLiteral("BUILDING_NUMBER"), components, building);
        if (const std::optional<core::MapPoint> found = co_await std::move(task))
            co_return CatalogPoint {*found, true};
    }
    auto task = findCatalogPoint(lookup, QStringLiteral("STREET"), components, wireTrimmed(components, "street"));
    if (const std::optional<core::MapPoint> found = co_await std::move(task))
        co_return CatalogPoint {*found, false};
    co_return std::nullopt;
}

} // namespace domain
