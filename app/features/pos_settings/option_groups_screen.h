#pragma once

// "Seçenek grupları": the list of the restaurant's option groups and the form of one group. Every
// save and every removal writes the whole option group list at once (PUT with the loaded revision).

#include "pos/models/config_edits.h"
#include "pos/widgets/pos_config_page.h"
#include "ui/keyed_rows.h"

class QVBoxLayout;

namespace pos::kit {
class ConfigListForm;
} // namespace pos::kit

namespace ui {
class AppButton;
class AppIconButton;
class AppTextField;
class WrappedText;
} // namespace ui

namespace features::pos_settings {

class OptionGroupsScreen final : public pos::kit::PosConfigPage {
    Q_OBJECT
public:
    explicit OptionGroupsScreen(cloud::Workspace& workspace, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<pos::PosOptionGroup>& editing() const { return m_editing; }
    [[nodiscard]] bool creating() const { return m_creating; }
    [[nodiscard]] const std::optional<QString>& formError() const { return m_error; }

    void add();
    void edit(const QString& groupId);
    void remove(const QString& groupId);
    void submit();
    void closeForm();
    void addOption();
    void removeOption(int position);

protected:
    void configLoaded(const pos::PosRestaurantConfig& config) override;
    QWidget* buildEditor() override;

private:
    struct OptionRow {
        QString id;
        ui::AppTextField* name = nullptr;
        ui::AppTextField* price = nullptr;
        pos::kit::SettingsSwitch* active = nullptr;
        ui::AppIconButton* remove = nullptr;
    };
    static QCoro::Task<void> runRemove(QPointer<OptionGroupsScreen> self, QString groupId);
    void saveGroups(QList<pos::PosOptionGroup> groups, const QString& successText);
    void openForm(const pos::PosOptionGroup& group, bool creating);
    void syncList();
    /// Brings the option rows to `drafts`; `fill` shows the drafts' texts on kept rows too.
    void rebuildOptionRows(const QList<pos::OptionDraft>& drafts, bool fill);
    [[nodiscard]] QList<pos::OptionDraft> optionDrafts() const;
    void refresh();

    std::optional<pos::PosOptionGroup> m_editing;
    bool m_creating = false;
    std::optional<QString> m_error;

    pos::kit::ConfigListForm* m_list = nullptr;
    QWidget* m_formView = nullptr;
    ui::WrappedText* m_formTitle = nullptr;
    ui::AppTextField* m_name = nullptr;
    ui::AppTextField* m_min = nullptr;
    ui::AppTextField* m_max = nullptr;
    QVBoxLayout* m_optionRows = nullptr;
    QList<OptionRow> m_options;
    std::optional<ui::KeyedRows<QWidget>> m_optionKept;
    ui::WrappedText* m_errorText = nullptr;
    pos::kit::SettingsSaveBar* m_bar = nullptr;
};

} // namespace features::pos_settings
