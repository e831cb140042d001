/*
 * Maps customer account records to and from JSON through field tables, and decides whether an
 * account matches a typed search. Matching folds both the name and the query to a plain lower-case
 * form, so Turkish letters and their ASCII look-alikes compare equal, and then falls back to the
 * digits of the phone number.
 */
#include "pos/models/accounts.h"

#include "pos/models/wire_fields.h"

#include <QChar>

namespace pos {

namespace {

// One table serves both fromJson and toJson, so a field added here is read and written alike, and
// a field left out is lost in both directions.
constexpr auto kAccountViewFields = wireFields<PosAccountView>(
    wireField("id", &PosAccountView::id), wireField("name", &PosAccountView::name), wireField("phone", &PosAccountView::phone),
    wireField("note", &PosAccountView::note), wireField("archived", &PosAccountView::archived), wireField("registered", &PosAccountView::registered),
    wireField("chargedKurus", &PosAccountView::chargedKurus), wireField("collectedKurus", &PosAccountView::collectedKurus),
    wireField("balanceKurus", &PosAccountView::balanceKurus), wireField("lastChargeAt", &PosAccountView::lastChargeAt),
    wireField("lastCollectionAt", &PosAccountView::lastCollectionAt));

constexpr auto kAccountEntryFields = wireFields<PosAccountEntry>(
    wireField("kind", &PosAccountEntry::kind), wireField("at", &PosAccountEntry::at), wireField("amountKurus", &PosAccountEntry::amountKurus),
    wireField("paymentId", &PosAccountEntry::paymentId), wireField("checkNumber", &PosAccountEntry::checkNumber),
    wireField("businessDate", &PosAccountEntry::businessDate), wireField("tableName", &PosAccountEntry::tableName),
    wireField("label", &PosAccountEntry::label), wireField("collectionId", &PosAccountEntry::collectionId),
    wireField("method", &PosAccountEntry::method), wireField("mealVoucherBrand", &PosAccountEntry::mealVoucherBrand),
    wireField("note", &PosAccountEntry::note), wireField("byName", &PosAccountEntry::byName), wireField("voided", &PosAccountEntry::voided),
    wireField("voidReason", &PosAccountEntry::voidReason));

constexpr auto kAccountStatementFields = wireFields<PosAccountStatement>(wireField("account", &PosAccountStatement::account),
                                                                         wireField("entries", &PosAccountStatement::entries),
                                                                         wireField("truncated", &PosAccountStatement::truncated));

} // namespace

PosAccountView PosAccountView::fromJson(const Json& json)
{
    return kAccountViewFields.read(json);
}

Json PosAccountView::toJson() const
{
    return kAccountViewFields.write(*this);
}

PosAccountEntry PosAccountEntry::fromJson(const Json& json)
{
    return kAccountEntryFields.read(json);
}

PosAccountStatement PosAccountStatement::fromJson(const Json& json)
{
    return kAccountStatementFields.read(json);
}

namespace {

// The fold table, looked up before and after lower-casing, so "I" goes to "ı" and then to "i".
char32_t foldTable(char32_t c)
{
    switch (c) {
    case U'I':
        return U'ı';
    case U'İ':
    case U'ı':
        return U'i';
    case U'Ç':
    case U'ç':
        return U'c';
    case U'Ğ':
    case U'ğ':
        return U'g';
    case U'Ö':
    case U'ö':
        return U'o';
    case U'Ş':
    case U'ş':
        return U's';
    case U'Ü':
    case U'ü':
        return U'u';
    default:
        // Zero means "no entry", which tells the caller to lower-case the character or keep what
        // it has.
        return 0;
    }
}

// Keeps ASCII digits only, so spacing and punctuation do not matter: "(0532) 11-22" becomes
// "05321122". Digits of other scripts are dropped.
QString digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

// Text made up only of blanks ends with start equal to end and gives an empty string, which the
// matcher takes as no query.
QString trimForSearch(const QString& text)
{
    // The trim set plus U+0085, which the search box may hand over from pasted text.
    const auto blank = [](char16_t u) { return isJsWhiteSpace(u) || u == 0x0085; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start].unicode()))
        ++start;
    while (end > start && blank(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

QString posAccountFold(const QString& text)
{
    QString folded;
    folded.reserve(text.size());
    // Goes by code points, so a character stored as a surrogate pair is lower-cased as one and not
    // split.
    for (char32_t c : text.toUcs4()) {
        char32_t mapped = foldTable(c);
        if (mapped == 0)
            mapped = QChar::toLower(c);
        if (const char32_t again = foldTable(mapped))
            mapped = again;
        folded += QString::fromUcs4(&mapped, 1);
    }
    return folded;
}

bool posAccountMatches(const PosAccountView& account, const QString& query)
{
    // Trimmed before folding, so blanks around the query do not spoil the match; blanks inside it
    // still count. An empty query matches every account.
    const QString folded = posAccountFold(trimForSearch(query));
    if (folded.isEmpty())
        return true;
    if (posAccountFold(account.name).contains(folded))
        return true;
    // Reached only when the name did not match. Letters in the query are ignored here, so "ali
    // 532" finds a phone containing 532.
    const QString digits = digitsOf(folded);
    // One or two digits would match too many phones, so "53" is tried against the name only. This
    // also keeps an empty digit string, which any phone contains, from matching everything.
    if (digits.size() < 3)
        return false;
    // A missing phone becomes an empty string, which cannot contain three digits, so the account
    // does not match.
    return digitsOf(account.phone.value_or(QString())).contains(digits);
}

} // namespace pos
