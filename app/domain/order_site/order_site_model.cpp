/*
 * Runs each operation in two layers: a public member that refuses when closed or, for writes, when
 * another write is running, and a static coroutine that takes a `QPointer` instead of `this`. The
 * static part checks `alive` after its waits, so an answer that arrives after closing or
 * destruction does not touch the members. `m_busy` acts as the lock between writes, and the record
 * a write returns replaces `m_site`, so no reload is needed. Widgets learn about it all through
 * the single `changed` signal, which the small setters at the end emit.
 */
#include "domain/order_site/order_site_model.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/order_site/order_site_record.h"

#include <QUrl>

namespace domain {

namespace {

// Used only for a first write, where `writeStep` checks the connection itself.
const QString kOffline = QStringLiteral("Bağlantı kesildi. Önce bilgileri yenileyin.");

} // namespace

// The default worker is wrapped in a lambda so that `setPrepare` can replace it. `m_workspace` is
// a reference, so the workspace must outlive the model and its running coroutines.
OrderSiteModel::OrderSiteModel(cloud::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_prepare([](QByteArray bytes, QString kind) { return prepareSiteImageAsync(std::move(bytes), std::move(kind)); })
{
}

OrderSiteModel::~OrderSiteModel()
{
    close();
}

std::optional<QString> OrderSiteModel::sectionError(const QString& section) const
{
    // Looks up with `find` because `operator[]` would insert an empty error for a section that has
    // none.
    const auto it = m_sectionErrors.find(section);
    if (it == m_sectionErrors.end())
        return std::nullopt;
    return it->second;
}

bool OrderSiteModel::controlsEnabled() const
{
    return !m_busy && m_workspace.online();
}

QString OrderSiteModel::path() const
{
    return orderSitePath(m_workspace);
}

void OrderSiteModel::start()
{
    // A second `start` is a no-op while the subscription is held, and a closed model cannot be
    // started again.
    if (m_closed || m_events)
        return;
    const QPointer<OrderSiteModel> self(this);
    m_events = connect(&m_workspace, &cloud::Workspace::realtimeEvent, this, [self](const Json& event) {
        // Events are skipped while `m_busy` is set, because the running write brings back the new
        // record itself. A skipped event is not queued for later.
        if (!alive(self) || self->writing() || core::textAt(event, "type") != kSiteEvent)
            return;
        core::fireAndForget(self->load(), QStringLiteral("order-site reload"));
    });
    core::fireAndForget(load(), QStringLiteral("order-site load"));
}

void OrderSiteModel::close()
{
    // Set before disconnecting; `alive` reads this flag, so coroutines still waiting stop at their
    // next check. The flag is never cleared.
    m_closed = true;
    if (m_events)
        disconnect(m_events);
    m_events = {};
}

QCoro::Task<void> OrderSiteModel::load()
{
    if (m_closed)
        co_return;
    // Taken before the first wait, so calling `load` twice gives generations 1 and 2, and the
    // answer to 1 is dropped even if it arrives last.
    const quint64 generation = ++m_loadGeneration;
    co_await runLoad(QPointer<OrderSiteModel>(this), generation);
}

QCoro::Task<void> OrderSiteModel::runLoad(QPointer<OrderSiteModel> self, quint64 generation)
{
    // The reference and the path are taken while `self` is known to exist; after the wait it may
    // be null.
    cloud::Api& api = self->m_workspace.api();
    const QString path = self->path();
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        answer = co_await api.request(path);
    } catch (...) {
        // Kept instead of handled here, so that success and failure both pass the same check below
        // before touching the model.
        failure = std::current_exception();
    }
    // A closed page keeps nothing; a newer load already started owns the outcome.
    if (!alive(self) || generation != self->m_loadGeneration)
        co_return;
    if (answer) {
        self->m_loadError.reset();
        self->setSite(core::obj(*answer));
        co_return;
    }
    // Only the error changes. A record loaded earlier stays in `m_site`, so both can be present at
    // once.
    self->m_loadError = core::reportFailure(u"order site read", failure);
    Q_EMIT self->changed();
}

// All values except the workspace are taken by copy, since the coroutine may still be suspended
// when the caller's own variables are gone. Failures leave as exceptions for the caller to word.
QCoro::Task<Json> OrderSiteModel::writeStep(cloud::Workspace& workspace, Json site, QString path, Json changes, QString method)
{
    Json body = orderSiteWriteBody(site, changes);
    // The version key decides the route: `orderSiteWriteBody` adds it only for an existing site
    // with an "updatedAt". Mind the argument order, which differs: `mutate` takes the body before
    // the method, `request` the method before the body.
    if (body.contains("expectedUpdatedAt"))
        co_return core::obj(co_await workspace.mutate(std::move(path), std::move(body), std::move(method)));
    if (!workspace.online())
        throw core::ApiException(kOffline, 0, {}, Json::object());
    co_return core::obj(co_await workspace.api().request(std::move(path), std::move(method), std::move(body)));
}

// Rethrows the stored exception to sort it by type. A null pointer is not allowed here, so call it
// only after a failure was caught.
QString OrderSiteModel::writeFailureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const core::ApiException& failure) {
        // The code is compared, not the message, so the slug text does not depend on the server's
        // wording.
        if (failure.code() == QLatin1String("ORDER_SITE_SLUG_TAKEN"))
            return QStringLiteral("Bu adres kullanılıyor.");
        return failure.message();
    } catch (...) {
        return core::reportFailure(u"order site write");
    }
}

