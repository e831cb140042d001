/*
 * Matches key events against lists of bindings, and shows shortcuts to the user as key caps and in
 * a help dialog. A caller builds a list, for instance with navigationShortcuts, and passes it with
 * a key event to dispatchShortcut, which runs at most one action. The help lines are written by
 * hand and not derived from any bindings, so a shortcut that changes has to be changed there as
 * well.
 */
#include "ui/shortcuts.h"

#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QKeyEvent>
#include <QPainter>

namespace ui {

bool Activator::matches(const QKeyEvent& event) const
{
    if (event.key() != key)
        return false;
    // Each flag must equal its field, so an extra modifier also rules a match out: Ctrl+Shift+K
    // does not match Ctrl+K, and Ctrl+1 typed on the keypad does not match the Ctrl+1 of the main
    // row.
    const Qt::KeyboardModifiers mods = event.modifiers();
    return mods.testFlag(Qt::ControlModifier) == control && mods.testFlag(Qt::ShiftModifier) == shift && mods.testFlag(Qt::AltModifier) == alt
           && mods.testFlag(Qt::MetaModifier) == meta && mods.testFlag(Qt::KeypadModifier) == keypad;
}

Activator primaryShortcut(int key)
{
    Activator activator;
    activator.key = key;
    activator.control = true;
    return activator;
}

std::vector<ShortcutBinding> navigationShortcuts(int count, std::function<void(int)> onIndex)
{
    std::vector<ShortcutBinding> bindings;
    // A count of 12 gives nine bindings and a negative one gives none. The key codes of the digits
    // are consecutive, so index 8 lands on Key_9.
    const int n = std::clamp(count, 0, 9);
    for (int index = 0; index < n; ++index)
        bindings.push_back({primaryShortcut(Qt::Key_1 + index), [onIndex, index] {
                                if (onIndex)
                                    onIndex(index);
                            }});
    return bindings;
}

bool dispatchShortcut(const std::vector<ShortcutBinding>& bindings, const QKeyEvent& event)
{
    // The order of the list is the priority when two activators are equal. A match with an empty
    // action still answers true, so the key counts as handled.
    for (const ShortcutBinding& binding : bindings) {
        if (binding.activator.matches(event)) {
            if (binding.action)
                binding.action();
            return true;
        }
    }
    return false;
}

QString shortcutLabel(const QString& key)
{
    return QStringLiteral("Ctrl+") + key;
}

namespace {
QFont hintFont()
{
    return appFont(10.5, QFont::Bold);
}
} // namespace

KeyHint::KeyHint(const QString& label, bool onDark, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_onDark(onDark)
{
    setFont(hintFont());
    // Fixed both ways, so a layout keeps the chip at its size hint instead of stretching it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void KeyHint::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    // The size hint depends on the text, so the layout has to ask for it again; a change of
    // colours alone needs only the repaint.
    updateGeometry();
    update();
}

void KeyHint::setOnDark(bool onDark)
{
    if (onDark == m_onDark)
        return;
    m_onDark = onDark;
    update();
}

QSize KeyHint::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The text is drawn centred, so the extra 12 and 4 pixels leave 6 at each side and 2 above and
    // below: a text 20 pixels wide gives a chip of 32.
    return {metrics.horizontalAdvance(m_label) + 12, metrics.height() + 4};
}

void KeyHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the outline, one pixel wide, fills whole pixels and stays
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_onDark) {
        painter.setPen(QPen(palette::withAlpha(Qt::white, 0.25), 1));
        painter.setBrush(palette::withAlpha(Qt::white, 0.16));
    } else {
        painter.setPen(QPen(palette::strongLine, 1));
        painter.setBrush(palette::hairline);
    }
    const double radius = currentTheme().radiusSmall;
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(m_onDark ? QColor(Qt::white) : palette::muted);
    painter.drawText(rect(), Qt::AlignCenter, m_label);
}

