// The rules, the body and the client of the restaurant sign-up.

#include "domain/registration/registration.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace testing_support;
using core::ApiException;
using domain::RestaurantRegistrationForm;

namespace {

// The five parts without which an address is refused. Tests copy this object and then add, remove
// or lengthen one part.
Json components()
{
    return {{"province", "İstanbul"}, {"district", "Kadıköy"}, {"neighborhood", "Caferağa"}, {"street", "Moda Caddesi"}, {"buildingNumber", "12"}};
}

// A form that passes every rule, so a test can break one field and know that the problem comes
// from there. Several values have spaces around them or an unusual type on purpose, to show what
// the body cleans up and what it leaves alone.
RestaurantRegistrationForm validForm()
{
    RestaurantRegistrationForm form;
    form.centerCode = QStringLiteral(" 1234 ");
    form.restaurantName = QStringLiteral("  Köfteci Ramiz Moda ");
    form.fullName = QStringLiteral("Ramiz Usta");
    form.phone = QStringLiteral("0532 000 00 00");
    form.components = components();
    // The latitude is text and the longitude a number; the body must send both as numbers.
    form.point = Json {{"latitude", "40.98395"}, {"longitude", 29.02632}};
    form.email = QStringLiteral(" Ramiz@Kofteci.com ");
    // The spaces belong to the password. Trimming it would send something other than what was
    // typed.
    form.password = QStringLiteral(" gizli-parola ");
    form.passwordAgain = form.password;
    form.privacyAcknowledged = true;
    form.termsAccepted = true;
    return form;
}

// Message first, then status, as ApiException takes them; the helper puts the status in front so
// the tables read by status.
ApiException apiError(int status, QString message = {}, QString code = {})
{
    return ApiException(std::move(message), status, std::move(code));
}

} // namespace

TEST(RegistrationRules, PhoneNeedsTenToFifteenDigitsInSevenToTwentyFourCharacters)
{
    const QString refused = QStringLiteral("Telefon numarasını kontrol edin (ör. 0532 000 00 00).");
    struct Case {
        const char* phone;
        bool passes;
    };
    // Two limits apply at once, the count of digits and the length of the text. Thirteen digits
    // with spaces between them make 25 characters and fail on length alone, while "532 000 000"
    // has a fitting length but one digit too few. An empty or blank phone passes because the phone
    // is optional.
    for (const Case& c : std::initializer_list<Case> {
             {"", true},
             {"   ", true},
             {"0532 000 00 00", true}, // 14 characters, 11 digits
             {"+90 532 000 00 00", true}, // a leading plus and 12 digits
             {"(0532)-000-0000", true},
             {"532 000 000", false}, // 9 digits
             {"1234567890123456", false}, // 16 digits
             {"0 5 3 2 0 0 0 0 0 0 0 0 0", false}, // 25 characters
             {"123456", false},
         }) {
        const auto problem = domain::phoneError(QString::fromUtf8(c.phone));
        EXPECT_EQ(problem.has_value(), !c.passes) << c.phone;
        // Too short, too long and too few digits share a single message.
        if (problem) {
            EXPECT_EQ(*problem, refused);
        }
    }
}

