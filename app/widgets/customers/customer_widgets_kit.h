#pragma once

// Small helpers the customer screens share: clearing a rebuilt layout, a clickable row and
// the address-path builder.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class QLayout;

namespace widgets {

/// A row that runs `onTap` when clicked outside its own buttons; a button to assistive tools.
class TapRow final : public QAbstractButton {
    Q_OBJECT
public:
    explicit TapRow(std::function<void()> onTap, QWidget* parent = nullptr);
    void tap() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

/// "<root>/customers/<id>" with the id URI-component-encoded, and the address path below it.
[[nodiscard]] QString customerPath(const QString& root, const QString& customerId);
[[nodiscard]] QString customerAddressPath(const QString& root, const QString& customerId, const QString& addressId);

} // namespace widgets
