/*
 * Provides a clickable row and the request paths for customers and their addresses. TapRow is a
 * QAbstractButton, so mouse and keyboard activation both arrive as clicked and run the one
 * callback.
 */
#include "widgets/customers/customer_widgets_kit.h"

#include "ui/theme.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace widgets {

TapRow::TapRow(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { tap(); });
}

QSize TapRow::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(120, 32);
}

void TapRow::tap() const
{
    if (m_onTap)
        m_onTap();
}

void TapRow::paintEvent(QPaintEvent*)
{
    // Focus paints the same ground as hovering, so keyboard users see which row they are on.
    if (!m_hovered && !hasFocus())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::hover);
}

void TapRow::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void TapRow::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

QString customerPath(const QString& root, const QString& customerId)
{
    // Encoding keeps an id within one path segment: "a/b" becomes "a%2Fb". The result is plain
    // ASCII, so fromLatin1 loses nothing.
    return root + QStringLiteral("/customers/") + QString::fromLatin1(QUrl::toPercentEncoding(customerId));
}

QString customerAddressPath(const QString& root, const QString& customerId, const QString& addressId)
{
    return customerPath(root, customerId) + QStringLiteral("/addresses/") + QString::fromLatin1(QUrl::toPercentEncoding(addressId));
}

} // namespace widgets
