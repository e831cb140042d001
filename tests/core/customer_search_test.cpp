// Customer search over the workspace's saved customers (phone digits first, then the folded
// name), and the prepared manual order request that a resend must repeat exactly.

#include "base/api_exception.h"
#include "domain/manual_orders/customer_search.h"
#include "domain/manual_orders/manual_draft.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace {

/// The saved customer the workspace would hold for this entry of the customers list.
cloud::Customer record(const Json& json)
{
    // The optional is dereferenced unchecked, so the JSON must carry a usable id.
    return *cloud::Customer::fromJson(json).record;
}

// A null name leaves the fullName key out, which differs from an empty name. Going through JSON
// gives the search the same kind of record that the reader produces.
cloud::Customer customer(const std::string& id, const char* name, const std::string& phone, Json addresses = Json::array())
{
    Json c = {{"id", id}, {"phone", phone}, {"addresses", addresses}};
    if (name)
        c["fullName"] = name;
    return record(c);
}

// Keeps the order of the result, since the ranking itself is what the tests compare.
std::vector<std::string> ids(const std::vector<const cloud::Customer*>& found)
{
    std::vector<std::string> result;
    for (const cloud::Customer* c : found)
        result.push_back(c->id.toStdString());
    return result;
}

// The list is static so that the records outlive each call: the search returns pointers to
// customers, and ids() reads them afterwards. "gone" has a name that begins with Ayşe but an
// anonymised phone, so a name search that forgets this check would show it.
const std::vector<cloud::Customer>& book()
{
    static const std::vector<cloud::Customer> customers = {
        customer("ayse", "AYŞE DEMİR", "+90 532 000 00 00"), customer("fatma", "Fatma Ayse Kılıç", "0555 123 45 67"),
        customer("gone", "Ayşe Silinmiş", "anonim:1234"),    customer("isik", "Işık Irmak", "0212 444 44 44"),
        customer("nameless", nullptr, "0532 999 88 77"),     customer("ilker", "ilker İnce", "0216 333 33 33"),
    };
    return customers;
}

} // namespace

TEST(CustomerSearch, PhoneDigitsDropTheCountryCodeAndLeadingZeros)
{
    // The digits are 905321112233; without the leading 90 they are 5321112233. A bare "90" stays
    // as it is, while a bare "0" leaves nothing.
    EXPECT_EQ(domain::customerPhoneDigits(QStringLiteral("+90 (532) 111 22 33")), QStringLiteral("5321112233"));
    EXPECT_EQ(domain::customerPhoneDigits(QStringLiteral("0532 111 22 33")), QStringLiteral("5321112233"));
    EXPECT_EQ(domain::customerPhoneDigits(QStringLiteral("90")), QStringLiteral("90"));
    EXPECT_EQ(domain::customerPhoneDigits(QStringLiteral("0")), QString());
    // Digits may be mixed with blanks and the usual separators. One letter rules a text out, and
    // so does having no digit at all.
    EXPECT_TRUE(domain::looksLikePhoneQuery(QStringLiteral("(0532) 111-22.33/4")));
    EXPECT_FALSE(domain::looksLikePhoneQuery(QStringLiteral("0532a")));
    EXPECT_FALSE(domain::looksLikePhoneQuery(QStringLiteral("()+")));
}

TEST(CustomerSearch, RanksPhoneThenNameClasses)
{
    struct Case {
        const char* query;
        std::vector<std::string> expected;
    };
    // A lower class comes first: 0 is a leading phone match, 1 and 2 are name matches at the start
    // of the name or of a word, 3 and 4 are matches inside the phone or the name. For "0532" the
    // digits searched are 532. The "123" row also covers the anonymised record, whose phone text
    // contains 1234 but must not be found.
    const Case cases[] = {
        {"0532", {"nameless", "ayse"}}, // both phones begin with 532; nameless sorts first in class 0
        {"123", {"fatma"}}, // contained, not leading: class 3
        {"ayşe", {"ayse", "fatma"}}, // class 1 (name begins), class 2 (a word begins)
        {"kılıç", {"fatma"}}, // class 2
        {"li", {"fatma"}}, // class 4 ("kilic")
        {"  AYŞE   dem ", {"ayse"}}, // trimmed, inner blanks collapsed
        {"İLKER", {"ilker"}}, // dotted capital İ folds to i
        {"isik", {"isik"}}, // the dotless ı folds to i
        {"0", {}}, // no phone digits; no name has a 0
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(domain::matchCustomers(book(), q(c.query))), c.expected) << c.query;
}

