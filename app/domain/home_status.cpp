/*
 * Derives the short texts and light colours of a status display from marketplace connections,
 * courier availability, the cloud link and the signed-in user. Marketplace labels start from a
 * fixed provider table and gain the store name only where the provider alone would be ambiguous.
 * The other functions are independent of each other, and each maps missing or unknown input to a
 * neutral result. No state is kept between calls, so callers pass in the current values each time.
 */
#include "domain/home_status.h"

#include "base/api_exception.h"
#include "base/text.h"
#include "domain/order_facts.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace domain {

namespace {

// The wire value is the lookup key, matched exactly and case-sensitively; code and name are
// display texts and need not resemble it. The wire and code strings are read as Latin-1 and the
// name as UTF-8, so only the name may hold Turkish letters.
struct Provider {
    const char* wire;
    const char* code;
    const char* name;
};

const Provider kProviders[] = {
    {"UBER_EATS", "TGO", "Trendyol Go"},
    {"YEMEKSEPETI", "YMS", "Yemeksepeti"},
    {"GETIR_YEMEK", "GTY", "GetirYemek"},
    {"MIGROS_YEMEK", "MGY", "Migros Yemek"},
};

const Provider* providerOf(const QString& wire)
{
    for (const Provider& provider : kProviders) {
        if (wire == QLatin1String(provider.wire))
            return &provider;
    }
    // Callers then show the wire value itself, so a provider added by the cloud still gets a label
    // before it has a row in the table.
    return nullptr;
}

bool providerShared(const cloud::MarketplaceConnection& connection, const std::vector<cloud::MarketplaceConnection>& connections)
{
    // The count includes the connection itself, so the list must contain it: two entries with the
    // same provider mean shared, one means unique.
    return std::count_if(connections.begin(), connections.end(),
                         [&](const cloud::MarketplaceConnection& other) { return other.provider == connection.provider; })
           > 1;
}

QString withStoreName(const QString& base, const cloud::MarketplaceConnection& connection,
                      const std::vector<cloud::MarketplaceConnection>& connections)
{
    const QString name = connection.storeName();
    // With two YMS stores each label becomes "YMS · " plus its store name; a single store, or one
    // without a name, stays "YMS".
    if (providerShared(connection, connections) && !name.isEmpty())
        return base + QStringLiteral(" · ") + name;
    return base;
}

} // namespace

QString providerShortCode(const QString& provider)
{
    const Provider* known = providerOf(provider);
    return known ? QString::fromLatin1(known->code) : provider;
}

QString providerFullName(const QString& provider)
{
    const Provider* known = providerOf(provider);
    return known ? QString::fromUtf8(known->name) : provider;
}

bool marketplaceLightOn(const cloud::MarketplaceConnection& connection)
{
    return connection.open();
}

QString marketplaceLightLabel(const cloud::MarketplaceConnection& connection, const std::vector<cloud::MarketplaceConnection>& connections)
{
    return withStoreName(providerShortCode(connection.provider), connection, connections);
}

QString marketplaceMessageLabel(const cloud::MarketplaceConnection& connection, const std::vector<cloud::MarketplaceConnection>& connections)
{
    return withStoreName(providerFullName(connection.provider), connection, connections);
}

QColor courierStatusColor(const std::optional<cloud::CourierAvailability>& availability)
{
    // Missing availability becomes an empty tone, which matches no case and ends in grey together
    // with unknown tones.
    const QString tone = availability ? availability->tone : QString();
    if (tone == QLatin1String("GREEN"))
        return lightColours::on;
    if (tone == QLatin1String("RED"))
        return lightColours::off;
    if (tone == QLatin1String("YELLOW"))
        return lightColours::amber;
    return lightColours::grey;
}

std::optional<QString> nearestCourierLine(const std::optional<cloud::CourierAvailability>& availability)
{
    if (!availability || !availability->minutes)
        return std::nullopt;
    const double value = *availability->minutes;
    // NaN and infinity must be stopped before the rounding and the cast below, where they have no
    // meaningful integer.
    if (!std::isfinite(value))
        return std::nullopt;
    // Clamped before the cast: a huge value must not overflow the integer.
    const double rounded = std::max(1.0, std::min(std::round(value), 1e9));
    // The lower bound keeps the text from promising zero minutes: 0.2 rounds to 0 and shows "~1
    // dk", while 7.5 shows "~8 dk".
    return QStringLiteral("En yakın kurye ~") + QString::number(static_cast<qint64>(rounded)) + QStringLiteral(" dk");
}

CloudStatus cloudConnectionStatus(bool online, bool loading, bool live, const core::StaffAccess& access)
{
    // The order of the checks matters: a first attempt still under way reads as connecting, and
    // only an offline state with no loading is reported as unreachable. Once online, loading no
    // longer counts.
    if (!online && loading)
        return {QStringLiteral("Bağlanıyor"), core::StatusTone::warning, QStringLiteral("Bağlanıyor")};
    if (!online)
        return {QStringLiteral("Çevrimdışı"), core::StatusTone::danger, QStringLiteral("Sunucuya ulaşılamıyor.")};
    // A missing live link is a warning only for staff who may see delivery orders or messages;
    // others get the connected status, since the link would otherwise leave them with a lasting
    // warning.
    if (!live && access.canAny({core::RestaurantPermission::deliveryOrders, core::RestaurantPermission::messages}))
        return {QStringLiteral("Bağlanıyor"), core::StatusTone::warning, QStringLiteral("Bağlanıyor")};
    return {QString(), core::StatusTone::success, QStringLiteral("Bağlı")};
}

QString initials(const QString& name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    // An empty or all-blank name has no parts, and the fixed "R" stands in for it.
    if (parts.isEmpty())
        return QStringLiteral("R");
    QString out;
    // The first two words count, not the first and last: "mavi deniz lokantası" gives "MD", and a
    // single word gives one letter.
    for (int i = 0; i < std::min<qsizetype>(2, parts.size()); ++i) {
        // Cutting at a grapheme boundary keeps a letter together with its combining marks and does
        // not split a surrogate pair, which left(1) alone could do.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, parts[i]);
        const qsizetype end = finder.toNextBoundary();
        out += core::trUpper(parts[i].left(end > 0 ? end : 1));
    }
    return out;
}

QString userLine(const Json& me, core::RestaurantStaffRole role)
{
    QStringList parts;
    // Blank values are skipped before joining, so no separator is left dangling when the name or
    // email is absent.
    for (const char* key : {"fullName", "email"}) {
        const QString text = core::textAt(me, key).trimmed();
        if (!text.isEmpty())
            parts << text;
    }
    // The owner's role is left out, so an owner with neither name nor email ends up with the dash
    // below.
    if (role != core::RestaurantStaffRole::owner)
        parts << core::roleLabel(role);
    const QString line = parts.join(QStringLiteral(" · "));
    return line.isEmpty() ? QStringLiteral("—") : line;
}

QString shortcutHint()
{
    return QStringLiteral("Ctrl+1–9: ekran değiştir   ·   F5: yenile");
}

} // namespace domain
