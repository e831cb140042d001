#pragma once

#include "platform/spooler.h"

#include <QMap>
#include <QMutex>
#include <QRect>
#include <QStringList>
#include <QWaitCondition>

namespace testing_support {

using platform::DeviceCap;
using platform::DeviceContext;
using platform::JobSettings;
using platform::PrinterHandle;
using platform::PrinterRecord;
using platform::Spooler;

/// A spooler for tests: printers and page facts are set by the test, every call is recorded, and
/// any call can be made to fail. All instances made from one state share it (one per worker).
class RecordingSpooler final : public Spooler {
public:
    struct Document {
        QString name;
        bool raw = false;
        QByteArray bytes; // raw documents
        QList<QList<QRect>> pages; // page documents: the destination of every band drawn
        QList<int> bandRows; // rows of every band drawn, in order
        bool ended = false;
        bool aborted = false;
    };

    struct State {
        QMutex lock;
        QList<PrinterRecord> printers;
        std::optional<QString> defaultName;
        std::optional<QList<PrinterRecord>> enumOverride; // set to nullopt-producing failure with failEnum
        bool failEnum = false;
        // Page facts of every printer's device.
        int horzRes = 576;
        int vertRes = 4000;
        int dpiX = 203;
        int dpiY = 203;
        int physicalWidth = 576;
        int physicalHeight = 4000;
        // How the driver answers custom paper: kept as asked unless told otherwise.
        bool keepsCustomPaper = true;
        int customWidthChange = 0;
        // Custom paper changes the page facts: printable height follows the granted length.
        bool customPaperSetsHeight = true;
        quint32 errorCode = 1722;
        int shortWriteBy = 0; // the spooler takes this many bytes less
        std::function<bool(const QString& call)> failWhen; // true: this call fails
        QStringList calls;
        QList<Document> documents;
        QList<JobSettings> createdWith; // settings of every device context made

        /// Holds back the next `count` calls named `call` ("EnumPrinters", "CreateDC", …): they
        /// wait inside the spooler, on their worker, until `release()`. A test uses it to keep
        /// work in flight for as long as it needs to look at the state before the answer.
        void hold(const QString& call, int count = 1);
        /// Lets every held call go on; later calls pass.
        void release();
        /// Calls waiting at the gate now.
        [[nodiscard]] int heldCalls();
        // Called with the lock held: waits here while `name` is held.
        void passGate(const QString& name);

        QString gateCall;
        int gateCount = 0;
        int gateWaiting = 0;
        quint64 gateReleases = 0;
        QWaitCondition gateOpened;
    };

    explicit RecordingSpooler(std::shared_ptr<State> state);

    /// Installs a factory that makes spoolers over `state`; returns the state.
    static std::shared_ptr<State> install(std::shared_ptr<State> state = std::make_shared<State>());

    bool openPrinter(const QString& name, PrinterHandle* handle) override;
    bool closePrinter(PrinterHandle handle) override;
    std::optional<QString> printerDriverName(PrinterHandle handle) override;
    std::optional<JobSettings> documentProperties(PrinterHandle handle, const JobSettings* in) override;
    quint32 startDocPrinter(PrinterHandle handle, const QString& documentName) override;
    bool startPagePrinter(PrinterHandle handle) override;
    bool writePrinter(PrinterHandle handle, const char* bytes, quint32 count, quint32* written) override;
    bool endPagePrinter(PrinterHandle handle) override;
    bool endDocPrinter(PrinterHandle handle) override;
    std::optional<QString> defaultPrinter() override;
    std::optional<QList<PrinterRecord>> enumPrinters() override;
    DeviceContext createDc(const QString& printer, const std::optional<JobSettings>& settings) override;
    bool deleteDc(DeviceContext dc) override;
    int getDeviceCaps(DeviceContext dc, DeviceCap cap) override;
    int startDoc(DeviceContext dc, const QString& documentName) override;
    int startPage(DeviceContext dc) override;
    int stretchDiBits(DeviceContext dc, int x, int y, int width, int height, const QByteArray& bits, int sourceWidth, int sourceRows) override;
    int endPage(DeviceContext dc) override;
    int endDoc(DeviceContext dc) override;
    int abortDoc(DeviceContext dc) override;
    [[nodiscard]] quint32 lastError() const override { return m_lastError; }
    [[nodiscard]] QString errorLabel() const override { return QStringLiteral("CUPS hata"); }

private:
    bool call(const QString& name);
    [[nodiscard]] bool known(const QString& printer) const;

    std::shared_ptr<State> m_state;
    quint32 m_lastError = 0;
    quintptr m_next = 1;
    QMap<quintptr, QString> m_printers;
    QMap<quintptr, std::optional<JobSettings>> m_dcs;
};

} // namespace testing_support
