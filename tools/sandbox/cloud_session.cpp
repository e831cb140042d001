// Sign-in and the session: accounts, access and single-use refresh tokens, password change and
// reset, staff invitations, and the hub's pairing tickets.

#include "cloud.h"

#include <httplib.h>

#include <QString>

#include <algorithm>

namespace sandbox {

namespace {

// Signs staff in and keeps their sessions. Login and an accepted invitation end in signInAnswer,
// which has issueTokens store a new access and refresh token; a refresh spends its token and calls
// issueTokens again. Reset and invitation codes are kept under the account's stored e-mail and are
// sent by adding a message to m_outbox. Handlers run under the lock route holds, and the account
// lookups rely on their caller holding it, while staffMember and takePairTicket lock m_mutex
// themselves.
const std::string kAccessTokenPrefix = "sbx-at-";
const std::string kRefreshTokenPrefix = "sbx-rt-";

} // namespace

// Compares without regard to case, and ignores spaces around the given address. Suspended,
// rejected and removed accounts are found too, so the caller has to check the state. The pointer
// leads into m_accounts: a change made through it changes the stored account.
Cloud::Account* Cloud::accountByEmail(const std::string& email)
{
    const QString wanted = QString::fromStdString(email).trimmed().toLower();
    for (Account& account : m_accounts) {
        if (QString::fromStdString(account.staff.email).toLower() == wanted) {
            return &account;
        }
    }
    return nullptr;
}

Cloud::Account* Cloud::accountById(const std::string& userId)
{
    for (Account& account : m_accounts) {
        if (account.staff.id == userId) {
            return &account;
        }
    }
    return nullptr;
}

// Takes the lock itself, unlike the two lookups above, and returns a copy that stays valid once
// the lock is released. A suspended, rejected or removed member gives no result, just like an
// unknown id.
std::optional<SeedStaff> Cloud::staffMember(const std::string& userId) const
{
    std::lock_guard lock(m_mutex);
    for (const Account& account : m_accounts) {
        if (account.staff.id == userId && account.active && !account.rejected) {
            return account.staff;
        }
    }
    return std::nullopt;
}

Json Cloud::userJson(const SeedStaff& staff) const
{
    // The field "role" is the same for all staff; the person's own role is in restaurantStaffRole.
    return {{"id", staff.id},
            {"email", staff.email},
            {"fullName", staff.fullName},
            {"role", "RESTAURANT_STAFF"},
            {"restaurantId", kRestaurantId},
            {"centerId", kCenterId},
            {"restaurantStaffRole", staff.role},
            {"kitchenStationIds", staff.kitchenStationIds}};
}

Json Cloud::issueTokens(const std::string& userId)
{
    // One reading of the clock serves the stored expiries and the ones in the answer, so both
    // agree: at 1,000,000 with a lifetime of 900,000 ms each says 1,900,000. Tokens the user
    // already holds are left in place.
    const qint64 now = nowMs();
    const std::string access = kAccessTokenPrefix + randomHex(24);
    const std::string refresh = kRefreshTokenPrefix + randomHex(24);
    m_accessTokens[access] = {userId, now + m_options.accessTokenTtlMs};
    m_refreshTokens[refresh] = {userId, now + m_options.refreshTokenTtlMs};
    return {{"accessToken", access},
            {"accessTokenExpiresAt", isoAt(now + m_options.accessTokenTtlMs)},
            {"refreshToken", refresh},
            {"refreshTokenExpiresAt", isoAt(now + m_options.refreshTokenTtlMs)}};
}

// Each call stores a new pair of tokens, so it should be called only once the sign-in has been
// accepted.
Json Cloud::signInAnswer(const Account& account)
{
    return {{"user", userJson(account.staff)}, {"tokens", issueTokens(account.staff.id)}};
}

std::optional<PairTicket> Cloud::takePairTicket(const std::string& ticket, const std::string& deviceId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_pairTickets.find(ticket);
    if (it == m_pairTickets.end()) {
        return std::nullopt;
    }
    // Copied first because erase destroys the entry. The erase comes before the checks, so a
    // ticket is used up by the first attempt, even one that is too late or comes from another
    // device.
    PairTicket found = it->second;
    m_pairTickets.erase(it);
    if (found.expiresAtMs <= nowMs() || found.deviceId != deviceId) {
        return std::nullopt;
    }
    return found;
}

void Cloud::installSession(httplib::Server& server)
{
    using W = Write;
    route(server, "POST", "/auth/login", W::none, [this](Call& call) {
        const std::string email = trimmed(str(call.body, "email"));
        const std::string password = str(call.body, "password");
        if (email.empty() || password.empty()) {
            throw HttpError(400, "VALIDATION_ERROR", "E-posta ve şifre gerekli.");
        }
        if (str(call.body, "role") != "RESTAURANT_STAFF") {
            throw HttpError(400, "VALIDATION_ERROR", "Bu giriş yalnız restoran çalışanları içindir.");
        }
        Account* account = accountByEmail(email);
        // An unknown address, an inactive account and a wrong password get the same answer. The
        // empty-password test keeps out accounts whose invitation is still open.
        if (!account || !account->active || account->password.empty() || account->password != password) {
            throw HttpError(401, "INVALID_CREDENTIALS", "E-posta veya şifre hatalı.");
        }
        // Tested after the password, so only someone who knows it learns that the membership was
        // rejected.
        if (account->rejected) {
            throw HttpError(403, "MEMBERSHIP_REJECTED", "Takip merkeziniz başvurunuzu onaylamadı.");
        }
        return signInAnswer(*account);
    });
    route(server, "POST", "/auth/refresh", W::none, [this](Call& call) {
        const std::string refresh = str(call.body, "refreshToken");
        const auto it = m_refreshTokens.find(refresh);
        if (refresh.empty() || it == m_refreshTokens.end() || it->second.expiresAtMs <= nowMs()) {
            // An expired token is removed here. An unknown one has no entry, and erasing end() is
            // not allowed.
            if (it != m_refreshTokens.end())
                m_refreshTokens.erase(it);
            throw HttpError(401, "REFRESH_TOKEN_INVALID", "Oturumunuz kapandı. Yeniden giriş yapın.");
        }
        // Copied before the erase, which leaves the iterator invalid.
        const std::string userId = it->second.userId;
        m_refreshTokens.erase(it); // refresh tokens are single use
        // The account may have been suspended since the token was issued. The token is spent by
        // now, even when this check refuses.
        const Account* account = accountById(userId);
        if (!account || !account->active || account->rejected) {
            throw HttpError(401, "REFRESH_TOKEN_INVALID", "Oturumunuz kapandı. Yeniden giriş yapın.");
        }
        return issueTokens(userId);
    });
    route(server, "POST", "/auth/logout", W::none, [this](Call& call) {
        m_refreshTokens.erase(str(call.body, "refreshToken"));
        const std::string header = call.request.get_header_value("Authorization");
        // Cuts off the 7 characters of "Bearer ". The min keeps substr from throwing when the
        // header is missing or shorter: an empty header gives position 0. Erasing an unknown token
        // does nothing.
        m_accessTokens.erase(header.substr(std::min<std::size_t>(7, header.size())));
        return Json {{"message", "Çıkış yapıldı."}};
    });
    route(server, "GET", "/auth/me", W::none, [this](Call& call) { return userJson(call.caller->staff); });
    route(server, "POST", "/auth/password", W::none, [this](Call& call) {
        Account* account = accountById(call.caller->staff.id);
        if (str(call.body, "currentPassword") != account->password) {
            throw HttpError(401, "CURRENT_PASSWORD_WRONG", "Mevcut şifrenizi kontrol edip yeniden deneyin.");
        }
        const QString next = QString::fromStdString(str(call.body, "newPassword"));
        if (next.size() < 8 || next.size() > 128) {
            throw HttpError(400, "VALIDATION_ERROR", "Yeni şifre 8 ile 128 karakter arasında olmalı.");
        }
        account->password = next.toStdString();
        return Json {{"message", "Şifreniz değiştirildi."}};
    });
    route(server, "POST", "/auth/password-reset/request", W::none, [this](Call& call) {
        const std::string email = trimmed(str(call.body, "email"));
        if (email.empty() || str(call.body, "role") != "RESTAURANT_STAFF") {
            throw HttpError(400, "VALIDATION_ERROR", "E-posta adresini kontrol edin.");
        }
        // The same answer whether or not the address is known, so it cannot be probed.
        if (Account* account = accountByEmail(email); account && account->active && !account->rejected) {
            const std::string code = sixDigitCode();
            // Kept under the stored spelling of the address, not the typed one, because the
            // confirm step looks it up that way. A new request replaces the earlier code.
            m_resetCodes[account->staff.email] = code;
            m_outbox.push_back({{"to", account->staff.email}, {"kind", "PASSWORD_RESET"}, {"code", code}, {"sentAt", nowIso()}});
        }
        return Json {{"message", "Kayıtlıysa e-posta adresinize bir kod gönderdik."}};
    });
    route(server, "POST", "/auth/password-reset/confirm", W::none, [this](Call& call) {
        Account* account = accountByEmail(str(call.body, "email"));
        const std::string code = str(call.body, "code");
        if (str(call.body, "role") != "RESTAURANT_STAFF") {
            throw HttpError(400, "VALIDATION_ERROR", "Bu işlem yalnız restoran çalışanları içindir.");
        }
        // The test for an empty code has to come before the map lookup: an account that asked for
        // no code reads as an empty string there, and an empty code would match it.
        if (!account || code.empty() || m_resetCodes[account->staff.email] != code) {
            throw HttpError(400, "RESET_CODE_WRONG", "Kod hatalı ya da süresi dolmuş.");
        }
        const QString next = QString::fromStdString(str(call.body, "newPassword"));
        // Refused before the code is erased, so the person can try another password with the same
        // code.
        if (next.size() < 8 || next.size() > 128) {
            throw HttpError(400, "VALIDATION_ERROR", "Yeni şifre 8 ile 128 karakter arasında olmalı.");
        }
        account->password = next.toStdString();
        m_resetCodes.erase(account->staff.email);
        return Json {{"message", "Şifreniz yenilendi. Giriş yapabilirsiniz."}};
    });
    route(server, "POST", "/auth/staff-invitation/accept", W::none, [this](Call& call) {
        Account* account = accountByEmail(str(call.body, "email"));
        const std::string code = str(call.body, "code");
        // Looks with contains first, so that checking an account without an invitation adds no
        // empty entry to the map.
        if (!account || code.empty() || !m_invitationCodes.contains(account->staff.email) || m_invitationCodes[account->staff.email] != code) {
            throw HttpError(400, "INVITATION_CODE_WRONG", "Davet kodu hatalı ya da süresi dolmuş.");
        }
        const QString next = QString::fromStdString(str(call.body, "newPassword"));
        if (next.size() < 8 || next.size() > 128) {
            throw HttpError(400, "VALIDATION_ERROR", "Yeni şifre 8 ile 128 karakter arasında olmalı.");
        }
        account->password = next.toStdString();
        // With a password and this flag set, the account no longer counts as pending. The code is
        // then erased, so it works once, and the member is signed in straight away.
        account->active = true;
        m_invitationCodes.erase(account->staff.email);
        return signInAnswer(*account);
    });
}

} // namespace sandbox
