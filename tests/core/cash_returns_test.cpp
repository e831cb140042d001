/*
 * Pins the cash-return helpers against small JSON records: which orders carry a return, how a
 * kuruş amount becomes field text, and which status, lead and history texts a record yields. Each
 * JSON literal goes through `parse` into a helper, and the result is compared with exact Turkish
 * text, so a change of wording, amount format or rule order fails here. The tests share no state,
 * and the tables print the failing input.
 */
#include "domain/cash_returns.h"

#include <gtest/gtest.h>

using namespace core;
using namespace domain;

namespace {
Json parse(const char* text)
{
    return Json::parse(text);
}
} // namespace

TEST(CashReturns, WhichOrdersHaveOne)
{
    // Two ways lead to a return: a delivered order with a courier and CASH collection, or a
    // recorded entry in `cashReturns`. The last two rows differ only in that list: with POS
    // collection, `[{}]` is enough and `[]` is not.
    const std::pair<const char*, bool> cases[] = {
        {R"({"status":"DELIVERED","activeCourierId":"c1","collectionMethod":"CASH"})", true},
        {R"({"status":"PICKED_UP","activeCourierId":"c1","collectionMethod":"CASH"})", false},
        {R"({"status":"DELIVERED","collectionMethod":"CASH"})", false},
        {R"({"status":"DELIVERED","activeCourierId":"c1","collectionMethod":"POS"})", false},
        {R"({"status":"DELIVERED","activeCourierId":"c1","collectionMethod":"POS","cashReturns":[{}]})", true},
        {R"({"status":"DELIVERED","activeCourierId":"c1","collectionMethod":"POS","cashReturns":[]})", false},
    };
    for (const auto& [text, has] : cases)
        EXPECT_EQ(orderHasCashReturn(parse(text)), has) << text;
}

TEST(CashReturns, AmountFieldText)
{
    // Decimals appear only when there are kuruş left over, and then with two digits: 12300 gives
    // "123", while 12305 gives "123,05" and not "123,5". Zero and negative amounts leave the field
    // empty.
    const std::pair<qint64, const char*> cases[] = {{0, ""}, {-5, ""}, {100, "1"}, {12300, "123"}, {12345, "123,45"}, {12305, "123,05"}};
    for (const auto& [kurus, text] : cases)
        EXPECT_EQ(cashAmountInput(kurus), QString::fromLatin1(text)) << kurus;
}

TEST(CashReturns, ListStatusFirstRuleThatApplies)
{
    struct Case {
        const char* item;
        const char* label;
        StatusTone tone;
    };
    // Row order mirrors precedence. The third row is overdue as well, yet its DECLARED return wins
    // over the 24-hour warning, which shows only once `returns` is empty. A pending return quotes
    // `amountKurus`, an applied one `appliedKurus`.
    const Case cases[] = {
        {R"({"restaurantCanConfirm":true,"returns":[{"status":"PENDING_CONFIRMATION","amountKurus":5000}]})", "Kurye ₺50,00 bıraktı mı?",
         StatusTone::warning},
        {R"({"restaurantCanConfirm":true,"returns":[{"status":"APPLIED","appliedKurus":7000}]})", "Kurye ₺70,00 teslim ettiğini bildirdi",
         StatusTone::warning},
        {R"({"overdue":true,"returns":[{"status":"DECLARED"}]})", "Kurye merkeze teslim ettiğini bildirdi", StatusTone::info},
        {R"({"overdue":true,"returns":[]})", "24 saattir kuryede", StatusTone::danger},
        {R"({})", "Nakit kuryede", StatusTone::info},
    };
    for (const auto& c : cases) {
        const auto [label, tone] = cashReturnListStatus(parse(c.item));
        EXPECT_EQ(label, QString::fromUtf8(c.label)) << c.item;
        EXPECT_EQ(tone, c.tone) << c.item;
    }
    // The status text already names the amount here, so the chip doesn't repeat `pendingKurus`.
    // The plain "Nakit kuryede" status below names none, and there the chip puts ₺25,00 in front
    // of it.
    EXPECT_EQ(cashReturnChipLabel(parse(
                  R"({"displayCode":"A1","pendingKurus":2500,"restaurantCanConfirm":true,"returns":[{"status":"APPLIED","appliedKurus":2500}]})")),
              QStringLiteral("#A1 · Kurye ₺25,00 teslim ettiğini bildirdi"));
    EXPECT_EQ(cashReturnChipLabel(parse(R"({"displayCode":"A1","pendingKurus":2500})")), QStringLiteral("#A1 · ₺25,00 · Nakit kuryede"));
}

