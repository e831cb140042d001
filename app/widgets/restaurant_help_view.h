#pragma once

// The "?" help button, its dialog and the schematic pictures of the restaurant help guide.

#include "base/json.h"
#include "domain/restaurant_help.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QPainter;

namespace widgets {

/// Paints the shapes of one help part into a 100 × 64 drawing space scaled to `box`.
void paintRestaurantHelp(QPainter& painter, const QRectF& box, const std::vector<Json>& shapes);

/// A part's picture: the painted drawing in a rounded, bordered box of ratio 100 : 64.
class RestaurantHelpPicture final : public QWidget {
    Q_OBJECT
public:
    explicit RestaurantHelpPicture(std::vector<Json> shapes, QWidget* parent = nullptr);
    void setShapes(std::vector<Json> shapes);
    [[nodiscard]] const std::vector<Json>& shapes() const { return m_shapes; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Json> m_shapes;
};

/// The dialog's content for one entry (title, optional extra line, parts side by side).
class RestaurantHelpDialog final : public QWidget {
    Q_OBJECT
public:
    RestaurantHelpDialog(const QString& key, const domain::RestaurantHelpEntry& entry, const QString& extraLine, QWidget* parent = nullptr);
    /// 320 for one part, 540 for two, 780 for more.
    [[nodiscard]] static int contentWidth(int parts);
};

/// Opens the help of `key`; completes at once when the guide has no entry for it.
QCoro::Task<> showRestaurantHelp(QWidget* context, QString key, QString extraLine = {});

/// The round "?" button; hidden and taking no space when the guide has no entry for `key`.
class RestaurantHelpButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit RestaurantHelpButton(const QString& key, const QString& extraLine = {}, QWidget* parent = nullptr);
    [[nodiscard]] QString key() const { return m_key; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_key;
    QString m_extraLine;
};

/// A row of `lead` (a heading, a title, a section's header button) with the help button of `key`
/// beside it. With `leadStretch` 0 the row ends in free space; otherwise `lead` takes the width
/// and the button stands at the end.
[[nodiscard]] QWidget* withRestaurantHelp(QWidget* lead, const QString& key, int leadStretch = 0, QWidget* parent = nullptr);

} // namespace widgets