TEST(RegistrationRules, NamesEmailAndPasswordsHaveTheirOwnTexts)
{
    EXPECT_EQ(domain::restaurantNameError(" "), QStringLiteral("Divavuda adını yazın."));
    // The length is taken after trimming: one letter between spaces is one character, and a text
    // of spaces alone counts as empty and gets the other message.
    EXPECT_EQ(domain::restaurantNameError(" K "), QStringLiteral("Divavuda adı en az 2 harf olmalı."));
    // 160 characters are still allowed; 161 in the next check are the first to fail.
    EXPECT_FALSE(domain::restaurantNameError(QString(160, QLatin1Char('a'))));
    EXPECT_EQ(domain::restaurantNameError(QString(161, QLatin1Char('a'))), QStringLiteral("Divavuda adı en fazla 160 karakter olabilir."));
    EXPECT_EQ(domain::fullNameError(""), QStringLiteral("Yetkilinin adını ve soyadını yazın."));
    EXPECT_EQ(domain::fullNameError("R"), QStringLiteral("Ad soyad en az 2 harf olmalı."));
    EXPECT_EQ(domain::fullNameError(QString(121, QLatin1Char('a'))), QStringLiteral("Ad soyad en fazla 120 karakter olabilir."));

    const QString check = QStringLiteral("E-posta adresini kontrol edin (ör. ornek@restoran.com).");
    EXPECT_EQ(domain::emailError("  "), QStringLiteral("E-posta adresinizi yazın."));
    // The domain needs a dot. A space inside the address and a second @ are refused with the same
    // message.
    EXPECT_EQ(domain::emailError("ramiz@kofteci"), check);
    EXPECT_EQ(domain::emailError("ram iz@kofteci.com"), check);
    EXPECT_EQ(domain::emailError("ramiz@@kofteci.com"), check);
    // Spaces around the address are ignored, and a domain may have several dots.
    EXPECT_FALSE(domain::emailError(" ramiz.usta@kofte.ci.com.tr "));
    // 243 letters and the 12 characters of the domain part, @ included, make 255.
    EXPECT_EQ(domain::emailError(QString(243, QLatin1Char('a')) + "@kofteci.com"), check) << "255 characters";

    EXPECT_EQ(domain::registrationPasswordError(""), QStringLiteral("Bir parola belirleyin."));
    EXPECT_EQ(domain::registrationPasswordError("1234567"), QStringLiteral("Parola en az 8 karakter olmalı."));
    EXPECT_EQ(domain::registrationPasswordError(QString(129, QLatin1Char('x'))), QStringLiteral("Parola en fazla 128 karakter olabilir."));
    EXPECT_EQ(domain::passwordAgainError("gizli-parola", ""), QStringLiteral("Parolayı tekrar yazın."));
    // The comparison is exact: the two differ only in the case of the last letter.
    EXPECT_EQ(domain::passwordAgainError("gizli-parola", "gizli-parolA"), QStringLiteral("Parolalar aynı değil."));
    EXPECT_EQ(domain::centerCodeError(" "), QStringLiteral("Merkez kodunu yazın."));
    // Four digits are not enough: a code that starts with zero is refused too.
    EXPECT_EQ(domain::centerCodeError("0123"), QStringLiteral("Merkez kodu 4 haneli olmalı. Kodu merkezinizden alabilirsiniz."));
}

TEST(RegistrationAddress, TextJoinsThePartsThatAreThere)
{
    Json values = components();
    // Padded and blank optional values show both treatments: the number is trimmed to "3", and the
    // blank text disappears from the checked object and from the address line.
    values["apartmentNumber"] = " 3 ";
    values["additionalText"] = "  ";
    const auto checked = domain::registrationAddressComponents(values);
    ASSERT_TRUE(checked);
    EXPECT_EQ(core::toStd(domain::registrationAddressText(*checked)), "Caferağa, Moda Caddesi, No: 12, Daire: 3, Kadıköy/İstanbul");
    EXPECT_EQ(
        checked->dump(),
        R"({"province":"İstanbul","district":"Kadıköy","neighborhood":"Caferağa","street":"Moda Caddesi","buildingNumber":"12","apartmentNumber":"3"})");

    // A value that is too long makes the whole result empty, even for an optional part; it is
    // neither cut nor dropped.
    values["additionalText"] = QString(301, QLatin1Char('k')).toStdString();
    EXPECT_FALSE(domain::registrationAddressComponents(values)) << "an optional value beyond its length";
    Json shortStreet = components();
    // One letter is below the minimum for a street, though the part is there.
    shortStreet["street"] = "M";
    EXPECT_FALSE(domain::registrationAddressComponents(shortStreet));
}