TEST(CustomerSearch, AnonymisedCustomersNeverShowAndTheLimitCuts)
{
    // A blank query lists every customer that is not anonymised in order of the folded name, the
    // nameless one first; matchCustomers gives nothing for a blank query.
    EXPECT_EQ(ids(domain::savedCustomers(book(), QStringLiteral(" "))), (std::vector<std::string> {"nameless", "ayse", "fatma", "ilker", "isik"}));
    std::vector<cloud::Customer> many;
    // Counting from 10 keeps the last phone group at two digits, 10 to 21. All twelve match "ali".
    for (int i = 0; i < 12; ++i)
        many.push_back(customer("c" + std::to_string(10 + i), "Ali Veli", "0532 000 00 " + std::to_string(10 + i)));
    // No limit is passed, so this pins the default of 8; savedCustomers below returns all 12.
    EXPECT_EQ(domain::matchCustomers(many, QStringLiteral("ali")).size(), 8u);
    EXPECT_EQ(domain::savedCustomers(many, QStringLiteral("ali")).size(), 12u);
}

TEST(CustomerSearch, CountsOnlyActiveAddresses)
{
    // A missing archivedAt and a null one both mean active, so a and b count and c does not.
    const cloud::Customer c = customer(
        "x", "X", "1", Json::array({{{"id", "a"}}, {{"id", "b"}, {"archivedAt", nullptr}}, {{"id", "c"}, {"archivedAt", "2025-01-01"}}}));
    EXPECT_EQ(domain::activeAddressCount(c), 2);
    // Addresses of the wrong type read as an empty list, hence zero and not a failure.
    EXPECT_EQ(domain::activeAddressCount(record({{"id", "y"}, {"addresses", "none"}})), 0);
}

TEST(ManualDraft, AnUnchangedFormGetsTheSameRequestBack)
{
    domain::ManualDraft draft;
    const QDateTime at = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00.000Z"), Qt::ISODateWithMs);
    const Json body = {{"customerId", "c1"}, {"addressId", "a1"}, {"orderAmountKurus", 1000}, {"items", Json::array()}};
    // The first call fixes readyAt as the given time plus the minutes: 09:00 + 15 = 09:15.
    const Json first = draft.prepare(body, 15, at);
    EXPECT_EQ(first["readyAt"], "2025-03-05T09:15:00.000Z");
    // One minute has passed, yet readyAt stays 09:15 because the stored request is handed back.
    // Computing it again would give 09:16, and a resend would no longer be the same request.
    EXPECT_EQ(draft.prepare(body, 15, at.addSecs(60)).dump(), first.dump()) << "same body, same minutes: same request";
    // Here the time is computed anew from the later clock: 09:01 + 20 minutes = 09:21.
    EXPECT_EQ(draft.prepare(body, 20, at.addSecs(60))["readyAt"], "2025-03-05T09:21:00.000Z") << "other minutes prepare afresh";
    draft.reset();
    EXPECT_FALSE(draft.prepared().has_value());

    Json scheduled = body;
    // A scheduled body brings its own readyAt, which is kept; the 30 minutes are not added to
    // anything.
    scheduled["isScheduled"] = true;
    scheduled["readyAt"] = "2025-03-06T09:00:00.000Z";
    EXPECT_EQ(draft.prepare(scheduled, 30, at)["readyAt"], "2025-03-06T09:00:00.000Z");

    // Returns the refusal text, or an empty text when nothing was refused, so a missing refusal
    // fails the comparison. Each call uses a fresh draft, so no earlier prepared request can
    // affect the outcome.
    const auto refused = [&](Json b, qint64 minutes) -> QString {
        try {
            domain::ManualDraft fresh;
            (void)fresh.prepare(b, minutes, at);
        } catch (const core::ApiException& e) {
            return e.message();
        }
        return {};
    };
    // 0 and 241 lie just outside the accepted range on either side.
    EXPECT_EQ(refused(body, 0), q("Hazırlık süresi 1–240 dakika olmalı."));
    EXPECT_EQ(refused(body, 241), q("Hazırlık süresi 1–240 dakika olmalı."));
    Json fee = body;
    // The minutes are valid here, so the refusal comes from the fee key alone.
    fee["deliveryFeeKurus"] = 100;
    EXPECT_EQ(refused(fee, 10), q("Ücret değiştirilemez."));
}

