/*
 * Keeps the restaurant's own menu as a sorted list in memory and holds the rules for ordering,
 * addressing and editing product records. `start()` connects to the workspace's signals and enters
 * `reload()`, which shares one `run()` among concurrent callers. `run()` reads the pages, filters
 * and sorts them and announces the new state through `changed()`. `workspaceChanged()` compares
 * revisions and either begins a reload or marks one as pending. The free functions after the class
 * work only on the values they are given.
 */
#include "domain/menu/menu_catalog.h"

#include "base/api_exception.h"
#include "base/reported_failure.h"
#include "base/text.h"
#include "cloud/api.h"
#include "cloud/workspace.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace domain {

namespace {

const QString kOther = QStringLiteral("Diğer");
// Products without a position sort as if they held this one, so they follow siblings with smaller
// positions.
constexpr qint64 kNoPosition = 1000000;

struct SortKey {
    bool other = false;
    qint64 categoryPosition = kNoPosition;
    QString category;
    qint64 productPosition = kNoPosition;
    QString name;
};

SortKey sortKeyOf(const Json& product)
{
    static const QString otherKey = core::searchKey(kOther);
    SortKey key;
    key.category = core::searchKey(productCategory(product));
    key.other = key.category == otherKey;
    key.categoryPosition = core::integer(core::field(product, "categoryPosition"), kNoPosition);
    key.productPosition = core::integer(core::field(product, "productPosition"), kNoPosition);
    key.name = core::searchKey(core::textAt(product, "name"));
    return key;
}

// The first field that differs decides and later fields only break ties: category position 1 with
// product position 9 comes before category position 2 with product position 1.
bool before(const SortKey& a, const SortKey& b)
{
    if (a.other != b.other)
        return !a.other;
    if (a.categoryPosition != b.categoryPosition)
        return a.categoryPosition < b.categoryPosition;
    if (a.category != b.category)
        return a.category < b.category; // code units
    if (a.productPosition != b.productPosition)
        return a.productPosition < b.productPosition;
    return a.name < b.name;
}

// Minutes become seconds while the extra stays as given: 12 and 30 give 720 and 30. Without
// minutes there is no value, even when extra seconds were passed.
std::optional<Json> prepValue(std::optional<qint64> minutes, std::optional<qint64> extraSeconds)
{
    if (!minutes)
        return std::nullopt;
    return Json {{"baseSeconds", *minutes * 60}, {"extraSeconds", extraSeconds.value_or(0)}};
}

std::optional<qint64> parsedText(const QString& text)
{
    return text.isEmpty() ? std::nullopt : core::parseWholeNumber(text);
}

// Two absent values are equal, and an absent one differs from a present one. Otherwise the two
// second counts decide and other keys are ignored.
bool samePrep(const std::optional<Json>& a, const std::optional<Json>& b)
{
    if (!a || !b)
        return !a && !b;
    return core::integerAt(*a, "baseSeconds") == core::integerAt(*b, "baseSeconds")
           && core::integerAt(*a, "extraSeconds") == core::integerAt(*b, "extraSeconds");
}

} // namespace

MenuCatalog::MenuCatalog(cloud::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
{
}

MenuCatalog::~MenuCatalog()
{
    dispose();
}

QCoro::Task<void> MenuCatalog::start()
{
    if (m_disposed)
        co_return;
    // Noted before the signals are connected, so a signal that brings no newer revision does not
    // cause a second read.
    m_lastRevision = qint64(m_workspace.revision());
    // The menu is read again whenever the workspace's records were read or written again (its
    // revision moves): each answered refresh moves the load state, each write the records.
    if (m_workspaceConnections.isEmpty())
        m_workspaceConnections = cloud::connectParts(m_workspace,
                                                     {&cloud::Workspace::loadStateChanged, &cloud::Workspace::ordersChanged,
                                                      &cloud::Workspace::lookupsChanged, &cloud::Workspace::restaurantChanged},
                                                     this, &MenuCatalog::workspaceChanged);
    co_await reload();
}

QCoro::Task<void> MenuCatalog::reload()
{
    if (m_disposed)
        co_return;
    // A listener of the first notification of a starting reload joins nothing yet: it returns.
    if (m_starting)
        co_return;
    // `run()` clears `m_inFlight` at its end, but if it finishes without suspending, the
    // assignment below stores a finished result again; `isDone()` covers that case.
    if (!m_inFlight || m_inFlight->isDone()) {
        m_starting = true;
        m_inFlight = core::SharedResult<void>::start(run(QPointer<MenuCatalog>(this)));
        m_starting = false;
    }
    // The local copy keeps the result alive for this caller, because `run()` resets `m_inFlight`
    // while callers still wait.
    const core::SharedResult<void> running = *m_inFlight;
    co_await running;
}

// Static with a guarded pointer, since the catalog may be destroyed while the pages are read;
// after the wait `self` is tested before any member is touched.
QCoro::Task<void> MenuCatalog::run(QPointer<MenuCatalog> self)
{
    // A failure stays shown until this read answers: putting a loader in its place and then the
    // failure again would move what lies under it each time the workspace changes (a new order).
    self->m_loading = true;
    self->notify();
    cloud::Workspace& workspace = self->m_workspace;
    // Taken before the wait, so the rows are matched against the restaurant that was current when
    // the read began.
    const QString restaurantId = workspace.restaurantId();
    std::optional<std::vector<Json>> rows;
    std::optional<QString> failure;
    try {
        rows = co_await workspace.api().paged(velmoraMenuPath(workspace));
    } catch (const core::ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = core::reportFailure(u"menu read");
    }
    if (!self)
        co_return;
    if (!self->m_disposed) {
        if (rows) {
            std::vector<Json> own;
            for (Json& row : *rows) {
                if (core::textAt(row, "restaurantId") == restaurantId && isVelmoraMenuProduct(row))
                    own.push_back(std::move(row));
            }
            self->m_products = sortedMenu(std::move(own));
            self->m_error.reset();
        } else {
            // Only the error changes here; the products of the last successful read stay.
            self->m_error = failure;
        }
    }
    // Cleared before the notification, so a listener that calls `reload()` from `changed()` starts
    // a new read instead of waiting for this one.
    self->m_inFlight.reset();
    self->m_loading = false;
    if (self->m_disposed)
        co_return;
    self->notify();
    if (self->m_pending) {
        // Reset before the reload, so that changes during the next read can set it again. Five
        // changes during one read still cause one more read.
        self->m_pending = false;
        core::fireAndForget(self->reload(), QStringLiteral("menu catalog reload"));
    }
}

void MenuCatalog::workspaceChanged()
{
    if (m_disposed)
        return;
    const qint64 revision = qint64(m_workspace.revision());
    // An offline change is not recorded in `m_lastRevision`, so the first signal after coming back
    // online still finds the revision new.
    if (revision == m_lastRevision || !m_workspace.online())
        return;
    m_lastRevision = revision;
    if (m_inFlight && !m_inFlight->isDone()) {
        m_pending = true;
        return;
    }
    core::fireAndForget(reload(), QStringLiteral("menu catalog reload"));
}

void MenuCatalog::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    for (const QMetaObject::Connection& connection : std::as_const(m_workspaceConnections))
        disconnect(connection);
    m_workspaceConnections.clear();
}

