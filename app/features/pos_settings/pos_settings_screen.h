#pragma once

// "POS ayarları": the `settings` part of the restaurant's point-of-sale configuration, kept as a
// JSON copy that the controls change; a save sends only the keys that differ from what was
// loaded (PATCH with the loaded revision).

#include "base/json.h"
#include "pos/widgets/pos_config_page.h"

#include <QHash>

#include <utility>
#include <vector>

class QCheckBox;

namespace ui {
class AppSelect;
class AppTextField;
class WrappedText;
} // namespace ui

namespace pos::kit {
class PosChoiceChip;
} // namespace pos::kit

namespace features::pos_settings {

class DiscountPresetEditor;
class QuickProductsEditor;
class TextListEditor;

class PosSettingsScreen final : public pos::kit::PosConfigPage {
    Q_OBJECT
public:
    explicit PosSettingsScreen(cloud::Workspace& workspace, QWidget* parent = nullptr);

    [[nodiscard]] const Json& editedSettings() const { return m_edited; }
    [[nodiscard]] Json changes() const;
    [[nodiscard]] bool dirty() const;
    void save();
    void discard();

protected:
    void configLoaded(const pos::PosRestaurantConfig& config) override;
    QWidget* buildEditor() override;

private:
    void setKey(const char* key, Json value);
    void thresholdsEdited();
    void refresh();
    void takeLists(const pos::PosRestaurantConfig& config);

    Json m_loaded = Json::object();
    Json m_edited = Json::object();
    std::optional<QString> m_thresholdError;
    bool m_taking = false;

    pos::kit::SettingsSaveBar* m_bar = nullptr;
    ui::AppSelect* m_station = nullptr;
    ui::AppSelect* m_printer = nullptr;
    ui::AppSelect* m_vat = nullptr;
    ui::AppSelect* m_dayStart = nullptr;
    ui::AppTextField* m_header = nullptr;
    ui::AppTextField* m_footer = nullptr;
    ui::AppTextField* m_yellow = nullptr;
    ui::AppTextField* m_red = nullptr;
    ui::WrappedText* m_thresholdText = nullptr;
    QHash<QString, pos::kit::PosChoiceChip*> m_methods;
    QHash<QString, pos::kit::SettingsSwitch*> m_switches;
    /// The text lists (brands, reasons) by their settings key.
    std::vector<std::pair<const char*, TextListEditor*>> m_lists;
    DiscountPresetEditor* m_presets = nullptr;
    QuickProductsEditor* m_quickProducts = nullptr;
};

} // namespace features::pos_settings
