#include "map_tiles/style/style_address.h"

#include <QRegularExpression>
#include <QUrl>

namespace maps {

QString resolveAddress(const QString& reference, const QString& base)
{
    if (reference.startsWith(QLatin1String("http://")) || reference.startsWith(QLatin1String("https://"))
        || reference.startsWith(QLatin1String("asset://")))
        return reference;
    if (reference.startsWith(QLatin1String("//")))
        return QStringLiteral("https:") + reference;
    // A reference with a scheme of its own is absolute: resolution takes it as it is. Taken here,
    // before any parsing, since such an address need not be a URL the parser accepts (the
    // tileset list "mapbox://owner.a,owner.b" has commas in its host).
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(reference).hasMatch())
        return reference;
    const QUrl baseUrl(base, QUrl::StrictMode);
    if (!baseUrl.isValid() || baseUrl.scheme().isEmpty())
        return reference;
    QString resolved = baseUrl.resolved(QUrl(reference)).toString(QUrl::FullyEncoded);
    // Resolution escapes braces; the key placeholder must survive it to be filled in later.
    resolved.replace(QStringLiteral("%7Bkey%7D"), QStringLiteral("{key}"));
    return resolved;
}

QString resolveTemplate(const QString& reference, const QString& base)
{
    QString resolved = resolveAddress(reference, base);
    resolved.replace(QStringLiteral("%7B"), QStringLiteral("{"));
    resolved.replace(QStringLiteral("%7D"), QStringLiteral("}"));
    return resolved;
}

QString expandMapboxUri(const QString& address, const QString& apiBase)
{
    if (!address.startsWith(QLatin1String("mapbox://")))
        return address;
    const QString rest = address.mid(9);
    if (rest.startsWith(QLatin1String("styles/")))
        return apiBase + QStringLiteral("/styles/v1/") + rest.mid(7) + QStringLiteral("?access_token={key}");
    if (rest.startsWith(QLatin1String("sprites/")))
        return apiBase + QStringLiteral("/styles/v1/") + rest.mid(8) + QStringLiteral("/sprite?access_token={key}");
    return apiBase + QStringLiteral("/v4/") + rest + QStringLiteral(".json?secure&access_token={key}");
}

QString substituteKey(const QString& address, const QString& apiKey)
{
    QString result = address;
    result.replace(QStringLiteral("{key}"), apiKey);
    return result;
}

QString redactKey(const QString& text)
{
    static const QRegularExpression secret(QStringLiteral("(key|api_key|access_token)=[^&]+"));
    QString result = text;
    result.replace(secret, QStringLiteral("\\1=***"));
    return result;
}

QString redactLine(const QString& text, const QString& apiKey)
{
    // In a whole line a value ends at a blank or a quote as well, so the rest of the message stays.
    static const QRegularExpression secret(QStringLiteral("(key|api_key|access_token)=[^&\\s\"'<>:;,()]+"));
    QString result = text;
    result.replace(secret, QStringLiteral("\\1=***"));
    if (!apiKey.isEmpty())
        result.replace(apiKey, QStringLiteral("***"));
    return result;
}

} // namespace maps
