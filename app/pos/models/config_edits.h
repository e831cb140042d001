#pragma once

// The working copies of the point-of-sale settings pages as plain values: bounded numbers, the
// kitchen routing of a product, the stations page's draft (stations, category and product
// exceptions, what a save writes, its validation and its snapshot), the option group form's
// check, the discount preset rule, the settings page's changed keys and thresholds, and the
// list editor's add rule. No widget and no request.

#include "pos/models/config.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace pos {

/// The integer written in `text` (blanks around it trimmed) when it lies in [least, greatest].
[[nodiscard]] std::optional<qint64> parseBoundedInt(const QString& text, qint64 least, qint64 greatest);

// ----- kitchen routing

/// A station choice that writes nothing: the category follows the default, the product its category.
inline const QString kInheritStation = QStringLiteral("__inherit__");
/// A station choice that writes null: not sent to the kitchen.
inline const QString kNoKitchen = QStringLiteral("__none__");

/// The product's kitchen station: its product setting's `stationId` when the setting carries the
/// key, else its category setting's, else the default station; none means no kitchen.
[[nodiscard]] std::optional<QString> kitchenStationOf(const PosRestaurantConfig& config, const QString& productId, const QString& category);

/// One product's exception as the stations page edits it.
struct ProductSettingEdit {
    QString station = kInheritStation;
    qint64 vat = -1; // -1: the restaurant default
    QStringList optionGroupIds;
    bool hidden = false;
    std::optional<qint64> sortOrder; // kept from the stored setting

    [[nodiscard]] static ProductSettingEdit of(const PosProductSetting& setting);
    /// The written setting; none when the edit holds nothing of its own.
    [[nodiscard]] std::optional<PosProductSetting> toSetting(const QString& productId) const;
    friend bool operator==(const ProductSettingEdit&, const ProductSettingEdit&) = default;
};

struct StationEdit {
    QString id;
    QString name;
    std::optional<QString> printerId;
    bool active = true;
};

struct StationChoice {
    QString value;
    QString label;
    friend bool operator==(const StationChoice&, const StationChoice&) = default;
};

/// The name as typed, or "Adsız istasyon" when it trims to nothing.
[[nodiscard]] QString stationDisplayName(const StationEdit& station);
/// (inherit, label), each station (" (pasif)" after an inactive one), ("__none__", "Mutfağa gönderme").
[[nodiscard]] QList<StationChoice> stationChoices(const QList<StationEdit>& stations, const QString& inheritLabel);

/// A menu product as the stations page sees it.
struct StationsProduct {
    QString id;
    QString name;
    QString category;
};

/// The products whose folded name or category contains the folded query (all when it is empty).
[[nodiscard]] QList<int> matchingProducts(const QList<StationsProduct>& products, const QString& query);
/// The same over names folded once ahead (what the page keeps while the menu stays).
[[nodiscard]] QList<int> matchingProducts(const QStringList& foldedNames, const QStringList& foldedCategories, const QString& query);

inline constexpr int kMaxStations = 20;

/// The stations page's working copy, saved as a whole.
class StationsDraft {
public:
    /// Takes a configuration in: stations by sort order, category choices, default, product
    /// edits; rebuilds the category list and stores the saved snapshot.
    void take(const PosRestaurantConfig& config);
    /// Replaces the menu products (none: not loaded) and rebuilds the category list.
    void setProducts(std::optional<QList<StationsProduct>> products);

    [[nodiscard]] const std::optional<PosRestaurantConfig>& config() const { return m_config; }
    [[nodiscard]] const std::optional<QList<StationsProduct>>& products() const { return m_products; }
    [[nodiscard]] const QStringList& categoryList() const { return m_categories; }

    QList<StationEdit> stations;
    QHash<QString, QString> categoryChoices; // absent: inherit
    std::optional<QString> defaultStationId;

    /// False (and nothing added) at the limit.
    bool addStation(const QString& id);
    /// Takes the station out and sends what pointed at it back to the default.
    void removeStation(const QString& id);

    /// The product's edit, or a fresh one.
    [[nodiscard]] ProductSettingEdit productEdit(const QString& productId) const;
    /// Stores the edit under the product (a new product goes to the end).
    void setProductEdit(const QString& productId, const ProductSettingEdit& edit);
    [[nodiscard]] const std::vector<std::pair<QString, ProductSettingEdit>>& productEdits() const { return m_productEdits; }

    [[nodiscard]] QList<PosStation> stationInput() const;
    [[nodiscard]] QList<PosCategorySetting> categoryInput() const;
    [[nodiscard]] QList<PosProductSetting> productInput() const;
    /// The first problem of a save, or none.
    [[nodiscard]] std::optional<QString> validate() const;
    [[nodiscard]] QString snapshot() const;
    [[nodiscard]] bool dirty() const { return m_config.has_value() && snapshot() != m_savedSnapshot; }
    /// Whether a save must also write the default station.
    [[nodiscard]] bool defaultStationChanged() const;

private:
    void rebuildCategories();

    std::optional<PosRestaurantConfig> m_config;
    std::optional<QList<StationsProduct>> m_products;
    QStringList m_categories;
    std::vector<std::pair<QString, ProductSettingEdit>> m_productEdits;
    QHash<QString, int> m_productIndex;
    QString m_savedSnapshot;
};

// ----- option groups

inline constexpr int kMaxOptionGroups = 100;
inline constexpr int kMaxOptions = 30;

/// The typed values of one option in the group form.
struct OptionDraft {
    QString id;
    QString name;
    QString price;
    bool active = true;
};
/// The price field's first text: `formatKurus` without the suffix, empty for 0.
[[nodiscard]] QString optionPriceText(qint64 kurus);
/// The group of the form's texts, or the first problem's message.
[[nodiscard]] std::variant<PosOptionGroup, QString> optionGroupFromForm(const QString& id, const QString& name, const QString& minText,
                                                                        const QString& maxText, const QList<OptionDraft>& options);
/// "Ayran (+5,00 TL), Su" — the card's list of options.
[[nodiscard]] QString optionGroupSummary(const PosOptionGroup& group);

// ----- settings page

/// A preset's chip text: "Öğrenci · %10" or "Kahve · 25,00 TL".
[[nodiscard]] QString discountPresetText(const PosDiscountPreset& preset);
/// A new preset from the typed texts, or the first problem's message.
[[nodiscard]] std::variant<PosDiscountPreset, QString> parseDiscountPreset(const QList<PosDiscountPreset>& presets, PosDiscountKind kind,
                                                                           const QString& nameText, const QString& valueText);
/// The keys whose JSON text differs, with the edited values, in the edited object's order.
[[nodiscard]] Json settingsChanges(const Json& loaded, const Json& edited);
/// The threshold fields' first problem, or none.
[[nodiscard]] std::optional<QString> thresholdProblem(const QString& yellowText, const QString& redText);
/// The list editor's problem with adding `trimmed` (the input after `jsTrim`), or none.
[[nodiscard]] std::optional<QString> textListProblem(const QStringList& values, const QString& trimmed, int maxEntries, int maxLength);

} // namespace pos
