#include "map_tiles/style/style_attribution.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace maps {

namespace {

QString decodeEntities(QString text)
{
    // "&amp;" goes last, so an escaped ampersand never starts another reference.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&copy;"), QStringLiteral("©"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

QString clean(const QString& piece)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString text = piece;
    text.replace(tag, QStringLiteral(" "));
    text = decodeEntities(text);
    text.replace(blanks, QStringLiteral(" "));
    return text.trimmed();
}

bool startsWithPunctuation(const QString& text)
{
    static const QString marks = QStringLiteral(",.;:!?)]");
    return !text.isEmpty() && marks.contains(text.front());
}

} // namespace

QString AttributionSpan::toString() const
{
    QString shown = QLatin1Char('"') + text + QLatin1Char('"');
    if (url)
        shown += QStringLiteral(" -> ") + *url;
    return shown;
}

size_t qHash(const AttributionSpan& span, size_t seed) noexcept
{
    return qHashMulti(seed, span.text, span.url.value_or(QString()), span.url.has_value());
}

StyleAttribution StyleAttribution::parse(const QString& attribution)
{
    static const QRegularExpression anchor(QStringLiteral("<a\\b[^>]*?\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))[^>]*>(.*?)</a\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    StyleAttribution result;
    result.attribution = attribution;
    const auto addPlain = [&result](const QString& piece) {
        const QString text = clean(piece);
        if (!text.isEmpty())
            result.spans.append({text, std::nullopt});
    };
    qsizetype last = 0;
    auto it = anchor.globalMatch(attribution);
    while (it.hasNext()) {
        const auto match = it.next();
        addPlain(attribution.mid(last, match.capturedStart() - last));
        last = match.capturedEnd();
        const QString inner = clean(match.captured(4));
        QString href;
        for (int group = 1; group <= 3; ++group) {
            if (match.capturedStart(group) >= 0) {
                href = match.captured(group);
                break;
            }
        }
        if (inner.isEmpty())
            continue; // an anchor without text is dropped, link and all
        std::optional<QString> url;
        if (!href.isEmpty())
            url = decodeEntities(href.trimmed());
        result.spans.append({inner, url});
    }
    addPlain(attribution.mid(last));

    for (const AttributionSpan& span : result.spans) {
        if (!result.text.isEmpty() && !startsWithPunctuation(span.text))
            result.text += QLatin1Char(' ');
        result.text += span.text;
    }
    return result;
}

} // namespace maps
