/*
 * Supplies the small parts that the sign-in forms share: an e-mail check, a password visibility
 * toggle, a banner holder and two button factories. The toggle and the banner holder keep guarded
 * pointers to widgets that may be destroyed elsewhere, and test them before use. Both factories
 * return buttons without a parent, so the layout that receives one takes it over.
 */
#include "features/signin/signin_common.h"

#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/status.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace features::signin {

std::optional<QString> signInEmailProblem(const QString& email)
{
    // Trimming serves the check alone; callers still hold the untrimmed text. For example, three
    // spaces count as empty, while " a@b " passes.
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("E-posta adresinizi yazın.");
    if (!trimmed.contains(QLatin1Char('@')))
        return QStringLiteral("E-posta adresini kontrol edin (ör. %1).").arg(kSampleEmail);
    return std::nullopt;
}

PasswordEye::PasswordEye(QString showTip, QString hideTip, QWidget* parent)
    : QAbstractButton(parent)
    , m_showTip(std::move(showTip))
    , m_hideTip(std::move(hideTip))
{
    setCursor(Qt::PointingHandCursor);
    // Without a focus policy, a click on the eye leaves the keyboard focus in the password field.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(m_showTip);
    setAccessibleName(m_showTip);
    connect(this, &QAbstractButton::clicked, this, [this] { setShown(!m_shown); });
}

// Applies the current state at once, so a field added after the eye was toggled matches the
// others. The caller keeps ownership of the field.
void PasswordEye::drive(ui::AppTextField* field)
{
    m_fields.emplace_back(field);
    if (field && field->lineEdit())
        field->lineEdit()->setEchoMode(m_shown ? QLineEdit::Normal : QLineEdit::Password);
}

void PasswordEye::setShown(bool shown)
{
    m_shown = shown;
    setToolTip(shown ? m_hideTip : m_showTip);
    // Reads back the tip set just above, so the accessible name and the tooltip stay the same
    // text.
    setAccessibleName(toolTip());
    for (const QPointer<ui::AppTextField>& field : m_fields) {
        if (field && field->lineEdit())
            field->lineEdit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    }
    update();
}

QSize PasswordEye::sizeHint() const
{
    return {28, 28};
}

void PasswordEye::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = isEnabled() ? ui::palette::muted : ui::palette::faint;
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    const QPointF centre = box.center();
    QPainterPath eye;
    eye.moveTo(box.left(), centre.y());
    // The control point lies a quarter of the height outside the box, but the curve reaches half
    // way to it. At 28 by 28 the box runs from 5 to 23 with its centre at 14, so the control point
    // is at 0.5 and the lid peaks at 7.25.
    eye.quadTo(centre.x(), box.top() - box.height() * 0.25, box.right(), centre.y());
    eye.quadTo(centre.x(), box.bottom() + box.height() * 0.25, box.left(), centre.y());
    painter.setPen(QPen(colour, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(eye);
    painter.setBrush(colour);
    painter.drawEllipse(centre, box.width() * 0.16, box.width() * 0.16);
    if (m_shown) {
        // A stroke across the eye: pressing again hides the text.
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(box.topLeft() + QPointF(1, 1), box.bottomRight() - QPointF(1, 1));
    }
}

BannerSlot::BannerSlot(ui::StatusTone tone, QString key, QWidget* parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_key(std::move(key))
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
}

void BannerSlot::showText(const std::optional<QString>& text)
{
    // Equal text is not enough to skip the work: the banner may have been destroyed elsewhere,
    // which nulls the guarded pointer. With text set but no banner, the second test fails and the
    // banner is rebuilt.
    if (text == m_text && (m_banner != nullptr) == text.has_value())
        return;
    m_text = text;
    // A changed text replaces the banner instead of editing it, so pointers from banner() do not
    // outlast a change.
    if (m_banner) {
        m_column->removeWidget(m_banner);
        ui::dropWidget(m_banner);
        m_banner = nullptr;
    }
    if (text) {
        m_banner = new ui::InlineBanner(*text, m_tone);
        if (!m_key.isEmpty())
            m_banner->setObjectName(m_key);
        m_column->addWidget(m_banner);
    }
    setVisible(text.has_value());
}

ui::AppButton* textButton(const QString& label, std::function<void()> onPressed, const QString& key)
{
    auto* button = new ui::AppButton(label, std::move(onPressed), ui::ButtonTone::ghost);
    button->setButtonSize(ui::ButtonSize::small);
    if (!key.isEmpty())
        button->setObjectName(key);
    return button;
}

ui::AppButton* mainButton(const QString& label, std::function<void()> onPressed, const QString& key)
{
    auto* button = new ui::AppButton(label, std::move(onPressed), ui::ButtonTone::primary);
    button->setButtonSize(ui::ButtonSize::large);
    button->setFullWidth(true);
    if (!key.isEmpty())
        button->setObjectName(key);
    return button;
}

} // namespace features::signin
