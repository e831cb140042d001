#pragma once

// The delivery tracking center's identity: its display name, its initials, the logo addresses
// that are accepted, and the view that shows the logo or the initials.

#include "base/center_name.h"
#include "base/json.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

using core::centerDisplayName;
/// One or two letters for a name: the first letters of its first two words that are not
/// generic ("takip", "merkez", "merkezi", "kurye", "lojistik"), upper-cased the Turkish way.
[[nodiscard]] QString centerInitials(const QString& name);
/// The absolute address of a logo path under the API's "/v1/center-logos/", or none.
[[nodiscard]] std::optional<QString> centerLogoUrl(const QString& apiBase, const Json& logoPath);
[[nodiscard]] std::optional<QString> centerLogoUrl(const QString& apiBase, const QString& logoPath);

/// Loads a logo image (decoded at `decodeWidth` px); throws when it cannot.
using CenterLogoLoader = std::function<QCoro::Task<QImage>(QUrl url, int decodeWidth)>;
/// Installs the loader of logo images (the application's HTTP client); without one every logo
/// shows the initials.
void setCenterLogoLoader(CenterLogoLoader loader);
/// Forgets the images loaded so far.
void clearCenterLogoCache();

/// The center's logo in a rounded square, or its initials while there is no image.
class CenterLogo final : public QWidget {
    Q_OBJECT
public:
    CenterLogo(const Json& center, const QString& apiBase, int size, QWidget* parent = nullptr);

    [[nodiscard]] QString initials() const { return m_initials; }
    [[nodiscard]] std::optional<QString> logoUrl() const { return m_url; }
    [[nodiscard]] bool showsImage() const { return !m_image.isNull(); }
    [[nodiscard]] QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> load(QPointer<CenterLogo> self, QString url, int decodeWidth);

    int m_size;
    QString m_initials;
    std::optional<QString> m_url;
    QImage m_image;
};

} // namespace ui
