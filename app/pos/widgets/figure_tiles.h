#pragma once

// Display pieces of the point-of-sale back office (cash, day end, accounts, reports) and of the
// payment view: the payment-method icon, the figure tile, the grid of figure tiles and the
// label-and-amount row. Their texts come from `pos/models/display_texts.h`.

#include "pos/models/check.h"
#include "ui/icons.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;

namespace ui {
class ElidedLabel;
class WrappedText;
} // namespace ui

namespace pos::kit {

class MoneyText;

/// Cash banknotes, card, fork and knife (meal voucher), bank (transfer), open book (on account),
/// three dots for any other method.
[[nodiscard]] ui::Icon posPaymentMethodIcon(PosPaymentMethod method);

/// A bordered, rounded white tile: the label upper-cased the Turkish way in small bold grey
/// letters, the value beneath in large extra-bold figures; both on one line, cut when too long.
class PosFigure final : public QWidget {
    Q_OBJECT
public:
    PosFigure(const QString& label, const QString& value, QWidget* parent = nullptr);
    void setValue(const QString& value);
    [[nodiscard]] QString shownLabel() const;
    [[nodiscard]] QString value() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name; // the label as given: the tile shows it in capitals, and speaks it as it is
    ui::ElidedLabel* m_label;
    ui::ElidedLabel* m_value;
};

/// Tiles left to right, 12 apart both ways, wrapping: 2 columns under 520 logical pixels, 3
/// under 860, else 5; each (width − (columns − 1) × 12) ÷ columns wide.
class PosFigureGrid final : public QWidget {
    Q_OBJECT
public:
    explicit PosFigureGrid(QList<QWidget*> tiles = {}, QWidget* parent = nullptr);
    void setTiles(QList<QWidget*> tiles);
    [[nodiscard]] static int columnsFor(int width);
    [[nodiscard]] int columns() const { return columnsFor(width()); }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget*> m_tiles;
};

/// One label-and-amount row, 5 px above and below. With a detail it stacks the detail under the
/// label below 420 logical pixels of width and puts it beside the label (right-aligned) from 420.
class PosAmountRow final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> detail;
        bool strong = false;
        bool redWhenNegative = false;
    };
    PosAmountRow(const QString& label, qint64 amountKurus, Options options, QWidget* parent = nullptr);
    PosAmountRow(const QString& label, qint64 amountKurus, QWidget* parent = nullptr);
    void setAmount(qint64 amountKurus);
    /// New texts for a row kept in place; the detail shows only on a row made with one.
    void setTexts(const QString& label, const QString& detail = {});
    /// Whether the detail stands beside the label now (the row is at least 420 wide).
    [[nodiscard]] bool detailBeside() const { return m_beside; }
    [[nodiscard]] MoneyText* amount() const { return m_amount; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    Options m_options;
    ui::WrappedText* m_label;
    ui::WrappedText* m_stackedDetail = nullptr;
    ui::ElidedLabel* m_besideDetail = nullptr;
    MoneyText* m_amount;
    bool m_beside = false;
};

} // namespace pos::kit
