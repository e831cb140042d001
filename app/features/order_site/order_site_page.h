#pragma once

// The settings page of the restaurant's own order site ("Sipariş Sitesi"): the site record in
// seven section cards, each writing its own changes back as one partial update. Opened from the
// settings hub with `showOrderSite`.

#include "base/json.h"
#include "domain/order_site/order_site_model.h"
#include "widgets/cloud_picture.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace features::order_site {

class OrderSiteSection;

class OrderSitePage final : public QWidget {
    Q_OBJECT
public:
    explicit OrderSitePage(cloud::Workspace& workspace, QWidget* parent = nullptr);
    ~OrderSitePage() override;

    [[nodiscard]] domain::OrderSiteModel& model() const { return *m_model; }
    [[nodiscard]] cloud::Workspace& workspace() const { return m_workspace; }
    [[nodiscard]] QString apiBase() const;
    [[nodiscard]] const widgets::PictureSource& pictureSource() const { return m_pictures; }

    /// The replaceable picking operation: the open dialog for one photo, then its bytes (at most
    /// one byte beyond the 25 MiB cap is read); none when cancelled.
    using Picker = domain::OrderSiteModel::Picker;
    void setPicker(Picker picker) { m_picker = std::move(picker); }
    void setPictureSource(widgets::PictureSource source) { m_pictures = std::move(source); }

    /// Picks, prepares, asks and uploads a picture of `kind` for `section`.
    QCoro::Task<std::optional<Json>> uploadImage(QString section, QString kind, std::optional<QString> productId = std::nullopt);
    QCoro::Task<std::optional<Json>> removeImage(QString section, QString kind, std::optional<QString> productId = std::nullopt);

    /// Opens an address from the site record in the browser: only http(s) on the API's or the
    /// order site's host; anything else shows "Bağlantı açılamadı.".
    void open(const QString& address);
    /// Closes the dialog or phone page that holds the page.
    void close();

    /// The default picker (the platform's open dialog).
    static QCoro::Task<std::optional<domain::PickedImageFile>> pickImageFile(QPointer<QWidget> context);
    /// Shows the prepared picture and answers whether "Kaydet" was pressed.
    static QCoro::Task<bool> confirmImage(QPointer<QWidget> context, domain::PreparedSiteImage image, QString kind);

private:
    void redraw();
    void buildSections();

    cloud::Workspace& m_workspace;
    domain::OrderSiteModel* m_model;
    widgets::PictureSource m_pictures;
    Picker m_picker;
    QStackedLayout* m_body;
    QWidget* m_loading;
    QPointer<QWidget> m_failed;
    QScrollArea* m_content = nullptr;
    std::vector<OrderSiteSection*> m_sections;
};

/// Opens the page: a full-screen phone page (route "order-site", key "order-site-page") on phone
/// layouts, else a dialog 880 wide and 90 % of the window's height. Completes when it closes.
QCoro::Task<> showOrderSite(QWidget* context, cloud::Workspace& workspace);

} // namespace features::order_site
