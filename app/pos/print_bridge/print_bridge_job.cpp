/*
 * Converts between the hub's JSON frames and the job and result types. Parsing tests every
 * required member before it fills a job, so the caller gets a usable job or nothing, while host,
 * port and Windows name stay optional and are judged when the job runs. The whole-number
 * conversion is shared with the session, which also needs it to refuse jobs that do not parse.
 */
#include "pos/print_bridge/print_bridge_job.h"

#include <limits>

namespace pos::print_bridge {

namespace {

// Only a real string counts: the number 5 gives nothing rather than "5", while an empty string is
// kept and left to the caller.
std::optional<QString> textMember(const Json& object, std::string_view key)
{
    const Json& value = core::field(object, key);
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QByteArray> strictBase64(const std::string& text)
{
    const QByteArray encoded = QByteArray::fromStdString(text);
    // Without the abort flag Qt skips invalid characters, and damaged data would go to the printer
    // as if it were whole. Each pass accepts one alphabet only, so text that mixes "+" with "_"
    // fails both.
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        return *decoded;
    // The URL-safe alphabet is base64 too.
    decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        return *decoded;
    return std::nullopt;
}

} // namespace

std::optional<qint64> printBridgeWholeNumber(const Json& value)
{
    // Tested first because is_number_integer is also true for unsigned values. 9223372036854775808
    // is one past the signed maximum and gives nothing here, where a plain cast would turn it
    // negative.
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(raw);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return core::truncateToInt64(value.get<double>());
    return std::nullopt;
}

std::optional<PrintBridgeJob> PrintBridgeJob::fromJson(const Json& frame)
{
    if (!frame.is_object())
        return std::nullopt;
    const std::optional<QString> jobId = textMember(frame, "jobId");
    if (!jobId || jobId->isEmpty())
        return std::nullopt;
    // An attempt number beyond the 64-bit range cannot be acknowledged faithfully: no job.
    const std::optional<qint64> attempt = printBridgeWholeNumber(core::field(frame, "attempt"));
    if (!attempt)
        return std::nullopt;
    const Json& printer = core::field(frame, "printer");
    const Json& data = core::field(frame, "data");
    if (!printer.is_object() || !data.is_string())
        return std::nullopt;
    const Json& connection = core::field(printer, "connection");
    if (!connection.is_object())
        return std::nullopt;
    const std::optional<QString> connectionKind = textMember(connection, "kind");
    if (!connectionKind)
        return std::nullopt;
    std::optional<QByteArray> bytes = strictBase64(data.get<std::string>());
    if (!bytes)
        return std::nullopt;

    PrintBridgeJob job;
    job.jobId = *jobId;
    job.attempt = *attempt;
    // These three may be missing and then read as empty. An empty kind gets the general document
    // name, and jobs with an empty printer id all share one queue in the session.
    job.kind = textMember(frame, "kind").value_or(QString());
    job.printerId = textMember(printer, "id").value_or(QString());
    job.printerName = textMember(printer, "name").value_or(QString());
    job.connectionKind = *connectionKind;
    job.host = textMember(connection, "host");
    const Json& port = core::field(connection, "port");
    // A port given as text, such as "9100", leaves the member unset, as does a number beyond the
    // 64-bit range; the executor then uses its default port. The job itself stays valid.
    if (port.is_number())
        job.port = printBridgeWholeNumber(port);
    job.windowsName = textMember(connection, "windowsName");
    job.data = std::move(*bytes);
    return job;
}

// Gives for example "PrintBridgeJob(j7#2 KITCHEN → NETWORK)"; the printer data and the host are
// left out.
QString PrintBridgeJob::toString() const
{
    return QStringLiteral("PrintBridgeJob(") + jobId + QLatin1Char('#') + QString::number(attempt) + QLatin1Char(' ') + kind + QStringLiteral(" → ")
           + connectionKind + QLatin1Char(')');
}

QString PrintBridgeResult::toString() const
{
    if (ok())
        return QStringLiteral("done");
    // Also reached when started is false and no error is set, which reads "failed(started: false,
    // null)".
    return QStringLiteral("failed(started: ") + (started ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", ")
           + error.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

QString PrintBridgeFrames::printers(const QList<PosLocalPrinter>& printers)
{
    // Made an array explicitly, so that a computer with no printers sends an empty list; a default
    // Json value would be written as null.
    Json items = Json::array();
    for (const PosLocalPrinter& printer : printers)
        items.push_back(Json {{"name", printer.name.toStdString()}, {"isDefault", printer.isDefault}});
    const Json frame {{"type", "printers"}, {"items", std::move(items)}};
    return QString::fromStdString(frame.dump());
}

QString PrintBridgeFrames::ack(const QString& jobId, qint64 attempt, const PrintBridgeResult& result)
{
    Json frame {{"type", "ack"}, {"jobId", jobId.toStdString()}, {"attempt", attempt}, {"started", result.started}};
    // On success the "error" key is absent, not null. Id and attempt go back unchanged, as
    // together they name the run.
    if (result.error)
        frame["error"] = result.error->toStdString();
    return QString::fromStdString(frame.dump());
}

QString PrintBridgeFrames::ping()
{
    return QStringLiteral("{\"type\":\"ping\"}");
}

QString printBridgeJobName(const QString& kind)
{
    // Built once, on the first call. Kinds are compared exactly, so "kitchen" or an empty kind
    // falls through to the general name at the end.
    static const QList<QPair<QString, QString>> names {
        {QStringLiteral("KITCHEN"), QStringLiteral("Velmora mutfak fişi")}, {QStringLiteral("VOID"), QStringLiteral("Velmora iptal fişi")},
        {QStringLiteral("BILL"), QStringLiteral("Velmora hesap fişi")},     {QStringLiteral("RECEIPT"), QStringLiteral("Velmora fiş")},
        {QStringLiteral("SHIFT"), QStringLiteral("Velmora kasa raporu")},   {QStringLiteral("DAY"), QStringLiteral("Velmora gün sonu")},
        {QStringLiteral("TEST"), QStringLiteral("Velmora deneme fişi")},    {QStringLiteral("DRAWER"), QStringLiteral("Velmora çekmece")},
    };
    for (const auto& [known, name] : names) {
        if (known == kind)
            return name;
    }
    return QStringLiteral("Velmora");
}

} // namespace pos::print_bridge
