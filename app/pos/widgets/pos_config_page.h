#pragma once

// The settings page frame of every point-of-sale configuration page (settings, stations, option
// groups, printers, the floor layout editor, stock cards) and the small blocks of their forms.
//
// A configuration page derives from `PosConfigPage`:
//  - it passes its workspace and its conflict text to the constructor (the frame starts loading
//    the configuration at once and shows the loading view, then the load error with a retry);
//  - it implements `buildEditor` (run once, when the first configuration arrived, before the
//    first `configLoaded`: it makes the editor's structure) and `configLoaded` (run after every
//    successful load and write, with `config()` already replaced: it takes the configuration
//    into the page's edit state and updates the editor in place);
//  - it saves with `saveConfig(write, successText)`, where `write` receives the page's cloud
//    client and the loaded revision and returns the final configuration (it may chain two
//    requests, the second with the revision the first returned);
//  - the frame shows the conflict banner ("settings-conflict" / "settings-reload") above the
//    editor after a revision conflict, and toasts success and other failures.
//
// The settings hub reaches such a page through the shell: adding a page to the hub is one entry
// in the shell's list of point-of-sale settings pages (`posConfigSections`,
// app/shell/pos_config_sections.cpp): the hub row's key, the title and how to make the page.

#include "pos/client/pos_cloud_api.h"
#include "pos/models/config.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QCheckBox;

namespace cloud {
class Workspace;
}

namespace ui {
class AppButton;
class InlineBanner;
class WrappedText;
} // namespace ui

namespace pos::kit {

/// The point-of-sale cloud client of the workspace's restaurant.
[[nodiscard]] client::PosCloudApi posCloudApiOf(cloud::Workspace& workspace);
/// True exactly for an `ApiException` with status 409 and the code "POS_CONFIG_REVISION_CONFLICT" or none.
[[nodiscard]] bool isConfigConflict(std::exception_ptr error);
/// Lets only the digits 0-9 into `line` (and at most `maxLength` of them when above 0).
void digitsOnly(QLineEdit* line, int maxLength = 0);
/// A one-field dialog ("settings-text-dialog-field", "settings-text-dialog-save"): the trimmed
/// text of 1 to 40 UTF-16 units, or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askSettingsText(QWidget* context, QString label, QString title, QString initial = {},
                                                    QString action = QStringLiteral("Kaydet"));

/// The save bar along the bottom of a settings form ("settings-save-bar").
class SettingsSaveBar final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> message;
        std::function<void()> onSave; // none disables "Kaydet"
        std::function<void()> onDiscard;
        QString saveKey = QStringLiteral("settings-save");
        QString discardKey = QStringLiteral("settings-discard");
    };
    explicit SettingsSaveBar(Options options, QWidget* parent = nullptr);
    void setSaving(bool saving);
    void setMessage(const std::optional<QString>& message);
    void setOnSave(std::function<void()> onSave);
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] QString messageText() const;
    [[nodiscard]] ui::AppButton* saveButton() const { return m_save; }
    [[nodiscard]] ui::AppButton* discardButton() const { return m_discard; }

protected:
    bool event(QEvent* event) override;

private:
    void relayout();
    Options m_options;
    bool m_saving = false;
    ui::WrappedText* m_message;
    ui::AppButton* m_discard;
    ui::AppButton* m_save;
};

/// A save bar whose buttons call `form`'s `save()` and `discard()` while the form lives.
template <typename Form>
SettingsSaveBar* saveBarFor(Form* form)
{
    const QPointer<Form> self(form);
    return new SettingsSaveBar({std::nullopt,
                                [self] {
                                    if (self)
                                        self->save();
                                },
                                [self] {
                                    if (self)
                                        self->discard();
                                }});
}

/// A column of the header (when given), the form body taking the remaining height, and the save
/// bar (when given); with a bar the body lies in an inactive tab-bar inset.
class SettingsFormFrame final : public QWidget {
    Q_OBJECT
public:
    SettingsFormFrame(QWidget* body, SettingsSaveBar* bar, QWidget* header = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] SettingsSaveBar* bar() const { return m_bar; }

private:
    SettingsSaveBar* m_bar;
};

