#pragma once

// The animated brand mark shown wherever the application waits, the small path language its
// outlines are written in, and the brand's signature line.

#include <QColor>
#include <QLabel>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <stdexcept>

class QVariantAnimation;

namespace ui {

/// Raised by `parseMarkPath` for input it cannot read.
class MarkPathError final : public std::runtime_error {
public:
    explicit MarkPathError(const QString& command);
    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};

/// Reads an outline: commands M, H, V, C, Z with absolute coordinates; numbers without a new
/// command letter repeat the current command; every other character only separates.
[[nodiscard]] QPainterPath parseMarkPath(const QString& text);

/// Offsets (grid units), rotation (degrees) and scale of one shape of the mark at a moment.
struct MarkPose {
    double dx = 0;
    double dy = 0;
    double rotation = 0;
    double scale = 1;
};

/// The pulse of a shape: 0 outside the first 62 % of its cycle, a smooth 0 → 1 → 0 inside.
[[nodiscard]] double loaderWave(double t, double phase);
/// The pose of the shape "outer", "middle" or "inner" at loop value `t` (0..1).
[[nodiscard]] MarkPose loaderPose(const QString& shape, double t);

/// Draws the mark on a canvas of `size`, at rest when `t` is none, all shapes in `colour` when
/// one is given.
void paintMark(QPainter& painter, const QSizeF& size, std::optional<double> t, std::optional<QColor> colour = std::nullopt);

/// Whether the platform asks for reduced motion. Loaders follow it while they are shown.
class MotionPreference final : public QObject {
    Q_OBJECT
public:
    static MotionPreference& instance();
    [[nodiscard]] bool reduced() const { return m_reduced; }
    void setReduced(bool reduced);

Q_SIGNALS:
    void changed(bool reduced);

private:
    MotionPreference() = default;
    bool m_reduced = false;
};

/// The animated mark: three shapes that pulse in turn in a 1.6 s loop; still under reduced
/// motion. Announced to screen readers by its label only.
class VelmoraLoader final : public QWidget {
    Q_OBJECT
public:
    explicit VelmoraLoader(int size = 24, QWidget* parent = nullptr, QString label = QStringLiteral("Yükleniyor"),
                           std::optional<QColor> colour = std::nullopt);
    ~VelmoraLoader() override;

    [[nodiscard]] int markSize() const { return m_size; }
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] std::optional<QColor> colour() const { return m_colour; }
    void setColour(std::optional<QColor> colour);
    [[nodiscard]] bool isAnimating() const;
    /// The loop's current value (0..1); 0 at rest.
    [[nodiscard]] double loopValue() const;

    [[nodiscard]] QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followMotionPreference();

    int m_size;
    QString m_label;
    std::optional<QColor> m_colour;
    QVariantAnimation* m_animation;
};

/// A loader of `size` in the centre of the space it gets.
class VelmoraLoadingView final : public QWidget {
    Q_OBJECT
public:
    explicit VelmoraLoadingView(int size = 64, QWidget* parent = nullptr);
    [[nodiscard]] VelmoraLoader* loader() const { return m_loader; }

private:
    VelmoraLoader* m_loader;
};

/// The single centred line "Velmora altyapısıyla" in small grey type.
class PoweredByVelmora final : public QLabel {
    Q_OBJECT
public:
    explicit PoweredByVelmora(QWidget* parent = nullptr);
};

} // namespace ui
