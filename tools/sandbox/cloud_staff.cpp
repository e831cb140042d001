// The restaurant's staff as the cloud keeps them: the list, adding a member (with an invitation
// e-mail or a password), changing, suspending and re-activating one with `expectedUpdatedAt`
// (409 when it moved on), removing one with a reason, resending a pending invitation. The
// stations the staff form offers come from the point-of-sale configuration (cloud_pos_config.cpp).

#include "cloud.h"
#include "hub_payload.h"

#include <httplib.h>

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <set>

namespace sandbox {

namespace {

// Keeps the staff accounts that sign-in reads. A change to an existing member goes through
// changeable, which finds the account and checks the caller's authority, then, for edits and
// removals, through checkVersion; edits and removals then take a new time from nextUpdatedAt and
// publish an event. A member's status is not stored but worked out in staffMemberJson from the
// account's flags and password, so those must be changed together. Handlers run under route's lock
// and change entries of m_accounts in place.
const char* const kStaffConflict = "Personel bilgileri başka bir yerde değişti. Yenileyin.";

QString trimmedText(const Json& body, const char* key)
{
    return QString::fromStdString(str(body, key)).trimmed();
}

bool validEmail(const QString& email)
{
    // Asks for one @, no spaces and a dot inside the part after it, so "name@host" is refused. The
    // expression is static and therefore compiled once.
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

/// The owner gives, changes and removes every other role, the manager those below; nobody else
/// manages the staff.
bool mayGive(const Cloud::Caller& caller, const std::string& role)
{
    // OWNER is in no list, so an owner can neither be created nor changed through these routes,
    // and an unknown role is refused the same way. A manager giving MANAGER gets false, an owner
    // true.
    static const std::set<std::string> kBelowManager = {"CASHIER", "WAITER", "KITCHEN", "DELIVERY_DESK", "VIEWER"};
    if (caller.staff.role == "OWNER")
        return role == "MANAGER" || kBelowManager.contains(role);
    if (caller.staff.role == "MANAGER")
        return kBelowManager.contains(role);
    return false;
}

/// Known station ids for a kitchen member, at most eight; anything else is refused.
std::vector<std::string> stationIdsOf(const Json& body)
{
    std::vector<std::string> ids;
    const auto it = body.find("kitchenStationIds");
    // A missing or null list means no stations and is not an error.
    if (it == body.end() || it->is_null()) {
        return ids;
    }
    if (!it->is_array()) {
        throw HttpError(400, "VALIDATION_ERROR", "İstasyon listesi hatalı.");
    }
    for (const Json& value : *it) {
        // An element that is not a string is turned into empty text and then goes through the same
        // comparison with the known ids.
        const std::string id = value.is_string() ? value.get<std::string>() : std::string();
        if (id != kHotStationId && id != kBarStationId) {
            throw HttpError(400, "STATION_NOT_FOUND", "Seçilen istasyon bulunamadı.");
        }
        // Repeats are dropped and the order of first appearance is kept: hot, bar, hot becomes
        // hot, bar.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    if (ids.size() > 8) {
        throw HttpError(400, "VALIDATION_ERROR", "En fazla 8 istasyon seçilebilir.");
    }
    return ids;
}

void checkPassword(const QString& password)
{
    // The password is measured as typed, without trimming, so spaces count towards the 8.
    if (password.size() < 8 || password.size() > 128) {
        throw HttpError(400, "VALIDATION_ERROR", "Parola 8 ile 128 karakter arasında olmalı.");
    }
}

} // namespace

std::string Cloud::nextUpdatedAt()
{
    // Gives a later time than the one before, even for two changes in the same millisecond or
    // after the clock was set back. With 5000 used last, a clock at 5000 or 4000 gives 5001 and a
    // clock at 6000 gives 6000. Versions are compared for equality, so a repeated time would let
    // an outdated edit through. It changes shared state, so m_mutex must be held.
    m_lastUpdatedAtMs = std::max(nowMs(), m_lastUpdatedAtMs + 1);
    return isoAt(m_lastUpdatedAtMs);
}

Json Cloud::staffMemberJson(const Account& account) const
{
    std::string status = "ACTIVE";
    // The order matters: removal leaves the suspended flag as it was, so a member who was
    // suspended and then removed must be caught here first. Pending means inactive with no
    // password yet.
    if (account.archived) {
        status = "ARCHIVED";
    } else if (account.suspended) {
        status = "SUSPENDED";
    } else if (!account.active && account.password.empty()) {
        status = "PENDING";
    }
    Json member = {{"id", account.staff.id},
                   {"email", account.staff.email},
                   {"fullName", account.staff.fullName},
                   {"restaurantStaffRole", account.staff.role},
                   {"kitchenStationIds", account.staff.kitchenStationIds},
                   {"status", status},
                   {"updatedAt", account.updatedAt}};
    if (status == "PENDING") {
        member["invitation"] = {{"sentAt", account.invitationSentAt}, {"expiresAt", nullptr}};
    }
    return member;
}

void Cloud::installStaff(httplib::Server& server)
{
    using W = Write;
    {
        // Registration runs outside a route, so the lock is taken here, and the braces release it
        // before the routes are added. Accounts without a version get one, because checkVersion
        // can never accept an empty one.
        std::lock_guard lock(m_mutex);
        for (Account& account : m_accounts) {
            if (account.updatedAt.empty()) {
                account.updatedAt = nextUpdatedAt();
            }
            if (!account.active && account.password.empty()) {
                account.invitationSentAt = nowIso();
            }
        }
    }
    // The member that a caller may change: of this restaurant, not removed, not an owner, not the
    // caller, of a role the caller may manage.
    auto changeable = [this](const Caller& caller, const std::string& staffId) -> Account& {
        // The result is a reference into m_accounts, valid for use under the lock the handler
        // already holds. A removed or rejected member is answered as not found.
        Account* account = accountById(staffId);
        if (!account || account->rejected || account->archived) {
            throw HttpError(404, "STAFF_NOT_FOUND", "Aradığınız kayıt bulunamadı.");
        }
        if (account->staff.id == caller.staff.id) {
            throw HttpError(403, "FORBIDDEN", "Kendi hesabınızı buradan değiştiremezsiniz.");
        }
        // Looks at the role the member has now. A handler that assigns a new role has to check
        // that one separately.
        if (!mayGive(caller, account->staff.role)) {
            throw HttpError(403, "FORBIDDEN", "Bu kişiyi yalnız restoran sahibi değiştirebilir.");
        }
        return *account;
    };
    auto checkVersion = [](const Account& account, const Json& body) {
        const std::string expected = str(body, "expectedUpdatedAt");
        // A missing version is the client's mistake and gets 400; one that differs from the stored
        // text means somebody else saved first and gets 409.
        if (expected.empty()) {
            throw HttpError(400, "EXPECTED_UPDATED_AT_REQUIRED", "Kaydın sürümü eksik; işlem yapılmadı.");
        }
        if (expected != account.updatedAt) {
            throw HttpError(409, "STAFF_VERSION_CONFLICT", kStaffConflict);
        }
    };

    route(server, "GET", R"(/restaurants/([^/]+)/staff)", W::none, [this](Call& call) {
        call.ownRestaurant();
        Json members = Json::array();
        for (const Account& account : m_accounts) {
            // Removed members stay in the list with the status ARCHIVED; only rejected ones are
            // left out.
            if (!account.rejected) {
                members.push_back(staffMemberJson(account));
            }
        }
        return members;
    });

    route(server, "POST", R"(/restaurants/([^/]+)/staff)", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const QString fullName = trimmedText(call.body, "fullName");
        const QString email = trimmedText(call.body, "email").toLower();
        const std::string role = str(call.body, "restaurantStaffRole");
        if (fullName.size() < 2 || fullName.size() > 120) {
            throw HttpError(400, "VALIDATION_ERROR", "Ad soyad 2 ile 120 karakter arasında olmalı.");
        }
        if (!validEmail(email)) {
            throw HttpError(400, "VALIDATION_ERROR", "E-posta adresini kontrol edin.");
        }
        if (!mayGive(*call.caller, role)) {
            throw HttpError(403, "FORBIDDEN", "Bu rolü veremezsiniz.");
        }
        // Removed accounts are found as well, so their addresses stay taken.
        if (accountByEmail(email.toStdString())) {
            throw HttpError(409, "EMAIL_TAKEN", "Bu e-posta adresi zaten kayıtlı.");
        }
        // Stations belong to the kitchen role only. For other roles the list is neither checked
        // nor stored, even when the body has one.
        const std::vector<std::string> stations = role == "KITCHEN" ? stationIdsOf(call.body) : std::vector<std::string> {};
        // A null password means the same as none: the member is invited by e-mail instead.
        const bool withPassword = call.body.contains("password") && !call.body["password"].is_null();
        const QString password = QString::fromStdString(str(call.body, "password"));
        if (withPassword) {
            checkPassword(password);
        }
        // With a password the member starts active and can sign in at once. Without one the
        // account starts inactive with an empty password, which staffMemberJson reports as
        // PENDING.
        Account account {{newUuid(), email.toStdString(), fullName.toStdString(), role, stations},
                         withPassword ? password.toStdString() : std::string(),
                         withPassword,
                         false};
        account.updatedAt = nextUpdatedAt();
        if (!withPassword) {
            const std::string code = sixDigitCode();
            // The accept route in the session code compares against this entry and looks it up by
            // the same stored address.
            m_invitationCodes[account.staff.email] = code;
            account.invitationSentAt = nowIso();
            m_outbox.push_back({{"to", account.staff.email}, {"kind", "STAFF_INVITATION"}, {"code", code}, {"sentAt", nowIso()}});
        }
        m_accounts.push_back(account);
        publish("restaurant.staff.updated", {{"restaurantId", kRestaurantId}, {"staffId", account.staff.id}});
        return staffMemberJson(account);
    });

