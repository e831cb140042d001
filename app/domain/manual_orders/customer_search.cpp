#include "domain/manual_orders/customer_search.h"

#include <algorithm>

namespace domain {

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

int activeAddressCount(const cloud::Customer& customer)
{
    return int(std::count_if(customer.addresses.begin(), customer.addresses.end(), [](const cloud::CustomerAddress& a) { return !a.archived; }));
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
        case 0x0131:
            lower = u'i';
            break; // ı
        case 0x015F:
            lower = u's';
            break; // ş
        case 0x011F:
            lower = u'g';
            break; // ğ
        case 0x00FC:
            lower = u'u';
            break; // ü
        case 0x00F6:
            lower = u'o';
            break; // ö
        case 0x00E7:
            lower = u'c';
            break; // ç
        default:
            break;
        }
        key.append(QChar(lower));
    }
    return key;
}

namespace {

/// Up to this many matches are gathered as the best so far instead of ranking every match.
constexpr int kFewMatches = 64;

struct Ranked {
    int rank;
    QString key;
    const cloud::Customer* customer;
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

char16_t foldUnit(char16_t u)
{
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    switch (u) {
    // The Turkish letters, small and capital, without a trip through the case tables.
    case 0x00E7:
    case 0x00C7:
        return u'c'; // ç Ç
    case 0x00F6:
    case 0x00D6:
        return u'o'; // ö Ö
    case 0x00FC:
    case 0x00DC:
        return u'u'; // ü Ü
    case 0x011F:
    case 0x011E:
        return u'g'; // ğ Ğ
    case 0x0131:
    case 0x0130:
        return u'i'; // ı İ
    case 0x015F:
    case 0x015E:
        return u's'; // ş Ş
    default:
        break;
    }
    char16_t lower = u == 0x0130 ? u'i' : QChar(u).toLower().unicode();
    switch (lower) {
    case 0x0131:
        return u'i'; // ı
    case 0x015F:
        return u's'; // ş
    case 0x011F:
        return u'g'; // ğ
    case 0x00FC:
        return u'u'; // ü
    case 0x00F6:
        return u'o'; // ö
    case 0x00E7:
        return u'c'; // ç
    default:
        return lower;
    }
}

/// The name key of a name into `out` (reused between customers): the same key as
/// `customerNameKey`, made without an allocation per customer.
void foldName(QStringView name, std::u16string& out)
{
    out.clear();
    bool blank = false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Below U+1680 the only white space beyond ASCII is U+0085 and U+00A0.
        if (u < 0x80 ? (u == u' ' || (u >= 0x09 && u <= 0x0D)) : (u < 0x1680 ? (u == 0x85 || u == 0xA0) : QChar::isSpace(u))) {
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out.push_back(u' ');
            blank = false;
        }
        out.push_back(foldUnit(u));
    }
}

/// The phone digits of a phone into `out` (reused), as `customerPhoneDigits`.
void phoneDigits(QStringView text, std::u16string& out)
{
    out.clear();
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.push_back(c.unicode());
    }
    std::size_t from = 0;
    if (out.size() > 2 && out[0] == u'9' && out[1] == u'0')
        from = 2;
    while (from < out.size() && out[from] == u'0')
        ++from;
    out.erase(0, from);
}

bool wordStarts(std::u16string_view key, std::u16string_view query)
{
    std::size_t from = 0;
    while (from <= key.size()) {
        const std::size_t blank = key.find(u' ', from);
        const std::size_t end = blank == std::u16string_view::npos ? key.size() : blank;
        if (key.substr(from, end - from).starts_with(query))
            return true;
        if (blank == std::u16string_view::npos)
            break;
        from = blank + 1;
    }
    return false;
}

} // namespace