namespace {
struct HelpLine {
    QString keys;
    QString description;
};

std::vector<HelpLine> helpLines(bool sides)
{
    std::vector<HelpLine> lines;
    if (sides) {
        lines.push_back({QStringLiteral("F1"), QStringLiteral("Salon'a geç")});
        lines.push_back({QStringLiteral("F2"), QStringLiteral("Paket'e geç")});
        lines.push_back({QStringLiteral("Ctrl+Tab"), QStringLiteral("Salon ile Paket arasında geç")});
    }
    lines.push_back({shortcutLabel(QStringLiteral("K")), QStringLiteral("Ara veya komut çalıştır")});
    lines.push_back({shortcutLabel(QStringLiteral("N")), QStringLiteral("Kurye çağır")});
    lines.push_back({shortcutLabel(QStringLiteral("J")), QStringLiteral("Mesaj kutusunu aç / kapat")});
    lines.push_back({shortcutLabel(QStringLiteral("1–9")), sides ? QStringLiteral("Bulunduğunuz taraftaki ekranlar (menüdeki sırayla)")
                                                                 : QStringLiteral("Ekranlar arasında geçiş (menüdeki sırayla)")});
    lines.push_back({QStringLiteral("F5"), QStringLiteral("Bilgileri yenile")});
    lines.push_back({QStringLiteral("Esc"), QStringLiteral("Açık paneli kapat")});
    lines.push_back({QStringLiteral("↑ ↓  Enter"), QStringLiteral("Listede gezin ve aç")});
    lines.push_back({shortcutLabel(QStringLiteral("Enter")), QStringLiteral("Kurye talebini gönder")});
    lines.push_back({QStringLiteral("Enter"), QStringLiteral("Mesajı gönder (Shift+Enter: yeni satır)")});
    lines.push_back({QStringLiteral("?"), QStringLiteral("Bu pencere")});
    return lines;
}

constexpr int kHelpWidth = 420;
// Every row has a layout of its own, so only this shared fixed width lines the descriptions up; it
// leaves at most 300 of the 420 pixels for them.
constexpr int kHelpKeyColumn = 120;
} // namespace

QCoro::Task<> showShortcutHelp(QWidget* context, bool sides)
{
    auto* frame = new DialogFrame(QStringLiteral("Klavye Kısayolları"));
    frame->setObjectName(QStringLiteral("shortcut-help"));
    auto* list = new QWidget();
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    int index = 0;
    for (const HelpLine& line : helpLines(sides)) {
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("shortcut-line-") + QString::number(index++));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        auto* keyCell = new QWidget(row);
        keyCell->setFixedWidth(kHelpKeyColumn);
        auto* keyLayout = new QHBoxLayout(keyCell);
        keyLayout->setContentsMargins(0, 0, 0, 0);
        keyLayout->addWidget(new KeyHint(line.keys, false, keyCell), 0, Qt::AlignLeft | Qt::AlignVCenter);
        rowLayout->addWidget(keyCell);
        auto* text = plainLabel(line.description, appFont(TextStyle::bodyMedium), palette::ink, row);
        text->setWordWrap(true);
        rowLayout->addWidget(text, 1);
        column->addWidget(row);
    }
    auto* scroll = new QScrollArea();
    // The list takes the width of the viewport, so long descriptions wrap; with the horizontal bar
    // off, text running past the edge could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    // Cleared again because QScrollArea::setWidget turns the background fill on, which would paint
    // over the dialog's surface.
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedWidth(kHelpWidth);
    // A list 300 pixels high asks for 300, one of 700 only for 480, and the rest can be scrolled
    // to.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 480));
    frame->setContent(scroll);
    QPointer<DialogFrame> guard(frame);
    auto* close = new AppButton(
        QStringLiteral("Kapat"),
        [guard] {
            // The route is looked up at the press, because it does not exist yet when the button
            // is made: openModal creates it further down.
            if (Route* route = guard ? enclosingRoute(guard) : nullptr)
                route->close(std::nullopt);
        },
        ButtonTone::secondary);
    close->setObjectName(QStringLiteral("shortcut-help-close"));
    frame->addAction(close);
    RouteOptions options;
    options.kind = RouteKind::dialog;
    options.name = QStringLiteral("shortcut-help");
    // The inset is added for both sides so that the content keeps its full width: with an inset of
    // 24 the limit is 468.
    options.maxWidth = kHelpWidth + 2 * currentTheme().dialogInset;
    Route* route = openModal(context, frame, std::move(options));
    // Suspends the caller's await until the route has its result, which is dropped, as the help
    // has nothing to answer.
    co_await route->result();
}

} // namespace ui
