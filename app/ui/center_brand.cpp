/*
 * Gives a center its visual mark: initials worked out from its name, and a logo picture when its
 * path passes the address checks. A widget's constructor takes the picture from a cache shared by
 * all widgets or starts the installed loader, whose result fills the cache and repaints the
 * widget. The loader must be installed before widgets are built, because a widget asks for its
 * picture only in its constructor.
 */
#include "ui/center_brand.h"

#include "base/dropped_failure.h"
#include "base/text.h"
#include "ui/theme.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace ui {

namespace {

CenterLogoLoader& loader()
{
    static CenterLogoLoader instance;
    return instance;
}

QHash<QString, QImage>& imageCache()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// Takes a whole grapheme, so a letter followed by a combining mark keeps the mark. An empty word
// gives an empty string.
QString firstGrapheme(const QString& word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? word.left(end) : word.left(1);
}

} // namespace

QString centerInitials(const QString& name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    static const QRegularExpression generic(QStringLiteral("^(takip|merkez|merkezi|kurye|lojistik)$"), QRegularExpression::CaseInsensitiveOption);
    const QStringList words = name.trimmed().split(spaces, Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& word : words) {
        if (!generic.match(word).hasMatch())
            kept << word;
    }
    // A name made only of generic words falls back to all of them: "Kurye Takip" gives "KT", while
    // "Ada Kurye" gives "A".
    if (kept.isEmpty())
        kept = words;
    QString initials;
    for (qsizetype i = 0; i < kept.size() && i < 2; ++i)
        initials += core::trUpper(firstGrapheme(kept[i]));
    return initials.isEmpty() ? QStringLiteral("T") : initials;
}

std::optional<QString> centerLogoUrl(const QString& apiBase, const Json& logoPath)
{
    return centerLogoUrl(apiBase, core::textOf(logoPath));
}

std::optional<QString> centerLogoUrl(const QString& apiBase, const QString& logoPath)
{
    static const QRegularExpression accepted(QStringLiteral("^/center-logos/[A-Za-z0-9_-]{20,80}$"));
    const QString path = logoPath.trimmed();
    if (!accepted.match(path).hasMatch())
        return std::nullopt;
    const QUrl base(apiBase);
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        return std::nullopt;
    // Resolving an absolute path replaces the base's own path, so that path is put in front first:
    // "/v1/" is cut to "/v1" and gives "/v1/center-logos/...". A base without "/v1" fails the
    // prefix check below.
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    const QUrl resolved = base.resolved(QUrl(basePath + path));
    const bool sameOrigin = resolved.scheme() == base.scheme() && resolved.host() == base.host() && resolved.port() == base.port();
    if (!sameOrigin || !resolved.path().startsWith(QStringLiteral("/v1/center-logos/")) || resolved.hasQuery() || resolved.hasFragment())
        return std::nullopt;
    return resolved.toString();
}

void setCenterLogoLoader(CenterLogoLoader instance)
{
    loader() = std::move(instance);
}

void clearCenterLogoCache()
{
    // Widgets already showing a logo keep it, since each holds its own QImage.
    imageCache().clear();
}

CenterLogo::CenterLogo(const Json& center, const QString& apiBase, int size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    const QString name = centerDisplayName(center);
    m_initials = centerInitials(name);
    m_url = centerLogoUrl(apiBase, core::field(center, "logoUrl"));
    setFixedSize(size, size);
    setAccessibleName(name + QStringLiteral(" logosu"));
    if (m_url) {
        // An image already loaded shows at once, without the initials step.
        if (auto it = imageCache().constFind(*m_url); it != imageCache().constEnd())
            m_image = *it;
        else if (loader())
            (void)load(QPointer<CenterLogo>(this), *m_url, static_cast<int>(std::ceil(2 * 0.84 * size)));
    }
}

// The parameters are copies and the widget a QPointer because the widget may be destroyed while
// the load is suspended.
QCoro::Task<> CenterLogo::load(QPointer<CenterLogo> self, QString url, int decodeWidth)
{
    QImage image;
    try {
        image = co_await loader()(QUrl(url), decodeWidth);
    } catch (...) {
        // A logo that fails to load shows the initials; nothing is shown.
        core::logDroppedFailure(u"center logo");
        co_return;
    }
    // A null image is not cached, so the next widget with this address tries again.
    if (image.isNull())
        co_return;
    // Stored before the widget is checked, so later widgets gain from the load even if this one is
    // gone.
    imageCache().insert(url, image);
    if (self && self->m_url == url) {
        self->m_image = image;
        self->update();
    }
}

void CenterLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double radius = 0.28 * m_size;
    QPainterPath shape;
    // The inset is half the 0.6 outline, which keeps the whole stroke inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3), radius, radius);
    painter.fillPath(shape, palette::surface);
    painter.setClipPath(shape);
    if (!m_image.isNull()) {
        // At size 50 the box is 42, so a 200 × 100 image is drawn 42 × 21 at (4, 14.5).
        const double box = 0.84 * m_size;
        QSizeF fitted = QSizeF(m_image.size()).scaled(box, box, Qt::KeepAspectRatio);
        const QRectF target((m_size - fitted.width()) / 2, (m_size - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.drawImage(target, m_image);
    } else {
        // Size 40 gives 15.2 px; size 20 would give 7.6 and is raised to 9.
        const double px = std::clamp(0.38 * m_size, 9.0, 22.0);
        painter.setFont(appFont(px, QFont::ExtraBold));
        painter.setPen(palette::muted);
        painter.drawText(rect(), Qt::AlignCenter, m_initials);
    }
    // With the clip still on, the outer half of the outline would be cut off.
    painter.setClipping(false);
    painter.setPen(QPen(palette::hairline, 0.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace ui
