#include "domain/updates/update_feed.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace core {

namespace {

// The feed's patterns are written for ECMAScript, whose \s is Unicode white space; PCRE's \s
// knows ASCII only, so the class is spelled out (\w, \d and \b are ASCII in both).
#define WS "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

constexpr int kNotesLimit = 1200;

const QRegularExpression& itemPattern()
{
    static const QRegularExpression re(QStringLiteral("<item(?:" WS "[^>]*)?>([\\s\\S]*?)</item>"));
    return re;
}

const QRegularExpression& enclosurePattern()
{
    static const QRegularExpression re(QStringLiteral("<enclosure\\b([^>]*?)/?>"));
    return re;
}

const QRegularExpression& attributePattern()
{
    static const QRegularExpression re(QStringLiteral("([\\w:.\\-]+)" WS "*=" WS "*(?:\"([^\"]*)\"|'([^']*)')"));
    return re;
}

const QRegularExpression& cdataPattern()
{
    static const QRegularExpression re(QStringLiteral("<!\\[CDATA\\[([\\s\\S]*?)\\]\\]>"));
    return re;
}

const QRegularExpression& referencePattern()
{
    static const QRegularExpression re(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos);"));
    return re;
}

const QRegularExpression& whiteRun()
{
    static const QRegularExpression re(QStringLiteral(WS "+"));
    return re;
}

/// Replaces every match of `pattern` in `text` by what `replace` makes of it.
template<typename Replace>
QString replaceEach(const QString& text, const QRegularExpression& pattern, Replace replace)
{
    QString out;
    qsizetype at = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart(0) - at);
        out += replace(m);
        at = m.capturedEnd(0);
    }
    if (at == 0)
        return text;
    out += QStringView(text).mid(at);
    return out;
}

QString referenceText(const QString& name)
{
    if (name == QLatin1String("amp"))
        return QStringLiteral("&");
    if (name == QLatin1String("lt"))
        return QStringLiteral("<");
    if (name == QLatin1String("gt"))
        return QStringLiteral(">");
    if (name == QLatin1String("quot"))
        return QStringLiteral("\"");
    if (name == QLatin1String("apos"))
        return QStringLiteral("'");
    bool ok = false;
    const qint64 code = name.startsWith(QLatin1String("#x")) ? name.mid(2).toLongLong(&ok, 16) : name.mid(1).toLongLong(&ok, 10);
    // Too long for a 64-bit number, or beyond the highest code point: nothing.
    if (!ok || code < 0 || code > 0x10FFFF)
        return {};
    // A lone surrogate is no character: it shows as the replacement character.
    if (code >= 0xD800 && code <= 0xDFFF)
        return QString(QChar(QChar::ReplacementCharacter));
    const char32_t point = static_cast<char32_t>(code);
    return QString::fromUcs4(&point, 1);
}

QString decodeReferences(const QString& text)
{
    return replaceEach(text, referencePattern(), [](const QRegularExpressionMatch& m) { return referenceText(m.captured(1)); });
}

/// The first element `name` inside `content`: its decoded, trimmed text; absent when missing or empty.
std::optional<QString> elementText(const QString& content, const QString& name)
{
    const QString escaped = QRegularExpression::escape(name);
    const QRegularExpression pattern(QStringLiteral("<") + escaped + QStringLiteral("(?:" WS "[^>]*)?>([\\s\\S]*?)</") + escaped
                                     + QStringLiteral(">"));
    const QRegularExpressionMatch m = pattern.match(content);
    if (!m.hasMatch())
        return std::nullopt;
    QString text = decodeFeedText(m.captured(1)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QHash<QString, QString> enclosureAttributes(const QString& attributeText)
{
    QHash<QString, QString> attributes;
    auto it = attributePattern().globalMatch(attributeText);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString raw = m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3);
        attributes.insert(m.captured(1), decodeFeedText(raw).trimmed()); // a later value wins
    }
    return attributes;
}

