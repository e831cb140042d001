// Check titles, payment texts, dates and clock times, and the Turkish message of a failure.

#include "base/api_exception.h"
#include "base/user_message.h"
#include "kit_support.h"
#include "pos/models/display_texts.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using kit_test::q;
using namespace pos;

namespace {

// The number defaults to 37, so a title test that never passes one can still expect "Adisyon 37".
PosCheck check(std::optional<QString> table, std::optional<QString> label, PosOrderType type, qint64 number = 37)
{
    PosCheck c;
    c.tableName = std::move(table);
    c.label = std::move(label);
    c.orderType = type;
    c.number = number;
    return c;
}

TEST(CheckTitles, TableThenLabelThenKind)
{
    // A table name wins over a label, and a label over the text for the order type. An empty
    // string counts as missing, just as nullopt does: the second case has a table of "" and falls
    // through to "Pencere".
    EXPECT_EQ(posCheckTitle(check(q("12"), q("Pencere"), PosOrderType::dineIn)), q("Masa 12"));
    EXPECT_EQ(posCheckTitle(check(q(""), q("Pencere"), PosOrderType::dineIn)), q("Pencere"));
    EXPECT_EQ(posCheckTitle(check(std::nullopt, std::nullopt, PosOrderType::takeaway)), q("Hızlı satış"));
    EXPECT_EQ(posCheckTitle(check(q(""), q(""), PosOrderType::dineIn)), q("Adisyon"));
    // The back office's title carries the number instead.
    EXPECT_EQ(posNumberedCheckTitle(check(q(""), q(""), PosOrderType::takeaway)), q("Adisyon 37"));
    // The number is only the last resort here too: with a table name present, 37 does not appear.
    EXPECT_EQ(posNumberedCheckTitle(check(q("3"), q("Bar"), PosOrderType::dineIn)), q("Masa 3"));
    // The totals keep their defaults at first, so the chip ends after the label. Once 15000 kuruş
    // is set, the same check gains "150,00 TL".
    PosCheck chip = check(std::nullopt, q("Ali"), PosOrderType::dineIn, 12);
    EXPECT_EQ(posSeparateCheckChipText(chip), q("#12 Ali"));
    chip.totals.totalKurus = 15000;
    EXPECT_EQ(posSeparateCheckChipText(chip), q("#12 Ali · 150,00 TL"));
}

TEST(DatesAndClocks, IstanbulIsThreeHoursAheadOfUtc)
{
    EXPECT_EQ(posBusinessDateText(q("2025-03-07")), q("07.03.2025"));
    EXPECT_EQ(posBusinessDateText(std::nullopt), q("—"));
    // Empty text comes back empty, while an absent date becomes a dash.
    EXPECT_EQ(posBusinessDateText(q("")), q(""));
    // Only text with three dash-separated parts is turned round; two parts come back unchanged.
    // The parts need not be digits, as "a-b-c" shows.
    EXPECT_EQ(posBusinessDateText(q("2025-03")), q("2025-03"));
    EXPECT_EQ(posBusinessDateText(q("a-b-c")), q("c.b.a"));
    // 21:30 UTC plus three hours passes midnight and gives 00:30. The 59.999 seconds are dropped,
    // not rounded up to 00:31.
    EXPECT_EQ(posClockText(q("2025-03-07T21:30:59.999Z")), q("00:30"));
    // The offset in the text is honoured: 10:05 at +01:00 is 09:05 UTC, which is 12:05 in
    // Istanbul.
    EXPECT_EQ(posClockText(q("2025-03-07T10:05:00+01:00")), q("12:05"));
    EXPECT_EQ(posClockText(q("dün")), q("—"));
    EXPECT_EQ(posClockText(std::nullopt), q("—"));
    EXPECT_EQ(posTwoDigits(7), q("07"));
    // Two digits is a minimum width; longer numbers are not cut.
    EXPECT_EQ(posTwoDigits(123), q("123"));
}

TEST(PaymentTexts, AccountNameAndBrand)
{
    PosPayment payment;
    payment.method = PosPaymentMethod::onAccount;
    EXPECT_EQ(posPaymentText(payment), q("Cari hesap"));
    payment.accountName = q("Ahmet Yılmaz");
    EXPECT_EQ(posPaymentText(payment), q("Cari hesap · Ahmet Yılmaz"));
    // The account name set above stays on the payment, yet the expected text lacks it: the method
    // decides which detail is read.
    payment.method = PosPaymentMethod::mealVoucher;
    payment.mealVoucherBrand = q("");
    EXPECT_EQ(posPaymentText(payment), q("Yemek kartı"));
    payment.mealVoucherBrand = q("Multinet");
    EXPECT_EQ(posPaymentText(payment), q("Yemek kartı · Multinet"));
    EXPECT_EQ(posPaymentMethodText(PosPaymentMethod::unknown), q("Bilinmeyen"));
}

TEST(ErrorMessages, HubCodesMessagesAndOtherFailures)
{
    // The generic parameter keeps the concrete type of each error, because make_exception_ptr
    // stores a copy by static type. Taking a base class here would slice the error and lose its
    // code and body.
    const auto message = [](auto error) { return posErrorMessage(std::make_exception_ptr(error)); };
    // A code of the table without a message of the hub's own: the table's text.
    EXPECT_EQ(message(core::ApiException(q("Çakışma"), 409, q("CHECK_NOT_OPEN"), Json {{"code", "CHECK_NOT_OPEN"}})), q("Adisyon artık açık değil."));
    // A change the payments would no longer fit in says what to do instead.
    EXPECT_EQ(message(core::ApiException(q("İşlem ana bilgisayarda kabul edilmedi."), 409, q("PAYMENTS_EXCEED_TOTAL"),
                                         Json {{"code", "PAYMENTS_EXCEED_TOTAL"}})),
              q("Ödenen tutar adisyon toplamını aşacak. Önce ödemeyi iptal edin."));
    // The hub's plain message wins over the table.
    EXPECT_EQ(message(core::ApiException(q("Bu adisyon kapatıldı."), 409, q("CHECK_NOT_OPEN"),
                                         Json {{"code", "CHECK_NOT_OPEN"}, {"message", "Bu adisyon kapatıldı."}})),
              q("Bu adisyon kapatıldı."));
    // Codes outside the table show the exception's message.
    EXPECT_EQ(message(core::ApiException(q("Adisyon başka bir cihazda değişti."), 409, q("CHECK_VERSION_CONFLICT"))),
              q("Adisyon başka bir cihazda değişti."));
    // The text of an ordinary exception is not shown to the user.
    EXPECT_EQ(message(std::runtime_error("boom")), q("Bir sorun oluştu."));
    // A null pointer needs its own path, since rethrowing a null exception_ptr is undefined.
    EXPECT_EQ(posErrorMessage(nullptr), q("Bir sorun oluştu."));
    // Both errors carry status 409, so the code alone must tell a version conflict from another
    // refusal.
    EXPECT_TRUE(isPosVersionConflict(std::make_exception_ptr(core::ApiException(q("x"), 409, q("CHECK_VERSION_CONFLICT")))));
    EXPECT_FALSE(isPosVersionConflict(std::make_exception_ptr(core::ApiException(q("x"), 409, q("CHECK_NOT_OPEN")))));
}

TEST(ErrorMessages, APointOfSaleFailureIsReportedOnlyWhenItIsAFault)
{
    // The capture has to exist before the first failure is reported, and it spans the whole test,
    // so the final list also proves that the two earlier failures added nothing.
    testing_support::LogCapture log;
    const auto shown = [](auto error) { return reportPosFailure(u"check command", std::make_exception_ptr(error)); };
    // The hub's refusal and a failure written for the user show their own words and log nothing.
    EXPECT_EQ(shown(core::ApiException(q("Çakışma"), 409, q("CHECK_NOT_OPEN"), Json {{"code", "CHECK_NOT_OPEN"}})), q("Adisyon artık açık değil."));
    EXPECT_EQ(shown(core::UserFacingError(q("Çekmece açılamadı."))), q("Çekmece açılamadı."));
    EXPECT_TRUE(log.messagesOf(q("velmora.failure")).isEmpty());
    // A fault shows the generic text and is logged once, naming the work.
    EXPECT_EQ(shown(std::logic_error("no line l9")), q("Bir sorun oluştu."));
    // Comparing the whole list checks the count as well as the wording. The exception's own text
    // goes to the log while the user sees the generic sentence.
    EXPECT_EQ(log.messagesOf(q("velmora.failure")), QStringList {q("check command failed: no line l9")});
}

TEST(LineTexts, HoldLockAndOptions)
{
    PosCheckLine line;
    EXPECT_FALSE(posLineHoldLocked(line));
    line.paidQuantity = 1;
    EXPECT_TRUE(posLineHoldLocked(line));
    // Cleared so that the discount alone must cause the lock in the next check.
    line.paidQuantity = 0;
    // A default discount is enough: its presence locks the line, whatever its amount.
    line.discount = PosDiscount {};
    EXPECT_TRUE(posLineHoldLocked(line));
    EXPECT_EQ(posLineOptionsText(line), q(""));
    // Only the fourth field of each option is shown, joined in list order; the "Sos" and "Yan"
    // texts and the 500 price stay out.
    line.options = {PosLineOption {q("o1"), q("g1"), q("Sos"), q("Acılı"), 0}, PosLineOption {q("o2"), q("g2"), q("Yan"), q("Pilav"), 500}};
    EXPECT_EQ(posLineOptionsText(line), q("Acılı, Pilav"));
}

} // namespace
