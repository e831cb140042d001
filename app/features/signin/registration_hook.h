#pragma once

// Where the restaurant sign-up wizard plugs into the sign-in screen. The wizard registers a
// maker here; until one is registered the screen offers no sign-up and leaves invite codes
// pending.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace cloud {
class Api;
}

namespace features::signin {

/// Hands control back to the sign-in form; with the e-mail address of a finished sign-up.
using RegistrationClose = std::function<void(std::optional<QString> email)>;

/// Makes the wizard for the sign-in card, given the cloud client, its close operation and the
/// center code of an invite link (none when opened from the form).
using RegistrationViewMaker = std::function<QWidget*(cloud::Api& api, RegistrationClose close, std::optional<QString> inviteCode)>;

void setRegistrationViewMaker(RegistrationViewMaker maker);
[[nodiscard]] const RegistrationViewMaker& registrationViewMaker();

} // namespace features::signin
