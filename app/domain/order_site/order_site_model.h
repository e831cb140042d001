#pragma once

// The state of the order-site page apart from its widgets: the held site record, the load and
// its failure, the one write that may run at a time (the busy section), the failure of each
// section's last write, and the writes themselves (section saves, pictures, unblocking).

#include "base/json.h"
#include "domain/order_site/site_image.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <map>
#include <optional>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

/// A picked picture file: its name and its bytes (at most one byte beyond the input cap is read,
/// so an oversized file is refused without reading all of it).
struct PickedImageFile {
    QString name;
    QByteArray bytes;
};

class OrderSiteModel final : public QObject {
    Q_OBJECT
public:
    /// Asks the user for a picture file; none when cancelled.
    using Picker = std::function<QCoro::Task<std::optional<PickedImageFile>>()>;
    /// Shows the prepared picture of `kind` and answers whether the user confirmed it.
    using Confirm = std::function<QCoro::Task<bool>(PreparedSiteImage image, QString kind)>;
    /// Prepares a picked file (the background worker by default; tests may replace it).
    using Prepare = std::function<QCoro::Task<PreparedSiteImage>(QByteArray bytes, QString kind)>;

    explicit OrderSiteModel(cloud::Workspace& workspace, QObject* parent = nullptr);
    ~OrderSiteModel() override;

    [[nodiscard]] cloud::Workspace& workspace() const { return m_workspace; }
    [[nodiscard]] const std::optional<Json>& site() const { return m_site; }
    [[nodiscard]] const std::optional<QString>& loadError() const { return m_loadError; }
    [[nodiscard]] const std::optional<QString>& busySection() const { return m_busy; }
    [[nodiscard]] bool writing() const { return m_busy.has_value(); }
    [[nodiscard]] std::optional<QString> sectionError(const QString& section) const;
    /// Switches, choices, sliders, swatches, picture slots and action buttons: no write runs and
    /// the workspace is online.
    [[nodiscard]] bool controlsEnabled() const;
    [[nodiscard]] bool closed() const { return m_closed; }

    /// Loads and follows "restaurant.order-site.updated" events (ignored while a write runs).
    void start();
    /// Ends the event subscription; answers that arrive later change nothing.
    void close();

    /// Reads the site record. Each load gets a generation; an answer of an older load than the
    /// newest one started is dropped, so a slow old answer never replaces a newer record.
    QCoro::Task<void> load();
    /// Writes one section's changes; false at once while another write runs, and on failure
    /// (then the section's error is set).
    QCoro::Task<bool> save(QString section, Json changes);
    /// Picks, prepares (busy), confirms (not busy) and uploads (busy) a picture; gives the new
    /// site record, or none when nothing was uploaded.
    QCoro::Task<std::optional<Json>> uploadImage(QString section, QString kind, std::optional<QString> productId, Picker pick, Confirm confirm);
    /// Removes a picture without asking; gives the new site record or none.
    QCoro::Task<std::optional<Json>> removeImage(QString section, QString kind, std::optional<QString> productId);
    /// Unblocks one phone number of the blocked list.
    QCoro::Task<void> removeBlocked(QString id);

    void setPrepare(Prepare prepare) { m_prepare = std::move(prepare); }

    /// The write step shared by every write of the page: the body with "expectedUpdatedAt" for an
    /// existing site goes through `Workspace::mutate`; a site that does not exist yet is written
    /// with a plain request (offline: "Bağlantı kesildi. Önce bilgileri yenileyin.").
    static QCoro::Task<Json> writeStep(cloud::Workspace& workspace, Json site, QString path, Json changes, QString method);

    /// The message of a failed write of `section`: "Bu adres kullanılıyor." for a taken slug,
    /// the refusal's own text, else "Bir sorun oluştu." (a fault, which is logged on the way).
    [[nodiscard]] static QString writeFailureText(std::exception_ptr error);

    static inline const QString kSiteEvent = QStringLiteral("restaurant.order-site.updated");

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> runLoad(QPointer<OrderSiteModel> self, quint64 generation);
    static QCoro::Task<bool> runSave(QPointer<OrderSiteModel> self, QString section, Json changes);
    static QCoro::Task<std::optional<Json>> runUpload(QPointer<OrderSiteModel> self, QString section, QString kind, std::optional<QString> productId,
                                                      Picker pick, Confirm confirm);
    static QCoro::Task<std::optional<Json>> runRemoveImage(QPointer<OrderSiteModel> self, QString section, QString kind,
                                                           std::optional<QString> productId);
    static QCoro::Task<void> runRemoveBlocked(QPointer<OrderSiteModel> self, QString id);
    [[nodiscard]] static bool alive(const QPointer<OrderSiteModel>& self) { return self && !self->m_closed; }

    void setBusy(std::optional<QString> section);
    void setSectionError(const QString& section, std::optional<QString> text);
    void setSite(Json site);
    [[nodiscard]] QString path() const;

    cloud::Workspace& m_workspace;
    std::optional<Json> m_site;
    std::optional<QString> m_loadError;
    std::optional<QString> m_busy;
    std::map<QString, QString> m_sectionErrors;
    quint64 m_loadGeneration = 0;
    bool m_closed = false;
    QMetaObject::Connection m_events;
    Prepare m_prepare;
};
} // namespace domain
