#include "pos/models/accounts.h"

#include <QChar>

namespace pos {

PosAccountView PosAccountView::fromJson(const Json& json)
{
    PosAccountView a;
    a.id = readText(json, "id");
    a.name = readText(json, "name");
    a.phone = readTextOrNull(json, "phone");
    a.note = readTextOrNull(json, "note");
    a.archived = readBool(json, "archived");
    a.registered = readBool(json, "registered", true);
    a.chargedKurus = readInt(json, "chargedKurus");
    a.collectedKurus = readInt(json, "collectedKurus");
    a.balanceKurus = readInt(json, "balanceKurus");
    a.lastChargeAt = readTextOrNull(json, "lastChargeAt");
    a.lastCollectionAt = readTextOrNull(json, "lastCollectionAt");
    return a;
}

Json PosAccountView::toJson() const
{
    Json json = Json::object();
    put(json, "id", id);
    put(json, "name", name);
    put(json, "phone", phone);
    put(json, "note", note);
    put(json, "archived", archived);
    put(json, "registered", registered);
    put(json, "chargedKurus", chargedKurus);
    put(json, "collectedKurus", collectedKurus);
    put(json, "balanceKurus", balanceKurus);
    put(json, "lastChargeAt", lastChargeAt);
    put(json, "lastCollectionAt", lastCollectionAt);
    return json;
}

PosAccountEntry PosAccountEntry::fromJson(const Json& json)
{
    PosAccountEntry e;
    e.kind = readEnum<PosAccountEntryKind>(json, "kind");
    e.at = readText(json, "at");
    e.amountKurus = readInt(json, "amountKurus");
    e.paymentId = readTextOrNull(json, "paymentId");
    e.checkNumber = readIntOrNull(json, "checkNumber");
    e.businessDate = readTextOrNull(json, "businessDate");
    e.tableName = readTextOrNull(json, "tableName");
    e.label = readTextOrNull(json, "label");
    e.collectionId = readTextOrNull(json, "collectionId");
    e.method = paymentMethodOrNull(pos::at(json, "method"));
    e.mealVoucherBrand = readTextOrNull(json, "mealVoucherBrand");
    e.note = readTextOrNull(json, "note");
    e.byName = readTextOrNull(json, "byName");
    e.voided = readBool(json, "voided");
    e.voidReason = readTextOrNull(json, "voidReason");
    return e;
}

PosAccountStatement PosAccountStatement::fromJson(const Json& json)
{
    return {readRecord<PosAccountView>(json, "account"), readList<PosAccountEntry>(json, "entries"),
            readBool(json, "truncated")};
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
        return 0;
    }
}

QString digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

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
    const QString folded = posAccountFold(trimForSearch(query));
    if (folded.isEmpty())
        return true;
    if (posAccountFold(account.name).contains(folded))
        return true;
    const QString digits = digitsOf(folded);
    if (digits.size() < 3)
        return false;
    return digitsOf(account.phone.value_or(QString())).contains(digits);
}

} // namespace pos
