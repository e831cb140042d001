#pragma once

// The restaurant's own menu ("Velmora Menüsü"): the cloud's product records of the restaurant
// with the source "MANUAL".
//
// Shared interface (the menu page, manual orders, the point-of-sale quick-product and station
// settings and the stock cards build on it):
//  - `MenuCatalog`: one workspace's own menu as a change-notifying object. The owner creates it,
//    calls `start()` once, reads `products()`, `loading()` and `error()` on `changed()`, and calls
//    `dispose()` (or destroys it) when it closes. It reloads by itself after every successful
//    workspace refresh (a new workspace revision while online); reloads are single-flight and
//    any number of workspace changes during one reload cause exactly one more.
//  - `sortedMenu`: the one menu order of every screen that lists products.
//  - `productCategory`, `velmoraMenuPath`, `isVelmoraMenuProduct`, `productPath`: reading and
//    addressing product records.
//  - `menuCopyResultText`: the sentence after a copy from a marketplace menu.
//  - `prepTimeInitial`, `productPrepTimeChange`: a product's preparation time as form texts and
//    back as the part of a product change (also used by the marketplace menu editor).

#include "base/async.h"
#include "base/json.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

class MenuCatalog final : public QObject {
    Q_OBJECT
public:
    /// Starts nothing: empty products, not loading, no error.
    explicit MenuCatalog(cloud::Workspace& workspace, QObject* parent = nullptr);
    ~MenuCatalog() override;

    [[nodiscard]] cloud::Workspace& workspace() const { return m_workspace; }
    /// The own-menu products of this restaurant in menu order.
    [[nodiscard]] const std::vector<Json>& products() const { return m_products; }
    [[nodiscard]] bool loading() const { return m_loading; }
    /// The text of the last failed reload; cleared when a reload starts.
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] bool disposed() const { return m_disposed; }

    /// Remembers the workspace's revision, follows its changes and runs the first reload;
    /// completes when that reload ends.
    QCoro::Task<void> start();
    /// Reads every page of the own menu; a call while one runs waits for the running one. Never
    /// fails: failures land in `error()` and the products stay as they were.
    QCoro::Task<void> reload();
    /// Stops following the workspace and notifying; a running reload then changes nothing.
    void dispose();

Q_SIGNALS:
    /// A reload started or ended.
    void changed();

private:
    static QCoro::Task<void> run(QPointer<MenuCatalog> self);
    void workspaceChanged();
    void notify();

    cloud::Workspace& m_workspace;
    std::vector<Json> m_products;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_disposed = false;
    qint64 m_lastRevision = -1;
    std::optional<core::SharedResult<void>> m_inFlight;
    bool m_pending = false;
    bool m_starting = false;
    QList<QMetaObject::Connection> m_workspaceConnections;
};

/// A new list of the products in menu order: the "Diğer" group last, then `categoryPosition`,
/// the folded category, `productPosition` and the folded name.
[[nodiscard]] std::vector<Json> sortedMenu(std::vector<Json> products);
/// `category` trimmed, "Diğer" when that leaves nothing.
[[nodiscard]] QString productCategory(const Json& product);
/// The restaurant root + "/products?source=MANUAL".
[[nodiscard]] QString velmoraMenuPath(const QString& restaurantRoot);
[[nodiscard]] QString velmoraMenuPath(const cloud::Workspace& workspace);
/// True when `source` (absent counts as "MANUAL") is "MANUAL".
[[nodiscard]] bool isVelmoraMenuProduct(const Json& product);
/// The restaurant root + "/products/" + the URI-encoded id.
[[nodiscard]] QString productPath(const QString& restaurantRoot, const Json& productId);
[[nodiscard]] QString productPath(const cloud::Workspace& workspace, const Json& productId);
/// "5 ürün eklendi" or "0 ürün eklendi, 3 ürün zaten vardı".
[[nodiscard]] QString menuCopyResultText(const Json& response);

/// The two preparation-time texts of a product form.
struct PrepTimeTexts {
    QString minutes;
    QString extraSeconds;
    friend bool operator==(const PrepTimeTexts&, const PrepTimeTexts&) = default;
};
[[nodiscard]] PrepTimeTexts prepTimeInitial(const Json& prepTime);
/// The preparation-time part of a product change: {} when nothing changes, else {"prepTime":
/// {"baseSeconds", "extraSeconds"}} or {"prepTime": null}. Extra seconds without minutes fail
/// with an `ApiException` "Önce hazırlık süresi girin.".
[[nodiscard]] Json productPrepTimeChange(std::optional<qint64> minutes, std::optional<qint64> extraSeconds, const std::optional<Json>& product);
} // namespace domain
