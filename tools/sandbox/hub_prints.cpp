// The hub's prints that reach paper: the shift and day reports go, as ESC/POS pages, to the
// restaurant's report printer through the connected print bridge, the way a test print does.
// The job's printer is written as the bridge reads it ("connection" with "kind", "host",
// "port", "windowsName"), not as the configuration keeps it ("printerName"). A job's fate is
// told as the hub tells it: a job that cannot reach a bridge, that the bridge acknowledges with
// an error or that its bridge drops comes back to every device as a "print-failed" event, and
// "Tekrar dene" hands the same page to the bridge again as a new job.

#include "hub.h"
#include "print_bridge.h"

#include <QDateTime>
#include <QMetaObject>
#include <QString>

namespace sandbox {

namespace {

/// Receipt printers of the sandbox are fed plain ASCII: Turkish letters lose their marks.
QByteArray ascii(const std::string& text)
{
    // The folding has to come before the ASCII filter below, which would print each of these
    // letters as "?".
    static const QList<QPair<QString, QString>> folds {
        {QStringLiteral("ç"), QStringLiteral("c")}, {QStringLiteral("Ç"), QStringLiteral("C")}, {QStringLiteral("ğ"), QStringLiteral("g")},
        {QStringLiteral("Ğ"), QStringLiteral("G")}, {QStringLiteral("ı"), QStringLiteral("i")}, {QStringLiteral("İ"), QStringLiteral("I")},
        {QStringLiteral("ö"), QStringLiteral("o")}, {QStringLiteral("Ö"), QStringLiteral("O")}, {QStringLiteral("ş"), QStringLiteral("s")},
        {QStringLiteral("Ş"), QStringLiteral("S")}, {QStringLiteral("ü"), QStringLiteral("u")}, {QStringLiteral("Ü"), QStringLiteral("U")}};
    QString folded = QString::fromStdString(text);
    for (const auto& [from, to] : folds)
        folded.replace(from, to);
    QByteArray bytes;
    // Each UTF-16 unit becomes exactly one byte, so the byte count is also the printed width that
    // Page::row reckons with. Control characters turn into "?" too, so a line break or ESC inside
    // a name cannot disturb the layout.
    for (const QChar c : folded)
        bytes += c.unicode() >= 0x20 && c.unicode() < 0x7f ? char(c.unicode()) : '?';
    return bytes;
}

/// "1.234,50 TL"
std::string money(qint64 kurus)
{
    // The sign is taken off first because division would lose it: -5 gives a whole part of 0 and
    // must still print as "-0,05 TL".
    const bool negative = kurus < 0;
    const qint64 value = negative ? -kurus : kurus;
    std::string whole = std::to_string(value / 100);
    // Dots go in from the right, every three digits: 123450 kuruş gives "1234", the dot lands at
    // position 1, and the result is "1.234,50 TL".
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<size_t>(at), ".");
    const qint64 cents = value % 100;
    return (negative ? "-" : "") + whole + "," + (cents < 10 ? "0" : "") + std::to_string(cents) + " TL";
}

// Reads an integer field, for counts as well as amounts; a missing, null or non-integer value
// reads as 0.
qint64 kurusOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// Tells a field that was never given from one that is 0, which kurusOf cannot do. The reports use
// it to leave a row out.
bool has(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

// Collects one ESC/POS page as bytes, 42 columns wide. The constructor writes the printer reset
// first, and finish() must be the last call because it appends the feed and the cut.
class Page {
public:
    Page() { m_bytes = QByteArray("\x1b@", 2); }
    // The alignment commands carry their parameter as a counted byte: a NUL inside a C string
    // would end it and leave the command without its value.
    void centre(const std::string& text)
    {
        // Centring is switched on for this one line and back to left afterwards, or the rows that
        // follow would be centred as well. The literals are split because "a" is a hex digit and
        // would be read as part of the \x1b escape.
        m_bytes += QByteArray("\x1b"
                              "a"
                              "\x01",
                              3)
                   + ascii(text) + "\n"
                   + QByteArray("\x1b"
                                "a"
                                "\x00",
                                3);
    }
    void line(const std::string& text) { m_bytes += ascii(text) + "\n"; }
    void row(const std::string& label, const std::string& value)
    {
        // Both texts are folded before measuring, since a Turkish letter takes two bytes in UTF-8
        // but one column on paper. "Fark" (4) and "1.234,50 TL" (11) leave 27 spaces. Texts too
        // long for the line keep one space between them and run past 42.
        QByteArray left = ascii(label), right = ascii(value);
        const int gap = std::max(1, 42 - int(left.size()) - int(right.size()));
        m_bytes += left + QByteArray(gap, ' ') + right + "\n";
    }
    void rule() { m_bytes += QByteArray(42, '-') + "\n"; }
    QByteArray finish()
    {
        m_bytes += QByteArray("\x1b"
                              "d"
                              "\x04",
                              3);
        // The cut command ends in a NUL, hence the explicit length of 4.
        m_bytes += QByteArray("\x1dV\x42\x00", 4);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
};

} // namespace

Json Hub::bridgePrinterOf(const Json& printer)
{
    const Json kept = printer.value("connection", Json::object());
    Json connection = {{"kind", kept.value("kind", std::string())}};
    if (kept.contains("host"))
        connection["host"] = kept["host"];
    if (kept.contains("port"))
        connection["port"] = kept["port"];
    if (kept.contains("printerName"))
        connection["windowsName"] = kept["printerName"];
    return {{"id", printer.value("id", std::string())}, {"name", printer.value("name", std::string())}, {"connection", connection}};
}

// Prefers the active printer named by "receiptPrinterId" and otherwise takes the first active one.
// Inactive printers are skipped before the id is compared, so a chosen printer that is switched
// off also leads to the fallback. The result is empty when no printer is active.
std::optional<Json> Hub::reportPrinter() const
{
    const Json config = configJson();
    const Json settings = config.value("settings", Json::object());
    const std::string wanted = settings.contains("receiptPrinterId") && settings["receiptPrinterId"].is_string()
                                   ? settings["receiptPrinterId"].get<std::string>()
                                   : std::string();
    std::optional<Json> first;
    for (const Json& printer : config.value("printers", Json::array())) {
        if (!printer.is_object() || !printer.value("active", false))
            continue;
        if (!wanted.empty() && printer.value("id", std::string()) == wanted)
            return printer;
        if (!first)
            first = printer;
    }
    return first;
}

// An empty result means that no printer is active and no job was made. A returned id says only
// that the job was recorded, not that it was printed.
std::optional<std::string> Hub::printOnBridge(const char* kind, const QByteArray& page)
{
    if (const std::optional<Json> printer = reportPrinter())
        return submitPrint(kind, *printer, page);
    return std::nullopt;
}

// The page travels as base64 because its control bytes and NULs do not belong in JSON text. The
// empty "jobId" is filled in by handOut.
std::string Hub::submitPrint(const std::string& kind, const Json& printer, const QByteArray& data, const Json& checkNumber)
{
    return handOut({{"type", "job"},
                    {"jobId", ""},
                    {"attempt", 1},
                    {"kind", kind},
                    {"printer", bridgePrinterOf(printer)},
                    {"data", data.toBase64().toStdString()}},
                   checkNumber);
}

// First prints and retries both pass through here. The job is taken by value, so a retry gets its
// new id without changing the stored entry it came from.
std::string Hub::handOut(Json job, const Json& checkNumber)
{
    const std::string jobId = newUuid();
    job["jobId"] = jobId;
    // The job is recorded before it is queued, because printFailed drops any id it cannot find
    // here.
    m_printJobs[jobId] = {{"job", job}, {"checkNumber", checkNumber}};
    if (!PrintAgent::of(this, {}).queueJob(job)) {
        // Nothing here reaches a printer without a bridge: the job fails at once, after its
        // answer has gone.
        QMetaObject::invokeMethod(
            this, [this, jobId] { printFailed(jobId, "Yazıcı köprüsü bağlı değil. Yazıcıların bağlı olduğu bilgisayarda köprüyü açın."); },
            Qt::QueuedConnection);
    }
    return jobId;
}

// Builds the event from the recorded job while holding the lock and broadcasts it after the lock
// is released. The event holds copies, so it does not depend on the map entry any more. An unknown
// id is ignored.
void Hub::printFailed(const std::string& jobId, const std::string& error)
{
    Json event;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_printJobs.find(jobId);
        if (found == m_printJobs.end())
            return;
        const Json& job = found->second["job"];
        event = {{"type", "print-failed"},
                 {"jobId", jobId},
                 {"kind", job["kind"]},
                 {"printerName", job["printer"].value("name", std::string())},
                 {"checkNumber", found->second["checkNumber"]},
                 {"error", error}};
    }
    broadcast(event);
}

// The old entry stays in m_printJobs, so the same id can be retried more than once; each call
// returns a different job id.
std::string Hub::retryPrint(const std::string& jobId)
{
    const auto found = m_printJobs.find(jobId);
    if (found == m_printJobs.end())
        throw HttpError(404, "PRINT_JOB_NOT_FOUND", "Yazdırma işi bulunamadı.");
    // The same page for the same printer, as a new job.
    return handOut(found->second["job"], found->second["checkNumber"]);
}

// Lays out the closure's stored summary without recalculating it, apart from adding the two
// discounts. Figures missing from the summary print as 0.
QByteArray Hub::dayReportPage(const Json& closure)
{
    const Json summary = closure.value("summary", Json::object());
    Page page;
    page.centre(kRestaurantName);
    page.centre("GUN SONU RAPORU (Z)");
    page.centre("Is gunu " + closure.value("businessDate", std::string()));
    page.rule();
    page.row("Adisyon", std::to_string(kurusOf(summary, "checkCount")));
    page.row("Kisi", std::to_string(kurusOf(summary, "guestCount")));
    page.row("Brut satis", money(kurusOf(summary, "grossKurus")));
    page.row("Ikram", money(kurusOf(summary, "complimentaryKurus")));
    // Line and check discounts share one row: 500 and 1000 kuruş print as "15,00 TL".
    page.row("Indirim", money(kurusOf(summary, "lineDiscountKurus") + kurusOf(summary, "checkDiscountKurus")));
    page.row("Iptal", money(kurusOf(summary, "voidKurus")));
    page.row("Ciro", money(kurusOf(summary, "totalKurus")));
    page.rule();
    for (const Json& payment : summary.value("byPayment", Json::array()))
        page.row(payment.value("method", std::string()) + " (" + std::to_string(kurusOf(payment, "count")) + ")",
                 money(kurusOf(payment, "amountKurus")));
    page.rule();
    const Json cash = summary.value("cash", Json::object());
    page.row("Acilis nakdi", money(kurusOf(cash, "openingKurus")));
    page.row("Nakit satis", money(kurusOf(cash, "cashSalesKurus")));
    page.row("Beklenen nakit", money(kurusOf(cash, "expectedKurus")));
    page.row("Sayilan nakit", money(kurusOf(cash, "countedKurus")));
    page.row("Fark", money(kurusOf(cash, "differenceKurus")));
    // This row appears only for a non-zero amount, whereas the fiscal total below appears whenever
    // it was given, even as 0.
    if (kurusOf(cash, "outsideShiftKurus") != 0)
        page.row("Kasa kapaliyken nakit", money(kurusOf(cash, "outsideShiftKurus")));
    if (has(closure, "fiscalZTotalKurus"))
        page.row("Yazarkasa Z toplami", money(kurusOf(closure, "fiscalZTotalKurus")));
    page.rule();
    page.line("Kapanis " + closure.value("closedAt", std::string()));
    return page.finish();
}

// Serves both the interim and the final report of a shift: "closedAt" decides the title, and the
// expected, counted and difference rows appear only when the shift carries them, so an uncounted
// drawer does not read as 0,00 TL.
QByteArray Hub::shiftReportPage(const Json& shift)
{
    Page page;
    page.centre(kRestaurantName);
    page.centre(has(shift, "closedAt") ? "KASA RAPORU" : "KASA ARA RAPORU");
    page.centre("Is gunu " + shift.value("businessDate", std::string()));
    page.rule();
    page.row("Acilis nakdi", money(kurusOf(shift, "openingCashKurus")));
    qint64 in = 0, out = 0;
    // The condition picks which sum to add to; every kind other than "PAY_IN" counts as money out.
    for (const Json& movement : shift.value("movements", Json::array()))
        (movement.value("kind", std::string()) == "PAY_IN" ? in : out) += kurusOf(movement, "amountKurus");
    page.row("Para girisi", money(in));
    page.row("Para cikisi", money(out));
    if (has(shift, "expectedCashKurus"))
        page.row("Beklenen nakit", money(kurusOf(shift, "expectedCashKurus")));
    if (has(shift, "countedCashKurus"))
        page.row("Sayilan nakit", money(kurusOf(shift, "countedCashKurus")));
    if (has(shift, "differenceKurus"))
        page.row("Fark", money(kurusOf(shift, "differenceKurus")));
    page.rule();
    page.line("Acilis " + shift.value("openedAt", std::string()));
    return page.finish();
}

} // namespace sandbox
