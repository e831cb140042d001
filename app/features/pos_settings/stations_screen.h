/*
 * Declares a settings page whose edits collect in one pos::StationsDraft, while the menu is loaded
 * separately with loading and error state of its own. Asynchronous work sits in static coroutines
 * that know the screen only through a QPointer, so a running request does not keep the page alive.
 * The widget pointers start null and the row sets start empty, so code that refreshes them depends
 * on the editor having been built first.
 */
#pragma once

// "İstasyonlar ve ürün eşleme": the kitchen stations, the default station, the station of each
// menu category and the per-product exceptions (station, VAT rate, option groups, hidden), edited
// in one working copy and saved as a whole (PUT stations, then PATCH settings when the default
// station changed).

#include "pos/models/config_edits.h"
#include "pos/widgets/pos_config_page.h"
#include "ui/keyed_rows.h"

#include <QHash>
#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace ui {
class AppButton;
class AppSearchField;
class AppSelect;
class AppTextField;
class WrappedText;
} // namespace ui

namespace features::pos_settings {

class StationRow;
class CategoryRow;

/// The option group picker: the product's groups in picked order, or none when cancelled.
QCoro::Task<std::optional<QStringList>> pickOptionGroupIds(QWidget* context, QString productName, QList<pos::PosOptionGroup> groups,
                                                           QStringList picked);

class StationsScreen final : public pos::kit::PosConfigPage {
    Q_OBJECT
public:
    static constexpr int kProductPage = 30;

    explicit StationsScreen(cloud::Workspace& workspace, QWidget* parent = nullptr);

    // Returns a reference to the live working copy, so a caller sees later edits through it; copy
    // the draft to keep a snapshot.
    [[nodiscard]] const pos::StationsDraft& draft() const { return m_draft; }
    // Asked of the draft on each call instead of kept as a flag here, so there is no second state
    // to keep in step with the edits.
    [[nodiscard]] bool dirty() const { return m_draft.dirty(); }
    [[nodiscard]] bool menuLoading() const { return m_menuLoading; }
    [[nodiscard]] const std::optional<QString>& message() const { return m_message; }
    [[nodiscard]] QList<int> matching() const;

    void loadMenu(bool first = false);
    void addStation();
    void removeStation(const QString& stationId);
    void save();
    void discard();

protected:
    void configLoaded(const pos::PosRestaurantConfig& config) override;
    QWidget* buildEditor() override;

private:
    // Static, with a QPointer in place of `this`: the screen can be destroyed while the coroutine
    // is suspended, so `self` has to be tested again after a co_await before it is used.
    static QCoro::Task<void> runMenu(QPointer<StationsScreen> self, cloud::Workspace* workspace);
    static QCoro::Task<void> runRemove(QPointer<StationsScreen> self, QString stationId);
    static QCoro::Task<void> runPick(QPointer<StationsScreen> self, QString productId, QString productName);
    // The lists are parameters by value, so the coroutine's frame owns them and edits made to the
    // draft during the request cannot change what is being written. `defaultChanged` is separate
    // from `defaultStationId` because an empty optional alone could not tell "no default station"
    // from "default left as it was".
    static QCoro::Task<pos::PosRestaurantConfig> writeStations(QPointer<StationsScreen> self, pos::client::PosCloudApi cloud, qint64 revision,
                                                               QList<pos::PosStation> stations, QList<pos::PosCategorySetting> categories,
                                                               QList<pos::PosProductSetting> products, bool defaultChanged,
                                                               std::optional<QString> defaultStationId);
    void setProducts(std::optional<QList<pos::StationsProduct>> products);
    /// Takes `config` into the working copy; with `keepTyping` a station name being typed stays.
    void takeConfig(const pos::PosRestaurantConfig& config, bool keepTyping);
    void changed();
    void rebuildStations();
    void rebuildCategories();
    void rebuildProducts();
    void refreshChoices();
    void refreshProductCard(const QString& productId);
    void refreshBar();
    QWidget* makeProductCard(const pos::StationsProduct& product);
    void editProduct(const QString& productId, const std::function<void(pos::ProductSettingEdit&)>& change);

    pos::StationsDraft m_draft;
    // Starts true, so the screen counts as loading before a first load has begun.
    bool m_menuLoading = true;
    std::optional<QString> m_menuError;
    std::optional<QString> m_message;
    QString m_search;
    // Starts at one page, 30 products, and is a variable of its own so that it can move away from
    // kProductPage.
    int m_shown = kProductPage;
    QStringList m_foldedNames;
    QStringList m_foldedCategories;

    pos::kit::SettingsSaveBar* m_bar = nullptr;
    std::optional<ui::KeyedRows<StationRow>> m_stations;
    QWidget* m_noStations = nullptr;
    ui::AppButton* m_addStation = nullptr;
    ui::AppSelect* m_default = nullptr;
    std::optional<ui::KeyedRows<CategoryRow>> m_categories;
    std::optional<ui::KeyedRows<QWidget>> m_categoryStatus;
    ui::AppSearchField* m_searchField = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_productStatus;
    QVBoxLayout* m_productRows = nullptr;
    // `card` turns null by itself when the widget is destroyed, but the raw pointers beside it do
    // not. Test `card` before touching the others.
    struct ProductCard {
        QPointer<QWidget> card;
        ui::AppSelect* station = nullptr;
        ui::AppSelect* vat = nullptr;
        ui::AppButton* groups = nullptr;
        pos::kit::SettingsSwitch* hidden = nullptr;
        ui::WrappedText* names = nullptr;
    };
    QHash<QString, ProductCard> m_productCards;
    QStringList m_shownIds;
    ui::AppButton* m_more = nullptr;
    ui::WrappedText* m_count = nullptr;
};

} // namespace features::pos_settings
