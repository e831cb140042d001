#pragma once

// The message bubbles of a thread as one list view: a model over the verified messages and a
// delegate that paints each bubble (own messages right on green, others left on grey, the
// center's logo beside the center's messages). Appending a message inserts one row; bubble
// heights are kept per width, so a long thread repaints without laying out every row again.

#include "base/json.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace features::messages {

/// What one bubble shows.
struct MessageBubble {
    QString id;
    QString body;
    /// The sender label, " · " and the clock time.
    QString caption;
    bool own = false;
    /// A message of the center in a center conversation: drawn with the center's logo.
    bool withLogo = false;
};

class MessageListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    enum Role { BubbleRole = Qt::UserRole + 1 };

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] const MessageBubble& bubble(int row) const { return m_bubbles[static_cast<std::size_t>(row)]; }
    [[nodiscard]] const std::vector<MessageBubble>& bubbles() const { return m_bubbles; }

    /// Takes the new list: rows appended after an unchanged prefix are inserted, anything else
    /// resets the model.
    void setBubbles(std::vector<MessageBubble> bubbles);

    /// The height of a row at a width, computed once per width.
    [[nodiscard]] int cachedHeight(int row, int width) const;
    void storeHeight(int row, int width, int height) const;

private:
    std::vector<MessageBubble> m_bubbles;
    mutable std::vector<int> m_heights;
    mutable int m_heightWidth = -1;
};

class BubbleDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    /// `compact`: bubbles up to 88 % of the width, else 70 %. `paintLogo` draws the center's
    /// logo in a 24 px square.
    BubbleDelegate(bool compact, std::function<void(QPainter&, const QRect&)> paintLogo, QObject* parent = nullptr);

    /// The width rows are laid out at (the list's viewport); one width keeps the height cache.
    void setRowWidth(std::function<int()> width) { m_rowWidth = std::move(width); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kLogo = 24;
    static constexpr int kGap = 8;
    static constexpr int kPadH = 12;
    static constexpr int kPadV = 8;
    static constexpr int kRowGap = 8;

private:
    struct Geometry {
        QRect bubble;
        QRect body;
        QRect caption;
        QRect logo;
    };
    [[nodiscard]] Geometry layout(const MessageBubble& bubble, const QRect& row) const;
    [[nodiscard]] int heightFor(const MessageBubble& bubble, int width) const;

    bool m_compact;
    std::function<void(QPainter&, const QRect&)> m_paintLogo;
    std::function<int()> m_rowWidth;
};

/// The scrolling list of bubbles; Ctrl+C copies the selected message's text.
class MessageListView final : public QListView {
    Q_OBJECT
public:
    MessageListView(bool compact, std::function<void(QPainter&, const QRect&)> paintLogo, QWidget* parent = nullptr);
    [[nodiscard]] MessageListModel* messages() const { return m_model; }
    /// Scrolls to the newest message, animated over 200 ms with an ease-out curve.
    void scrollToEnd(bool animated = true);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MessageListModel* m_model;
};

} // namespace features::messages