TEST(CashReturns, LeadTextsAndHistoryLines)
{
    const QString center = QStringLiteral("Kadıköy Takip");
    EXPECT_EQ(
        cashReturnLead(
            parse(
                R"({"courierName":"Ali","restaurantCanReceive":true,"returns":[{"status":"PENDING_CONFIRMATION","amountKurus":4000,"dueKurus":5000}]})"),
            center),
        QStringLiteral("Ali, ₺40,00 bıraktığını bildirdi (beklenen ₺50,00). Aldığınız tutarı onaylayın."));
    // Without a `courierName` the generic word "Kurye" takes the name's place.
    EXPECT_EQ(cashReturnLead(parse(R"({"pendingKurus":5000})"), center),
              QStringLiteral("Bu siparişin ₺50,00 nakdi Kurye adlı kuryede. Kurye size bıraktıysa kaydedin."));
    // Nothing pending and nothing returned to the restaurant means the center took the cash, so
    // this lead uses the `center` argument.
    EXPECT_EQ(cashReturnLead(parse(R"({"pendingKurus":0,"returnedToRestaurantKurus":0})"), center),
              QStringLiteral("Nakit Kadıköy Takip tarafından teslim alındı."));
    EXPECT_EQ(cashReturnLead(parse(R"({"returnedToRestaurantKurus":5000,"differenceKurus":500})"), center),
              QStringLiteral("Kuryeden ₺50,00 nakit alındı; sipariş tutarı ₺5,00 düşürüldü."));

    // The line shows the applied 8000 rather than the reported 9000, and the time at UTC+3: 09:07Z
    // becomes 12:07.
    const QString withDifference = cashReturnHistoryLine(parse(
        R"({"status":"APPLIED","destination":"CENTER","amountKurus":9000,"appliedKurus":8000,"differenceKurus":500,"recordedAt":"2025-03-05T09:07:00Z"})"));
    EXPECT_EQ(withDifference,
              QStringLiteral("05 Mar 2025 · 12:07 · Merkeze ₺80,00 · kurye teslim ettiğini bildirdi · sipariş tutarı ₺5,00 düşürüldü"));
    // With a zero difference no price-reduction part follows the status, so the line ends with it.
    EXPECT_TRUE(cashReturnHistoryLine(parse(R"({"status":"REJECTED","amountKurus":100,"differenceKurus":0})"))
                    .endsWith(QStringLiteral("almadığınızı bildirdiniz")));
    // For APPLIED the wording depends on who settled it: `recordedBy` RESTAURANT, or a `decidedAt`
    // time. With neither, as in the history line above, it is the courier's report.
    EXPECT_EQ(cashReturnStatusCopy(parse(R"({"status":"APPLIED","recordedBy":"RESTAURANT"})")), QStringLiteral("iade alındı olarak kaydettiniz"));
    EXPECT_EQ(cashReturnStatusCopy(parse(R"({"status":"APPLIED","decidedAt":"2025-03-05T09:07:00Z"})")), QStringLiteral("onayladınız"));
    EXPECT_EQ(cashReturnStatusCopy(parse(R"({"status":"SUPERSEDED"})")), QStringLiteral("yerine yeni kayıt girildi"));
    // Ids are percent-encoded one by one; a raw slash in `o/1` would add a path segment.
    EXPECT_EQ(restaurantOrderCashReturnPath(QStringLiteral("r 1"), QStringLiteral("o/1")),
              QStringLiteral("/restaurants/r%201/orders/o%2F1/cash-return"));
}

TEST(CashReturns, AnOpenQuestionAsksOnlyForTheAnswersTheRecordAllows)
{
    // The courier's report of ₺215,00 left at the restaurant, with the record's decision flags.
    struct Case {
        // A fragment of JSON members without braces, spliced into the record below.
        const char* flags;
        const char* lead;
        bool notReceived;
    };
    const char* report = "Kurye, ₺215,00 bıraktığını bildirdi (beklenen ₺215,00).";
    // Being able to receive or confirm asks for confirmation, even when disputing is allowed too.
    // Dispute alone asks only for a denial, and no right at all leaves the bare report. "Not
    // received" is offered in each of the first four rows, including those without the dispute
    // flag.
    const Case cases[] = {
        {R"("restaurantCanReceive":true,"restaurantCanDispute":true)", " Aldığınız tutarı onaylayın.", true},
        {R"("restaurantCanReceive":true)", " Aldığınız tutarı onaylayın.", true},
        {R"("restaurantCanConfirm":true)", " Aldığınız tutarı onaylayın.", true},
        {R"("restaurantCanDispute":true)", " Almadıysanız bildirin.", true},
        {R"("restaurantCanReceive":false,"restaurantCanConfirm":false,"restaurantCanDispute":false)", "", false},
    };
    for (const Case& c : cases) {
        const Json record = parse((std::string(R"({"pendingKurus":21500,)") + c.flags
                                   + R"(,"returns":[{"status":"PENDING_CONFIRMATION","amountKurus":21500,"dueKurus":21500}]})")
                                      .c_str());
        EXPECT_EQ(cashReturnLead(record, QStringLiteral("Merkez")), QString::fromUtf8(report) + QString::fromUtf8(c.lead)) << c.flags;
        EXPECT_EQ(cashReturnOffersNotReceived(record), c.notReceived) << c.flags;
    }
    // Without a question, "not received" follows the dispute flag alone.
    EXPECT_TRUE(cashReturnOffersNotReceived(parse(R"({"restaurantCanDispute":true,"returns":[{"status":"APPLIED"}]})")));
    // The receive flag offers "not received" only while a report is waiting for an answer; here
    // there is none.
    EXPECT_FALSE(cashReturnOffersNotReceived(parse(R"({"restaurantCanReceive":true,"pendingKurus":100,"returns":[]})")));
}
