#pragma once

// The restaurant's point-of-sale configuration as one record (floor, stations, printers, option
// groups, product and category settings, settings, stock cards and recipes), the menu products
// and sold-out marks of the bootstrap, and a computer's printer list entry.

#include "pos/models/settings.h"
#include "pos/models/stock.h"
#include "pos/models/wire.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pos {

enum class PosTableShape { square, round, rect, unknown };
enum class PosFloorItemKind { wall, bar, cashier, door, window, kitchen, wc, plant, pillar, text, unknown };
enum class PosPrinterEncoding { cp857, raster, unknown };
enum class PosPrinterConnectionKind { network, windows, unknown };

template <>
struct WireEnumTable<PosTableShape> {
    static constexpr std::string_view typeName = "PosTableShape";
    static constexpr PosTableShape fallback = PosTableShape::unknown;
    static constexpr std::array<WireEnumEntry<PosTableShape>, 4> entries {{
        {PosTableShape::square, "square", "SQUARE", "Kare"},
        {PosTableShape::round, "round", "ROUND", "Yuvarlak"},
        {PosTableShape::rect, "rect", "RECT", "Dikdörtgen"},
        {PosTableShape::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

template <>
struct WireEnumTable<PosFloorItemKind> {
    static constexpr std::string_view typeName = "PosFloorItemKind";
    static constexpr PosFloorItemKind fallback = PosFloorItemKind::unknown;
    static constexpr std::array<WireEnumEntry<PosFloorItemKind>, 11> entries {{
        {PosFloorItemKind::wall, "wall", "WALL", "Duvar"},
        {PosFloorItemKind::bar, "bar", "BAR", "Bar"},
        {PosFloorItemKind::cashier, "cashier", "CASHIER", "Kasa"},
        {PosFloorItemKind::door, "door", "DOOR", "Kapı"},
        {PosFloorItemKind::window, "window", "WINDOW", "Pencere"},
        {PosFloorItemKind::kitchen, "kitchen", "KITCHEN", "Mutfak"},
        {PosFloorItemKind::wc, "wc", "WC", "WC"},
        {PosFloorItemKind::plant, "plant", "PLANT", "Bitki"},
        {PosFloorItemKind::pillar, "pillar", "PILLAR", "Kolon"},
        {PosFloorItemKind::text, "text", "LABEL", "Yazı"},
        {PosFloorItemKind::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

template <>
struct WireEnumTable<PosPrinterEncoding> {
    static constexpr std::string_view typeName = "PosPrinterEncoding";
    static constexpr PosPrinterEncoding fallback = PosPrinterEncoding::unknown;
    static constexpr std::array<WireEnumEntry<PosPrinterEncoding>, 3> entries {{
        {PosPrinterEncoding::cp857, "cp857", "CP857", "Türkçe (CP857)"},
        {PosPrinterEncoding::raster, "raster", "RASTER", "Görüntü olarak (yavaş, her yazıcıda çalışır)"},
        {PosPrinterEncoding::unknown, "unknown", "", "Bilinmeyen"},
    }};
};

template <>
struct WireEnumTable<PosPrinterConnectionKind> {
    static constexpr std::string_view typeName = "PosPrinterConnectionKind";
    static constexpr PosPrinterConnectionKind fallback = PosPrinterConnectionKind::unknown;
    static constexpr std::array<WireEnumEntry<PosPrinterConnectionKind>, 3> entries {{
        {PosPrinterConnectionKind::network, "network", "NETWORK"},
        {PosPrinterConnectionKind::windows, "windows", "WINDOWS"},
        {PosPrinterConnectionKind::unknown, "unknown", ""},
    }};
};

/// A room or zone of the floor plan; sizes in layout units.
struct PosArea {
    QString id;
    QString name;
    qint64 sortOrder = 0;
    bool active = false;
    std::optional<qint64> width;
    std::optional<qint64> height;

    static PosArea fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosArea&, const PosArea&) = default;
};

/// A table: top-left corner and size of the unrotated box, rotation clockwise about its centre.
struct PosTable {
    QString id;
    QString areaId;
    QString name;
    qint64 seats = 1;
    PosTableShape shape = PosTableShape::unknown;
    qint64 x = 0;
    qint64 y = 0;
    qint64 w = 20;
    qint64 h = 20;
    qint64 rotation = 0;
    bool active = false;

    static PosTable fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosTable&, const PosTable&) = default;
};

/// A drawn element of the floor that is not a table. The kind text is kept exactly as received
/// so that a kind this client does not know survives a read and a save.
struct PosFloorItem {
    QString id;
    QString areaId;
    PosFloorItemKind kind = PosFloorItemKind::unknown;
    QString kindText;
    std::optional<QString> label;
    qint64 x = 0;
    qint64 y = 0;
    qint64 w = 5;
    qint64 h = 5;
    qint64 rotation = 0;

    /// An item made in code: the kind text is the kind's wire text.
    static PosFloorItem make(QString id, QString areaId, PosFloorItemKind kind, std::optional<QString> label, qint64 x, qint64 y, qint64 w, qint64 h,
                             qint64 rotation = 0);
    static PosFloorItem fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;

    struct Changes {
        std::optional<QString> id;
        std::optional<PosFloorItemKind> kind;
        std::optional<QString> label;
        bool clearLabel = false; // wins over `label`
        std::optional<qint64> x;
        std::optional<qint64> y;
        std::optional<qint64> w;
        std::optional<qint64> h;
        std::optional<qint64> rotation;
    };
    /// A new item with the given values; the area never changes. A new kind also replaces the kept
    /// kind text by that kind's wire text.
    [[nodiscard]] PosFloorItem copyWith(const Changes& changes) const;
    friend bool operator==(const PosFloorItem&, const PosFloorItem&) = default;
};

struct PosStation {
    QString id;
    QString name;
    qint64 sortOrder = 0;
    bool active = false;
    std::optional<QString> printerId;

    static PosStation fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosStation&, const PosStation&) = default;
};

/// Settings of a menu category, keyed by the category's name.
struct PosCategorySetting {
    QString category;
    std::optional<QString> stationId;
    qint64 sortOrder = 0;

    static PosCategorySetting fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosCategorySetting&, const PosCategorySetting&) = default;
};

/// A product's own settings; a field without a value means the product has none of its own.
struct PosProductSetting {
    QString productId;
    Opt<QString> stationId; // present when the key was sent; null means "no station"
    std::optional<qint64> vatRatePercent;
    std::optional<QStringList> optionGroupIds;
    std::optional<bool> posHidden;
    std::optional<qint64> sortOrder;

    static PosProductSetting fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosProductSetting&, const PosProductSetting&) = default;
};

struct PosOption {
    QString id;
    QString name;
    qint64 priceDeltaKurus = 0; // added to the line's unit price
    bool active = false;

    static PosOption fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosOption&, const PosOption&) = default;
};

struct PosOptionGroup {
    QString id;
    QString name;
    qint64 minSelect = 0;
    qint64 maxSelect = 1;
    QList<PosOption> options;

    static PosOptionGroup fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosOptionGroup&, const PosOptionGroup&) = default;
};

/// How the hub reaches a printer. Host and port matter for network printers, the printer name for
/// printers installed on the hub's computer; an unknown kind keeps what it was given but writes
/// its kind alone.
struct PosPrinterConnection {
    PosPrinterConnectionKind kind = PosPrinterConnectionKind::unknown;
    std::optional<QString> host;
    std::optional<qint64> port;
    std::optional<QString> printerName;
    /// The kind's text as received when the kind is not one this client knows (empty otherwise),
    /// written back unchanged.
    QString unknownKindText;

