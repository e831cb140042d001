#pragma once

// "Yazıcılar": the receipt and kitchen printers of the restaurant's point-of-sale configuration.
// The page lists them (with this computer's print bridge card above the list when the shell
// runs one), adds, edits and removes them by writing the whole printer list with the loaded
// revision, and asks the hub for a test print. `PrinterForm` edits one printer; for a printer
// installed on the hub's computer it offers the hub's own list of printers.

#include "pos/models/printer_edits.h"
#include "pos/widgets/pos_config_page.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class QStackedWidget;
class QVBoxLayout;

namespace ui {
class AppButton;
class AppSelect;
class SegmentedToggle;
class AppTextField;
class WrappedText;
} // namespace ui

namespace pos::kit {
class ConfigListForm;
} // namespace pos::kit

namespace pos::client {
class HubApi;
class PosConnection;
} // namespace pos::client

namespace features::hub_admin {

class PrinterForm final : public QWidget {
    Q_OBJECT
public:
    using HubClient = std::function<std::shared_ptr<const pos::client::HubApi>()>;
    struct Options {
        pos::PosPrinter printer;
        bool isNew = false;
        std::function<QCoro::Task<bool>(pos::PosPrinter)> onSave;
        std::function<void()> onCancel;
        HubClient hubClient;
    };
    explicit PrinterForm(Options options, QWidget* parent = nullptr);

    [[nodiscard]] const pos::PosPrinter& printer() const { return m_options.printer; }
    [[nodiscard]] const pos::PrinterDraft& draft() const { return m_draft; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool advancedOpen() const { return m_advanced; }
    [[nodiscard]] const std::optional<QList<pos::PosLocalPrinter>>& localPrinters() const { return m_local; }

    void setSaving(bool saving);
    /// The checked printer, or none with the form's error set.
    std::optional<pos::PosPrinter> edited();
    void submit();
    void loadLocalPrinters();
    /// The connection above changed: a printer on the hub's computer asks the hub again.
    void connectionChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> runSubmit(QPointer<PrinterForm> self, pos::PosPrinter printer);
    static QCoro::Task<void> runLocal(QPointer<PrinterForm> self, std::shared_ptr<const pos::client::HubApi> client);
    void setKind(pos::PosPrinterConnectionKind kind);
    /// Shows the draft's kind, paper width and copies on their toggles (made once, on the first call).
    void showChoices();
    void rebuildWindowsPicker();
    void refresh();
    [[nodiscard]] ui::AppTextField* fieldOf(pos::PrinterField field) const;
    /// The user typed in `field`: its refusal no longer applies to the text.
    void fieldEdited(pos::PrinterField field);

    Options m_options;
    pos::PrinterDraft m_draft;
    bool m_saving = false;
    bool m_advanced = false;
    bool m_shown = false;
    std::optional<QString> m_error;
    // Every refusal of the last check, shown under its own field.
    QList<pos::PrinterProblem> m_problems;
    std::optional<QList<pos::PosLocalPrinter>> m_local;
    bool m_localLoading = false;
    std::optional<QString> m_localError;
    std::shared_ptr<const pos::client::HubApi> m_localSource;

    QWidget* m_kindHolder = nullptr;
    QWidget* m_paperHolder = nullptr;
    QWidget* m_copiesHolder = nullptr;
    ui::SegmentedToggle* m_kind = nullptr;
    ui::SegmentedToggle* m_paper = nullptr;
    ui::SegmentedToggle* m_copies = nullptr;
    QWidget* m_network = nullptr;
    QWidget* m_windows = nullptr;
    QWidget* m_selectHolder = nullptr;
    ui::AppSelect* m_windowsSelect = nullptr; ///< made the first time the host lists printers
    QWidget* m_freeName = nullptr;
    ui::AppTextField* m_windowsName = nullptr;
    ui::AppTextField* m_nameField = nullptr;
    ui::AppTextField* m_hostField = nullptr;
    ui::AppTextField* m_portField = nullptr;
    ui::AppTextField* m_codePageField = nullptr;
    ui::WrappedText* m_pickerStatus = nullptr;
    ui::AppButton* m_advancedButton = nullptr;
    QWidget* m_advancedSection = nullptr;
    ui::WrappedText* m_errorText = nullptr;
    pos::kit::SettingsSaveBar* m_bar = nullptr;
};

class PrintersScreen final : public pos::kit::PosConfigPage {
    Q_OBJECT
public:
    explicit PrintersScreen(cloud::Workspace& workspace, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<pos::PosPrinter>& editing() const { return m_editing; }
    [[nodiscard]] bool isNew() const { return m_isNew; }
    [[nodiscard]] const std::optional<QString>& testingId() const { return m_testingId; }
    [[nodiscard]] PrinterForm* form() const { return m_form; }

    void add();
    void edit(const QString& printerId);
    void remove(const QString& printerId);
    void testPrint(const QString& printerId);
    void closeForm();
    /// Writes the printer list with `printer` replaced or appended; true when the write succeeded.
    QCoro::Task<bool> save(pos::PosPrinter printer);

protected:
    void configLoaded(const pos::PosRestaurantConfig& config) override;
    QWidget* buildEditor() override;
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> runRemove(QPointer<PrintersScreen> self, QString printerId);
    static QCoro::Task<void> runTest(QPointer<PrintersScreen> self, std::shared_ptr<const pos::client::HubApi> client, pos::PosPrinter printer);
    void openForm(const pos::PosPrinter& printer, bool isNew);
    void followConnection();
    void syncList();
    void refresh();
    [[nodiscard]] std::shared_ptr<const pos::client::HubApi> hubClient() const;

    std::optional<pos::PosPrinter> m_editing;
    bool m_isNew = false;
    std::optional<QString> m_testingId;
    QPointer<pos::client::PosConnection> m_connection;
    QMetaObject::Connection m_connectionLink;

    pos::kit::ConfigListForm* m_list = nullptr;
    QVBoxLayout* m_bridgeHolder = nullptr;
    bool m_bridgePlaced = false;
    ui::WrappedText* m_needsHub = nullptr;
    QWidget* m_formHolder = nullptr;
    QPointer<PrinterForm> m_form;
};

} // namespace features::hub_admin
