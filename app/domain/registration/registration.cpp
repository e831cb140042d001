/*
 * Checks a restaurant's sign-up form, turns it into the request body and sends it. Each field
 * check returns a message for the user or nothing; registrationIssues() runs them in form order,
 * and buildRestaurantRegistration() refuses the form on the first issue, so a body exists only for
 * a form that passed. The address helpers are shared by the checks and the body, which keeps both
 * on the same trimmed values. The client's two calls report trouble differently: the center
 * look-up answers with a result value, while sending raises an exception that
 * registrationErrorMessage() can put into words.
 */
#include "domain/registration/registration.h"

#include "base/dropped_failure.h"
#include "base/format.h"
#include "cloud/api.h"
#include "domain/center_code.h"

#include <QRegularExpression>
#include <QUrl>

#include <array>

namespace domain {

namespace {

// The rule for one address part. maxLength counts UTF-16 units of the trimmed value, as
// QString::size() does.
struct ComponentRule {
    const char* key;
    const char* word; // used in messages; empty for optional keys
    bool required;
    int maxLength;
};

// The order of the rows decides which missing part is named first: with province and street both
// empty, the message asks for "il". The words are UTF-8 and must be decoded as such before
// display.
const std::array<ComponentRule, 8>& componentRules()
{
    static const std::array<ComponentRule, 8> rules {{
        {"province", "il", true, 80},
        {"district", "ilçe", true, 80},
        {"neighborhood", "mahalle", true, 120},
        {"street", "cadde / sokak", true, 160},
        {"buildingNumber", "", false, 30},
        {"buildingName", "", false, 120},
        {"apartmentNumber", "", false, 30},
        {"additionalText", "", false, 300},
    }};
    return rules;
}

// The checks, the body and the address line read parts through this function, so a value of spaces
// counts as empty in all of them.
QString componentText(const Json& values, const char* key)
{
    return core::textOf(core::field(values, key)).trimmed();
}

// Counts ASCII digits only. Spaces, a plus sign, brackets and digits of other scripts do not
// count.
int digitCount(const QString& text)
{
    int digits = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            ++digits;
    }
    return digits;
}

QString emailProblemText()
{
    return QStringLiteral("E-posta adresini kontrol edin (ör. %1).").arg(kSampleSignUpEmail);
}

// A malformed code is answered without a request. Failures of the request come back as
// CenterLookupFailed or CenterNotFound, so the caller has one result to show and no exception to
// catch from it. The code is taken by value because the coroutine still needs it after the wait.
QCoro::Task<CenterPreview> lookUpCenter(QPointer<cloud::Api> api, QString code)
{
    const QString trimmed = code.trimmed();
    if (!validCenterCode(trimmed))
        co_return CenterNotFound {};
    try {
        if (!api)
            co_return CenterLookupFailed {registrationText::lookupUnavailable};
        // Percent encoding yields plain ASCII, so the Latin-1 conversion loses nothing.
        auto task = api->raw(QStringLiteral("/registration/centers/") + QString::fromLatin1(QUrl::toPercentEncoding(trimmed)));
        const Json answer = co_await std::move(task);
        const QString name = core::textAt(answer, "name").trimmed();
        // The answer must carry a name and repeat the code that was asked for; otherwise the
        // center counts as not found.
        if (!name.isEmpty() && core::textAt(answer, "code") == trimmed)
            co_return CenterFound {trimmed, name};
        co_return CenterNotFound {};
    } catch (const core::ApiException& error) {
        switch (error.statusCode()) {
        // Status 0 is reported as a missing connection. 400 and 404 both mean that no such center
        // can be offered, which is an answer and not a failure.
        case 0:
            co_return CenterLookupFailed {registrationText::lookupNoConnection};
        case 400:
        case 404:
            co_return CenterNotFound {};
        case 429:
            co_return CenterLookupFailed {registrationText::lookupTooMany};
        default:
            co_return CenterLookupFailed {registrationText::lookupUnavailable};
        }
    } catch (...) {
        core::logDroppedFailure(u"center look-up");
        co_return CenterLookupFailed {registrationText::lookupUnavailable};
    }
}

// Unlike the look-up, this lets failures through to the caller. A vanished Api raises the same
// exception type, so one handler covers both cases.
QCoro::Task<RegistrationResult> sendRegistration(QPointer<cloud::Api> api, Json body)
{
    if (!api)
        throw core::ApiException(core::apiText::somethingWrong);
    auto task = api->raw(QStringLiteral("/registration/restaurants"), QStringLiteral("POST"), std::move(body));
    const Json answer = co_await std::move(task);
    co_return RegistrationResult {core::textAt(core::field(answer, "center"), "name")};
}

} // namespace