TEST(ManualDraft, AmountsMinutesAndPaymentRules)
{
    // The last two digits are the part after the comma and are padded with zeros: 5 becomes 0,05.
    EXPECT_EQ(domain::plainAmountText(12345), QStringLiteral("123,45"));
    EXPECT_EQ(domain::plainAmountText(7500), QStringLiteral("75,00"));
    EXPECT_EQ(domain::plainAmountText(5), QStringLiteral("0,05"));
    // The pairs sit on both sides of each step; a boundary amount belongs to the higher step, so
    // 49999 gives 10 minutes and 50000 gives 15.
    const std::pair<qint64, int> minutes[] = {{0, 10}, {49999, 10}, {50000, 15}, {99999, 15}, {100000, 20}, {199999, 20}, {200000, 25}};
    for (const auto& [amount, expected] : minutes)
        EXPECT_EQ(domain::suggestedMinutes(amount), expected) << amount;
    EXPECT_EQ(domain::collectionForPayment(QStringLiteral("CASH")), QStringLiteral("CASH"));
    EXPECT_EQ(domain::collectionForPayment(QStringLiteral("MEAL_CARD")), QStringLiteral("POS"));
    EXPECT_EQ(domain::collectionForPayment(QStringLiteral("TRANSFER")), QStringLiteral("NONE"));
    // An unknown method and a missing one both give no collection, which is not the same as
    // "NONE".
    EXPECT_EQ(domain::collectionForPayment(QStringLiteral("OTHER")), std::nullopt);
    EXPECT_EQ(domain::collectionForPayment(std::nullopt), std::nullopt);
}

TEST(CustomerSearch, TheFewBestWhileTypingAreTheHeadOfTheFullRanking)
{
    // Many customers with the same names (ties), Turkish capitals and phones that share digits.
    const char* first[] = {"Ayşe", "ÇAĞRI", "Işıl", "İsmail", "Ömer", "şükrü", "Gülşen", "Ali"};
    const char* last[] = {"YILMAZ", "Öztürk", "Doğan", "Kılıç", "ŞAHİN"};
    std::vector<cloud::Customer> many;
    for (int i = 0; i < 400; ++i) {
        // Eight first names and five last names repeat every 40 customers, so each full name
        // occurs ten times and ties are certain. The double blank makes the search collapse blanks
        // in names as well as in queries.
        const std::string name = std::string(first[i % 8]) + "  " + last[(i / 8) % 5];
        many.push_back(customer("c" + std::to_string(i), name.c_str(), "+90 53" + std::to_string(i % 7) + " 1" + std::to_string(100 + i)));
    }
    many.push_back(customer("gone", "Ayşe Yılmaz", "anonim:9"));
    for (const char* query : {"a", "ay", "cagri", "ÇAĞRI ÖZ", "isil", "ismail kilic", "sah", "053", "5321", "11", "zz"}) {
        // The full ranking is the reference: a limited search may take a shorter way, but must
        // give exactly its first entries, ties included.
        const std::vector<std::string> all = ids(domain::savedCustomers(many, q(query)));
        for (int limit : {1, 8, 64}) {
            // The minimum keeps the end iterator inside the list when there are fewer hits than
            // the limit, as with "zz", which matches nobody.
            const std::vector<std::string> head(all.begin(), all.begin() + std::min<std::ptrdiff_t>(limit, std::ptrdiff_t(all.size())));
            EXPECT_EQ(ids(domain::matchCustomers(many, q(query), limit)), head) << query << " / " << limit;
        }
    }
    // Index 9 has first name 9 % 8 = 1 and last name (9 / 8) % 5 = 1; index 49 gives 1 and 6 % 5 =
    // 1 as well. Ties keep the order of the list: sorting by id text would put c49 before c9.
    EXPECT_EQ(ids(domain::matchCustomers(many, q("cagri ozturk"), 2)), (std::vector<std::string> {"c9", "c49"}));
}
