// The update feed host: the Linux appcast, its packages and their signatures.

#include "updates.h"

#include "domain/updates/update_feed.h"
#include "sandbox_support.h"

#include <httplib.h>

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <iostream>

namespace sandbox {

namespace {

// Gives null for an empty path, a file that can't be opened, unreadable PEM data or another kind
// of key, so the caller has one case to handle. A returned key belongs to the caller.
EVP_PKEY* loadKey(const std::string& file)
{
    if (file.empty()) {
        return nullptr;
    }
    FILE* handle = std::fopen(file.c_str(), "rb");
    if (!handle) {
        return nullptr;
    }
    EVP_PKEY* key = PEM_read_PrivateKey(handle, nullptr, nullptr, nullptr);
    std::fclose(handle);
    // sign passes no digest and keeps a 64-byte buffer, which fits Ed25519; a key of another type
    // is freed here and treated as missing.
    if (key && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return key;
}

// Works byte by byte, which is fine for UTF-8 because the bytes of multi-byte characters can't
// equal these four. Apostrophes stay as they are, so attributes using the result need double
// quotes. Escaping twice would turn "&lt;" into "&amp;lt;".
std::string xmlEscape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

/// The installer package of a version: a shell script that stands in for the real package. It
/// replaces nothing; it notes that it ran, with its arguments, and, asked with "--restart", waits
/// for the program that started it to close and opens it again at the version it stands for (the
/// program reads that version from VELMORA_INSTALLED_VERSION, as it would read its own after a
/// real install).
std::string packageScript(const std::string& version)
{
    // The version is placed as it is inside single-quoted shell words, so callers check it with
    // plainVersion first. The wait loop sleeps 0.1 s up to 600 times, which makes the 60 s; a pid
    // of 0 or one that isn't a number skips the wait. The last line uses exec, so the reopened
    // program takes over the script's process.
    return "#!/bin/sh\n"
           "# Velmora Divavuda "
           + version
           + " for Linux: the sandbox's stand-in installer package.\n"
             "# A real package would replace the program here; this one notes its run and reopens it.\n"
             "log=\"${XDG_STATE_HOME:-$HOME/.local/state}/velmora-sandbox-installs.log\"\n"
             "mkdir -p \"$(dirname \"$log\")\"\n"
             "printf '%s %s %s\\n' \"$(date -u +%Y-%m-%dT%H:%M:%SZ)\" '"
           + version
           + "' \"$*\" >> \"$log\"\n"
             "restart=no\n"
             "for argument in \"$@\"; do [ \"$argument\" = --restart ] && restart=yes; done\n"
             "[ \"$restart\" = yes ] && [ -n \"${VELMORA_RESTART_PROGRAM:-}\" ] || exit 0\n"
             "# The program closes by itself right after starting this; its single-instance lock must be\n"
             "# free before the new start. Waits at most 60 s, then leaves a program that stays open alone.\n"
             "pid=\"${VELMORA_RESTART_PID:-0}\"\n"
             "waited=0\n"
             "while [ \"$pid\" -gt 0 ] 2>/dev/null && kill -0 \"$pid\" 2>/dev/null; do\n"
             "  [ \"$waited\" -ge 600 ] && { printf '%s %s still running, not reopened\\n' \"$(date -u +%Y-%m-%dT%H:%M:%SZ)\" '"
           + version
           + "' >> \"$log\"; exit 1; }\n"
             "  sleep 0.1; waited=$((waited + 1))\n"
             "done\n"
             "printf '%s %s reopened %s\\n' \"$(date -u +%Y-%m-%dT%H:%M:%SZ)\" '"
           + version
           + "' \"$VELMORA_RESTART_PROGRAM\" >> \"$log\"\n"
             "VELMORA_INSTALLED_VERSION='"
           + version + "' exec \"$VELMORA_RESTART_PROGRAM\" </dev/null >/dev/null 2>&1\n";
}

/// Release notes as the feed carries them: an escaped list.
std::string notesOf(const std::string& version, bool first)
{
    const std::string html = first ? "<ul><li>Sipariş panosu ve fiş yazdırma.</li><li>Salon ekranları ana bilgisayarla çalışır.</li></ul>"
                                   : "<ul><li>Sipariş panosu daha hızlı açılıyor.</li><li>Fiş yazdırmada kağıt genişliği doğru seçiliyor.</li>"
                                     "<li>Sürüm "
                                         + version + " güvenlik düzeltmeleri.</li></ul>";
    // The list is escaped whole, so the feed's description holds it as text: "<ul>" becomes
    // "&lt;ul&gt;" and adds no elements to the XML.
    return xmlEscape(html);
}

std::string nextPatch(const std::string& version)
{
    QStringList pieces = QString::fromStdString(version).split(QLatin1Char('.'));
    while (pieces.size() < 3) {
        pieces.append(QStringLiteral("0"));
    }
    bool ok = false;
    const int patch = pieces[2].toInt(&ok);
    // A third part that isn't a number counts as 0 and so becomes 1.
    pieces[2] = QString::number(ok ? patch + 1 : 1);
    return pieces.mid(0, 3).join(QLatin1Char('.')).toStdString();
}

// Asks for one to four groups of digits separated by dots. At most six digits keep a group well
// within an int for nextPatch.
bool plainVersion(const std::string& version)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,6}){0,3}$"));
    return pattern.match(QString::fromStdString(version)).hasMatch();
}

} // namespace