bool matchesEmailPattern(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

// An empty field and a malformed code get different messages, so an untouched form does not
// complain about the code's format.
std::optional<QString> centerCodeError(const QString& code)
{
    if (code.trimmed().isEmpty())
        return QStringLiteral("Merkez kodunu yazın.");
    if (!validCenterCode(code))
        return QStringLiteral("Merkez kodu 4 haneli olmalı. Kodu merkezinizden alabilirsiniz.");
    return std::nullopt;
}

// Accepts 2 to 160 characters after trimming, the same trimmed text that goes into the body.
std::optional<QString> restaurantNameError(const QString& name)
{
    const qsizetype length = name.trimmed().size();
    if (length == 0)
        return QStringLiteral("Divavuda adını yazın.");
    if (length == 1)
        return QStringLiteral("Divavuda adı en az 2 harf olmalı.");
    if (length > 160)
        return QStringLiteral("Divavuda adı en fazla 160 karakter olabilir.");
    return std::nullopt;
}

// The same rule as for the restaurant's name, with an upper limit of 120.
std::optional<QString> fullNameError(const QString& name)
{
    const qsizetype length = name.trimmed().size();
    if (length == 0)
        return QStringLiteral("Yetkilinin adını ve soyadını yazın.");
    if (length == 1)
        return QStringLiteral("Ad soyad en az 2 harf olmalı.");
    if (length > 120)
        return QStringLiteral("Ad soyad en fazla 120 karakter olabilir.");
    return std::nullopt;
}

// The phone is optional, so an empty field passes. Otherwise the trimmed text needs 7 to 24
// characters and 10 to 15 digits: "0532 000 00 00" has 14 characters and 11 digits and passes.
std::optional<QString> phoneError(const QString& phone)
{
    const QString trimmed = phone.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const int digits = digitCount(trimmed);
    if (trimmed.size() < 7 || trimmed.size() > 24 || digits < 10 || digits > 15)
        return QStringLiteral("Telefon numarasını kontrol edin (ör. 0532 000 00 00).");
    return std::nullopt;
}

std::optional<QString> emailError(const QString& email)
{
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("E-posta adresinizi yazın.");
    // The longest accepted address has 254 characters. A length problem and a pattern problem
    // share one message.
    if (trimmed.size() >= 255 || !matchesEmailPattern(trimmed))
        return emailProblemText();
    return std::nullopt;
}

// The password is not trimmed, here or in the body, so spaces at its ends count towards the 8 to
// 128 characters and belong to the password.
std::optional<QString> registrationPasswordError(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("Bir parola belirleyin.");
    if (password.size() < 8)
        return QStringLiteral("Parola en az 8 karakter olmalı.");
    if (password.size() > 128)
        return QStringLiteral("Parola en fazla 128 karakter olabilir.");
    return std::nullopt;
}

// Compares exactly, with no trimming and with case. The emptiness check comes first so that an
// untouched field asks for input instead of reporting a mismatch.
std::optional<QString> passwordAgainError(const QString& password, const QString& again)
{
    if (again.isEmpty())
        return QStringLiteral("Parolayı tekrar yazın.");
    if (again != password)
        return QStringLiteral("Parolalar aynı değil.");
    return std::nullopt;
}

// Copies only the parts named in the table, so unknown keys in the input do not reach the request.
// Required parts need 2 characters up to their limit. Empty optional parts are left out, and a
// part outside its range rejects the whole set.
std::optional<Json> registrationAddressComponents(const Json& values)
{
    Json result = Json::object();
    for (const ComponentRule& rule : componentRules()) {
        const QString value = componentText(values, rule.key);
        if (rule.required) {
            if (value.size() < 2 || value.size() > rule.maxLength)
                return std::nullopt;
            result[rule.key] = core::toStd(value);
        } else if (!value.isEmpty()) {
            if (value.size() > rule.maxLength)
                return std::nullopt;
            result[rule.key] = core::toStd(value);
        }
    }
    return result;
}

// Joins the parts into one line, from the neighborhood to the province. Neighborhood "Moda",
// street "Bahar Sokak", number "12", district "Kadıköy" and province "İstanbul" give "Moda, Bahar
// Sokak, No: 12, Kadıköy/İstanbul".
QString registrationAddressText(const Json& components)
{
    const auto part = [&components](const char* key) { return componentText(components, key); };
    QStringList parts {part("neighborhood"), part("street"), part("buildingName")};
    if (const QString number = part("buildingNumber"); !number.isEmpty())
        parts << QStringLiteral("No: ") + number;
    if (const QString apartment = part("apartmentNumber"); !apartment.isEmpty())
        parts << QStringLiteral("Daire: ") + apartment;
    parts << part("additionalText");
    const QString district = part("district");
    const QString province = part("province");
    if (!district.isEmpty() || !province.isEmpty())
        parts << district + QLatin1Char('/') + province;
    // The unconditional parts may be empty. They are removed before joining, so no doubled commas
    // appear.
    parts.removeIf([](const QString& text) { return text.trimmed().isEmpty(); });
    return parts.join(QStringLiteral(", "));
}

// Reads the point and writes it again, so the body holds the form that core::pointJson produces
// and not the raw input. A missing or unreadable point gives nothing.
std::optional<Json> registrationPoint(const std::optional<Json>& value)
{
    if (!value)
        return std::nullopt;
    const std::optional<core::MapPoint> read = core::point(*value);
    if (!read)
        return std::nullopt;
    return core::pointJson(*read);
}

// The order of the checks matters, as one message is returned: missing parts first, then lengths,
// and the pin and the point only once the text is in order.
std::optional<QString> addressError(const Json& components, const std::optional<Json>& point, bool needsPin)
{
    for (const ComponentRule& rule : componentRules()) {
        if (rule.required && componentText(components, rule.key).isEmpty())
            return QStringLiteral("Divavuda adresi için %1 seçin.").arg(QString::fromUtf8(rule.word));
    }
    const std::optional<Json> checked = registrationAddressComponents(components);
    if (!checked)
        return QStringLiteral("Adres bilgilerinden biri çok uzun. Kısaltın.");
    // Parts within their own limits can still be too long together: the limits add up to 920
    // characters, while the joined line may have 500.
    if (registrationAddressText(*checked).size() > 500)
        return QStringLiteral("Adres çok uzun. Ek adres bilgisini kısaltın.");
    // Asked before the point is examined, so a form that still needs its pin gets the request to
    // set it and not the message about a location that was not found.
    if (needsPin)
        return QStringLiteral("Divavudaın girişini haritada işaretleyin.");
    if (!registrationPoint(point))
        return QStringLiteral("Adresin konumu bulunamadı. Sokağı veya bina numarasını yeniden seçin.");
    return std::nullopt;
}

std::optional<QString> consentError(bool privacyAcknowledged, bool termsAccepted)
{
    if (!privacyAcknowledged)
        return QStringLiteral("KVKK aydınlatma metnini okuduğunuzu işaretleyin.");
    if (!termsAccepted)
        return QStringLiteral("Kullanım koşullarını kabul edin.");
    return std::nullopt;
}

// Runs all the checks and keeps their order, which follows the list here. Each check adds one
// message at most, and an empty list means the form can be sent. buildRestaurantRegistration()
// reports the first entry, so reordering the list changes what the user sees.
QStringList registrationIssues(const RestaurantRegistrationForm& form)
{
    QStringList issues;
    for (const std::optional<QString>& issue : {
             centerCodeError(form.centerCode),
             restaurantNameError(form.restaurantName),
             fullNameError(form.fullName),
             phoneError(form.phone),
             addressError(form.components, form.point, form.needsPin),
             emailError(form.email),
             registrationPasswordError(form.password),
             passwordAgainError(form.password, form.passwordAgain),
             consentError(form.privacyAcknowledged, form.termsAccepted),
         }) {
        if (issue)
            issues << *issue;
    }
    return issues;
}

// Checks the form itself, so callers need not do it first. A refused form raises an ApiException
// with status 400 before anything is sent, which lets it be handled like a refusal by the server.
Json buildRestaurantRegistration(const RestaurantRegistrationForm& form)
{
    const QStringList issues = registrationIssues(form);
    if (!issues.isEmpty())
        throw core::ApiException(issues.first(), 400, QString(), Json::object());
    // Every rule passed, so the address checks and the point read.
    const Json components = *registrationAddressComponents(form.components);
    Json body = Json::object();
    body["centerCode"] = core::toStd(form.centerCode.trimmed());
    body["restaurantName"] = core::toStd(form.restaurantName.trimmed());
    // An empty phone is left out of the body and not sent as an empty string.
    if (const QString phone = form.phone.trimmed(); !phone.isEmpty())
        body["phone"] = core::toStd(phone);
    body["fullName"] = core::toStd(form.fullName.trimmed());
    body["email"] = core::toStd(form.email.trimmed());
    body["password"] = core::toStd(form.password);
    Json address = Json::object();
    address["label"] = "Divavuda";
    address["fullText"] = core::toStd(registrationAddressText(components));
    address["point"] = *registrationPoint(form.point);
    address["resolutionStatus"] = "RESOLVED";
    address["pinSource"] = form.manualPin ? "MANUAL" : "AUTOMATIC";
    address["components"] = components;
    body["pickupAddress"] = std::move(address);
    Json acknowledgement = Json::object();
    acknowledgement["version"] = "2026-09-09";
    // Both values can be fixed to true, because consentError() has already refused a form without
    // either consent.
    acknowledgement["privacyNoticeAcknowledged"] = true;
    acknowledgement["termsAccepted"] = true;
    body["acknowledgement"] = std::move(acknowledgement);
    return body;
}

// Chooses the text for a failed submission. The connection codes are tested first and win over any
// status. Statuses with no rule of their own show the exception's message, or a general sentence
// when that is empty.
QString registrationErrorMessage(const core::ApiException& error)
{
    const int status = error.statusCode();
    if (error.code() == QLatin1String("TIMEOUT") || error.code() == QLatin1String("NETWORK"))
        return QStringLiteral("Bağlantı kurulamadı.");
    if (status == 404)
        return registrationText::centerNotFound;
    if (status == 409) {
        // This exact message is replaced with a hint on how to recover the password. Other
        // conflicts are shown in the words they came with.
        if (error.message() == QStringLiteral("E-posta zaten kayıtlı."))
            return QStringLiteral("Bu e-posta adresiyle daha önce kayıt olunmuş. Şifrenizi unuttuysanız giriş ekranındaki "
                                  "“Şifremi unuttum” seçeneğine basın.");
        return error.message();
    }
    if (status == 429)
        return QStringLiteral("Çok fazla deneme yapıldı. Biraz bekleyin.");
    if (status >= 500)
        return QStringLiteral("Başvuru şu an alınamıyor.");
    if (status == 400 || status == 422) {
        // The general validation text names no field, so it is replaced. More specific messages
        // pass through, including the first issue raised by buildRestaurantRegistration().
        if (error.message() == QStringLiteral("İstek alanları geçersiz.") || error.code() == QLatin1String("VALIDATION_FAILED"))
            return QStringLiteral("Başvuru bilgilerini kontrol edin.");
        return error.message();
    }
    return error.message().isEmpty() ? QStringLiteral("Başvuru gönderilemedi.") : error.message();
}

RegistrationClient::RegistrationClient(cloud::Api& api)
    : m_api(&api)
{
}

// Hands over a weak pointer to the Api, so a look-up that starts after the Api is gone gives a
// result instead of reaching into a dead object.
QCoro::Task<CenterPreview> RegistrationClient::previewCenter(QString code) const
{
    return lookUpCenter(m_api, std::move(code));
}

// Sends the body as it is, without checking it. Callers get a checked one from
// buildRestaurantRegistration().
QCoro::Task<RegistrationResult> RegistrationClient::submit(Json body) const
{
    return sendRegistration(m_api, std::move(body));
}

} // namespace domain
