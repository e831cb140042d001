#pragma once

// One Turkish address while a user enters it: five catalogue levels chosen from option lists
// that the cloud supplies (province, district, neighbourhood, street, building number), three
// free-text parts, and one map point from the catalogue or from a pin placed by hand. The
// manual order form, the customer address dialog and the restaurant sign-up use it; the
// structured address fields (app/widgets) show and edit it.
//
// Level indices are fixed: 0 province, 1 district, 2 neighbourhood, 3 street, 4 building number.
// `generation` marks which version of the draft an answer belongs to: `initialize`, `load` and
// `choose` move it, so a caller that remembers it before an await can drop a late answer.

#include "base/format.h"
#include "base/json.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace cloud {
class Api;
} // namespace cloud

namespace domain {

/// One catalogue level: its wire name, its key in `values` and `components`, its caption.
struct AddressLevel {
    QString wire;
    QString key;
    QString label;
};

inline constexpr int kAddressLevelCount = 5;
inline constexpr int kProvinceLevel = 0;
inline constexpr int kDistrictLevel = 1;
inline constexpr int kNeighborhoodLevel = 2;
inline constexpr int kStreetLevel = 3;
inline constexpr int kBuildingNumberLevel = 4;

/// "PROVINCE" "province" "İl", "DISTRICT" "district" "İlçe", "NEIGHBORHOOD" "neighborhood"
/// "Mahalle", "STREET" "street" "Cadde / Sokak", "BUILDING_NUMBER" "buildingNumber" "Bina No".
[[nodiscard]] const std::array<AddressLevel, kAddressLevelCount>& addressLevels();
/// "apartmentNumber", "buildingName", "additionalText".
[[nodiscard]] const QStringList& addressFreeTextKeys();

/// Form encoding of query parameters, in the given order: letters, digits and "-._~" stay,
/// a space becomes "+", every other byte of the UTF-8 text is written %XX.
[[nodiscard]] QString addressQuery(const QList<QPair<QString, QString>>& parameters);

/// Answers one options request: given the request text (path and query), the answer's data.
using AddressLookup = std::function<QCoro::Task<Json>(QString request)>;

/// Where a map opens for a draft.
struct AddressMapStart {
    core::MapPoint point;
    int zoom = 17;
    friend bool operator==(const AddressMapStart&, const AddressMapStart&) = default;
};

class AddressDraft final : public QObject {
    Q_OBJECT
public:
    static inline const QString kDefaultOptionsPath = QStringLiteral("/maps/restaurant-address-options");
    static inline const QString kRegistrationOptionsPath = QStringLiteral("/registration/address-options");
    static inline const QString kOptionsUnavailable = QStringLiteral("Adres seçenekleri alınamadı.");
    static inline const QString kContextFailedNotice = QStringLiteral("Divavudaın ili alınamadı. İl seçerek devam edebilirsiniz.");

    /// An empty draft; `lookup` defaults to the authenticated GET of `api`.
    explicit AddressDraft(cloud::Api* api, QString optionsPath = kDefaultOptionsPath, AddressLookup lookup = {}, QObject* parent = nullptr);
    /// The draft of the sign-up wizard: options from "/registration/address-options", asked
    /// without a session.
    [[nodiscard]] static AddressDraft* registration(cloud::Api& api, QObject* parent = nullptr);

    // ----- the fields (public: an address dialog that opens an existing address writes
    // `values`, `point`, `manualPin` and `restaurantPoint` itself, then notifies)

    QPointer<cloud::Api> api;
    QString optionsPath;
    AddressLookup lookup;
    /// Value of each level key and free-text key, in the order the keys entered.
    QList<QPair<QString, QString>> values;
    /// Option lists already fetched, by request text; never cleared.
    std::map<QString, std::vector<Json>> optionCache;
    std::optional<core::MapPoint> point;
    std::optional<core::MapPoint> streetPoint;
    /// Points of the chosen province, district and neighbourhood (levels 0 to 2).
    std::map<int, core::MapPoint> levelPoints;
    /// The restaurant's pickup point.
    std::optional<core::MapPoint> restaurantPoint;
    quint64 generation = 0;
    /// Set by `load`, `choose`, `placePin` and `update`; never cleared.
    bool edited = false;
    bool disposed = false;
    /// `point` was placed on the map by hand.
    bool manualPin = false;
    /// `point` is exact to the building.
    bool exactPoint = false;
    /// A warning shown above the address fields.
    std::optional<QString> notice;