// The order matters: the key must be set before the first package, as makePackage signs it, and
// the program's own version goes in first, so m_packages is not empty when publish reads its last
// entry.
Updates::Updates(UpdatesOptions options)
    : m_options(std::move(options))
{
    EVP_PKEY* key = loadKey(m_options.signingKeyFile);
    // Remembers whether the key came from the file, as m_key is also filled by the fallback below.
    m_setupKey = key != nullptr;
    if (!key) {
        std::cerr << "velmora_sandbox: no update-signing key at " << m_options.signingKeyFile
                  << " (scripts/setup makes it); packages are signed with a key of this run, which the program refuses\n";
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    }
    m_key = key;
    if (!plainVersion(m_options.programVersion)) {
        m_options.programVersion = "0.1.0";
    }
    m_packages.push_back(makePackage(m_options.programVersion));
    if (!m_options.offeredVersion.empty()) {
        // If the offered version equals the program's, publish finds it in the list and adds
        // nothing.
        publish(m_options.offeredVersion);
    }
}

Updates::~Updates()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key));
}

// Returns the signature in base64, 88 characters for Ed25519's 64 bytes, or an empty string when
// OpenSSL reports a failure.
std::string Updates::sign(const std::string& bytes) const
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    // Goes in as the buffer's size and comes back as the number of bytes written.
    size_t length = sizeof(signature);
    std::string out;
    // Ed25519 takes the message in one call and does its own hashing, hence the null digest and no
    // update step.
    if (context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key)) == 1
        && EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1) {
        out = QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(length)).toBase64().toStdString();
    }
    // Reached on success and failure alike; freeing a null context does nothing.
    EVP_MD_CTX_free(context);
    return out;
}

// The signature covers the exact script bytes, so they must be final before signing. The name has
// to stay within the characters the download route accepts. The C locale keeps the date's day and
// month names English, as RSS expects.
Updates::Package Updates::makePackage(const std::string& version) const
{
    Package package;
    package.version = version;
    package.name = "velmora-divavuda-" + version + "-linux.run";
    package.bytes = packageScript(version);
    package.signature = sign(package.bytes);
    package.publishedAt = QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss '+0000'")).toStdString();
    return package;
}

// Links are put together when they are read, so a new base also applies to packages published
// earlier.
void Updates::setBaseUrl(std::string baseUrl)
{
    std::lock_guard lock(m_mutex);
    m_baseUrl = std::move(baseUrl);
}

// Takes no lock although it reads m_baseUrl; publish calls it with m_mutex already held.
Json Updates::describe(const Package& package) const
{
    // The download route is /updates/packages/, so the base URL has to end in /updates, without a
    // slash after it.
    return {{"version", package.version},
            {"url", m_baseUrl + "/packages/" + package.name},
            {"length", package.bytes.size()},
            {"signature", package.signature},
            {"publishedAt", package.publishedAt}};
}

