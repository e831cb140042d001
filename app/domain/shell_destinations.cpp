/*
 * Decides which pages of the shell a staff member sees, how they split over the salon and paket
 * sides, and which page opens first. Built-in pages take their facts from a fixed table and
 * switches, pages added at run time from the DestinationFacts they came with; the numeric id tells
 * the two apart. The rail, the landing page and the compact bar all rest on visibleFor, so a
 * permission changed there moves them together. The page list and the added facts are shared
 * statics, while the users' stored sides come in and go out as JSON text.
 */
#include "domain/shell_destinations.h"

#include "base/dropped_failure.h"
#include "base/json.h"

#include <algorithm>

namespace domain {

using P = core::RestaurantPermission;
using D = ShellDestination;

QString sideName(ShellSide side)
{
    return side == ShellSide::salon ? QStringLiteral("salon") : QStringLiteral("paket");
}

QString sideLabel(ShellSide side)
{
    return side == ShellSide::salon ? QStringLiteral("Salon") : QStringLiteral("Paket");
}

std::optional<ShellSide> parseShellSide(const QString& text)
{
    if (text == QLatin1String("salon"))
        return ShellSide::salon;
    if (text == QLatin1String("paket"))
        return ShellSide::paket;
    return std::nullopt;
}

ShellSide otherSide(ShellSide side)
{
    return side == ShellSide::salon ? ShellSide::paket : ShellSide::salon;
}

namespace {

// Ids from here up belong to added pages. This needs settings to stay the last built-in value: one
// declared after it would be taken for an added page.
constexpr int kBuiltIn = static_cast<int>(D::settings) + 1;

struct Added {
    ShellDestination id;
    DestinationFacts facts;
};

std::vector<Added>& added()
{
    static std::vector<Added> pages;
    return pages;
}

std::vector<ShellDestination>& allList()
{
    // This order carries through visibleDestinations to the rail, and decides which page of a side
    // comes first in sideLandingDestination. Added pages follow at the end.
    static std::vector<ShellDestination> all = {
        D::tables,  D::ready, D::kitchen,   D::cash,     D::reports,   D::stock,        D::accounts, D::orders,
        D::courier, D::menu,  D::customers, D::messages, D::statement, D::integrations, D::staff,    D::settings,
    };
    return all;
}

// The pointer leads into the vector of added pages, so use it at once: the next addDestination or
// removeDestination may leave it dangling.
const DestinationFacts* addedFacts(ShellDestination d)
{
    if (static_cast<int>(d) < kBuiltIn)
        return nullptr;
    for (const Added& page : added()) {
        if (page.id == d)
            return &page.facts;
    }
    return nullptr;
}

} // namespace

const std::vector<ShellDestination>& allDestinations()
{
    return allList();
}

ShellDestination addDestination(DestinationFacts facts)
{
    // Ids are never reused while the program runs: a page removed and added again is a new page.
    static int next = kBuiltIn;
    const auto id = static_cast<ShellDestination>(next++);
    // A page lives in two lists, one for its facts and one for its place in the order;
    // removeDestination must clear both.
    added().push_back({id, std::move(facts)});
    allList().push_back(id);
    return id;
}

void removeDestination(ShellDestination d)
{
    // Built-in pages stay for good, as the table and the switches count on them.
    if (static_cast<int>(d) < kBuiltIn)
        return;
    auto& pages = added();
    pages.erase(std::remove_if(pages.begin(), pages.end(), [d](const Added& page) { return page.id == d; }), pages.end());
    auto& all = allList();
    all.erase(std::remove(all.begin(), all.end(), d), all.end());
}

bool knownDestination(ShellDestination d)
{
    const int index = static_cast<int>(d);
    return (index >= 0 && index < kBuiltIn) || addedFacts(d);
}

namespace {

struct Row {
    const char* name;
    const char* label;
    int side; // 0 salon, 1 paket, -1 both
    int legacy; // -1 none
};

// The enum value is the index, so the rows must stand in the order of the enum and the caller must
// rule out added pages first.
const Row& rowOf(ShellDestination d)
{
    static const Row rows[] = {
        {"tables", "Masalar", 0, -1},         {"ready", "Hazırlar", 0, -1},
        {"kitchen", "Mutfak", 0, -1},         {"cash", "Kasa", 0, -1},
        {"reports", "Raporlar", 0, -1},       {"stock", "Stok", 0, -1},
        {"accounts", "Cari hesaplar", 0, -1}, {"orders", "Siparişler", 1, 0},
        {"courier", "Kurye Çağır", 1, 1},     {"menu", "Menü", -1, 2},
        {"customers", "Müşteriler", 1, 3},    {"messages", "Mesajlar", 1, 4},
        {"statement", "Hesap Özeti", -1, 5},  {"integrations", "Pazaryerleri", 1, 6},
        {"staff", "Personel", -1, -1},        {"settings", "Ayarlar", -1, 7},
    };
    return rows[static_cast<int>(d)];
}

bool contains(const Destinations& list, ShellDestination d)
{
    return std::find(list.begin(), list.end(), d) != list.end();
}

} // namespace

QString destinationName(ShellDestination d)
{
    if (static_cast<int>(d) >= kBuiltIn) {
        const DestinationFacts* facts = addedFacts(d);
        return facts ? facts->name : QString();
    }
    return QString::fromLatin1(rowOf(d).name);
}

QString destinationLabel(ShellDestination d)
{
    if (static_cast<int>(d) >= kBuiltIn) {
        const DestinationFacts* facts = addedFacts(d);
        return facts ? facts->label : QString();
    }
    // Labels hold letters such as "ş" and "ü" and need UTF-8; the names are plain ASCII, so
    // Latin-1 is enough for them.
    return QString::fromUtf8(rowOf(d).label);
}

std::optional<ShellSide> destinationSide(ShellDestination d)
{
    if (static_cast<int>(d) >= kBuiltIn) {
        const DestinationFacts* facts = addedFacts(d);
        return facts ? facts->side : std::nullopt;
    }
    switch (rowOf(d).side) {
    case 0:
        return ShellSide::salon;
    case 1:
        return ShellSide::paket;
    default:
        return std::nullopt;
    }
}

bool isShared(ShellDestination d)
{
    // A page that was removed has no side either and counts as shared here, but the page list no
    // longer offers it.
    return !destinationSide(d).has_value();
}

bool isPos(ShellDestination d)
{
    // Built-in pages get null here and go on to the switch.
    if (const DestinationFacts* facts = addedFacts(d))
        return facts->pos;
    switch (d) {
    case D::tables:
    case D::ready:
    case D::kitchen:
    case D::cash:
    case D::reports:
    case D::stock:
        return true;
    default:
        return false;
    }
}

bool needsCloud(ShellDestination d)
{
    // Settings is the one page outside the POS group that works without the cloud. Accounts sits
    // on the salon side but is not in that group, so it needs the cloud.
    return !isPos(d) && d != D::settings;
}

std::optional<int> legacyIndex(ShellDestination d)
{
    if (static_cast<int>(d) >= kBuiltIn)
        return std::nullopt;
    const int legacy = rowOf(d).legacy;
    if (legacy < 0)
        return std::nullopt;
    return legacy;
}

std::optional<ShellDestination> fromLegacyIndex(int index)
{
    for (ShellDestination d : allDestinations()) {
        // An empty optional equals no number, so pages without a legacy index are passed over,
        // even for -1. Legacy numbers in the table must stay unique, since the first match wins.
        if (legacyIndex(d) == index)
            return d;
    }
    return std::nullopt;
}

QString navKey(ShellDestination d)
{
    // Orders gives "nav-0" from its legacy number, tables has none and gives "nav-tables".
    if (const auto legacy = legacyIndex(d))
        return QStringLiteral("nav-") + QString::number(*legacy);
    return QStringLiteral("nav-") + destinationName(d);
}

bool visibleFor(ShellDestination d, const core::StaffAccess& access)
{
    if (static_cast<int>(d) >= kBuiltIn) {
        const DestinationFacts* facts = addedFacts(d);
        // An added page that brings no visibility check stays hidden.
        return facts && facts->visible && facts->visible(access);
    }
    switch (d) {
    case D::tables:
        return access.can(P::posView);
    case D::ready:
        // Goes by role, not by permission: an owner or manager does not get this page.
        return access.role() == core::RestaurantStaffRole::waiter;
    case D::kitchen:
        return access.can(P::kitchenDisplay);
    case D::cash:
        return access.canAny({P::cashShift, P::dayEnd, P::reportsView});
    case D::reports:
        return access.can(P::reportsView);
    case D::stock:
        return access.canAny({P::stockManage, P::reportsView});
    case D::accounts:
        return access.canAny({P::posPayment, P::financeView, P::reportsView});
    case D::orders:
        return access.can(P::deliveryOrders);
    case D::courier:
        return access.can(P::courierCall);
    case D::menu:
        return access.can(P::menuEdit);
    case D::customers:
        return access.can(P::customers);
    case D::messages:
        return access.can(P::messages);
    case D::statement:
        return access.canAny({P::financeView, P::reportsView});
    case D::integrations:
        return access.canAny({P::marketplace, P::settings});
    case D::staff:
        return access.can(P::staffManage);
    case D::settings:
        return true;
    }
    return false;
}

bool cashActionsAllowed(const core::StaffAccess& access)
{
    // Narrower than the rule for seeing the cash page: reportsView opens the page but does not
    // pass here.
    return access.canAny({P::cashShift, P::dayEnd});
}

Destinations visibleDestinations(const core::StaffAccess& access)
{
    Destinations out;
    for (ShellDestination d : allDestinations()) {
        if (visibleFor(d, access))
            out.push_back(d);
    }
    return out;
}

Destinations sideDestinations(const core::StaffAccess& access, ShellSide side)
{
    Destinations out;
    for (ShellDestination d : visibleDestinations(access)) {
        // Shared pages have no side and match neither, so they are left to sharedDestinations.
        if (destinationSide(d) == side)
            out.push_back(d);
    }
    return out;
}

Destinations sharedDestinations(const core::StaffAccess& access)
{
    Destinations out;
    for (ShellDestination d : visibleDestinations(access)) {
        if (isShared(d))
            out.push_back(d);
    }
    return out;
}

Destinations railDestinations(const core::StaffAccess& access, ShellSide side)
{
    Destinations out = sideDestinations(access, side);
    const Destinations shared = sharedDestinations(access);
    // The two lists have no page in common, so nothing appears twice in the rail.
    out.insert(out.end(), shared.begin(), shared.end());
    return out;
}

Destinations shortcutDestinations(const Destinations& rail)
{
    // Taking the smaller of the size and 9 keeps the end iterator inside a shorter rail.
    return Destinations(rail.begin(), rail.begin() + std::min<std::size_t>(rail.size(), 9));
}

std::vector<ShellSide> shellSidesOf(const core::StaffAccess& access)
{
    std::vector<ShellSide> out;
    for (ShellSide side : {ShellSide::salon, ShellSide::paket}) {
        // Shared pages do not count: someone who sees nothing but those has no side, and
        // currentSide then falls back to salon.
        if (!sideDestinations(access, side).empty())
            out.push_back(side);
    }
    return out;
}

ShellDestination landingDestination(const core::StaffAccess& access, bool hasActiveTables)
{
    const auto role = access.role();
    if (role == core::RestaurantStaffRole::owner || role == core::RestaurantStaffRole::manager) {
        // Without active tables an owner or manager goes to orders first. Tables can still come up
        // in the loop below when orders is not visible.
        if (hasActiveTables && visibleFor(D::tables, access))
            return D::tables;
        if (visibleFor(D::orders, access))
            return D::orders;
    }
    for (ShellDestination d : {D::tables, D::kitchen, D::orders, D::statement}) {
        if (visibleFor(d, access))
            return d;
    }
    // Settings is visible to everyone, so this last choice can be opened by whoever gets here.
    return D::settings;
}

ShellDestination sideLandingDestination(const core::StaffAccess& access, ShellSide side, bool hasActiveTables)
{
    const ShellDestination landing = landingDestination(access, hasActiveTables);
    const auto landingSide = destinationSide(landing);
    if (landingSide == side)
        return landing;
    // A shared landing page is on both rails and stays as it is. One from the other side gives way
    // to the first page of the asked side, unless that side has no visible page.
    if (landingSide) {
        const Destinations own = sideDestinations(access, side);
        if (!own.empty())
            return own.front();
    }
    return landing;
}

ShellSide currentSide(const core::StaffAccess& access, std::optional<ShellSide> stored, bool hasActiveTables)
{
    const auto sides = shellSidesOf(access);
    const auto has = [&](ShellSide s) { return std::find(sides.begin(), sides.end(), s) != sides.end(); };
    // The stored side counts only while the user still sees a page of its own there, so a lost
    // permission does not leave them on an empty side.
    if (stored && has(*stored))
        return *stored;
    if (const auto landingSide = destinationSide(landingDestination(access, hasActiveTables)); landingSide && has(*landingSide))
        return *landingSide;
    if (!sides.empty())
        return sides.front();
    return ShellSide::salon;
}

ShellDestination selectedOn(const core::StaffAccess& access, ShellSide side, std::optional<ShellDestination> stored, bool hasActiveTables)
{
    if (stored && visibleFor(*stored, access)) {
        const auto storedSide = destinationSide(*stored);
        // A shared page stays selected on both sides; a page of the other side is dropped for the
        // landing page.
        if (!storedSide || *storedSide == side)
            return *stored;
    }
    return sideLandingDestination(access, side, hasActiveTables);
}

StoredSides readSides(const QString& preference)
{
    // An empty preference is read as an empty object, so a first start is not logged as a failure.
    const QString text = preference.isEmpty() ? QStringLiteral("{}") : preference;
    Json decoded;
    // Broken text counts as no stored sides, so the next rememberSide writes a new text with just
    // its own user.
    try {
        decoded = core::parseJson(core::toStd(text), 1u << 20);
    } catch (...) {
        core::logDroppedFailure(u"reading the stored sides");
        return {};
    }
    StoredSides out;
    if (!decoded.is_object())
        return out;
    for (auto it = decoded.begin(); it != decoded.end(); ++it) {
        // Entries whose value is no string are skipped here, and so are lost at the next
        // rememberSide.
        if (it.value().is_string())
            out.emplace_back(core::fromStd(it.key()), core::fromStd(it.value().get<std::string>()));
    }
    return out;
}

QString rememberSide(const QString& preference, const QString& userId, ShellSide side)
{
    StoredSides sides = readSides(preference);
    // The user's old entry goes first, so the new one stands at the end and there is one per user.
    sides.erase(std::remove_if(sides.begin(), sides.end(), [&](const auto& entry) { return entry.first == userId; }), sides.end());
    sides.emplace_back(userId, sideName(side));
    // Cuts from the front, where the entries first in readSides order stand; the one just added is
    // the last to go.
    while (static_cast<int>(sides.size()) > kStoredSidesMax)
        sides.erase(sides.begin());
    Json out = Json::object();
    for (const auto& [user, value] : sides)
        out[core::toStd(user)] = core::toStd(value);
    return core::fromStd(out.dump());
}

std::optional<ShellSide> storedSideOf(const QString& preference, const QString& userId)
{
    for (const auto& [user, value] : readSides(preference)) {
        // The first entry of the user settles it: a value that names no side gives none.
        if (user == userId)
            return parseShellSide(value);
    }
    return std::nullopt;
}

bool posConfigHasActiveTables(const Json& config)
{
    QStringList activeAreas;
    for (const Json& area : core::rowsAt(config, "areas")) {
        const Json& active = core::field(area, "active");
        // An area counts as active unless it says false, so one without the member is in. A table
        // below must say true and also lie in one of these areas.
        if (!(active.is_boolean() && !active.get<bool>()))
            activeAreas << core::textAt(area, "id");
    }
    for (const Json& table : core::rowsAt(config, "tables")) {
        const Json& active = core::field(table, "active");
        if (active.is_boolean() && active.get<bool>() && activeAreas.contains(core::textAt(table, "areaId")))
            return true;
    }
    return false;
}

// Only owner and manager have a list per side. The other roles' lists may name pages of both sides
// or pages the user cannot see; CompactNavigation::of drops what is not in the rail.
Destinations compactPriority(core::RestaurantStaffRole role, ShellSide side)
{
    using R = core::RestaurantStaffRole;
    switch (role) {
    case R::owner:
    case R::manager:
        if (side == ShellSide::salon)
            return {D::tables, D::cash, D::kitchen};
        return {D::orders, D::courier, D::menu, D::messages};
    case R::cashier:
        return {D::tables, D::cash, D::orders, D::courier, D::messages, D::customers};
    case R::waiter:
        return {D::tables, D::ready};
    case R::kitchen:
        return {D::kitchen};
    case R::deliveryDesk:
        return {D::orders, D::courier, D::messages, D::customers};
    case R::viewer:
        return {D::statement, D::tables, D::cash};
    case R::unknown:
        return {};
    }
    return {};
}

CompactNavigation CompactNavigation::of(const core::StaffAccess& access, ShellSide side)
{
    const Destinations rail = railDestinations(access, side);
    const Destinations priority = compactPriority(access.role(), side);
    Destinations ordered;
    // Priority pages come first in their own order, then the rest of the rail in rail order.
    // Settings is held back from both loops because it gets its place separately.
    for (ShellDestination d : priority) {
        if (contains(rail, d) && d != D::settings)
            ordered.push_back(d);
    }
    for (ShellDestination d : rail) {
        if (d != D::settings && !contains(ordered, d))
            ordered.push_back(d);
    }
    CompactNavigation nav;
    // Up to four pages all fit, with settings as one more, and the "more" list stays empty.
    if (ordered.size() <= 4) {
        nav.primary = ordered;
        nav.primary.push_back(D::settings);
        return nav;
    }
    for (ShellDestination d : ordered) {
        if (nav.primary.size() == 4)
            break;
        // Shared pages outside the role's priority are passed over, so the bar may end with fewer
        // than four pages; they turn up under "more".
        if (!isShared(d) || contains(priority, d))
            nav.primary.push_back(d);
    }
    // Walks the rail, not the ordered list, so settings lands here too. A manager on paket who
    // sees every page there has orders, courier, menu and messages in the bar, and customers,
    // integrations, statement, staff and settings here.
    for (ShellDestination d : rail) {
        if (!contains(nav.primary, d))
            nav.more.push_back(d);
    }
    const auto statement = std::find(nav.more.begin(), nav.more.end(), D::statement);
    if (statement != nav.more.end())
        std::rotate(nav.more.begin(), statement, statement + 1);
    return nav;
}

} // namespace domain