TEST(RegistrationAddress, FirstBrokenRuleOfTheAddressIsNamed)
{
    const Json point = {{"latitude", 40.98}, {"longitude", 29.02}};
    Json missing = components();
    // A missing part is named in the message, so the user knows what to choose.
    missing.erase("neighborhood");
    EXPECT_EQ(domain::addressError(missing, point, false), QStringLiteral("Divavuda adresi için mahalle seçin."));
    Json tooLong = components();
    // One character too many in a single part gives the message about a part, in contrast to the
    // next case.
    tooLong["buildingName"] = QString(121, QLatin1Char('b')).toStdString();
    EXPECT_EQ(domain::addressError(tooLong, point, false), QStringLiteral("Adres bilgilerinden biri çok uzun. Kısaltın."));
    Json longText = components();
    // Each part is within its own limit here, but 160 + 300 + 60 are already 520 characters before
    // the other parts and separators are added. The joined text is what is too long, so the
    // message asks to shorten the additional text.
    longText["street"] = QString(160, QLatin1Char('s')).toStdString();
    longText["additionalText"] = QString(300, QLatin1Char('e')).toStdString();
    longText["buildingName"] = QString(60, QLatin1Char('b')).toStdString();
    EXPECT_EQ(domain::addressError(longText, point, false), QStringLiteral("Adres çok uzun. Ek adres bilgisini kısaltın."));
    // The address and the point are the same ones that pass at the end of this test. The flag
    // alone turns them into a problem and asks for the entrance to be marked on the map.
    EXPECT_EQ(domain::addressError(components(), point, true), QStringLiteral("Divavudaın girişini haritada işaretleyin."));
    // A latitude ends at 90, so 91 is not a place on the map. It is treated like a point that is
    // missing altogether, as the next check shows.
    EXPECT_EQ(domain::addressError(components(), Json {{"latitude", 91}, {"longitude", 29}}, false),
              QStringLiteral("Adresin konumu bulunamadı. Sokağı veya bina numarasını yeniden seçin."));
    EXPECT_EQ(domain::addressError(components(), std::nullopt, false),
              QStringLiteral("Adresin konumu bulunamadı. Sokağı veya bina numarasını yeniden seçin."));
    EXPECT_FALSE(domain::addressError(components(), point, false));
}

TEST(RegistrationBody, IsExactAndLeavesOutAnEmptyPhone)
{
    RestaurantRegistrationForm form = validForm();
    form.manualPin = true;
    const Json body = domain::buildRestaurantRegistration(form);
    // Compared as text, so the keys, their order and the number types are all fixed. The code, the
    // name and the email are trimmed, but the email keeps its capitals and the password its
    // spaces. The coordinates come out as numbers although one went in as text.
    EXPECT_EQ(body.dump(), R"({"centerCode":"1234","restaurantName":"Köfteci Ramiz Moda","phone":"0532 000 00 00","fullName":"Ramiz Usta",)"
                           R"("email":"Ramiz@Kofteci.com","password":" gizli-parola ","pickupAddress":{"label":"Divavuda",)"
                           R"("fullText":"Caferağa, Moda Caddesi, No: 12, Kadıköy/İstanbul","point":{"latitude":40.98395,"longitude":29.02632},)"
                           R"("resolutionStatus":"RESOLVED","pinSource":"MANUAL","components":{"province":"İstanbul","district":"Kadıköy",)"
                           R"("neighborhood":"Caferağa","street":"Moda Caddesi","buildingNumber":"12"}},)"
                           R"("acknowledgement":{"version":"2026-09-09","privacyNoticeAcknowledged":true,"termsAccepted":true}})");

    // A blank phone passes the rules but must not be sent as an empty value, so its key is left
    // out.
    form.phone = QStringLiteral("   ");
    form.manualPin = false;
    const Json withoutPhone = domain::buildRestaurantRegistration(form);
    EXPECT_FALSE(withoutPhone.contains("phone"));
    // The source of the pin follows the flag on the form: false gives "AUTOMATIC", true gave
    // "MANUAL" above.
    EXPECT_EQ(withoutPhone["pickupAddress"]["pinSource"], "AUTOMATIC");
}

TEST(RegistrationBody, IsNeverBuiltFromBrokenInputs)
{
    RestaurantRegistrationForm form = validForm();
    form.privacyAcknowledged = false;
    form.termsAccepted = false;
    EXPECT_EQ(domain::registrationIssues(form), QStringList {QStringLiteral("KVKK aydınlatma metnini okuduğunuzu işaretleyin.")})
        << "with both consents missing only the privacy message is listed";
    form.phone = QStringLiteral("12");
    form.restaurantName.clear();
    // Phone, restaurant name and the privacy consent; the missing terms are still held back behind
    // the privacy message.
    EXPECT_EQ(domain::registrationIssues(form).size(), 3);
    // Building checks the form again by itself, so a caller that skipped the list of issues still
    // cannot get a body.
    try {
        (void)domain::buildRestaurantRegistration(form);
        // FAIL leaves the test function by returning, not by throwing, so the handler below does
        // not swallow it.
        FAIL() << "a body was built";
    } catch (const ApiException& error) {
        // The exception carries the first issue in the order of the form: the name stands before
        // the phone, although the phone was broken first.
        EXPECT_EQ(error.message(), QStringLiteral("Divavuda adını yazın."));
        // The same status a server uses for bad input, with an empty code, so one error path can
        // handle both.
        EXPECT_EQ(error.statusCode(), 400);
        EXPECT_EQ(error.code(), QString());
    }
}

