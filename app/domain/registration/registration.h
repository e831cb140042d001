#pragma once

// Restaurant sign-up without an account: the look-up of the delivery center by its 4-digit
// code, the rules that every input of the sign-up must pass, the exact request body, and the
// Turkish texts of its failures. The sign-up wizard is the screen over it; the staff form shares
// its e-mail pattern.

#include "base/api_exception.h"
#include "base/json.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <variant>

namespace cloud {
class Api;
} // namespace cloud

namespace domain {

/// The sample e-mail address of the sign-in and sign-up e-mail checks (the same as the sign-in
/// form's hint).
inline const QString kSampleSignUpEmail = QStringLiteral("ornek@restoran.com");

namespace registrationText {
inline const QString centerNotFound = QStringLiteral("Bu kodla bir merkez bulunamadı. Kodu merkezinizden kontrol edin.");
inline const QString lookupNoConnection = QStringLiteral("Bağlantı kurulamadı.");
inline const QString lookupTooMany = QStringLiteral("Çok fazla deneme yapıldı. Biraz bekleyin.");
inline const QString lookupUnavailable = QStringLiteral("Merkez şu an kontrol edilemiyor.");
} // namespace registrationText

/// A center that exists: the 4-digit code that was asked for and its display name (trimmed,
/// never empty).
struct CenterFound {
    QString code;
    QString name;
    friend bool operator==(const CenterFound&, const CenterFound&) = default;
};
/// No center has the code (or the code is not a valid one).
struct CenterNotFound {
    friend bool operator==(const CenterNotFound&, const CenterNotFound&) = default;
};
/// The center list could not be asked; `message` is shown with a retry.
struct CenterLookupFailed {
    QString message;
    friend bool operator==(const CenterLookupFailed&, const CenterLookupFailed&) = default;
};
using CenterPreview = std::variant<CenterNotFound, CenterFound, CenterLookupFailed>;

struct RegistrationResult {
    /// The center that will approve the application; "" when the answer names none.
    QString centerName;
};

/// The inputs of one sign-up, as typed.
struct RestaurantRegistrationForm {
    QString centerCode;
    QString restaurantName;
    QString fullName;
    QString phone;
    /// The address entry's non-blank values, trimmed, keyed "province", "district", …
    Json components = Json::object();
    /// The address entry's map point {"latitude", "longitude"}, or none.
    std::optional<Json> point;
    /// The address entry still asks for a map pin.
    bool needsPin = false;
    /// The pin was placed on the map by hand.
    bool manualPin = false;
    QString email;
    QString password;
    QString passwordAgain;
    bool privacyAcknowledged = false;
    bool termsAccepted = false;
};

/// "^[^\s@]+@[^\s@]+\.[^\s@]+$" on the text as given (callers trim).
[[nodiscard]] bool matchesEmailPattern(const QString& text);

// ----- field rules: each gives the message shown for the input, or none when it passes

[[nodiscard]] std::optional<QString> centerCodeError(const QString& code);
[[nodiscard]] std::optional<QString> restaurantNameError(const QString& name);
[[nodiscard]] std::optional<QString> fullNameError(const QString& name);
/// Empty is allowed; else 7 to 24 characters holding 10 to 15 digits.
[[nodiscard]] std::optional<QString> phoneError(const QString& phone);
[[nodiscard]] std::optional<QString> emailError(const QString& email);
/// The password as typed: present, 8 to 128 characters.
[[nodiscard]] std::optional<QString> registrationPasswordError(const QString& password);
[[nodiscard]] std::optional<QString> passwordAgainError(const QString& password, const QString& again);
/// The first broken rule of the address entry: a missing level, a value too long, a text too
/// long, a pin still needed, no usable point.
[[nodiscard]] std::optional<QString> addressError(const Json& components, const std::optional<Json>& point, bool needsPin);
[[nodiscard]] std::optional<QString> consentError(bool privacyAcknowledged, bool termsAccepted);
/// Every message above that applies, in the order center code, restaurant name, contact name,
/// phone, address, e-mail, password, repetition, consents.
[[nodiscard]] QStringList registrationIssues(const RestaurantRegistrationForm& form);

// ----- address of the application

/// The checked address values: the four required keys (2 characters up to their largest
/// length) and the non-empty optional ones that fit, trimmed, in table order; none when any
/// value breaks its length.
[[nodiscard]] std::optional<Json> registrationAddressComponents(const Json& values);
/// "Moda, Bahariye, Apartman, No: 12, Daire: 3, Ek, Kadıköy/İstanbul" of checked components.
[[nodiscard]] QString registrationAddressText(const Json& components);
/// {"latitude", "longitude"} as real numbers when both read and lie within ±90 and ±180.
[[nodiscard]] std::optional<Json> registrationPoint(const std::optional<Json>& point);

/// The request body of "/registration/restaurants". Fails with an `ApiException` carrying the
/// first broken rule (status 400, no code) instead of building a body from bad input.
[[nodiscard]] Json buildRestaurantRegistration(const RestaurantRegistrationForm& form);

/// The text shown for a failed submission.
[[nodiscard]] QString registrationErrorMessage(const core::ApiException& error);

/// The two sign-up endpoints; its calls carry no session.
class RegistrationClient final {
public:
    explicit RegistrationClient(cloud::Api& api);

    /// Never fails: each failure becomes `CenterNotFound` or `CenterLookupFailed`. An invalid
    /// code is answered without a request.
    [[nodiscard]] QCoro::Task<CenterPreview> previewCenter(QString code) const;
    /// POST "/registration/restaurants" with a body of `buildRestaurantRegistration`. Fails with
    /// the cloud client's `ApiException` ("TIMEOUT" and "NETWORK" included).
    [[nodiscard]] QCoro::Task<RegistrationResult> submit(Json body) const;

private:
    QPointer<cloud::Api> m_api;
};
} // namespace domain
