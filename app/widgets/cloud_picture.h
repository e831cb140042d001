#pragma once

// Pictures whose addresses come from the cloud (order-site logos, covers, product photos, the
// site's QR code): fetched only from http(s) addresses on the API's host or the order site's
// public host, bounded in size, decoded with a pixel cap, and shown cover-fitted with rounded
// corners or as a placeholder icon while there is none.

#include "ui/icons.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace cloud {
class Api;
}

namespace widgets {

/// Loads a picture decoded at most `decodeWidth` pixels wide; throws when it cannot.
using PictureSource = std::function<QCoro::Task<QImage>(QUrl url, int decodeWidth)>;

/// The source over the session's HTTP client: GET without credentials, 15 s, at most 8 MiB,
/// PNG, JPEG or WebP only, refused above 40 million declared pixels; answers are kept in a small
/// cache by address and width.
[[nodiscard]] PictureSource cloudPictureSource(cloud::Api& api);
/// Decodes picture bytes for display with the same checks (for the source and for tests).
[[nodiscard]] QImage decodeCloudPicture(const QByteArray& bytes, int decodeWidth);

/// A picture box of a fixed size: the picture cover-fitted with rounded corners, else the
/// placeholder icon on a light ground.
class CloudPicture final : public QWidget {
    Q_OBJECT
public:
    CloudPicture(QSize size, int radius, ui::Icon placeholder, QWidget* parent = nullptr);

    /// Shows the picture at `address` (checked with `orderSiteSafeAddress` against the API
    /// base); none, an unsafe address or a failed load shows the placeholder.
    void setAddress(const std::optional<QString>& address, const QString& apiBase, PictureSource source, int decodeWidth = 0);
    [[nodiscard]] std::optional<QString> address() const { return m_address; }
    [[nodiscard]] bool showsImage() const { return !m_image.isNull(); }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QSize sizeHint() const override { return m_size; }

Q_SIGNALS:
    /// A load ended (with or without a picture).
    void loaded(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> load(QPointer<CloudPicture> self, quint64 generation, QUrl url, PictureSource source, int decodeWidth);

    QSize m_size;
    int m_radius;
    ui::Icon m_placeholder;
    std::optional<QString> m_address;
    QImage m_image;
    bool m_loading = false;
    quint64 m_generation = 0;
};

} // namespace widgets