std::vector<const cloud::Customer*> matchCustomers(const std::vector<cloud::Customer>& customers, const QString& query, int limit)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || limit <= 0)
        return {};
    const QString digitsText = looksLikePhoneQuery(trimmed) ? customerPhoneDigits(trimmed) : QString();
    const std::u16string digits(reinterpret_cast<const char16_t*>(digitsText.utf16()), std::size_t(digitsText.size()));
    const QString nameText = customerNameKey(trimmed);
    const std::u16string nameQuery(reinterpret_cast<const char16_t*>(nameText.utf16()), std::size_t(nameText.size()));
    std::u16string key;
    std::u16string phone;
    // The rank of a customer for the query (negative: no match), its folded name left in `key`.
    const auto rankOf = [&](const cloud::Customer& customer) {
        if (customer.anonymized())
            return -1;
        int rank = -1;
        if (!digits.empty()) {
            phoneDigits(customer.phone, phone);
            if (std::u16string_view(phone).starts_with(digits))
                rank = 0;
            else if (phone.find(digits) != std::u16string::npos)
                rank = 3;
        }
        foldName(customer.fullName ? QStringView(*customer.fullName) : QStringView(), key);
        if (rank < 0) {
            const std::u16string_view k(key);
            if (k.starts_with(nameQuery))
                rank = 1;
            else if (wordStarts(k, nameQuery))
                rank = 2;
            else if (k.find(nameQuery) != std::u16string_view::npos)
                rank = 4;
        }
        return rank;
    };

    if (limit <= kFewMatches) {
        // The suggestions while typing: only the best few are kept as the customers go by, so a
        // query that matches nearly everyone copies no more than a few keys. Equal matches keep
        // the customers' order.
        struct Best {
            int rank;
            std::u16string key;
            const cloud::Customer* customer;
        };
        std::vector<Best> best;
        best.reserve(std::size_t(limit) + 1);
        for (const cloud::Customer& customer : customers) {
            const int rank = rankOf(customer);
            if (rank < 0)
                continue;
            const std::u16string_view k(key);
            const auto after = [&](const Best& b) { return rank < b.rank || (rank == b.rank && k < std::u16string_view(b.key)); };
            if (int(best.size()) == limit && !after(best.back()))
                continue;
            auto at = best.end();
            while (at != best.begin() && after(*(at - 1)))
                --at;
            best.insert(at, Best {rank, key, &customer});
            if (int(best.size()) > limit)
                best.pop_back();
        }
        std::vector<const cloud::Customer*> result;
        result.reserve(best.size());
        for (const Best& b : best)
            result.push_back(b.customer);
        return result;
    }

    // Every match (the customers page and the saved customers dialog): the keys of the matches
    // one after another, no allocation per match.
    struct Match {
        int rank;
        std::size_t offset;
        std::size_t length;
        const cloud::Customer* customer;
    };
    std::u16string pool;
    std::vector<Match> ranked;
    for (const cloud::Customer& customer : customers) {
        const int rank = rankOf(customer);
        if (rank >= 0) {
            ranked.push_back({rank, pool.size(), key.size(), &customer});
            pool += key;
        }
    }
    const std::size_t count = std::min<std::size_t>(ranked.size(), static_cast<std::size_t>(limit));
    const std::u16string_view keys(pool);
    const auto before = [keys](const Match& a, const Match& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return keys.substr(a.offset, a.length) < keys.substr(b.offset, b.length);
    };
    std::stable_sort(ranked.begin(), ranked.end(), before);
    std::vector<const cloud::Customer*> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        result.push_back(ranked[i].customer);
    return result;
}

std::vector<const cloud::Customer*> savedCustomers(const std::vector<cloud::Customer>& customers, const QString& query)
{
    if (!query.trimmed().isEmpty())
        return matchCustomers(customers, query, 1 << 30);
    std::vector<Ranked> ranked;
    for (const cloud::Customer& customer : customers) {
        if (!customer.anonymized())
            ranked.push_back({0, customerNameKey(customer.name()), &customer});
    }
    sortRanked(ranked, ranked.size());
    std::vector<const cloud::Customer*> result;
    result.reserve(ranked.size());
    for (const Ranked& r : ranked)
        result.push_back(r.customer);
    return result;
}

} // namespace domain