QCoro::Task<bool> OrderSiteModel::save(QString section, Json changes)
{
    if (m_busy || m_closed)
        co_return false;
    // The task runs at once up to its first suspension, so `m_busy` is already set when control
    // returns to the caller and a second save is refused.
    co_return co_await runSave(QPointer<OrderSiteModel>(this), std::move(section), std::move(changes));
}

QCoro::Task<bool> OrderSiteModel::runSave(QPointer<OrderSiteModel> self, QString section, Json changes)
{
    // Cleared before `setBusy` so that its one signal shows both the removed error and the busy
    // section.
    self->m_sectionErrors.erase(section);
    self->setBusy(section);
    cloud::Workspace& workspace = self->m_workspace;
    // A snapshot that supplies the version for the body; an empty object stands for a record not
    // loaded yet.
    const Json site = self->m_site.value_or(Json::object());
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        answer = co_await writeStep(workspace, site, self->path(), std::move(changes), QStringLiteral("PATCH"));
    } catch (...) {
        failure = std::current_exception();
    }
    // The write itself may have succeeded although the page closed meanwhile, so the true result
    // is still returned.
    if (!alive(self))
        co_return answer.has_value();
    if (answer) {
        self->m_site = std::move(*answer);
    } else {
        self->m_sectionErrors[section] = writeFailureText(failure);
    }
    // Emits `changed` after the record or the error is stored; the assignments above send no
    // signal of their own.
    self->setBusy(std::nullopt);
    co_return answer.has_value();
}

QCoro::Task<std::optional<Json>> OrderSiteModel::uploadImage(QString section, QString kind, std::optional<QString> productId, Picker pick,
                                                             Confirm confirm)
{
    if (m_busy || m_closed)
        co_return std::nullopt;
    co_return co_await runUpload(QPointer<OrderSiteModel>(this), std::move(section), std::move(kind), std::move(productId), std::move(pick),
                                 std::move(confirm));
}

