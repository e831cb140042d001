#pragma once

// The presentation pieces the statement views share: summary tiles, money lines, two-line list
// rows, the overflow menu of a narrow toolbar and the table wrapper that scrolls sideways in a
// narrow window. None keeps state or talks to the server; each shows what its caller passes.

#include "ui/icons.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QColor>
#include <QFrame>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QScrollArea;

namespace ui {
class AppIconButton;
class ElidedLabel;
class WrappedText;
} // namespace ui

namespace widgets {

/// The colour of an amount: red when negative and green when positive while toned, else the ink.
[[nodiscard]] QColor statementAmountColour(qint64 kurus, bool toned);
/// Money in the statements' form ("1.234,56 ₺", minus sign U+2212).
[[nodiscard]] QString statementMoney(qint64 kurus);

/// One line of text drawn at its font when it fits, else scaled down to the width (never cut).
class FitText final : public QWidget {
    Q_OBJECT
public:
    explicit FitText(const QString& text = {}, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    void setColour(const QColor& colour);
    /// The share of its font's size the text is drawn at now (1 when it fits).
    [[nodiscard]] double shownScale() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
};

/// A summary figure: title, value (already formatted) and an optional caption.
struct StatementTileData {
    QString title;
    QString value;
    QString caption;
    QString key; ///< the tile's control key, if any
};

class StatementTile final : public QFrame {
    Q_OBJECT
public:
    explicit StatementTile(const StatementTileData& data, QWidget* parent = nullptr);
    void setValue(const QString& value);
    void setCaption(const QString& caption);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString value() const;
    [[nodiscard]] QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::ElidedLabel* m_title;
    FitText* m_value;
    ui::WrappedText* m_caption;
};

/// Tiles side by side, or two to a row when compact.
class StatementTiles final : public QWidget {
    Q_OBJECT
public:
    StatementTiles(const std::vector<StatementTileData>& tiles, bool compact, QWidget* parent = nullptr);
    [[nodiscard]] const std::vector<StatementTile*>& tiles() const { return m_tiles; }

private:
    std::vector<StatementTile*> m_tiles;
};

/// A labelled money line, with an optional detail in small grey text under the label.
class StatementAmountLine final : public QWidget {
    Q_OBJECT
public:
    StatementAmountLine(const QString& label, qint64 amountKurus, bool emphasised = false, bool toned = false,
                        const std::optional<QString>& detail = std::nullopt, QWidget* parent = nullptr);
    [[nodiscard]] QString amountText() const;
    [[nodiscard]] QColor amountColour() const;
    [[nodiscard]] bool amountBold() const;
    [[nodiscard]] QString detailText() const;

private:
    ui::WrappedText* m_label;
    ui::WrappedText* m_detail = nullptr;
    ui::ElidedLabel* m_amount;
};

/// A list row of two lines: title and amount, subtitle and an optional trailing text.
class StatementTwoLineRow final : public QAbstractButton {
    Q_OBJECT
public:
    StatementTwoLineRow(const QString& title, const QString& subtitle, qint64 amountKurus, bool toned = false,
                        const std::optional<QString>& trailing = std::nullopt, std::function<void()> onTap = {}, QWidget* parent = nullptr);
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString subtitleText() const;
    [[nodiscard]] QString amountText() const;
    [[nodiscard]] QColor amountColour() const;
    [[nodiscard]] bool hasTrailing() const { return m_trailing != nullptr; }
    [[nodiscard]] QString trailingText() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::ElidedLabel* m_title;
    ui::ElidedLabel* m_subtitle;
    ui::ElidedLabel* m_amount;
    ui::ElidedLabel* m_trailing = nullptr;
    std::function<void()> m_onTap;
};

/// What one two-line row of a narrow list shows (the same as a `StatementTwoLineRow`).
struct StatementRowData {
    QString key; ///< the row's control key ("statement-order-" + id, say)
    QString title;
    QString subtitle;
    qint64 amountKurus = 0;
    bool toned = false;
    std::optional<QString> trailing;
    QString accessibleName; ///< what assistive tools announce; empty: the title
};

/// The rows of a narrow statement list. A row's content is made only when it is asked for (when
/// it is drawn, announced or looked up), so a list of ten thousand rows costs its count.
class StatementRowModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        SubtitleRole,
        AmountTextRole,
        AmountColourRole,
        TrailingRole,
    };
    using RowOf = std::function<StatementRowData(int row)>;

