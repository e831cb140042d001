/*
 * Draws the two segments of the side switch and reports a choice through the input's callback,
 * without changing the selected side itself. Each segment builds its children once; later changes
 * of count and ringing run from the switch's setState to each segment's setState, which recolours
 * them in place. Selection and density are fixed at construction, so showing another side as
 * selected takes a new switch.
 */
#include "shell/shell_side_switch.h"

#include "shell/shell_frame_style.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/shell_icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

namespace shell {

using domain::ShellSide;
using namespace frame_style;

namespace {

/// A segment of the side switch.
class SideSegment final : public QAbstractButton {
public:
    // Which children exist depends on side, density and selection, so later code must check the
    // optional ones for null. Colours given here are provisional: the setState call at the end
    // sets the real ones.
    SideSegment(ShellSide side, bool selected, bool ringing, int count, bool dense, QWidget* parent)
        : QAbstractButton(parent)
        , m_side(side)
        , m_selected(selected)
        , m_ringing(ringing)
        , m_dense(dense)
    {
        setObjectName(QStringLiteral("side-") + domain::sideName(side));
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        // Set before the switch connects to toggled, so the initial state is not taken for a
        // choice.
        setChecked(selected);
        const QString key = side == ShellSide::salon ? QStringLiteral("F1") : QStringLiteral("F2");
        setToolTip(domain::sideLabel(side) + QStringLiteral(" (") + key + QLatin1Char(')'));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(dense ? 8 : 12, 0, dense ? 8 : 12, 0);
        row->setSpacing(6);
        m_glyph = new widgets::ShellGlyphView(widgets::glyphOf(side), 18, kSwitchIdle, false, this);
        row->addWidget(m_glyph);
        if (!dense) {
            m_label = ui::plainLabel(domain::sideLabel(side), ui::appFont(13, selected ? QFont::ExtraBold : QFont::DemiBold), ui::palette::ink, this);
            // Mouse events over the label reach the segment, so its whole area acts as one button.
            m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(m_label);
        }
        if (side == ShellSide::paket) {
            m_badge = new ui::CountBadge(count, kRinging, this);
            m_badge->setObjectName(QStringLiteral("side-paket-count"));
            m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(m_badge);
        }
        // The key hint is left out where space is short, on touch screens, and on the side that is
        // already selected.
        if (!dense && !ui::isTouchDensity() && !selected) {
            m_hint = ui::plainLabel(key, ui::appFont(10, QFont::DemiBold), ui::palette::faint, this);
            m_hint->setObjectName(QStringLiteral("side-key-hint"));
            m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(m_hint);
        }
        setState(ringing, count);
    }
    [[nodiscard]] ShellSide side() const { return m_side; }
    /// The ringing state and the delivery side's count, shown in place.
    void setState(bool ringing, int count)
    {
        // Stored first, because background() below reads it for the badge's text colour.
        m_ringing = ringing;
        const bool highlighted = m_selected || m_ringing;
        const QColor fg = highlighted ? QColor(Qt::white) : kSwitchIdle;
        setAccessibleName(SideSwitch::accessibleLabel(m_side, count, m_ringing));
        // While ringing, the bell takes the place of the side's own glyph, even on the selected
        // segment.
        m_glyph->setLook(m_ringing ? widgets::ShellGlyph::bell : widgets::glyphOf(m_side), fg, m_selected && !m_ringing);
        if (m_label)
            ui::setTextColour(m_label, highlighted ? QColor(Qt::white) : ui::palette::ink);
        if (m_badge) {
            m_badge->setCount(count);
            // The badge inverts on a coloured segment. Selected and quiet, it is white with digits
            // in the segment's colour; unselected and quiet, it is in the ringing colour with
            // white digits.
            m_badge->setColour(highlighted ? QColor(Qt::white) : kRinging);
            m_badge->setTextColour(highlighted ? background() : QColor(Qt::white));
            // A count of zero hides the badge but keeps the widget, so the next order only has to
            // show it again.
            m_badge->setVisible(count >= 1);
        }
        if (m_hint)
            ui::setTextColour(m_hint, highlighted ? QColor(Qt::white) : ui::palette::faint);
        update();
    }
    // Ringing wins over selection. A segment with neither is transparent and lets the switch's own
    // background show through.
    [[nodiscard]] QColor background() const
    {
        if (m_ringing)
            return kRinging;
        if (m_selected)
            return m_side == ShellSide::salon ? kSalonSelected : kPaketSelected;
        return Qt::transparent;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background());
        // Inset by 2 px on each side with a radius 2 px smaller, so the fill's corners run
        // parallel to the frame's.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), ui::currentTheme().radius - 2, ui::currentTheme().radius - 2);
    }

protected:
    // A click chooses the side; the checked state changes only with the shell's side.
    void nextCheckState() override { }

private:
    ShellSide m_side;
    bool m_selected;
    bool m_ringing;
    bool m_dense;
    widgets::ShellGlyphView* m_glyph = nullptr;
    // Null in the dense layout.
    QLabel* m_label = nullptr;
    // Null on the salon segment.
    ui::CountBadge* m_badge = nullptr;
    // Null when dense, on touch screens, or when the segment is selected.
    QLabel* m_hint = nullptr;
};

} // namespace

