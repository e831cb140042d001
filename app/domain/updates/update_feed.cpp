#include "domain/updates/update_feed.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace domain {

namespace {

// The feed's patterns are written for ECMAScript, whose \s is Unicode white space; PCRE's \s
// knows ASCII only, so the class is spelled out (\w, \d and \b are ASCII in both).
#define WS "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

constexpr int kNotesLimit = 1200;

bool isFeedSpace(QChar c)
{
    switch (c.unicode()) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

bool isAttributeNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == ':' || u == '.' || u == '-';
}

/// The content of each element `name` of `text` from `from` on, in order: an opening tag "<name>"
/// or "<name" + white space + anything but ">" + ">", up to the first "</name>" after it. The
/// feed is read as text, not as XML, so a feed that is not well formed still gives its items.
/// Every scan moves forward only: the whole read is linear in the feed's length, however its
/// tags are left open.
class ElementScanner {
public:
    ElementScanner(const QString& text, const QString& name)
        : m_text(text)
        , m_open(QLatin1Char('<') + name)
        , m_close(QStringLiteral("</") + name + QLatin1Char('>'))
    {
    }

    /// The next element's content; none when there is no further complete element.
    std::optional<QStringView> next()
    {
        while (m_at >= 0 && m_at < m_text.size()) {
            const qsizetype start = m_text.indexOf(m_open, m_at);
            if (start < 0)
                return finish();
            const qsizetype after = start + m_open.size();
            if (after >= m_text.size())
                return finish();
            qsizetype contentStart = -1;
            if (m_text.at(after) == u'>') {
                contentStart = after + 1;
            } else if (isFeedSpace(m_text.at(after))) {
                const qsizetype end = m_text.indexOf(u'>', after);
                if (end < 0)
                    return finish(); // no later tag can close either
                contentStart = end + 1;
            } else {
                m_at = start + 1; // "<items", another element
                continue;
            }
            const qsizetype close = m_text.indexOf(m_close, contentStart);
            if (close < 0)
                return finish(); // no later element can close either
            m_at = close + m_close.size();
            return QStringView(m_text).mid(contentStart, close - contentStart);
        }
        return std::nullopt;
    }

private:
    std::optional<QStringView> finish()
    {
        m_at = -1;
        return std::nullopt;
    }

    const QString& m_text;
    QString m_open;
    QString m_close;
    qsizetype m_at = 0;
};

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
template <typename Replace>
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
    ElementScanner scanner(content, name);
    const std::optional<QStringView> found = scanner.next();
    if (!found)
        return std::nullopt;
    QString text = decodeFeedText(found->toString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

/// The attribute text of the first "<enclosure" tag (its name followed by a character that is
/// no word character, up to the next ">", a closing "/" left out).
std::optional<QString> enclosureText(const QString& content)
{
    static const QString open = QStringLiteral("<enclosure");
    qsizetype at = 0;
    while (true) {
        const qsizetype start = content.indexOf(open, at);
        if (start < 0)
            return std::nullopt;
        const qsizetype after = start + open.size();
        if (after < content.size()) {
            const QChar c = content.at(after);
            if (isAttributeNameChar(c) && c != u':' && c != u'.' && c != u'-') { // a word character
                at = start + 1;
                continue;
            }
        }
        const qsizetype end = content.indexOf(u'>', after);
        if (end < 0)
            return std::nullopt;
        qsizetype last = end;
        if (last > after && content.at(last - 1) == u'/')
            --last;
        return content.mid(after, last - after);
    }
}

/// name = "value" or name = 'value' pairs, white space allowed around "=", anything else between
/// them passed over; a later value of a name wins.
QHash<QString, QString> enclosureAttributes(const QString& text)
{
    QHash<QString, QString> attributes;
    // Where the next quote of each kind lies from a point on (-1: none any more), found once:
    // the scan only moves forward, so every search starts where the last one stopped.
    qsizetype nextQuote[2] = {-2, -2};
    const auto quoteFrom = [&](int kind, qsizetype from) {
        qsizetype& known = nextQuote[kind];
        if (known == -1 || (known >= from))
            return known;
        known = text.indexOf(kind == 0 ? u'"' : u'\'', from);
        return known;
    };
    qsizetype at = 0;
    while (at < text.size()) {
        if (!isAttributeNameChar(text.at(at))) {
            ++at;
            continue;
        }
        qsizetype nameEnd = at;
        while (nameEnd < text.size() && isAttributeNameChar(text.at(nameEnd)))
            ++nameEnd;
        qsizetype p = nameEnd;
        while (p < text.size() && isFeedSpace(text.at(p)))
            ++p;
        if (p >= text.size() || text.at(p) != u'=') {
            at = nameEnd; // no value: no shorter name of the same run can have one either
            continue;
        }
        ++p;
        while (p < text.size() && isFeedSpace(text.at(p)))
            ++p;
        const int kind = p < text.size() ? (text.at(p) == u'"' ? 0 : text.at(p) == u'\'' ? 1 : -1) : -1;
        const qsizetype close = kind < 0 ? -1 : quoteFrom(kind, p + 1);
        if (close < 0) {
            at = nameEnd;
            continue;
        }
        attributes.insert(text.mid(at, nameEnd - at), decodeFeedText(text.mid(p + 1, close - p - 1)).trimmed());
        at = close + 1;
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
    const std::optional<QString> enclosure = enclosureText(content);
    if (!enclosure)
        return std::nullopt;
    const QHash<QString, QString> attributes = enclosureAttributes(*enclosure);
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
    // A section counts with its end: the first "]]>" after its start. When the first start has
    // none, no later one can have one either.
    static const QString open = QStringLiteral("<![CDATA[");
    static const QString close = QStringLiteral("]]>");
    qsizetype start = text.indexOf(open);
    if (start < 0 || text.indexOf(close, start + open.size()) < 0)
        return decodeReferences(text);
    QString out;
    qsizetype at = 0;
    while (start >= 0) {
        const qsizetype end = text.indexOf(close, start + open.size());
        if (end < 0)
            break;
        out += QStringView(text).mid(at, start - at);
        out += QStringView(text).mid(start + open.size(), end - start - open.size());
        at = end + close.size();
        start = text.indexOf(open, at);
    }
    out += QStringView(text).mid(at);
    return out;
}

std::optional<QString> releaseNotesText(const QString& decoded)
{
    static const QRegularExpression lineBreak(QStringLiteral("<" WS "*(br|/p|/li|/h\\d)" WS "*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression listItem(QStringLiteral("<" WS "*li[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression lines(QStringLiteral("\\r\\n|\\r|\\n"));

    // Every tag ends with ">": what follows the last one holds no tag. Left out of the patterns,
    // a long run of "<" without an end cannot make each of them scan to the end of the text.
    const qsizetype lastEnd = decoded.lastIndexOf(u'>');
    QString text = decoded.left(lastEnd + 1);
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(listItem, QStringLiteral("• "));
    text.remove(tag);
    text += QStringView(decoded).mid(lastEnd + 1);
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
    ElementScanner items(feed, QStringLiteral("item"));
    while (const std::optional<QStringView> content = items.next()) {
        if (auto release = releaseOf(content->toString()))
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

} // namespace domain