std::optional<QString> attribute(const QHash<QString, QString>& attributes, const QString& name)
{
    const auto it = attributes.constFind(name);
    if (it == attributes.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<UpdateRelease> releaseOf(const QString& content)
{
    const QRegularExpressionMatch enclosure = enclosurePattern().match(content);
    if (!enclosure.hasMatch())
        return std::nullopt;
    const QHash<QString, QString> attributes = enclosureAttributes(enclosure.captured(1));
    const auto text = [&](const QString& element, const QString& name) -> std::optional<QString> {
        if (auto fromElement = elementText(content, element))
            return fromElement;
        return attribute(attributes, name);
    };

    UpdateRelease release;
    release.version = text(QStringLiteral("sparkle:version"), QStringLiteral("sparkle:version")).value_or(QString());
    release.url = attribute(attributes, QStringLiteral("url")).value_or(QString());
    bool ok = false;
    const qint64 length = attribute(attributes, QStringLiteral("length")).value_or(QString()).toLongLong(&ok, 10);
    release.length = ok ? length : 0;
    release.signature = attribute(attributes, QStringLiteral("sparkle:edSignature")).value_or(QString());
    if (release.version.isEmpty() || !isUpdateAddress(release.url) || release.length <= 0 || release.signature.isEmpty())
        return std::nullopt;

    release.shortVersion = text(QStringLiteral("sparkle:shortVersionString"), QStringLiteral("sparkle:shortVersionString"))
                               .value_or(displayVersion(release.version));
    release.installerArguments = attribute(attributes, QStringLiteral("sparkle:installerArguments")).value_or(QString());
    std::optional<QString> notes = elementText(content, QStringLiteral("description"));
    if (!notes)
        notes = elementText(content, QStringLiteral("sparkle:releaseNotes"));
    if (notes)
        release.notes = releaseNotesText(*notes);
    release.os = text(QStringLiteral("sparkle:os"), QStringLiteral("sparkle:os"));
    return release;
}

/// The number a version piece starts with; 0 without leading digits or beyond 64 bits.
qint64 pieceNumber(const QString& piece)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+"));
    const QRegularExpressionMatch m = digits.match(piece);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = m.captured(0).toLongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QString decodeFeedText(const QString& text)
{
    if (cdataPattern().match(text).hasMatch())
        return replaceEach(text, cdataPattern(), [](const QRegularExpressionMatch& m) { return m.captured(1); });
    return decodeReferences(text);
}

std::optional<QString> releaseNotesText(const QString& decoded)
{
    static const QRegularExpression lineBreak(QStringLiteral("<" WS "*(br|/p|/li|/h\\d)" WS "*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression listItem(QStringLiteral("<" WS "*li[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression lines(QStringLiteral("\\r\\n|\\r|\\n"));

    QString text = decoded;
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(listItem, QStringLiteral("• "));
    text.remove(tag);
    QStringList kept;
    for (const QString& line : text.split(lines)) {
        QString plain = decodeReferences(line);
        plain.replace(whiteRun(), QStringLiteral(" "));
        plain = plain.trimmed();
        if (!plain.isEmpty())
            kept.append(plain);
    }
    QString notes = kept.join(QLatin1Char('\n'));
    if (notes.isEmpty())
        return std::nullopt;
    if (notes.size() > kNotesLimit) {
        qsizetype cut = kNotesLimit;
        // Never split a character made of two UTF-16 units.
        if (notes.at(cut - 1).isHighSurrogate())
            --cut;
        notes = notes.left(cut) + QStringLiteral("…");
    }
    return notes;
}

bool isUpdateAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QLatin1String("http")
        && (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost"));
}

QStringList UpdateRelease::arguments() const
{
    QStringList pieces;
    for (const QString& piece : installerArguments.split(whiteRun())) {
        if (!piece.isEmpty())
            pieces.append(piece);
    }
    return pieces;
}

std::vector<UpdateRelease> parseAppcast(const QString& feed)
{
    std::vector<UpdateRelease> releases;
    auto it = itemPattern().globalMatch(feed);
    while (it.hasNext()) {
        if (auto release = releaseOf(it.next().captured(1)))
            releases.push_back(std::move(*release));
    }
    return releases;
}

std::optional<UpdateRelease> newestRelease(const QString& feed, const QString& os)
{
    std::optional<UpdateRelease> newest;
    for (UpdateRelease& release : parseAppcast(feed)) {
        if (release.os && *release.os != os)
            continue;
        // Only a strictly greater version replaces the kept one: the first of equals wins.
        if (!newest || compareVersions(release.version, newest->version) > 0)
            newest = std::move(release);
    }
    return newest;
}

int compareVersions(const QString& a, const QString& b)
{
    static const QRegularExpression separators(QStringLiteral("[.+\\-_ ]"));
    const auto numbers = [](const QString& text) {
        std::vector<qint64> out;
        for (const QString& piece : text.trimmed().split(separators, Qt::SkipEmptyParts))
            out.push_back(pieceNumber(piece));
        return out;
    };
    const std::vector<qint64> left = numbers(a);
    const std::vector<qint64> right = numbers(b);
    const std::size_t count = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < count; ++i) {
        const qint64 x = i < left.size() ? left[i] : 0;
        const qint64 y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString displayVersion(const QString& version)
{
    const QString trimmed = version.trimmed();
    const QStringList pieces = trimmed.split(QLatin1Char('.'));
    if (pieces.size() < 4)
        return trimmed;
    return pieces.mid(0, 3).join(QLatin1Char('.'));
}

QString installedVersionKey(const QString& version, const QString& buildNumber)
{
    const QString build = buildNumber.trimmed();
    if (build.isEmpty())
        return version.trimmed();
    return version.trimmed() + QLatin1Char('.') + build;
}

QString InstalledVersion::key() const
{
    return installedVersionKey(version, buildNumber);
}

QString InstalledVersion::label() const
{
    QString build = buildNumber.trimmed();
    if (build.isEmpty()) {
        const QStringList pieces = version.trimmed().split(QLatin1Char('.'));
        if (pieces.size() >= 4)
            build = pieces.last();
    }
    const QString shown = displayVersion(version);
    return build.isEmpty() ? shown : shown + QStringLiteral(" (") + build + QLatin1Char(')');
}

#undef WS

} // namespace core