    explicit StatementRowModel(QObject* parent = nullptr);
    /// The rows anew: their count and how to make row `row`.
    void setRows(int count, RowOf rowOf);
    /// More rows behind the ones there (`count` is the new total; `rowOf` knows them already).
    void growTo(int count);
    [[nodiscard]] StatementRowData rowAt(int row) const;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    int m_count = 0;
    RowOf m_rowOf;
};

/// A narrow list of two-line rows drawn by a delegate. It is as tall as its rows and scrolls
/// with the page around it; it never asks for more width than it is given. Pressing a row (or
/// Enter on the current row) runs `onTap` with the row; without it the rows do nothing.
class StatementRowList final : public QListView {
    Q_OBJECT
public:
    explicit StatementRowList(std::function<void(int row)> onTap = {}, QWidget* parent = nullptr);

    void setRows(int count, StatementRowModel::RowOf rowOf);
    /// Typed form over a list of records.
    template <typename T>
    void setRowData(std::vector<T> rows, std::function<StatementRowData(const T&)> rowOf)
    {
        auto shared = std::make_shared<std::vector<T>>(std::move(rows));
        const int count = static_cast<int>(shared->size());
        setRows(count, [shared, rowOf = std::move(rowOf)](int row) { return rowOf((*shared)[static_cast<std::size_t>(row)]); });
    }
    void growTo(int count);

    [[nodiscard]] StatementRowModel* rows() const { return m_rows; }
    [[nodiscard]] int rowCount() const { return m_rows->rowCount(); }
    [[nodiscard]] StatementRowData row(int row) const { return m_rows->rowAt(row); }
    [[nodiscard]] std::optional<int> rowOfKey(const QString& key) const;
    /// Where row `row` lies inside the list's viewport (for pointer input).
    [[nodiscard]] QRect rowRect(int row) const;
    [[nodiscard]] int rowHeight() const;
    [[nodiscard]] bool tappable() const { return static_cast<bool>(m_onTap); }
    /// Runs the tap action of `row`, as a press does.
    void tap(int row);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void fitHeight();

    StatementRowModel* m_rows;
    std::function<void(int)> m_onTap;
    int m_pressedRow = -1;
};

/// The "more" button of a narrow toolbar with a menu of actions. Each entry is keyed
/// "statement-more-" + its id; one without an action is disabled.
class StatementOverflowMenu final : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString id;
        QString label;
        ui::Icon icon = ui::Icon::none;
        std::function<void()> action;
    };
    StatementOverflowMenu(std::vector<Action> actions, const QString& key, QWidget* parent = nullptr);
    ~StatementOverflowMenu() override;
    /// Replaces the actions (for example while an export runs).
    void setActions(std::vector<Action> actions);
    [[nodiscard]] ui::AppIconButton* button() const { return m_button; }
    /// Opens the menu without waiting for it.
    QMenu* openMenu();
    [[nodiscard]] QMenu* menu() const { return m_menu; }
    /// Runs the action of every entry whose id is `id`.
    void choose(const QString& id);

private:
    std::vector<Action> m_actions;
    ui::AppIconButton* m_button;
    QPointer<QMenu> m_menu;
};

/// A table shown as it is when the space is at least `minimumWidth` wide; else laid out at that
/// width inside a view that scrolls sideways with a visible scroll bar.
class StatementTableFrame final : public QWidget {
    Q_OBJECT
public:
    StatementTableFrame(QWidget* table, int minimumWidth, QWidget* parent = nullptr);
    [[nodiscard]] bool scrollsSideways() const;
    [[nodiscard]] QWidget* table() const { return m_table; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* m_table;
    int m_minimumWidth;
    QScrollArea* m_scroll;
};

/// A line of small grey text wrapped to its width, named `key` when one is given.
[[nodiscard]] ui::WrappedText* statementNote(const QString& text, const QString& key = {});

/// A hairline across the statement's width.
[[nodiscard]] QWidget* statementRule();

/// A centred empty-list message with its icon above it.
[[nodiscard]] QWidget* statementEmpty(const QString& text, ui::Icon icon, QWidget* parent = nullptr);

/// The wrapper above, as the statement views call it.
[[nodiscard]] StatementTableFrame* statementTable(QWidget* table, int minimumWidth);

} // namespace widgets
