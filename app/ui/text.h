#pragma once

// Small text views of the kit: labels that show outside text literally, and one-line labels cut
// with an ellipsis.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace ui {

/// A label that shows `text` as plain text (never as markup) in `font` and `colour`.
[[nodiscard]] QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
/// Sets the colour a label's text is drawn in.
void setTextColour(QWidget* widget, const QColor& colour);

/// One line of text cut with an ellipsis when narrower than its text.
class ElidedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    /// The text as drawn at the current width (with the ellipsis when cut).
    [[nodiscard]] QString shownText() const;
    void setColour(const QColor& colour);
    [[nodiscard]] QColor colour() const { return m_colour; }
    void setAlignment(Qt::Alignment alignment);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

/// `text` laid out in `font` at `width`, wrapped at word boundaries (and at line breaks); with
/// `maxLines` above 0 it stops after that many lines and cuts the last one with an ellipsis.
[[nodiscard]] QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines);

/// Text that wraps at word boundaries; with `maxLines` above 0 it stops after that many lines
/// and cuts the last one with an ellipsis. Outside text is never read as markup.
class WrappedText final : public QWidget {
    Q_OBJECT
public:
    explicit WrappedText(const QString& text = {}, int maxLines = 0, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    void setColour(const QColor& colour);
    [[nodiscard]] QColor colour() const { return m_colour; }
    void setAlignment(Qt::Alignment alignment);
    /// Widest the text may lay out (its natural width when shorter).
    void setMaximumTextWidth(int width);
    /// The lines as laid out at `width`, the last one cut when lines were dropped.
    [[nodiscard]] QStringList linesAt(int width) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
    int m_maxLines;
    int m_maxWidth = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace ui