    static PosPrinterConnection network(QString host, qint64 port = 9100)
    {
        return {PosPrinterConnectionKind::network, std::move(host), port, {}, {}};
    }
    static PosPrinterConnection windows(QString printerName) { return {PosPrinterConnectionKind::windows, {}, {}, std::move(printerName), {}}; }
    static PosPrinterConnection fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosPrinterConnection&, const PosPrinterConnection&) = default;
};

struct PosPrinter {
    QString id;
    QString name;
    PosPrinterConnection connection;
    qint64 paperWidthMm = 80;
    PosPrinterEncoding encoding = PosPrinterEncoding::unknown;
    qint64 codePageCommand = 13; // 13 selects PC857 on printers of the Epson command set
    bool cut = true;
    qint64 copies = 1;
    bool cashDrawer = false;
    bool active = false;

    static PosPrinter fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosPrinter&, const PosPrinter&) = default;
};

struct PosMenuProduct {
    QString id;
    QString name;
    QString category = QStringLiteral("Diğer");
    qint64 priceKurus = 0;
    bool active = false;
    std::optional<QString> description;

    static PosMenuProduct fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosMenuProduct&, const PosMenuProduct&) = default;
};

struct PosSoldOut {
    QString productId;
    bool soldOut = false;
    QString at;
    QString byUserId;

    static PosSoldOut fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosSoldOut&, const PosSoldOut&) = default;
};

/// One printer installed on a computer (the hub's, or this one).
struct PosLocalPrinter {
    QString name;
    bool isDefault = false;

    static PosLocalPrinter fromJson(const Json& json);
    friend bool operator==(const PosLocalPrinter&, const PosLocalPrinter&) = default;
};

struct PosRestaurantConfig {
    QString restaurantId;
    QString centerId;
    qint64 revision = 0; // counts saved changes; a save sends the one it last read
    QList<PosArea> areas;
    QList<PosTable> tables;
    QList<PosFloorItem> floorItems;
    QList<PosStation> stations;
    QList<PosPrinter> printers;
    QList<PosOptionGroup> optionGroups;
    QList<PosProductSetting> productSettings;
    QList<PosCategorySetting> categorySettings;
    PosSettings settings;
    QString updatedAt;
    QString updatedByUserId;
    QList<PosStockItem> stockItems; // written only when not empty
    QList<PosRecipe> recipes; // written only when not empty
    std::optional<Json> mobileLayout; // kept opaque, written back as received

    static PosRestaurantConfig fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;

    [[nodiscard]] std::optional<PosArea> area(const QString& id) const;
    [[nodiscard]] std::optional<PosTable> table(const QString& id) const;
    [[nodiscard]] std::optional<PosStation> station(const QString& id) const;
    [[nodiscard]] std::optional<PosProductSetting> productSetting(const QString& productId) const;
    [[nodiscard]] std::optional<PosCategorySetting> categorySetting(const QString& category) const;
    /// The product's option groups in the order of its setting's ids; unknown ids are skipped and
    /// an id listed twice gives its group twice.
    [[nodiscard]] QList<PosOptionGroup> optionGroupsOf(const QString& productId) const;
    [[nodiscard]] QList<PosFloorItem> floorItemsOf(const QString& areaId) const;
    [[nodiscard]] PosStockSetup stock() const { return PosStockSetup(stockItems, recipes); }
    friend bool operator==(const PosRestaurantConfig&, const PosRestaurantConfig&) = default;
};

} // namespace pos