// Publishing a version that is already there returns the existing package, with its first date and
// signature, so a repeated request makes no duplicate.
Json Updates::publish(std::string version)
{
    std::lock_guard lock(m_mutex);
    if (version.empty()) {
        // Counts on from the package added last, which need not be the highest version.
        version = nextPatch(m_packages.back().version);
    }
    if (!plainVersion(version)) {
        throw HttpError(400, "VALIDATION_ERROR", "Sürüm numarası hatalı.");
    }
    for (const Package& package : m_packages) {
        if (domain::compareVersions(QString::fromStdString(package.version), QString::fromStdString(version)) == 0) {
            return describe(package);
        }
    }
    m_packages.push_back(makePackage(version));
    return describe(m_packages.back());
}

// Builds the XML anew from m_packages for each request, under the lock, so a publish can't change
// the list halfway through.
std::string Updates::feed() const
{
    std::lock_guard lock(m_mutex);
    std::string items;
    // Newest first, as appcasts list them.
    for (auto it = m_packages.rbegin(); it != m_packages.rend(); ++it) {
        const Package& package = *it;
        // The oldest entry, the last one in this reversed walk, gets the first-release notes. The
        // length and signature belong to the same stored bytes that the download route sends. The
        // installer arguments include --restart, which the package script looks for. The signature
        // goes in unescaped, as base64 has none of the characters xmlEscape replaces.
        items += "    <item>\n"
                 "      <title>Velmora Divavuda "
                 + package.version
                 + "</title>\n"
                   "      <pubDate>"
                 + package.publishedAt
                 + "</pubDate>\n"
                   "      <sparkle:version>"
                 + package.version
                 + "</sparkle:version>\n"
                   "      <sparkle:shortVersionString>"
                 + package.version
                 + "</sparkle:shortVersionString>\n"
                   "      <sparkle:os>linux</sparkle:os>\n"
                   "      <description>"
                 + notesOf(package.version, it + 1 == m_packages.rend())
                 + "</description>\n"
                   "      <enclosure url=\""
                 + xmlEscape(m_baseUrl + "/packages/" + package.name) + "\" length=\"" + std::to_string(package.bytes.size())
                 + "\" type=\"application/octet-stream\" sparkle:edSignature=\"" + package.signature
                 + "\" sparkle:installerArguments=\"--quiet --restart\"/>\n"
                   "    </item>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "  <channel>\n"
           "    <title>Velmora Divavuda</title>\n"
           "    <language>tr</language>\n"
           + items + "  </channel>\n</rss>\n";
}

// The handlers keep this, so the object must outlive the server's use of them.
void Updates::install(httplib::Server& server)
{
    server.Get("/updates/linux/appcast.xml", [this](const httplib::Request&, httplib::Response& response) {
        // Makes clients check again before reusing a stored feed, so a newly published version
        // shows at the next request.
        response.set_header("Cache-Control", "no-cache");
        response.set_content(feed(), "application/rss+xml; charset=utf-8");
    });
    // The pattern has no slash, and the name is compared with the packages in memory; no path on
    // disk is built from it.
    server.Get(R"(/updates/packages/([A-Za-z0-9._-]+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.matches[1].str();
        std::lock_guard lock(m_mutex);
        for (const Package& package : m_packages) {
            if (package.name == name) {
                response.set_content(package.bytes, "application/octet-stream");
                return;
            }
        }
        response.status = 404;
        response.set_content(errorBody(HttpError(404, "NOT_FOUND", "Paket bulunamadı.")).dump(), "application/json");
    });
    server.Post("/sandbox/updates/publish", [this](const httplib::Request& request, httplib::Response& response) {
        try {
            // Parsing runs with exceptions off, so broken JSON comes back as a discarded value and
            // gets the same 400 as a body that isn't an object. An empty body counts as an empty
            // object.
            const Json body = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) {
                throw HttpError(400, "INVALID_BODY", "Gönderilen bilgi okunamadı.");
            }
            response.set_content(Json {{"data", publish(str(body, "version"))}}.dump(), "application/json");
        } catch (const HttpError& error) {
            response.status = error.status;
            response.set_content(errorBody(error).dump(), "application/json");
        }
    });
}

} // namespace sandbox