// The busy state follows the steps: free while picking, held while preparing, free during the
// question, held again while uploading. Every wait is followed by an `alive` check before `self`
// is used.
QCoro::Task<std::optional<Json>> OrderSiteModel::runUpload(QPointer<OrderSiteModel> self, QString section, QString kind,
                                                           std::optional<QString> productId, Picker pick, Confirm confirm)
{
    self->setSectionError(section, std::nullopt);
    cloud::Workspace& workspace = self->m_workspace;
    const QString path = self->path() + QStringLiteral("/images");
    // A copy, so the function stays valid during its call even if the model is destroyed or
    // `setPrepare` replaces it.
    const Prepare prepare = self->m_prepare;
    try {
        const std::optional<PickedImageFile> file = co_await pick();
        if (!alive(self))
            co_return std::nullopt;
        if (!file) {
            self->setBusy(std::nullopt);
            co_return std::nullopt;
        }
        self->setBusy(section);
        PreparedSiteImage image = co_await prepare(file->bytes, kind);
        if (!alive(self))
            co_return std::nullopt;
        // Released so the rest of the page stays usable while the user decides.
        self->setBusy(std::nullopt);
        const bool confirmed = co_await confirm(image, kind);
        if (!alive(self) || !confirmed)
            co_return std::nullopt;
        // Another write may have started while the question was open.
        if (self->m_busy)
            co_return std::nullopt;
        self->setBusy(section);
        // Read only now, because the record may have been renewed while the picture was prepared
        // or confirmed; an older copy would send an outdated version.
        const Json site = self->m_site.value_or(Json::object());
        Json body = siteImageUploadBody(kind, productId, image.bytes);
        Json answer = co_await writeStep(workspace, site, path, std::move(body), QStringLiteral("PUT"));
        if (!alive(self))
            co_return std::nullopt;
        // Copied, not moved, since the same record is also returned.
        self->m_site = answer;
        self->setBusy(std::nullopt);
        co_return answer;
    } catch (...) {
        // Catches failures of picking, preparing, confirming and uploading alike. After closing
        // there is no section left to show them in.
        if (alive(self)) {
            self->m_sectionErrors[section] = core::reportFailure(u"order site image upload");
            self->setBusy(std::nullopt);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> OrderSiteModel::removeImage(QString section, QString kind, std::optional<QString> productId)
{
    if (m_busy || m_closed)
        co_return std::nullopt;
    co_return co_await runRemoveImage(QPointer<OrderSiteModel>(this), std::move(section), std::move(kind), std::move(productId));
}

QCoro::Task<std::optional<Json>> OrderSiteModel::runRemoveImage(QPointer<OrderSiteModel> self, QString section, QString kind,
                                                                std::optional<QString> productId)
{
    self->m_sectionErrors.erase(section);
    self->setBusy(section);
    cloud::Workspace& workspace = self->m_workspace;
    const Json site = self->m_site.value_or(Json::object());
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        // Removal shares the "/images" path and the PUT method with the upload; the body alone
        // tells them apart.
        Json body = siteImageRemovalBody(kind, productId);
        answer = co_await writeStep(workspace, site, self->path() + QStringLiteral("/images"), std::move(body), QStringLiteral("PUT"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive(self))
        co_return std::nullopt;
    if (answer)
        self->m_site = *answer;
    else
        self->m_sectionErrors[section] = core::reportFailure(u"order site image removal", failure);
    self->setBusy(std::nullopt);
    co_return answer;
}

QCoro::Task<void> OrderSiteModel::removeBlocked(QString id)
{
    if (m_busy || m_closed)
        co_return;
    co_await runRemoveBlocked(QPointer<OrderSiteModel>(this), std::move(id));
}

QCoro::Task<void> OrderSiteModel::runRemoveBlocked(QPointer<OrderSiteModel> self, QString id)
{
    const QString section = orderSiteSection::blocked;
    self->m_sectionErrors.erase(section);
    self->setBusy(section);
    cloud::Workspace& workspace = self->m_workspace;
    // The id is encoded to stay one path segment: "a/b" becomes "a%2Fb" and cannot add a level to
    // the path.
    const QString path = self->path() + QStringLiteral("/blocked-phones/") + QString::fromUtf8(QUrl::toPercentEncoding(id));
    std::optional<Json> answer;
    std::exception_ptr failure;
    try {
        Json empty = Json::object();
        // Goes to `mutate` directly with an empty body, so unlike the other writes it carries no
        // "expectedUpdatedAt".
        answer = core::obj(co_await workspace.mutate(path, std::move(empty), QStringLiteral("DELETE")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive(self))
        co_return;
    if (answer)
        self->m_site = std::move(*answer);
    else
        self->m_sectionErrors[section] = core::reportFailure(u"unblocking a phone number", failure);
    self->setBusy(std::nullopt);
}

// Also serves as the final signal of a write, so store results before calling it.
void OrderSiteModel::setBusy(std::optional<QString> section)
{
    m_busy = std::move(section);
    Q_EMIT changed();
}

void OrderSiteModel::setSectionError(const QString& section, std::optional<QString> text)
{
    if (text)
        m_sectionErrors[section] = *text;
    else
        m_sectionErrors.erase(section);
    Q_EMIT changed();
}

void OrderSiteModel::setSite(Json site)
{
    m_site = std::move(site);
    Q_EMIT changed();
}

} // namespace domain
