// The hub's printer and clock routes of the settings pages: the printers installed on the hub's
// computer, a test print on one configured printer (sent to the connected print bridge, which
// prints it on the restaurant's network printer), and the confirmation that the hub's clock is
// right.

#include "hub.h"

#include <httplib.h>

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <iterator>

namespace sandbox {

namespace {

/// The text in code page 857 (Turkish), the code page the page selects: printers of the Epson
/// command set read every byte above 0x7f through it. What it cannot write becomes "?".
QByteArray cp857(const QString& text)
{
    // Unicode of the bytes 0x80 to 0xff of code page 857 (0 where the page has no character).
    static constexpr char16_t kHigh[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x0131, 0x00C4, 0x00C5,
        0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x0130, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x015E, 0x015F,
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x011E, 0x011F, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
        0x00BA, 0x00AA, 0x00CA, 0x00CB, 0x00C8, 0,      0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
        0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0,      0x00D7, 0x00DA, 0x00DB, 0x00D9, 0x00EC, 0x00FF, 0x00AF, 0x00B4,
        0x00AD, 0x00B1, 0,      0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
    };
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f) {
            bytes += char(u);
            continue;
        }
        const auto found = std::find(std::begin(kHigh), std::end(kHigh), u);
        bytes += found != std::end(kHigh) && u != 0 ? char(0x80 + (found - std::begin(kHigh))) : '?';
    }
    return bytes;
}

/// A short ESC/POS page: initialise, select the code page, a few lines in that code page, feed
/// and (when asked) cut. The time is the restaurant's, Istanbul time.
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
    bytes += cp857(QStringLiteral("Deneme fişi")) + "\n";
    bytes += cp857(QString::fromStdString(printer.value("name", std::string()))) + "\n";
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Istanbul"));
    bytes += now.toString(QStringLiteral("dd.MM.yyyy HH:mm")).toLatin1() + "\n";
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
            // Its fate comes back as the other prints' does (hub_prints.cpp).
            return Json {{"jobId", submitPrint("TEST", printer, testPage(printer))}};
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