    // ----- queries

    /// The key's value; "" when absent.
    [[nodiscard]] QString value(const QString& key) const;
    /// The keys whose trimmed value is not empty, trimmed, in the order they entered `values`.
    [[nodiscard]] Json components() const;
    /// "Moda, Bahariye, No: 12, Kadıköy/İstanbul": neighbourhood, street, building name,
    /// "No: " number, "Daire: " apartment, additional text, district "/" province; values as
    /// stored, empty parts dropped.
    [[nodiscard]] QString fullText() const;
    /// Province, district, neighbourhood and street are all given.
    [[nodiscard]] bool complete() const;
    /// `complete` without any point.
    [[nodiscard]] bool needsPin() const;
    /// `complete`, no pin by hand, and no point exact to the building: the user must pin.
    [[nodiscard]] bool pinRequired() const;
    /// Level 0 always; any other level once the level before it has a value.
    [[nodiscard]] bool canSelect(int level) const;
    /// The point (17), the street's (17), the neighbourhood's (15), the district's (13), the
    /// province's (10), the restaurant's (17), or none.
    [[nodiscard]] std::optional<AddressMapStart> mapStart() const;
    /// `point` as {"latitude", "longitude"}, or null.
    [[nodiscard]] Json pointJson() const;

    // ----- operations (each change notifies unless disposed)

    /// Province and district from the restaurant's pickup address, then, when it has a point,
    /// those of "/maps/address-context" (applied only while the generation stays). Not awaited.
    void initialize(const Json& restaurant);
    /// Fills the draft from a saved address record.
    void load(const Json& address);
    /// Clears the draft and initializes it again (without waiting).
    void reset(const Json& restaurant);
    /// The option list of a level: empty without a request when the level cannot be chosen yet;
    /// from the cache unless `refresh`; else asked, de-duplicated by label and cached. Fails with
    /// `ApiException` "Adres seçenekleri alınamadı." when the catalogue is not available, or with
    /// the lookup's own failure.
    [[nodiscard]] QCoro::Task<std::vector<Json>> options(int level, bool refresh = false);
    /// The request text of a level's options ("/maps/…?level=STREET&province=…").
    [[nodiscard]] QString optionsRequest(int level) const;
    /// Stores the chosen option ({"label", optional "point"}) of a level; later levels go.
    void choose(int level, const Json& option);
    /// A point placed by hand; an unreadable object changes nothing.
    void placePin(const Json& pin);
    /// The text of a free-text key, as typed.
    void update(const QString& key, const QString& text);
    void dispose();

    /// Notifies listeners unless disposed.
    void notify();

Q_SIGNALS:
    void changed();

private:
    void setValue(const QString& key, const QString& text);
    void removeValue(const QString& key);
    static QCoro::Task<std::vector<Json>> fetchOptions(QPointer<AddressDraft> self, AddressLookup lookup, std::optional<QString> request,
                                                       std::optional<std::vector<Json>> cached);
    static QCoro::Task<void> loadContext(QPointer<AddressDraft> self, QPointer<cloud::Api> api, quint64 generation, core::MapPoint at);
};

/// The catalogue point of a saved address: the building number's point (exact) when the
/// catalogue knows it, else the street's (not exact).
struct CatalogPoint {
    core::MapPoint point;
    bool exact = false;
};

/// Looks up the catalogue point of a saved address's `components` through `lookup` (always at
/// "/maps/restaurant-address-options"). None without province, district, neighbourhood and
/// street (no request then), or when the catalogue has no option whose label matches. A failed
/// request reaches the caller.
[[nodiscard]] QCoro::Task<std::optional<CatalogPoint>> catalogPointFor(Json components, AddressLookup lookup);
} // namespace domain
