#pragma once

// The products view of the point-of-sale reports page: the category selector, the top-ten
// chart and the sortable product table. The table paints its rows itself (a report may hold
// thousands of products), keeping one widget for all of them.

#include "pos/models/reports.h"
#include "ui/keyed_rows.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace ui {
class AppSelect;
}

namespace features::pos_reports {

enum class ProductSort { net, quantity, name };

/// "net", "quantity", "name".
[[nodiscard]] QString productSortName(ProductSort sort);

/// The rows of the products view: the products of `category` (all when empty), sorted by the
/// key (net and quantity as integers, name by the lower-cased names' character codes),
/// descending unless `ascending`; ties by product id ascending whatever the direction.
[[nodiscard]] QList<pos::PosSalesProduct> sortedProducts(const QList<pos::PosSalesProduct>& products, const QString& category, ProductSort sort,
                                                         bool ascending);
/// The top-ten rows: `rows` again descending by quantity (sort `quantity`) or by net, cut to 10.
[[nodiscard]] QList<pos::PosSalesProduct> topProducts(const QList<pos::PosSalesProduct>& rows, ProductSort sort);

/// A header cell of the product table that sorts ("reports-sort-<name>").
class ProductSortCell final : public QAbstractButton {
    Q_OBJECT
public:
    ProductSortCell(const QString& label, Qt::Alignment alignment, QWidget* parent = nullptr);
    void setState(bool current, bool ascending);
    [[nodiscard]] bool isCurrent() const { return m_current; }
    [[nodiscard]] bool ascending() const { return m_ascending; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    Qt::Alignment m_alignment;
    bool m_current = false;
    bool m_ascending = false;
};

/// The painted rows of the product table (name, category when wide, quantity, net).
class ProductRows final : public QWidget {
    Q_OBJECT
public:
    explicit ProductRows(QWidget* parent = nullptr);
    void setRows(QList<pos::PosSalesProduct> rows, bool showCategory);
    [[nodiscard]] const QList<pos::PosSalesProduct>& rows() const { return m_rows; }
    [[nodiscard]] QStringList rowIds() const;
    /// The texts of a row as drawn: name, category (when shown), quantity, net.
    [[nodiscard]] QStringList rowTexts(int row) const;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

    static constexpr int kRowHeight = 48;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<pos::PosSalesProduct> m_rows;
    bool m_showCategory = false;
};

class ReportBarRow;

class ProductsReport final : public QWidget {
    Q_OBJECT
public:
    explicit ProductsReport(const pos::PosSalesReport& report, bool showCategory = true, QWidget* parent = nullptr);
    /// Takes a reloaded report, keeping sort, direction and category (reset when it vanished).
    void setReport(const pos::PosSalesReport& report);
    void setCategory(const QString& category);
    /// What a tap on the header cell of `sort` does.
    void tapSort(ProductSort sort);

    [[nodiscard]] ProductSort sort() const { return m_sort; }
    [[nodiscard]] bool ascending() const { return m_ascending; }
    [[nodiscard]] const QString& category() const { return m_category; }
    [[nodiscard]] ProductRows* table() const { return m_table; }
    [[nodiscard]] const QList<pos::PosSalesProduct>& topRows() const { return m_top; }

private:
    void refresh();
    void syncSelector();

    pos::PosSalesReport m_report;
    bool m_showCategory;
    ProductSort m_sort = ProductSort::net;
    bool m_ascending = false;
    QString m_category;
    QList<pos::PosSalesProduct> m_top;
    QWidget* m_selectorSlot;
    ui::AppSelect* m_selector = nullptr;
    // The top-ten card, keyed by its title (which follows the sort), and its rows by product id.
    std::optional<ui::KeyedRows<QWidget>> m_topCard;
    std::optional<ui::KeyedRows<ReportBarRow>> m_topRows;
    QWidget* m_topHolder;
    ProductSortCell* m_sortName;
    ProductSortCell* m_sortQuantity;
    ProductSortCell* m_sortNet;
    ProductRows* m_table;
};

} // namespace features::pos_reports
