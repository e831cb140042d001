#pragma once

// The look section of the order site: display name and slug rules, the accent swatches and the
// changes the section sends.

#include "base/json.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace domain {

/// The problem text of a slug (trimmed first), or none.
[[nodiscard]] std::optional<QString> orderSiteSlugProblem(const QString& slug);
/// "Görünen ad en az 2 karakter olmalı." when the trimmed name has fewer than 2 characters.
[[nodiscard]] std::optional<QString> orderSiteNameProblem(const QString& name);
/// The slug field's filter: keeps a–z, 0–9 and "-", drops everything else.
[[nodiscard]] QString orderSiteSlugInput(const QString& typed);
/// The characters of `typed` that the slug filter drops, each once in the order met.
[[nodiscard]] QStringList orderSiteSlugDropped(const QString& typed);
/// The note shown by the slug field after it dropped `dropped` (a blank is named "boşluk"), or
/// empty when nothing was dropped.
[[nodiscard]] QString orderSiteSlugDroppedNote(const QStringList& dropped);

/// The colour of an accent code from the asset, "#5B4BDB" when it has none usable.
[[nodiscard]] QColor orderSiteAccentColour(const QString& code);
/// The accent's label from the asset, or the code itself.
[[nodiscard]] QString orderSiteAccentLabel(const QString& code);

/// The look form's values.
struct OrderSiteLookForm {
    QString displayName;
    QString description;
    QString slug;
    QString accent = QStringLiteral("VIOLET");
    bool showPhone = false;

    [[nodiscard]] static OrderSiteLookForm fromSite(const Json& site);
    /// The changed keys only (trimmed texts), compared with the stored record.
    [[nodiscard]] Json changes(const Json& site) const;
    /// None while the trimmed slug equals the stored one; else `orderSiteSlugProblem`.
    [[nodiscard]] std::optional<QString> slugProblem(const Json& site) const;
    [[nodiscard]] std::optional<QString> nameProblem() const { return orderSiteNameProblem(displayName); }
};

} // namespace domain
