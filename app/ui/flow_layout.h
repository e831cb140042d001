#pragma once

// A layout that places its items left to right and starts a new line when the next item does
// not fit, with one gap between items and another between lines. The one flow layout of the
// application.

#include <QLayout>
#include <QList>

namespace ui {

class FlowLayout final : public QLayout {
public:
    /// The width the layout asks its parent for: room for all items on one line, or only for
    /// its widest item (a row of chips in a sheet whose width is set from outside).
    enum class SizeHint { oneLine, widestItem };

    explicit FlowLayout(QWidget* parent = nullptr, int itemGap = 8, int lineGap = 8, SizeHint sizeHint = SizeHint::oneLine);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    /// Puts `widget` at `index` (at the end when out of range), as `QBoxLayout::insertWidget` does.
    void insertWidget(int index, QWidget* widget);
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    /// Lays the items out in `rect` (only measures when `apply` is false); answers the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_itemGap;
    int m_lineGap;
    SizeHint m_sizeHint;
};

} // namespace ui
