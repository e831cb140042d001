#pragma once

// Small pieces the update views share: the update icon, the version chips, the progress element
// (a bar of the downloaded fraction, or the brand mark) and the "last checked" label.

#include <QDateTime>
#include <QWidget>

#include <optional>

namespace ui {
class VelmoraLoader;
}

namespace features::updates {

/// The update icon: an arrow down into a tray.
class UpdateGlyph final : public QWidget {
    Q_OBJECT
public:
    UpdateGlyph(int size, const QColor& colour, QWidget* parent = nullptr);
    void setColour(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

/// A square tile with rounded corners holding an icon, in the colours of a state.
class UpdateTile final : public QWidget {
    Q_OBJECT
public:
    enum class Look { update, done, failed };
    UpdateTile(int size, QWidget* parent = nullptr);
    void setLook(Look look);
    [[nodiscard]] Look look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look = Look::update;
};

/// A fully rounded bar of a fraction on a light track.
class UpdateBar final : public QWidget {
    Q_OBJECT
public:
    UpdateBar(int width, int height, QWidget* parent = nullptr);
    void setFraction(double fraction);
    [[nodiscard]] double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
};

/// A version in a pill: the installed one in grey, the offered one in green.
class VersionChip final : public QWidget {
    Q_OBJECT
public:
    VersionChip(bool offered, QWidget* parent = nullptr);
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_offered;
    QString m_text;
};

/// The progress element: the bar while the fraction is known, else the brand mark of `markSize`.
class UpdateProgress final : public QWidget {
    Q_OBJECT
public:
    UpdateProgress(int barWidth, int barHeight, int markSize, QWidget* parent = nullptr);
    void setFraction(std::optional<double> fraction);
    [[nodiscard]] UpdateBar* bar() const { return m_bar; }
    [[nodiscard]] ui::VelmoraLoader* mark() const { return m_mark; }

private:
    UpdateBar* m_bar;
    ui::VelmoraLoader* m_mark;
};

/// The instant in Istanbul time as "5 Mart 12:07" (Turkish month names).
[[nodiscard]] QString updateCheckedLabel(const QDateTime& instant);

} // namespace features::updates