void MenuCatalog::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// Sorts indexes rather than records: each key is folded once, not in every comparison, and each
// record is moved once at the end. Products with equal keys keep their given order.
std::vector<Json> sortedMenu(std::vector<Json> products)
{
    std::vector<SortKey> keys;
    keys.reserve(products.size());
    for (const Json& product : products)
        keys.push_back(sortKeyOf(product));
    std::vector<std::size_t> order(products.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return before(keys[a], keys[b]); });
    std::vector<Json> sorted;
    sorted.reserve(products.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(products[index]));
    return sorted;
}

QString productCategory(const Json& product)
{
    const QString category = core::textAt(product, "category").trimmed();
    return category.isEmpty() ? kOther : category;
}

QString velmoraMenuPath(const QString& restaurantRoot)
{
    return restaurantRoot + QStringLiteral("/products?source=MANUAL");
}

QString velmoraMenuPath(const cloud::Workspace& workspace)
{
    return velmoraMenuPath(workspace.root());
}

bool isVelmoraMenuProduct(const Json& product)
{
    return core::textAt(product, "source", QStringLiteral("MANUAL")) == QLatin1String("MANUAL");
}

// Encoding keeps the id inside one path segment: "a/b" becomes "a%2Fb".
QString productPath(const QString& restaurantRoot, const Json& productId)
{
    return restaurantRoot + QStringLiteral("/products/") + QString::fromUtf8(QUrl::toPercentEncoding(core::textOf(productId)));
}

QString productPath(const cloud::Workspace& workspace, const Json& productId)
{
    return productPath(workspace.root(), productId);
}

QString menuCopyResultText(const Json& response)
{
    const qint64 created = core::integerAt(response, "createdCount");
    const qint64 skipped = core::integerAt(response, "skippedCount");
    if (skipped < 1)
        return QString::number(created) + QStringLiteral(" ürün eklendi");
    return QString::number(created) + QStringLiteral(" ürün eklendi, ") + QString::number(skipped) + QStringLiteral(" ürün zaten vardı");
}

// The minutes are rounded to the nearest whole one, so 100 stored seconds show as "2". Extra
// seconds below 1 leave their field empty.
PrepTimeTexts prepTimeInitial(const Json& prepTime)
{
    if (!prepTime.is_object())
        return {};
    PrepTimeTexts texts;
    const qint64 base = core::integerAt(prepTime, "baseSeconds");
    texts.minutes = QString::number(qint64(std::llround(double(base) / 60.0)));
    const qint64 extra = core::integerAt(prepTime, "extraSeconds");
    texts.extraSeconds = extra < 1 ? QString() : QString::number(extra);
    return texts;
}

Json productPrepTimeChange(std::optional<qint64> minutes, std::optional<qint64> extraSeconds, const std::optional<Json>& product)
{
    // Extra seconds of 0 without minutes pass, as they ask for nothing.
    if (!minutes && extraSeconds && *extraSeconds >= 1)
        throw core::ApiException(QStringLiteral("Önce hazırlık süresi girin."), 0, {}, Json::object());
    const std::optional<Json> next = prepValue(minutes, extraSeconds);
    if (product) {
        // The stored time goes through the same rounding as the form before it is compared. With
        // 100 seconds stored the form shows "2"; left untouched it gives 120 on both sides, so no
        // change is sent.
        const PrepTimeTexts texts = prepTimeInitial(core::field(*product, "prepTime"));
        const std::optional<Json> current = prepValue(parsedText(texts.minutes), parsedText(texts.extraSeconds));
        if (samePrep(next, current))
            return Json::object();
        // Emptied minutes send an explicit null, because an empty object means that nothing
        // changes.
        return Json {{"prepTime", next ? *next : Json(nullptr)}};
    }
    if (!next)
        return Json::object();
    return Json {{"prepTime", *next}};
}

} // namespace domain