    route(server, "PATCH", R"(/restaurants/([^/]+)/staff/([^/]+))", W::idempotent, [this, changeable, checkVersion](Call& call) {
        call.ownRestaurant();
        Account& account = changeable(*call.caller, call.id(2));
        checkVersion(account, call.body);
        // Name, e-mail, role and status are needed in each edit, changed or not: a field left out
        // is not taken from the stored account but fails its check.
        const QString fullName = trimmedText(call.body, "fullName");
        const QString email = trimmedText(call.body, "email").toLower();
        const std::string role = str(call.body, "restaurantStaffRole");
        const std::string status = str(call.body, "status");
        if (fullName.size() < 2 || fullName.size() > 120) {
            throw HttpError(400, "VALIDATION_ERROR", "Ad soyad 2 ile 120 karakter arasında olmalı.");
        }
        if (!validEmail(email)) {
            throw HttpError(400, "VALIDATION_ERROR", "E-posta adresini kontrol edin.");
        }
        // The second role check: changeable passed the old role, this one tests the new. Without
        // it a manager could turn a cashier into a manager.
        if (!mayGive(*call.caller, role)) {
            throw HttpError(403, "FORBIDDEN", "Bu rolü veremezsiniz.");
        }
        // The address may belong to this same member, who then simply keeps it. Comparing pointers
        // works because both lead into m_accounts.
        if (const Account* other = accountByEmail(email.toStdString()); other && other != &account) {
            throw HttpError(409, "EMAIL_TAKEN", "Bu e-posta adresi zaten kayıtlı.");
        }
        // Worked out before anything is written, since the password and flags it reads may change
        // below.
        const bool pending = !account.active && !account.suspended && account.password.empty();
        if (status != "ACTIVE" && status != "SUSPENDED" && !(pending && status == "PENDING")) {
            throw HttpError(400, "VALIDATION_ERROR", "Personel durumu hatalı.");
        }
        // A pending member can be edited only with the status PENDING; ACTIVE or SUSPENDED gets
        // this conflict. For a member who is not pending, PENDING was already refused above with
        // 400.
        if (pending && status != "PENDING") {
            throw HttpError(409, "STAFF_PENDING", "Daveti bekleyen personel önce davetini kabul etmeli.");
        }
        const std::vector<std::string> stations = role == "KITCHEN" ? stationIdsOf(call.body) : std::vector<std::string> {};
        // A missing or null password leaves the present one in force.
        if (call.body.contains("password") && !call.body["password"].is_null()) {
            const QString password = QString::fromStdString(str(call.body, "password"));
            checkPassword(password);
            account.password = password.toStdString();
        }
        // Saved before it is overwritten, because the invitation code is stored under the old
        // address.
        const std::string previousEmail = account.staff.email;
        account.staff.fullName = fullName.toStdString();
        account.staff.email = email.toStdString();
        account.staff.role = role;
        account.staff.kitchenStationIds = stations;
        if (!pending) {
            // The two flags are set as opposites. Clearing active is what shuts the member out:
            // sign-in, refresh and authenticate all test it.
            account.suspended = status == "SUSPENDED";
            account.active = !account.suspended;
        }
        // Moves an open invitation to the new address, so the code already sent is still accepted
        // together with that address.
        if (previousEmail != account.staff.email && m_invitationCodes.contains(previousEmail)) {
            m_invitationCodes[account.staff.email] = m_invitationCodes[previousEmail];
            m_invitationCodes.erase(previousEmail);
        }
        account.updatedAt = nextUpdatedAt();
        publish("restaurant.staff.updated", {{"restaurantId", kRestaurantId}, {"staffId", account.staff.id}});
        return staffMemberJson(account);
    });

