/*
 * Stands in for a printer spooler by keeping handles, device contexts and documents in memory.
 * Spoolers made over one `State` share its lock, settings and logs, while handles and the last
 * error belong to each instance. Most operations go through `call()`, which waits at the gate,
 * logs the name and then asks `failWhen` whether to fail. Drawing and writing ignore the handle
 * and go to the newest document, so a start call must have succeeded first and documents of
 * spoolers sharing a state must not overlap.
 */
#include "support/recording_spooler.h"

namespace testing_support {

using platform::kDmPaperUser;
using platform::setSpoolerFactory;

RecordingSpooler::RecordingSpooler(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

std::shared_ptr<RecordingSpooler::State> RecordingSpooler::install(std::shared_ptr<State> state)
{
    // The factory keeps its own reference to the state, so each spooler it makes reports to the
    // same logs even if the test drops its pointer.
    setSpoolerFactory([state] { return std::make_unique<RecordingSpooler>(state); });
    return state;
}

// Replaces the gate set before; calls already waiting stay there until `release()`.
void RecordingSpooler::State::hold(const QString& call, int count)
{
    QMutexLocker locked(&lock);
    gateCall = call;
    gateCount = count;
}

void RecordingSpooler::State::release()
{
    QMutexLocker locked(&lock);
    gateCount = 0;
    // Waiters watch this number, not `gateCount`, so changing it is what lets them leave.
    ++gateReleases;
    gateOpened.wakeAll();
}

int RecordingSpooler::State::heldCalls()
{
    QMutexLocker locked(&lock);
    return gateWaiting;
}

// Takes one place at the gate, then sleeps until the release number changes. After
// `hold("CreateDC", 2)` the first two such calls wait and a third passes.
void RecordingSpooler::State::passGate(const QString& name)
{
    if (gateCount <= 0 || name != gateCall)
        return;
    --gateCount;
    ++gateWaiting;
    // A release counts once: a gate closed again at once does not catch the calls it let go.
    const quint64 round = gateReleases;
    // The wait gives up the lock while it sleeps, so the test and other workers can still use the
    // state; the loop also covers wake-ups without a release.
    while (gateReleases == round)
        gateOpened.wait(&lock);
    --gateWaiting;
}

bool RecordingSpooler::call(const QString& name)
{
    // Called with the lock held.
    m_state->passGate(name);
    // Logged after the gate and before the failure check: a held call is not in `calls` yet, a
    // failed one is.
    m_state->calls.append(name);
    // `failWhen` runs with the lock held, and the mutex is not recursive, so it must not call
    // `hold()`, `release()` or `heldCalls()`.
    if (m_state->failWhen && m_state->failWhen(name)) {
        m_lastError = m_state->errorCode;
        return false;
    }
    return true;
}

bool RecordingSpooler::known(const QString& printer) const
{
    for (const auto& record : m_state->printers) {
        if (record.name == printer)
            return true;
    }
    return false;
}

bool RecordingSpooler::openPrinter(const QString& name, PrinterHandle* handle)
{
    QMutexLocker lock(&m_state->lock);
    if (!call(QStringLiteral("OpenPrinter")))
        return false;
    // An unknown name sets its own error whatever `errorCode` says, and leaves `*handle`
    // untouched.
    if (!known(name)) {
        m_lastError = 1801; // no such printer
        return false;
    }
    *handle = m_next++;
    m_printers.insert(*handle, name);
    return true;
}

bool RecordingSpooler::closePrinter(PrinterHandle handle)
{
    QMutexLocker lock(&m_state->lock);
    // Logged directly, so closing can be neither held nor failed by the test; it answers false
    // only for a handle that is not open.
    m_state->calls.append(QStringLiteral("ClosePrinter"));
    return m_printers.remove(handle) > 0;
}

std::optional<QString> RecordingSpooler::printerDriverName(PrinterHandle handle)
{
    QMutexLocker lock(&m_state->lock);
    const QString name = m_printers.value(handle);
    // Looks the name up anew, so a printer the test has removed since it was opened has no driver
    // name.
    for (const auto& record : m_state->printers) {
        if (record.name == name)
            return record.driverName;
    }
    return std::nullopt;
}

std::optional<JobSettings> RecordingSpooler::documentProperties(PrinterHandle handle, const JobSettings* in)
{
    QMutexLocker lock(&m_state->lock);
    // An unknown handle is turned away before `call()`, so it leaves no entry in the log and no
    // new error.
    if (!m_printers.contains(handle) || !call(QStringLiteral("DocumentProperties")))
        return std::nullopt;
    JobSettings settings = in ? *in : JobSettings {};
    if (in && in->paperSize == kDmPaperUser) {
        if (!m_state->keepsCustomPaper)
            settings.paperSize = 9;
        // The change applies whether or not the custom size is kept: a width of 800 with
        // `customWidthChange` -3 comes back as 797.
        settings.paperWidth = qint16(settings.paperWidth + m_state->customWidthChange);
    }
    return settings;
}

quint32 RecordingSpooler::startDocPrinter(PrinterHandle handle, const QString& documentName)
{
    QMutexLocker lock(&m_state->lock);
    if (!m_printers.contains(handle) || !call(QStringLiteral("StartDocPrinter")))
        return 0;
    m_state->documents.append({documentName, true, {}, {}, {}, false, false});
    // The job number is the document's place in the shared list, counted from 1, which leaves 0 to
    // mean failure.
    return quint32(m_state->documents.size());
}

bool RecordingSpooler::startPagePrinter(PrinterHandle)
{
    QMutexLocker lock(&m_state->lock);
    return call(QStringLiteral("StartPagePrinter"));
}

bool RecordingSpooler::writePrinter(PrinterHandle, const char* bytes, quint32 count, quint32* written)
{
    QMutexLocker lock(&m_state->lock);
    *written = 0;
    // The byte count is part of the name, so a gate or `failWhen` that compares whole names needs
    // "WritePrinter 100", not "WritePrinter".
    if (!call(QStringLiteral("WritePrinter %1").arg(count)))
        return false;
    // With `shortWriteBy` 30, a write of 100 takes 70 and a write of 20 takes none instead of
    // wrapping around. Both still succeed, so the caller has to look at `*written`.
    const quint32 taken = count > quint32(m_state->shortWriteBy) ? count - quint32(m_state->shortWriteBy) : 0;
    m_state->documents.last().bytes.append(bytes, taken);
    *written = taken;
    return true;
}

bool RecordingSpooler::endPagePrinter(PrinterHandle)
{
    QMutexLocker lock(&m_state->lock);
    return call(QStringLiteral("EndPagePrinter"));
}

bool RecordingSpooler::endDocPrinter(PrinterHandle)
{
    QMutexLocker lock(&m_state->lock);
    const bool ok = call(QStringLiteral("EndDocPrinter"));
    // A failed end leaves `ended` false, so a test can tell it from a finished document.
    if (ok && !m_state->documents.isEmpty())
        m_state->documents.last().ended = true;
    return ok;
}

std::optional<QString> RecordingSpooler::defaultPrinter()
{
    QMutexLocker lock(&m_state->lock);
    return m_state->defaultName;
}

std::optional<QList<PrinterRecord>> RecordingSpooler::enumPrinters()
{
    QMutexLocker lock(&m_state->lock);
    // Only the gate applies here: the call is not logged and `failWhen` is not asked. `failEnum`
    // and the list are read after the wait, so a test can change the answer while the call is
    // held.
    m_state->passGate(QStringLiteral("EnumPrinters"));
    if (m_state->failEnum)
        return std::nullopt;
    return m_state->printers;
}

DeviceContext RecordingSpooler::createDc(const QString& printer, const std::optional<JobSettings>& settings)
{
    QMutexLocker lock(&m_state->lock);
    // An attempt on an unknown printer is logged but gets 0, with the last error left as it was.
    if (!call(QStringLiteral("CreateDC")) || !known(printer))
        return 0;
    const DeviceContext dc = m_next++;
    m_dcs.insert(dc, settings);
    // A context made without settings adds default ones, so the list has one entry for each
    // context.
    m_state->createdWith.append(settings.value_or(JobSettings {}));
    return dc;
}

bool RecordingSpooler::deleteDc(DeviceContext dc)
{
    QMutexLocker lock(&m_state->lock);
    m_state->calls.append(QStringLiteral("DeleteDC"));
    return m_dcs.remove(dc) > 0;
}

int RecordingSpooler::getDeviceCaps(DeviceContext dc, DeviceCap cap)
{
    QMutexLocker lock(&m_state->lock);
    const auto settings = m_dcs.value(dc);
    const bool custom = settings && settings->paperSize == kDmPaperUser && m_state->customPaperSetsHeight;
    // Length is in tenths of a millimetre, 254 to the inch: 2540 at 203 dpi gives 2030 rows, and
    // 2970 gives 2373 because the fraction is cut off. Only heights follow custom paper; widths
    // keep the test's values.
    const int customRows = custom ? int(settings->paperLength / 254.0 * m_state->dpiY) : 0;
    switch (cap) {
    case DeviceCap::HorzRes:
        return m_state->horzRes;
    case DeviceCap::VertRes:
        return custom ? customRows : m_state->vertRes;
    case DeviceCap::LogPixelsX:
        return m_state->dpiX;
    case DeviceCap::LogPixelsY:
        return m_state->dpiY;
    case DeviceCap::PhysicalWidth:
        return m_state->physicalWidth;
    case DeviceCap::PhysicalHeight:
        return custom ? customRows : m_state->physicalHeight;
    }
    return 0;
}

int RecordingSpooler::startDoc(DeviceContext, const QString& documentName)
{
    QMutexLocker lock(&m_state->lock);
    if (!call(QStringLiteral("StartDoc")))
        return 0;
    m_state->documents.append({documentName, false, {}, {}, {}, false, false});
    return int(m_state->documents.size());
}

int RecordingSpooler::startPage(DeviceContext)
{
    QMutexLocker lock(&m_state->lock);
    if (!call(QStringLiteral("StartPage")))
        return 0;
    // Opens an empty band list that `stretchDiBits()` fills, so a page without bands still counts
    // as a page.
    m_state->documents.last().pages.append(QList<QRect>());
    return 1;
}

int RecordingSpooler::stretchDiBits(DeviceContext, int x, int y, int width, int height, const QByteArray&, int, int sourceRows)
{
    QMutexLocker lock(&m_state->lock);
    if (!call(QStringLiteral("StretchDIBits")))
        return 0;
    m_state->documents.last().pages.last().append(QRect(x, y, width, height));
    m_state->documents.last().bandRows.append(sourceRows);
    // Answers the rows taken, all of them on success; the pixels themselves are not kept.
    return sourceRows;
}

int RecordingSpooler::endPage(DeviceContext)
{
    QMutexLocker lock(&m_state->lock);
    return call(QStringLiteral("EndPage")) ? 1 : 0;
}

int RecordingSpooler::endDoc(DeviceContext)
{
    QMutexLocker lock(&m_state->lock);
    if (!call(QStringLiteral("EndDoc")))
        return 0;
    m_state->documents.last().ended = true;
    return 1;
}

int RecordingSpooler::abortDoc(DeviceContext)
{
    QMutexLocker lock(&m_state->lock);
    // Bypasses `call()`, so an abort succeeds even when `failWhen` fails everything else.
    m_state->calls.append(QStringLiteral("AbortDoc"));
    m_state->documents.last().aborted = true;
    return 1;
}

} // namespace testing_support