// Joins the parts with commas: paket with 3 waiting and ringing gives its label, then "3
// bekliyor", then "yeni sipariş". Salon gives its label alone, whatever the count, so callers may
// pass the same count for both sides.
QString SideSwitch::accessibleLabel(ShellSide side, int count, bool ringing)
{
    QStringList parts {domain::sideLabel(side)};
    if (side == ShellSide::paket && count >= 1)
        parts << QString::number(count) + QStringLiteral(" bekliyor");
    if (side == ShellSide::paket && ringing)
        parts << QStringLiteral("yeni sipariş");
    return parts.join(QStringLiteral(", "));
}

SideSwitch::SideSwitch(Input input, QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
{
    setObjectName(QStringLiteral("side-switch"));
    setFixedHeight(rowHeight(36, 48));
    // The selector names this object, so the border and background do not spread to the segments.
    setStyleSheet(QStringLiteral("QWidget#side-switch{background:%1;border:1px solid %2;border-radius:%3px;}")
                      .arg(ui::css(ui::palette::hover), ui::css(ui::palette::hairline))
                      .arg(ui::currentTheme().radius));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (ShellSide side : {ShellSide::salon, ShellSide::paket}) {
        const bool ringing = side == ShellSide::paket && m_input.ringing;
        auto* segment = new SideSegment(side, side == m_input.side, ringing, m_input.paketCount, m_input.dense, this);
        // A click does not toggle the segment, because nextCheckState is empty. So clicked and
        // toggled do not both fire for one click, and the side is chosen once.
        connect(segment, &QAbstractButton::clicked, this, [this, side] {
            if (m_input.onSelect)
                m_input.onSelect(side);
        });
        // Assistive tools toggle a checkable button instead of clicking it. The segment's checked
        // state follows the shell's side, so it is put back before the side is chosen.
        connect(segment, &QAbstractButton::toggled, this, [this, segment, side] {
            {
                // Without the blocker, putting the state back would emit toggled again and choose
                // the side twice. Its scope ends before the callback runs, so the segment's
                // signals work again by then.
                const QSignalBlocker quiet(segment);
                segment->setChecked(side == m_input.side);
            }
            if (m_input.onSelect)
                m_input.onSelect(side);
        });
        row->addWidget(segment);
    }
}

void SideSwitch::setState(int paketCount, bool ringing)
{
    // Unchanged facts cost no repaint, so this may be called on every refresh.
    if (paketCount == m_input.paketCount && ringing == m_input.ringing)
        return;
    m_input.paketCount = paketCount;
    m_input.ringing = ringing;
    // The segments have no meta-object of their own: told apart from other buttons by their type.
    for (QAbstractButton* button : findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto* segment = dynamic_cast<SideSegment*>(button))
            segment->setState(segment->side() == ShellSide::paket && ringing, paketCount);
    }
}

} // namespace shell