    route(server, "POST", R"(/restaurants/([^/]+)/staff/([^/]+)/remove)", W::idempotent, [this, changeable, checkVersion](Call& call) {
        call.ownRestaurant();
        Account& account = changeable(*call.caller, call.id(2));
        checkVersion(account, call.body);
        if (trimmedText(call.body, "reason").size() < 3) {
            throw HttpError(400, "VALIDATION_ERROR", "Nedeni en az 3 karakterle yazın.");
        }
        // The account is marked, not erased, so it can still be listed. Clearing active makes
        // authenticate refuse the tokens the member still holds.
        account.archived = true;
        account.active = false;
        // Needed because accepting an invitation sets active again; an open code would bring a
        // removed member back.
        m_invitationCodes.erase(account.staff.email);
        account.updatedAt = nextUpdatedAt();
        publish("restaurant.staff.updated", {{"restaurantId", kRestaurantId}, {"staffId", account.staff.id}});
        return staffMemberJson(account);
    });

    route(server, "POST", R"(/restaurants/([^/]+)/staff/([^/]+)/invitation)", W::idempotent, [this, changeable](Call& call) {
        call.ownRestaurant();
        Account& account = changeable(*call.caller, call.id(2));
        // The same condition as pending in the edit route, turned round. Removed members do not
        // get this far, since changeable refuses them.
        if (account.active || account.suspended || !account.password.empty()) {
            throw HttpError(409, "STAFF_NOT_PENDING", "Davet yalnız daveti bekleyen personele yeniden gönderilir.");
        }
        const std::string code = sixDigitCode();
        // Replaces the earlier code, so only the one in the latest message works. The version
        // stays unchanged, and an edit form already open can still be saved.
        m_invitationCodes[account.staff.email] = code;
        account.invitationSentAt = nowIso();
        m_outbox.push_back({{"to", account.staff.email}, {"kind", "STAFF_INVITATION"}, {"code", code}, {"sentAt", nowIso()}});
        return staffMemberJson(account);
    });
}

} // namespace sandbox