TEST(RegistrationErrors, EachFailureHasItsText)
{
    struct Case {
        ApiException error;
        const char* text;
    };
    // Status 0 means there was no HTTP answer: a timeout and a network failure share one text,
    // while a TLS failure keeps its own message. A 409 about the email gets a longer text with
    // advice, and any other 409 here keeps the server's words. For a 400 the general message about
    // fields is replaced but a specific one is shown. An empty message falls back to a fixed
    // sentence.
    const std::vector<Case> cases {
        {apiError(0, "Sunucu geç yanıt verdi. İşlem durumunu kontrol edin.", "TIMEOUT"), "Bağlantı kurulamadı."},
        {apiError(0, "Bağlantı kurulamadı.", "NETWORK"), "Bağlantı kurulamadı."},
        {apiError(404, "Aradığınız kayıt bulunamadı."), "Bu kodla bir merkez bulunamadı. Kodu merkezinizden kontrol edin."},
        {apiError(409, "E-posta zaten kayıtlı."),
         "Bu e-posta adresiyle daha önce kayıt olunmuş. Şifrenizi unuttuysanız giriş ekranındaki “Şifremi unuttum” seçeneğine basın."},
        {apiError(409, "Bu restoran adı merkezde zaten var."), "Bu restoran adı merkezde zaten var."},
        {apiError(429, "Çok fazla deneme yapıldı. Biraz bekleyin."), "Çok fazla deneme yapıldı. Biraz bekleyin."},
        {apiError(503, "Sunucu şu an yanıt veremiyor."), "Başvuru şu an alınamıyor."},
        {apiError(400, "İstek alanları geçersiz."), "Başvuru bilgilerini kontrol edin."},
        {apiError(422, "Alan hatalı.", "VALIDATION_FAILED"), "Başvuru bilgilerini kontrol edin."},
        {apiError(400, "Telefon numarası kullanılamaz."), "Telefon numarası kullanılamaz."},
        {apiError(403, ""), "Başvuru gönderilemedi."},
        {apiError(0, "Güvenli bağlantı kurulamadı.", "TLS"), "Güvenli bağlantı kurulamadı."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(domain::registrationErrorMessage(c.error), QString::fromUtf8(c.text)) << c.error.statusCode() << " " << c.text;
}

class RegistrationClientTest : public testing::Test {
protected:
    // Declared before the client, which is built from this object's API; members are created in
    // this order and destroyed in reverse, so the API outlives the client.
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    domain::RegistrationClient client {*cloud.api};
};

TEST_F(RegistrationClientTest, LooksUpACenterWithoutASession)
{
    // The name is padded here and the code is padded in the call below. The request still has to
    // reach the plain path, and the result has to carry the trimmed name.
    cloud.onJson("GET", "/registration/centers/1234", {{"data", {{"code", "1234"}, {"name", "  Kadıköy Takip  "}}}});
    const domain::CenterPreview found = runTask(client.previewCenter(" 1234 "));
    EXPECT_EQ(found, domain::CenterPreview(domain::CenterFound {"1234", "Kadıköy Takip"}));
    const auto requests = cloud.requests("GET", "/registration/centers/1234");
    ASSERT_EQ(requests.size(), 1u);
    // Someone signing up has no session yet, so the request must go out without credentials; the
    // app header is still sent.
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[0].header("x-velmora-app"), "restaurant-v2");
}

TEST_F(RegistrationClientTest, EveryOtherAnswerIsNotFoundOrAFailureText)
{
    // Each code stands for one kind of answer. This one is a success about a different center,
    // which must not be shown as the one asked for.
    cloud.onJson("GET", "/registration/centers/2345", {{"data", {{"code", "9999"}, {"name", "Başka"}}}});
    cloud.onJson("GET", "/registration/centers/3456", {{"data", {{"code", 3456}, {"name", "   "}}}});
    // 404 and 400 both read as "not found", since for the user either means the code is wrong. 429
    // and 500 say nothing about the code, so they become a failure with a text.
    cloud.onJson("GET", "/registration/centers/4567", {{"message", "Merkez bulunamadı."}}, 404);
    cloud.onJson("GET", "/registration/centers/5678", {{"message", "Kod hatalı."}}, 400);
    cloud.onJson("GET", "/registration/centers/6789", {{"message", "Yavaş."}}, 429);
    cloud.onJson("GET", "/registration/centers/7891", {{"message", "Hata."}}, 500);
    // The code arrives as a number here. It is compared by its text, and the result carries that
    // text.
    cloud.onJson("GET", "/registration/centers/8912", {{"data", {{"code", 8912}, {"name", "Sayıyla Gelen"}}}});
    using domain::CenterLookupFailed;
    using domain::CenterNotFound;
    EXPECT_EQ(runTask(client.previewCenter("2345")), domain::CenterPreview(CenterNotFound {})) << "another code";
    EXPECT_EQ(runTask(client.previewCenter("3456")), domain::CenterPreview(CenterNotFound {})) << "a blank name";
    EXPECT_EQ(runTask(client.previewCenter("4567")), domain::CenterPreview(CenterNotFound {}));
    EXPECT_EQ(runTask(client.previewCenter("5678")), domain::CenterPreview(CenterNotFound {}));
    EXPECT_EQ(runTask(client.previewCenter("6789")), domain::CenterPreview(CenterLookupFailed {"Çok fazla deneme yapıldı. Biraz bekleyin."}));
    EXPECT_EQ(runTask(client.previewCenter("7891")), domain::CenterPreview(CenterLookupFailed {"Merkez şu an kontrol edilemiyor."}));
    EXPECT_EQ(runTask(client.previewCenter("8912")), domain::CenterPreview(domain::CenterFound {"8912", "Sayıyla Gelen"}))
        << "a numeric code reads as its text";

    // Counted before the two invalid codes, as the lookups above have already reached the server.
    // An equal count afterwards shows that the codes were turned down before a request was made.
    const int before = static_cast<int>(cloud.server.requests().size());
    EXPECT_EQ(runTask(client.previewCenter("0123")), domain::CenterPreview(CenterNotFound {}));
    EXPECT_EQ(runTask(client.previewCenter("123")), domain::CenterPreview(CenterNotFound {}));
    EXPECT_EQ(static_cast<int>(cloud.server.requests().size()), before) << "an invalid code is never asked";
}

TEST_F(RegistrationClientTest, NoAnswerReadsAsNoConnection)
{
    // Points an API at a local port where no server is expected to answer, while reusing the
    // fixture's HTTP client. The failed connection must come back as a lookup result, not as an
    // exception.
    cloud::Api::Options options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:1/v1");
    options.client = cloud.client;
    cloud::Api unreachable(options);
    // Refers to the API above, which therefore has to be declared first and live longer.
    domain::RegistrationClient offline(unreachable);
    EXPECT_EQ(runTask(offline.previewCenter("1234")), domain::CenterPreview(domain::CenterLookupFailed {"Bağlantı kurulamadı."}));
}

TEST_F(RegistrationClientTest, SubmitsTheBodyAndReadsTheApprovingCenter)
{
    cloud.onJson("POST", "/registration/restaurants",
                 {{"data", {{"id", "app-1"}, {"status", "PENDING_APPROVAL"}, {"center", {{"id", "c-1"}, {"name", "Kadıköy Takip"}}}}}});
    // Built from the valid form, so the request carries a body that has passed the rules.
    const Json body = domain::buildRestaurantRegistration(validForm());
    const domain::RegistrationResult result = runTask(client.submit(body));
    EXPECT_EQ(result.centerName, QStringLiteral("Kadıköy Takip"));
    const auto requests = cloud.requests("POST", "/registration/restaurants");
    ASSERT_EQ(requests.size(), 1u);
    // The client sends the body as it was built: the text on the wire equals its dump, with no key
    // added or reordered.
    EXPECT_EQ(requests[0].body, body.dump());
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));

    // The same route answers differently from here on, so the second submission of the same body
    // is refused.
    cloud.onJson("POST", "/registration/restaurants", {{"message", "E-posta zaten kayıtlı."}}, 409);
    try {
        (void)runTask(client.submit(body));
        FAIL() << "a refusal was taken";
    } catch (const ApiException& error) {
        // Unlike the lookup, a refused submission is thrown. The exception keeps the status and
        // the server's message, which the text for an email already in use depends on.
        EXPECT_EQ(error.statusCode(), 409);
        // The first 20 characters are exactly the opening words of that text, enough to tell it
        // from the other 409 message.
        EXPECT_EQ(domain::registrationErrorMessage(error).left(20), QStringLiteral("Bu e-posta adresiyle"));
    }
}
