#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace maps {

/// One piece of an attribution: plain text, with a link when it came from an anchor.
struct AttributionSpan {
    QString text;
    std::optional<QString> url;

    friend bool operator==(const AttributionSpan&, const AttributionSpan&) = default;
    /// The text in double quotes, then " -> " and the url when there is one.
    [[nodiscard]] QString toString() const;
};

size_t qHash(const AttributionSpan& span, size_t seed = 0) noexcept;

/// A source's attribution HTML snippet as plain text with links.
class StyleAttribution {
public:
    /// Never fails: text without anchors gives one plain span.
    [[nodiscard]] static StyleAttribution parse(const QString& attribution);

    /// The source's text, unchanged.
    QString attribution;
    /// The spans' texts joined by single blanks (none before a span starting with punctuation).
    QString text;
    QList<AttributionSpan> spans;

    /// Attributions are the same when their given texts are.
    friend bool operator==(const StyleAttribution& a, const StyleAttribution& b) { return a.attribution == b.attribution; }
};

} // namespace maps
