#pragma once

// The receipt settings ("Fiş Ayarları"): the restaurant's receipt settings, written to the cloud
// one change at a time, this computer's printer settings, written at once to the preferences,
// a live preview of a sample receipt at the chosen printer's width, test prints and the steps
// to try when receipts do not come out.

#include "base/json.h"
#include "cloud/workspace.h"
#include "printing/native_print.h"
#include "printing/receipt_layout.h"
#include "ui/editor_dialog.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace printing {
class ReceiptPrinting;
}

namespace features::receipt_settings {

// Every change is a write of its own and the dialog stays open after it: the editor frame holds
// the busy flag and the failure, the form shows them.
class ReceiptSettingsDialog final : public ui::EditorDialog {
    Q_OBJECT
public:
    /// `receipts`: the session's receipt printing; none on a host that prints no receipts (no local section).
    ReceiptSettingsDialog(cloud::Workspace& workspace, printing::ReceiptPrinting* receipts, bool asPage, QWidget* parent = nullptr);
    ~ReceiptSettingsDialog() override;

    [[nodiscard]] bool saving() const { return busy(); }
    [[nodiscard]] bool testing() const { return m_testing; }
    [[nodiscard]] bool testingLong() const { return m_testingLong; }
    [[nodiscard]] bool compatOpen() const { return m_compatOpen; }
    [[nodiscard]] bool troubleOpen() const { return m_troubleOpen; }
    [[nodiscard]] const std::optional<QList<printing::ReceiptPrinterInfo>>& printers() const { return m_printers; }
    [[nodiscard]] const std::optional<printing::ReceiptLayout>& previewLayout() const { return m_previewLayout; }
    [[nodiscard]] const QImage& preview() const { return m_preview; }
    [[nodiscard]] quint64 previewGeneration() const { return m_previewGeneration; }
    /// Renders that ended after a newer one had started, and were dropped.
    [[nodiscard]] int droppedPreviews() const { return m_droppedPreviews; }
    /// The session prints receipts on this host (a desktop host).
    [[nodiscard]] bool local() const;
    [[nodiscard]] printing::ReceiptPrinting* receipts() const;
    [[nodiscard]] bool canEdit() const;

    QCoro::Task<void> loadPrinters();
    QCoro::Task<void> loadConnections();
    QCoro::Task<void> refreshPreview();
    /// Writes one restaurant setting (`change` holds exactly one key) to the cloud.
    void saveChange(Json change);
    QCoro::Task<void> printTest(bool longReceipt = false);

protected:
    void refreshForm() override { rebuild(); }
    void written() override
    {
        m_revealError = false;
        refresh();
    }

private:
    static QCoro::Task<bool> patch(QPointer<cloud::Workspace> workspace, Json change);
    void rebuild();
    void workspaceChanged();
    void setLocal(const std::function<void(printing::ReceiptPrinting&)>& write);
    QWidget* buildForm();
    QWidget* buildPreviewColumn();
    QWidget* buildLocalSection();
    QWidget* compatSection();
    QWidget* troubleshootSection();
    QWidget* testButtons(bool enabled);
    /// The failure line, where the failed action is: a test print's under the test buttons, a
    /// save's under the restaurant's settings.
    QWidget* failureLine();
    /// Brings a new failure line into view, once, after the form that shows it is laid out.
    void revealError();
    [[nodiscard]] std::optional<QString> driver() const;

    QPointer<cloud::Workspace> m_workspace;
    QPointer<printing::ReceiptPrinting> m_receipts;
    bool m_asPage;
    bool m_testing = false;
    bool m_testingLong = false;
    bool m_compatOpen = false;
    bool m_troubleOpen = false;
    bool m_errorFromTest = false;
    bool m_revealError = false;
    Json m_connections = Json::array();
    std::optional<QList<printing::ReceiptPrinterInfo>> m_printers;
    std::optional<printing::ReceiptLayout> m_previewLayout;
    QImage m_preview;
    quint64 m_previewGeneration = 0;
    int m_droppedPreviews = 0;

    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_formSlot = nullptr;
    QVBoxLayout* m_previewSlot = nullptr;
    QWidget* m_form = nullptr;
    QWidget* m_previewColumn = nullptr;
};

/// Opens the receipt settings: a full page named "receipt-settings" on a phone layout, else a
/// dialog. Completes when it is closed.
QCoro::Task<void> showReceiptSettings(QWidget* context, cloud::Workspace* workspace, printing::ReceiptPrinting* receipts);

/// The settings hub's line: automatic printing on or off, and the chosen printer.
[[nodiscard]] QString receiptSettingsSummary(const cloud::Workspace& workspace, const printing::ReceiptPrinting* receipts);

} // namespace features::receipt_settings
