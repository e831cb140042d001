/*
 * Handles the appearance settings of the order site: name, description, address (slug), accent and
 * phone flag. Typed addresses can be filtered by orderSiteSlugInput(), with the dropped characters
 * explained by a note, and are judged separately by orderSiteSlugProblem(). The form is filled
 * from a site object and later compared with it to find the changed keys. Limits, reserved words
 * and accent tables are read from OrderSiteContracts at each call.
 */
#include "domain/order_site/order_site_look.h"

#include "domain/order_site.h"

#include <QRegularExpression>

namespace domain {

namespace {

const QString kPatternProblem = QStringLiteral("Yalnız küçük harf, rakam ve tire kullanın.");

// Only a stored true counts as on; a missing key or another type is off.
bool storedFlag(const Json& site, std::string_view key)
{
    const Json& value = core::field(site, key);
    return value.is_boolean() && value.get<bool>();
}

} // namespace

std::optional<QString> orderSiteSlugProblem(const QString& slug)
{
    const QString s = slug.trimmed();
    const qint64 min = OrderSiteContracts::slugMin();
    const qint64 max = OrderSiteContracts::slugMax();
    if (s.size() < min || s.size() > max) {
        return QStringLiteral("Site adresi ") + QString::number(min) + QChar(0x2013) + QString::number(max) + QStringLiteral(" karakter olmalı.");
    }
    // Fixed at 3 to 40 characters whatever the limits say.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9-]{1,38}[a-z0-9]$"));
    // The pattern wants a letter or digit at both ends but allows neighbouring hyphens inside, so
    // "a--b" needs the second test. If the minimum is set to 2, "ab" passes the length check and
    // is refused here.
    if (!pattern.match(s).hasMatch() || s.contains(QStringLiteral("--")))
        return kPatternProblem;
    // An exact lookup is enough at this point, because the pattern has already ruled out capital
    // letters.
    if (OrderSiteContracts::reservedSlugs().contains(s))
        return QStringLiteral("Bu adres kullanılamaz.");
    return std::nullopt;
}

std::optional<QString> orderSiteNameProblem(const QString& name)
{
    if (name.trimmed().size() < 2)
        return QStringLiteral("Görünen ad en az 2 karakter olmalı.");
    return std::nullopt;
}

// Characters are dropped, not converted: "Ab-1" becomes "b-1".
QString orderSiteSlugInput(const QString& typed)
{
    QString kept;
    kept.reserve(typed.size());
    for (QChar c : typed) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-')
            kept += c;
    }
    return kept;
}

QStringList orderSiteSlugDropped(const QString& typed)
{
    QStringList dropped;
    // The filtered text keeps its order, so one walk over both texts finds the gaps. A dropped
    // character can't match kept[k] by accident, since the filter removes every occurrence of it:
    // "aB b" keeps "ab" and reports "B" and the space.
    const QString kept = orderSiteSlugInput(typed);
    qsizetype k = 0;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (k < kept.size() && typed[i] == kept[k]) {
            ++k;
            continue;
        }
        // A letter outside the basic plane stays whole.
        const qsizetype length = typed[i].isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
        const QString one = typed.mid(i, length);
        // Skips the second half of a surrogate pair, which would otherwise be reported as a
        // character of its own.
        i += length - 1;
        if (!dropped.contains(one))
            dropped << one;
    }
    return dropped;
}

QString orderSiteSlugDroppedNote(const QStringList& dropped)
{
    if (dropped.isEmpty())
        return {};
    QStringList named;
    // White space is named by a word, because it would be invisible between quotation marks.
    for (const QString& c : dropped)
        named << (c.trimmed().isEmpty() ? QStringLiteral("boşluk") : QStringLiteral("\u201C") + c + QStringLiteral("\u201D"));
    return QStringLiteral("Site adresi yalnız küçük harf (a–z), rakam ve tire alır; alınmayan karakterler: ") + named.join(QStringLiteral(", "))
           + QStringLiteral(".");
}

QColor orderSiteAccentColour(const QString& code)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString text = core::textAt(OrderSiteContracts::accentColors(), core::toStd(code));
    // The pattern is tested first because QColor also accepts other forms, such as colour names. A
    // missing or malformed entry gets the fixed colour below.
    if (hex.match(text).hasMatch())
        return QColor(text);
    return QColor(QStringLiteral("#5B4BDB"));
}

QString orderSiteAccentLabel(const QString& code)
{
    // The map is returned by value and has to stay in a local variable, because the label below is
    // a reference into it.
    const Json labels = OrderSiteContracts::accentLabels();
    const Json& label = core::field(labels, core::toStd(code));
    return label.is_null() ? code : core::textOf(label);
}

OrderSiteLookForm OrderSiteLookForm::fromSite(const Json& site)
{
    OrderSiteLookForm form;
    form.displayName = core::textAt(site, "displayName");
    form.description = core::textAt(site, "description");
    form.slug = core::textAt(site, "slug");
    // The fallback accent must be the same as in changes(), or a site without one would show a
    // change at once.
    form.accent = core::textAt(site, "accentColor", QStringLiteral("VIOLET"));
    form.showPhone = storedFlag(site, "showPhone");
    return form;
}

Json OrderSiteLookForm::changes(const Json& site) const
{
    Json changes = Json::object();
    const auto text = [&](const char* key, const QString& value) {
        // Texts are compared and sent trimmed, so spaces typed around an unchanged name are no
        // change. A cleared field is sent as an empty string.
        const QString trimmed = value.trimmed();
        if (trimmed != core::textAt(site, key))
            changes[key] = core::toStd(trimmed);
    };
    text("displayName", displayName);
    text("description", description);
    text("slug", slug);
    if (accent != core::textAt(site, "accentColor", QStringLiteral("VIOLET")))
        changes["accentColor"] = core::toStd(accent);
    if (showPhone != storedFlag(site, "showPhone"))
        changes["showPhone"] = showPhone;
    return changes;
}

std::optional<QString> OrderSiteLookForm::slugProblem(const Json& site) const
{
    const QString trimmed = slug.trimmed();
    // An unchanged address is not checked again, so one that today's limits or reserved words
    // would refuse raises no problem until it is edited.
    if (trimmed == core::textAt(site, "slug"))
        return std::nullopt;
    return orderSiteSlugProblem(trimmed);
}

} // namespace domain
