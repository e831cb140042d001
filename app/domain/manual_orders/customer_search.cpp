#include "domain/manual_orders/customer_search.h"

#include "cloud/customer_facts.h"

#include <algorithm>

namespace core {

QString customerPhoneDigits(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    if (digits.size() > 2 && digits.startsWith(QLatin1String("90")))
        digits.remove(0, 2);
    qsizetype zeros = 0;
    while (zeros < digits.size() && digits.at(zeros) == QLatin1Char('0'))
        ++zeros;
    return digits.mid(zeros);
}

bool looksLikePhoneQuery(const QString& text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
            continue;
        }
        if (c.isSpace() || QStringView(u"()+-./").contains(c))
            continue;
        return false;
    }
    return digit;
}

int activeAddressCount(const Json& customer)
{
    int count = 0;
    const Json& addresses = field(customer, "addresses");
    if (!addresses.is_array())
        return 0;
    for (const Json& address : addresses) {
        if (!address.is_object())
            continue;
        const Json& archived = field(address, "archivedAt");
        if (archived.is_null())
            ++count;
    }
    return count;
}

QString customerNameKey(const QString& name)
{
    // `searchKey` with its white space collapsed, in one pass: the key is made for every customer
    // on every keystroke.
    QString key;
    key.reserve(name.size());
    bool blank = false;
    for (const QChar c : name) {
        if (c.isSpace()) {
            blank = !key.isEmpty();
            continue;
        }
        if (blank) {
            key.append(QLatin1Char(' '));
            blank = false;
        }
        const char16_t u = c.unicode();
        if (u < 0x80) {
            key.append(QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u));
            continue;
        }
        char16_t lower = u == 0x0130 ? u'i' : c.toLower().unicode();
        switch (lower) {
        case 0x0131: lower = u'i'; break; // ı
        case 0x015F: lower = u's'; break; // ş
        case 0x011F: lower = u'g'; break; // ğ
        case 0x00FC: lower = u'u'; break; // ü
        case 0x00F6: lower = u'o'; break; // ö
        case 0x00E7: lower = u'c'; break; // ç
        default: break;
        }
        key.append(QChar(lower));
    }
    return key;
}

namespace {

struct Ranked {
    int rank;
    QString key;
    const Json* customer;
};

bool ranksBefore(const Ranked& a, const Ranked& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    return a.key < b.key;
}

/// Orders the first `count` entries (all when `count` covers the list).
void sortRanked(std::vector<Ranked>& ranked, std::size_t count)
{
    if (count < ranked.size())
        std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(count), ranked.end(), ranksBefore);
    else
        std::stable_sort(ranked.begin(), ranked.end(), ranksBefore);
}

bool wordStarts(const QString& key, const QString& query)
{
    qsizetype from = 0;
    while (from <= key.size()) {
        const qsizetype blank = key.indexOf(QLatin1Char(' '), from);
        const qsizetype end = blank < 0 ? key.size() : blank;
        if (QStringView(key).mid(from, end - from).startsWith(query))
            return true;
        if (blank < 0)
            break;
        from = blank + 1;
    }
    return false;
}

} // namespace

std::vector<const Json*> matchCustomers(const std::vector<Json>& customers, const QString& query, int limit)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || limit <= 0)
        return {};
    const QString digits = looksLikePhoneQuery(trimmed) ? customerPhoneDigits(trimmed) : QString();
    const QString nameQuery = customerNameKey(trimmed);
    std::vector<Ranked> ranked;
    for (const Json& customer : customers) {
        if (isAnonymizedCustomer(customer))
            continue;
        const QString key = customerNameKey(textAt(customer, "fullName"));
        int rank = -1;
        if (!digits.isEmpty()) {
            const QString phone = customerPhoneDigits(textAt(customer, "phone"));
            if (phone.startsWith(digits))
                rank = 0;
            else if (phone.contains(digits))
                rank = 3;
        }
        if (rank < 0) {
            if (key.startsWith(nameQuery))
                rank = 1;
            else if (wordStarts(key, nameQuery))
                rank = 2;
            else if (key.contains(nameQuery))
                rank = 4;
        }
        if (rank >= 0)
            ranked.push_back({rank, key, &customer});
    }
    const std::size_t count = std::min<std::size_t>(ranked.size(), static_cast<std::size_t>(limit));
    sortRanked(ranked, count);
    std::vector<const Json*> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        result.push_back(ranked[i].customer);
    return result;
}

std::vector<const Json*> savedCustomers(const std::vector<Json>& customers, const QString& query)
{
    if (!query.trimmed().isEmpty())
        return matchCustomers(customers, query, 1 << 30);
    std::vector<Ranked> ranked;
    for (const Json& customer : customers) {
        if (!isAnonymizedCustomer(customer))
            ranked.push_back({0, customerNameKey(textAt(customer, "fullName")), &customer});
    }
    sortRanked(ranked, ranked.size());
    std::vector<const Json*> result;
    result.reserve(ranked.size());
    for (const Ranked& r : ranked)
        result.push_back(r.customer);
    return result;
}

} // namespace core
