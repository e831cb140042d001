// The cloud's customer accounts of the point of sale ("cari hesap"): the restaurant's list,
// adding or changing one account by its client-made id, its statement, collections (recorded
// once per collection id) and voiding a collection. Charges are seeded, and every on-account
// payment the hub takes charges its account as the hub syncs it up (voiding the payment voids
// the charge).

#include "cloud.h"
#include "seed.h"

#include <httplib.h>

#include <QString>

namespace sandbox {

namespace {

// Keeps two stores that must agree: m_posAccounts, the account summaries with running totals, and
// m_posAccountEntries, which maps an account id to its movements in the order they were added.
// Installing seeds both and registers the routes; after that each charge or collection adds an
// entry, raises one total and derives the balance again. A void marks the entry and lowers the
// total, but never removes the entry, so its id stays known. Charges come in through the two
// record and void methods, which lock m_mutex themselves, while collections come in through the
// routes, whose handlers take no lock of their own.
Json accountJson(const std::string& id, const std::string& name, const Json& phone, qint64 charged, qint64 collected, bool archived,
                 const std::string& lastChargeAt)
{
    // The balance is charged minus collected, so it is positive while the customer owes and
    // negative after a prepayment: 0 charged and 5000 collected gives -5000. An empty lastChargeAt
    // becomes null. The last collection time starts as null and is filled in by whoever records
    // one.
    return {{"id", id},
            {"name", name},
            {"phone", phone},
            {"note", nullptr},
            {"archived", archived},
            {"registered", true},
            {"chargedKurus", charged},
            {"collectedKurus", collected},
            {"balanceKurus", charged - collected},
            {"lastChargeAt", lastChargeAt.empty() ? Json(nullptr) : Json(lastChargeAt)},
            {"lastCollectionAt", nullptr}};
}

// The payment id is built from the business date and check number, for example
// "pay-acc-2024-03-05-14", which suits the seeded charges. recordPosAccountCharge replaces it with
// the id of the real payment.
Json chargeEntry(const std::string& at, qint64 amount, qint64 checkNumber, const std::string& businessDate, const Json& tableName, const Json& label,
                 const std::string& byName)
{
    return {{"kind", "CHARGE"},
            {"at", at},
            {"amountKurus", amount},
            {"paymentId", "pay-acc-" + businessDate + "-" + std::to_string(checkNumber)},
            {"checkNumber", checkNumber},
            {"businessDate", businessDate},
            {"tableName", tableName},
            {"label", label},
            {"collectionId", nullptr},
            {"method", nullptr},
            {"mealVoucherBrand", nullptr},
            {"note", nullptr},
            {"byName", byName},
            {"voided", false},
            {"voidReason", nullptr}};
}

// Has the same keys as a charge entry, with those that belong to a check left null, so one
// statement can mix both kinds. "voided" is present from the start because the void code reads it.
Json collectionEntry(const std::string& at, qint64 amount, const std::string& collectionId, const std::string& method, const Json& brand,
                     const Json& note, const std::string& byName)
{
    return {{"kind", "COLLECTION"},
            {"at", at},
            {"amountKurus", amount},
            {"paymentId", nullptr},
            {"checkNumber", nullptr},
            {"businessDate", nullptr},
            {"tableName", nullptr},
            {"label", nullptr},
            {"collectionId", collectionId},
            {"method", method},
            {"mealVoucherBrand", brand},
            {"note", note},
            {"byName", byName},
            {"voided", false},
            {"voidReason", nullptr}};
}

// "YYYY-MM-DD" of the business day of an instant (Istanbul, the day turning at 04:00).
std::string businessDateAt(qint64 ms)
{
    // The two shifts add up to one hour back. 00:30 UTC is 03:30 in Istanbul and becomes 23:30 of
    // the day before, so it still belongs to the previous business day; 01:00 UTC is 04:00 there
    // and opens the new one. The first ten characters are the date.
    return isoAt(ms + 3 * 3600 * 1000LL - 4 * 3600 * 1000LL).substr(0, 10);
}

// To be called after either total changes. It works from the totals, not from the entries, so a
// total that was not updated gives a wrong balance.
void rebalance(Json& account)
{
    account["balanceKurus"] = account["chargedKurus"].get<qint64>() - account["collectedKurus"].get<qint64>();
}

} // namespace

// Finds or creates the account, looks for the payment among that account's entries, and only then
// adds the charge. Syncing the same payment again therefore changes no total.
void Cloud::recordPosAccountCharge(const Json& check, const Json& payment, const std::string& byName)
{
    // Held to the end, so that the duplicate check and the append are one step and two syncs of
    // one payment cannot both pass.
    std::lock_guard lock(m_mutex);
    const std::string accountId = str(payment, "accountId");
    const std::string paymentId = str(payment, "id");
    const auto amountIt = payment.find("amountKurus");
    // A payment without an account, an id or a whole-number amount is skipped silently; the caller
    // gets no error.
    if (accountId.empty() || paymentId.empty() || amountIt == payment.end() || !amountIt->is_number_integer())
        return;
    const qint64 amount = amountIt->get<qint64>();
    Json* account = nullptr;
    for (Json& known : m_posAccounts) {
        if (str(known, "id") == accountId)
            account = &known;
    }
    if (!account) {
        // The till chose an account the cloud had not heard of yet (made on the spot while the
        // cloud was away): it is kept, marked as not registered, under the name the till sent.
        const std::string name = str(payment, "accountName");
        // Starts with zero totals, because the charge itself is added further down on the same
        // path as for a known account.
        Json created = accountJson(accountId, name.empty() ? std::string("Cari müşteri") : name, nullptr, 0, 0, false, "");
        created["registered"] = false;
        m_posAccounts.push_back(std::move(created));
        // The pointer is taken after the push, since growing the list may move its elements.
        account = &m_posAccounts.back();
    }
    // Indexing an unknown id inserts a null, which is turned into an empty list here before
    // anything is searched or appended.
    Json& entries = m_posAccountEntries[accountId];
    if (!entries.is_array())
        entries = Json::array();
    // Voided charges are compared too, so sending a payment again after its void does not bring
    // the charge back.
    for (const Json& entry : entries) {
        if (str(entry, "paymentId") == paymentId)
            return; // synced once
    }
    // The payment's own time is preferred, so a charge synced late still shows when it was taken.
    // The present time is used only when the payment carries none.
    const std::string at = str(payment, "createdAt").empty() ? nowIso() : str(payment, "createdAt");
    // A check number that is missing or not a whole number becomes 0; a missing table name or
    // label becomes null.
    Json entry = chargeEntry(at, amount, check.value("number", Json(0)).is_number_integer() ? check["number"].get<qint64>() : 0,
                             str(check, "businessDate"), check.value("tableName", Json(nullptr)), check.value("label", Json(nullptr)), byName);
    // This id is what the duplicate check above and voidPosAccountCharge search for.
    entry["paymentId"] = paymentId;
    entries.push_back(std::move(entry));
    (*account)["chargedKurus"] = (*account)["chargedKurus"].get<qint64>() + amount;
    (*account)["lastChargeAt"] = at;
    rebalance(*account);
}

// Only the payment id is known here, so every account's entries are searched until a charge that
// is not yet voided matches. An unknown or already voided payment changes nothing, which makes a
// repeated call harmless to the totals.
void Cloud::voidPosAccountCharge(const std::string& paymentId, const std::string& reason)
{
    std::lock_guard lock(m_mutex);
    for (Json& account : m_posAccounts) {
        // An account without movements gives a null here, and the array test passes over it.
        Json& entries = m_posAccountEntries[str(account, "id")];
        if (!entries.is_array())
            continue;
        for (Json& entry : entries) {
            if (str(entry, "kind") != "CHARGE" || str(entry, "paymentId") != paymentId || entry["voided"] == true)
                continue;
            entry["voided"] = true;
            entry["voidReason"] = reason.empty() ? Json(nullptr) : Json(reason);
            // Subtracts the amount stored in the entry, so exactly what was added comes off. With
            // 125000 charged and 50000 collected, voiding a 30000 charge leaves 95000 charged and
            // a balance of 45000.
            account["chargedKurus"] = account["chargedKurus"].get<qint64>() - entry["amountKurus"].get<qint64>();
            rebalance(account);
            return;
        }
    }
}

// Seeds both stores in an inner block, so the lock is released before the routes are registered.
// Whatever the stores held before is replaced.
void Cloud::installPosAccounts(httplib::Server& server)
{
    using W = Write;
    {
        std::lock_guard lock(m_mutex);
        const qint64 day = 24LL * 60 * 60 * 1000;
        const qint64 now = nowMs();
        // Seeded times count back from the moment of installing, so the sample accounts keep the
        // same age at each start. The business date comes from the same instant as the entry's
        // time.
        auto charge = [&](qint64 ago, qint64 amount, qint64 number, const Json& table, const Json& label) {
            const qint64 at = now - ago;
            return chargeEntry(isoAt(at), amount, number, businessDateAt(at), table, label, "Gökhan Garson");
        };
        auto collection = [&](qint64 ago, qint64 amount, const std::string& collectionId, const std::string& method, const Json& brand,
                              const Json& note) {
            return collectionEntry(isoAt(now - ago), amount, collectionId, method, brand, note, "Kader Kasiyer");
        };
        // Each list below is written oldest first, as if appended over time, because the statement
        // reads it backwards.
        m_posAccountEntries = Json::object();
        m_posAccountEntries["acc-0001-ahmet"] = Json::array({
            charge(20 * day, 45000, 14, "4", nullptr),
            charge(12 * day, 50000, 22, "7", nullptr),
            collection(9 * day, 50000, "col-0001-ahmet", "CASH", nullptr, nullptr),
            charge(26 * 60 * 60 * 1000LL, 30000, 9, "4", nullptr),
        });
        m_posAccountEntries["acc-0002-ofis"] = Json::array({
            charge(40 * day, 120000, 31, nullptr, "Ofis siparişi"),
            charge(33 * day, 98050, 12, nullptr, "Ofis siparişi"),
            collection(30 * day, 218050, "col-0002-ofis", "TRANSFER", nullptr, "Mart faturası"),
            charge(5 * day, 124000, 18, nullptr, "Ofis siparişi"),
            collection(2 * day, 124000, "col-0003-ofis", "MEAL_VOUCHER", "Multinet", nullptr),
            collection(2 * day - 3600 * 1000LL, 20000, "col-0004-ofis", "CASH", nullptr, "Yanlış girildi"),
        });
        // back() is the 20000 cash collection, so it has to stay the last item of the list above.
        m_posAccountEntries["acc-0002-ofis"].back()["voided"] = true;
        m_posAccountEntries["acc-0002-ofis"].back()["voidReason"] = "Yanlış hesaba girildi";
        m_posAccountEntries["acc-0003-selin"] = Json::array({collection(3 * day, 5000, "col-0005-selin", "CARD", nullptr, "Ön ödeme")});
        m_posAccountEntries["acc-0004-eski"] = Json::array({
            charge(200 * day, 10000, 3, "2", nullptr),
            collection(190 * day, 10000, "col-0006-eski", "CASH", nullptr, nullptr),
        });
        // The same 26 hours as the newest charge of the first account, so its summary and
        // statement agree.
        const std::string yesterday = isoAt(now - 26LL * 60 * 60 * 1000);
        // These totals are typed in and must equal the sums of the entries that are not voided.
        // The second account was charged 120000 + 98050 + 124000 = 342050 and paid 218050 + 124000
        // = 342050; its voided 20000 is left out.
        m_posAccounts = {
            accountJson("acc-0001-ahmet", "Ahmet Yılmaz", "05321234567", 125000, 50000, false, yesterday),
            accountJson("acc-0002-ofis", "Kadıköy Emlak Ofisi", "02163450011", 342050, 342050, false, isoAt(now - 5 * day)),
            accountJson("acc-0003-selin", "Selin Aksoy", nullptr, 0, 5000, false, ""),
            accountJson("acc-0004-eski", "Eski Müşteri (kapalı)", "05559876543", 10000, 10000, true, isoAt(now - 200 * day)),
        };
        // The indexes follow the order of the list above, so reordering the accounts means
        // changing these lines too.
        m_posAccounts[0]["lastCollectionAt"] = isoAt(now - 9 * day);
        m_posAccounts[1]["lastCollectionAt"] = isoAt(now - 2 * day);
        m_posAccounts[2]["lastCollectionAt"] = isoAt(now - 3 * day);
        m_posAccounts[3]["lastCollectionAt"] = isoAt(now - 190 * day);
    }

    route(server, "GET", R"(/pos/restaurants/([^/]+)/accounts)", W::none, [this](Call& call) {
        call.ownRestaurant();
        // Archived accounts are included, with their flag; nothing is filtered here.
        return Json {{"accounts", Json(m_posAccounts)}};
    });
    route(server, "PUT", R"(/pos/restaurants/([^/]+)/accounts/([^/]+))", W::idempotent, [this](Call& call) {
        call.ownRestaurant();
        const std::string accountId = call.id(2);
        // Trimmed before the checks, so a name of blanks counts as empty. QString counts a letter
        // such as "ş" as one, where the UTF-8 bytes would count two.
        const QString name = QString::fromStdString(str(call.body, "name")).trimmed();
        if (accountId.empty() || accountId.size() > 64 || name.isEmpty() || name.size() > 60) {
            throw HttpError(400, "VALIDATION_ERROR", "Müşteri adı 1 ile 60 karakter arasında olmalı.");
        }
        // A missing, empty or non-text phone becomes null, and on an update that clears the stored
        // one. The note and the archived flag differ: leaving them out keeps the old value.
        const Json phone = call.body.contains("phone") && call.body["phone"].is_string() && !call.body["phone"].get<std::string>().empty()
                               ? call.body["phone"]
                               : Json(nullptr);
        if (phone.is_string() && phone.get<std::string>().size() > 20) {
            throw HttpError(400, "VALIDATION_ERROR", "Telefon en fazla 20 karakter olabilir.");
        }
        // An existing id is updated in place, leaving the totals and movements alone, so repeating
        // a request cannot make a second account.
        for (Json& account : m_posAccounts) {
            if (str(account, "id") == accountId) {
                account["name"] = name.toStdString();
                account["phone"] = phone;
                if (call.body.contains("note"))
                    account["note"] = call.body["note"];
                if (call.body.contains("archived") && call.body["archived"].is_boolean())
                    account["archived"] = call.body["archived"];
                return account;
            }
        }
        Json created = accountJson(accountId, name.toStdString(), phone, 0, 0, false, "");
        if (call.body.contains("note") && call.body["note"].is_string())
            created["note"] = call.body["note"];
        m_posAccounts.push_back(created);
        return created;
    });

    // Returns a reference into m_posAccounts; without the explicit return type it would be a copy
    // and changes to the totals would be lost. The handlers capture the lambda by value because
    // they outlive this function.
    auto accountOf = [this](const std::string& accountId) -> Json& {
        for (Json& account : m_posAccounts) {
            if (str(account, "id") == accountId)
                return account;
        }
        throw HttpError(404, "ACCOUNT_NOT_FOUND", "Cari hesap bulunamadı.");
    };
    route(server, "GET", R"(/pos/restaurants/([^/]+)/accounts/([^/]+)/statement)", W::none, [this, accountOf](Call& call) {
        call.ownRestaurant();
        const Json& account = accountOf(call.id(2));
        // contains() is asked first because indexing a missing id would insert it, and reading a
        // statement should not change the store.
        const Json& stored = m_posAccountEntries.contains(str(account, "id")) ? m_posAccountEntries[str(account, "id")] : Json::array();
        // Newest first; the statement shows the last 500 movements.
        Json entries = Json::array();
        // With 501 movements the oldest is dropped and "truncated" is true; with exactly 500 all
        // are sent and it is false.
        for (auto it = stored.rbegin(); it != stored.rend() && entries.size() < 500; ++it)
            entries.push_back(*it);
        return Json {{"account", account}, {"entries", entries}, {"truncated", stored.size() > 500}};
    });
    route(server, "POST", R"(/pos/restaurants/([^/]+)/accounts/([^/]+)/collections)", W::idempotent, [this, accountOf](Call& call) {
        call.ownRestaurant();
        Json& account = accountOf(call.id(2));
        const std::string collectionId = str(call.body, "collectionId");
        const std::string method = str(call.body, "method");
        if (collectionId.empty() || collectionId.size() > 64)
            throw HttpError(400, "VALIDATION_ERROR", "Tahsilat numarası eksik.");
        // ON_ACCOUNT is a payment method in the settings but is not accepted for a collection.
        if (method != "CASH" && method != "CARD" && method != "MEAL_VOUCHER" && method != "TRANSFER" && method != "OTHER") {
            throw HttpError(400, "VALIDATION_ERROR", "Ödeme yöntemi tanınmadı.");
        }
        const auto amountIt = call.body.find("amountKurus");
        // The type is tested before the value is read. The amount is not compared with the
        // balance, so a customer may pay ahead and go negative.
        if (amountIt == call.body.end() || !amountIt->is_number_integer() || amountIt->get<qint64>() < 1
            || amountIt->get<qint64>() > 100000000000LL) {
            throw HttpError(400, "VALIDATION_ERROR", "Tutar geçersiz.");
        }
        const qint64 amount = amountIt->get<qint64>();
        // A brand sent with another method is dropped, while a meal voucher without one is refused
        // just below.
        const Json brand = method == "MEAL_VOUCHER" && call.body.contains("mealVoucherBrand") && call.body["mealVoucherBrand"].is_string()
                               ? call.body["mealVoucherBrand"]
                               : Json(nullptr);
        if (method == "MEAL_VOUCHER" && brand.is_null())
            throw HttpError(400, "VALIDATION_ERROR", "Yemek kartı markası eksik.");
        const Json note = call.body.contains("note") && call.body["note"].is_string() ? call.body["note"] : Json(nullptr);
        // The first collection of an account finds a null here and turns it into a list.
        Json& entries = m_posAccountEntries[str(account, "id")];
        if (!entries.is_array())
            entries = Json::array();
        for (const Json& entry : entries) {
            // The same collection sent again (a retry after a lost answer): recorded once.
            if (str(entry, "collectionId") == collectionId)
                return Json(nullptr);
        }
        Json entry = collectionEntry(nowIso(), amount, collectionId, method, brand, note, call.caller->staff.fullName);
        // The shift and cash movement ids are stored only when sent; otherwise the entry lacks
        // these keys.
        if (call.body.contains("shiftId"))
            entry["shiftId"] = call.body["shiftId"];
        if (call.body.contains("cashMovementId"))
            entry["cashMovementId"] = call.body["cashMovementId"];
        entries.push_back(std::move(entry));
        account["collectedKurus"] = account["collectedKurus"].get<qint64>() + amount;
        account["balanceKurus"] = account["chargedKurus"].get<qint64>() - account["collectedKurus"].get<qint64>();
        account["lastCollectionAt"] = nowIso();
        return Json(nullptr);
    });
    // The pattern's groups are the restaurant (1), the account (2) and the collection (3).
    route(server, "POST", R"(/pos/restaurants/([^/]+)/accounts/([^/]+)/collections/([^/]+)/void)", W::idempotent, [this, accountOf](Call& call) {
        call.ownRestaurant();
        Json& account = accountOf(call.id(2));
        const QString reason = QString::fromStdString(str(call.body, "reason")).trimmed();
        if (reason.size() < 2 || reason.size() > 120)
            throw HttpError(400, "VALIDATION_ERROR", "Gerekçe 2 ile 120 karakter arasında olmalı.");
        Json& entries = m_posAccountEntries[str(account, "id")];
        for (Json& entry : entries) {
            if (str(entry, "collectionId") != call.id(3))
                continue;
            // Voiding again answers like the first time but subtracts nothing and keeps the first
            // reason.
            if (entry["voided"] == true)
                return Json(nullptr);
            entry["voided"] = true;
            entry["voidReason"] = reason.toStdString();
            // Voiding the first account's 50000 collection leaves 0 collected and raises its
            // balance from 75000 to 125000.
            account["collectedKurus"] = account["collectedKurus"].get<qint64>() - entry["amountKurus"].get<qint64>();
            account["balanceKurus"] = account["chargedKurus"].get<qint64>() - account["collectedKurus"].get<qint64>();
            return Json(nullptr);
        }
        // Reached also when the collection exists under a different account, since only this
        // account's entries are searched.
        throw HttpError(404, "COLLECTION_NOT_FOUND", "Tahsilat bulunamadı.");
    });
}

} // namespace sandbox