/// A labelled switch row at least 48 high that reads as one element; the switch carries `key`.
class SettingsSwitch final : public QWidget {
    Q_OBJECT
public:
    SettingsSwitch(const QString& title, const std::optional<QString>& subtitle, bool value, std::function<void(bool)> onChanged, const QString& key,
                   QWidget* parent = nullptr);
    void setValue(bool value);
    [[nodiscard]] bool value() const;
    [[nodiscard]] QCheckBox* box() const { return m_box; }

private:
    QCheckBox* m_box;
    std::function<void(bool)> m_onChanged;
    bool m_setting = false;
};

/// While `dirty` answers true, leaving the page that holds `guarded` (back, Escape, a pop) asks
/// "Değişiklikler kaydedilmedi" first; confirming closes the page and drops the edits.
class UnsavedChangesGuard final : public QObject {
    Q_OBJECT
public:
    UnsavedChangesGuard(QWidget* guarded, std::function<bool()> dirty);
    /// Installs the question on the route that holds the guarded page (call once it is shown).
    void attach();
    [[nodiscard]] bool asking() const { return m_asking; }

private:
    bool allowPop();
    static QCoro::Task<void> ask(QPointer<UnsavedChangesGuard> self);
    QPointer<QWidget> m_guarded;
    std::function<bool()> m_dirty;
    bool m_asking = false;
    bool m_leaving = false;
};

/// The page behaviour of every point-of-sale configuration page (see the top of this file).
class PosConfigPage : public QWidget {
    Q_OBJECT
public:
    using Write = std::function<QCoro::Task<PosRestaurantConfig>(client::PosCloudApi cloud, qint64 revision)>;

    [[nodiscard]] cloud::Workspace& workspace() const { return m_workspace; }
    [[nodiscard]] const client::PosCloudApi& cloud() const { return m_cloud; }
    [[nodiscard]] const std::optional<PosRestaurantConfig>& config() const { return m_config; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool conflict() const { return m_conflict; }
    [[nodiscard]] ui::InlineBanner* conflictBanner() const { return m_banner; }

    /// Loads the configuration again (retry, reload after a conflict); never fails.
    void loadConfig();
    /// Runs `write` with the loaded revision; true when it succeeded. Refused (false, nothing
    /// sent) without a configuration or while a write runs.
    QCoro::Task<bool> saveConfig(Write write, QString successText);

Q_SIGNALS:
    /// Loading, saving, conflict or configuration changed.
    void stateChanged();

protected:
    PosConfigPage(cloud::Workspace& workspace, QString conflictText, QWidget* parent = nullptr);
    /// The page's hook after every successful load and write.
    virtual void configLoaded(const PosRestaurantConfig& config) = 0;
    /// The page's editor, made once when the first configuration is there.
    virtual QWidget* buildEditor() = 0;
    /// The view shown when the first load failed; null (the default) gives the frame's error
    /// line with its retry.
    virtual QWidget* loadErrorView() { return nullptr; }
    /// Takes in a configuration that a write returned part way (the first of two requests)
    /// before the write fails: the page then stands on the cloud's newer revision.
    void adoptConfig(const PosRestaurantConfig& config);

private:
    static QCoro::Task<void> runLoad(QPointer<PosConfigPage> self, client::PosCloudApi cloud);
    static QCoro::Task<bool> runSave(QPointer<PosConfigPage> self, client::PosCloudApi cloud, Write write, qint64 revision, QString successText);
    void refreshFrame();
    void takeIn(const PosRestaurantConfig& config);

    cloud::Workspace& m_workspace;
    client::PosCloudApi m_cloud;
    std::optional<PosRestaurantConfig> m_config;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_saving = false;
    bool m_conflict = false;
    ui::InlineBanner* m_banner;
    ui::AppButton* m_reload;
    QStackedWidget* m_stack;
    QWidget* m_loadingView;
    QWidget* m_errorHolder;
    QWidget* m_editor = nullptr;
};

} // namespace pos::kit
