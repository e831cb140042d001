// The hub's printer and clock routes of the settings pages: the printers installed on the hub's
// computer, a test print on one configured printer (sent to the connected print bridge, which
// prints it on the restaurant's network printer), and the confirmation that the hub's clock is
// right.

#include "hub.h"
#include "print_bridge.h"

#include <httplib.h>

#include <QByteArray>
#include <QDateTime>

namespace sandbox {

namespace {

/// A short ESC/POS page: initialise, select the code page, a few lines, feed and (when asked) cut.
QByteArray testPage(const Json& printer)
{
    QByteArray bytes("\x1b@", 2);
    const int codePage = printer.value("codePageCommand", 13);
    bytes += QByteArray("\x1bt", 2) + char(codePage & 0xff);
    bytes += QByteArray("\x1b"
                        "a"
                        "\x01",
                        3);
    bytes += "VELMORA\n";
    bytes += "Deneme fisi\n";
    bytes += QByteArray::fromStdString(printer.value("name", std::string())) + "\n";
    bytes += QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd.MM.yyyy HH:mm")).toLatin1() + " UTC\n";
    bytes += QByteArray("\x1b"
                        "a"
                        "\x00",
                        3);
    bytes += QByteArray("\x1b"
                        "d"
                        "\x04",
                        3);
    if (printer.value("cut", true))
        bytes += QByteArray("\x1dV\x42\x00", 4);
    return bytes;
}

} // namespace

void Hub::installAdminRoutes(const DeviceRoute& route)
{
    route("GET", "/hub/v1/printers/local", [](const httplib::Request&, const Caller&) {
        return Json {{"printers", Json::array({{{"name", "EPSON TM-T20III Receipt"}, {"isDefault", true}},
                                               {{"name", "Microsoft Print to PDF"}, {"isDefault", false}}})}};
    });
    route("POST", R"(/hub/v1/printers/([^/]+)/test)", [this](const httplib::Request& request, const Caller&) {
        const std::string id = request.matches[1].str();
        const Json config = configJson();
        for (const Json& printer : config.value("printers", Json::array())) {
            if (!printer.is_object() || printer.value("id", std::string()) != id)
                continue;
            const std::string jobId = newUuid();
            const Json job = {{"type", "job"},
                              {"jobId", jobId},
                              {"attempt", 1},
                              {"kind", "TEST"},
                              {"printer", bridgePrinterOf(printer)},
                              {"data", testPage(printer).toBase64().toStdString()}};
            // Without a connected print bridge the job is only taken, as the other prints are.
            PrintAgent::of(this, {}).queueJob(job);
            return Json {{"jobId", jobId}};
        }
        throw HttpError(404, "PRINTER_NOT_FOUND", "Yazıcı bulunamadı.");
    });
    route("POST", "/hub/v1/clock/confirm", [](const httplib::Request& request, const Caller&) {
        const Json body = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
        const std::string shown = body.is_object() && body.contains("shownTime") && body["shownTime"].is_string()
                                      ? body["shownTime"].get<std::string>()
                                      : std::string();
        if (!QDateTime::fromString(QString::fromStdString(shown), Qt::ISODateWithMs).isValid()) {
            throw HttpError(400, "VALIDATION_ERROR", "Gösterilen saat okunamadı.");
        }
        return Json(nullptr);
    });
}

} // namespace sandbox
