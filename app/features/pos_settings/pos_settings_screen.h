#pragma once

// "POS ayarları": the `settings` part of the restaurant's point-of-sale configuration, kept as a
// JSON copy that the controls change; a save sends only the keys that differ from what was
// loaded (PATCH with the loaded revision).

#include "base/json.h"
#include "pos/widgets/pos_config_page.h"

#include <QHash>

class QCheckBox;

namespace ui {
class AppSelect;
class AppTextField;
class WrappedText;
} // namespace ui

namespace pos {
class PosChoiceChip;
}

namespace features {

class PosSettingsScreen final : public pos::PosConfigPage {
    Q_OBJECT
public:
    explicit PosSettingsScreen(cloud::Workspace& workspace, QWidget* parent = nullptr);

    [[nodiscard]] const Json& editedSettings() const { return m_edited; }
    [[nodiscard]] Json changes() const;
    [[nodiscard]] bool dirty() const;
    [[nodiscard]] int generation() const { return m_generation; }
    void save();
    void discard();

protected:
    void configLoaded(const pos::PosRestaurantConfig& config) override;
    QWidget* buildEditor() override;

private:
    void setKey(const char* key, Json value);
    void thresholdsEdited();
    void refresh();
    void rebuildSelects();
    void rebuildEditors();

    Json m_loaded = Json::object();
    Json m_edited = Json::object();
    std::optional<QString> m_thresholdError;
    int m_generation = 0;
    bool m_taking = false;

    pos::SettingsSaveBar* m_bar = nullptr;
    QWidget* m_generalSelects = nullptr;
    QWidget* m_printerSelect = nullptr;
    ui::AppSelect* m_vat = nullptr;
    ui::AppSelect* m_dayStart = nullptr;
    ui::AppTextField* m_header = nullptr;
    ui::AppTextField* m_footer = nullptr;
    ui::AppTextField* m_yellow = nullptr;
    ui::AppTextField* m_red = nullptr;
    ui::WrappedText* m_thresholdText = nullptr;
    QHash<QString, pos::PosChoiceChip*> m_methods;
    QHash<QString, pos::SettingsSwitch*> m_switches;
    QWidget* m_brands = nullptr;
    QWidget* m_quickSale = nullptr;
    QWidget* m_reasons = nullptr;
};

} // namespace features
