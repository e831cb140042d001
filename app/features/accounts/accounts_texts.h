#pragma once

// The wording of the customer-account pages: times, the debt summary, statement entries and the
// cash pay-in reason of a collection. Pure functions.

#include "pos/models/accounts.h"

#include <QList>
#include <QString>

#include <optional>

namespace features::accounts {

/// "07.03.2025 21:30" in Istanbul time (UTC + 3 h); "—" when absent or unreadable.
[[nodiscard]] QString posAccountTimeText(const std::optional<QString>& instant);

/// "<n> müşteride toplam alacak <sum>" over every account with a positive balance (archived
/// ones too), or "Borçlu müşteri yok.".
[[nodiscard]] QString accountsTotalText(const QList<pos::PosAccountView>& accounts);

/// The line under a list row's name: phone, "Son yazılan <time>", "kaydedilmedi".
[[nodiscard]] QString accountRowDetail(const pos::PosAccountView& account);

/// The control key of an entry row: "account-entry-" + payment id, else collection id, else at.
[[nodiscard]] QString accountEntryKey(const pos::PosAccountEntry& entry);
/// "Adisyon 12 · Masa 5 · Paket" for a charge; "Tahsilat · Nakit · not" for a collection.
[[nodiscard]] QString accountEntryTitle(const pos::PosAccountEntry& entry);
/// "+125,00 TL" for a charge, "−50,00 TL" (minus sign) for anything else.
[[nodiscard]] QString accountEntryAmount(const pos::PosAccountEntry& entry);
/// When (business date and clock for a charge), who, and "iptal: <reason>" for a voided entry.
[[nodiscard]] QString accountEntryDetail(const pos::PosAccountEntry& entry);

/// "Cari tahsilat: " + the account name, cut to 120 characters.
[[nodiscard]] QString posCollectionCashReason(const QString& accountName);

} // namespace features::accounts
