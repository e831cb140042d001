/*
 * Builds Qt widgets for the hourly, waiter, payment and adjustment parts of a sales report and
 * changes them in place when another report arrives. For the bar cards, setReport turns the report
 * into plain row figures, finds the largest amount, and syncs keyed rows against it. The
 * adjustments view instead keeps its own copy of the report, and a new report, a chosen tab or a
 * request for more rows all end in refresh, which rebuilds tabs, rows and notices from that copy.
 * Both paths match rows by key, so repeated entries are given distinct keys before each sync.
 */
#include "features/pos_reports/report_views.h"

#include "base/money.h"
#include "features/pos_reports/report_texts.h"
#include "pos/models/display_texts.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/figures.h"
#include "ui/icons.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace features::pos_reports {

namespace {

QFont valueFont()
{
    return ui::tabularFigures(ui::appFont(13, QFont::Bold));
}

QFont smallFont()
{
    return ui::appFont(ui::TextStyle::bodySmall);
}

// Starts from 0, not from the first value, so an empty list or one without positive values gives
// 0, which ReportBar draws as a bare track. {-500, 1200} gives 1200.
qint64 largestOf(const QList<qint64>& values)
{
    qint64 max = 0;
    for (qint64 value : values)
        max = std::max(max, value);
    return max;
}

// Returns the box and hands its layout back through `layout`. With a null parent the box belongs
// to nobody yet, so the caller must pass it on to a widget that takes it in.
QWidget* column(QWidget* parent, QVBoxLayout** layout, int spacing = 0)
{
    auto* box = new QWidget(parent);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    *layout = lay;
    return box;
}

struct KindLook {
    ui::Icon icon;
    QColor colour;
};

// The switch has no default, so a compiler that checks enum coverage can point out a newly added
// kind. Such a kind gets the same help icon in amber as `unknown` until it has a case here.
KindLook kindLook(pos::PosSalesAdjustmentKind kind)
{
    const QColor red = ui::toneColours(ui::StatusTone::danger).foreground;
    const QColor blue = ui::toneColours(ui::StatusTone::info).foreground;
    const QColor amber = ui::toneColours(ui::StatusTone::warning).foreground;
    switch (kind) {
    case pos::PosSalesAdjustmentKind::lineVoid:
        return {ui::Icon::noEntry, red};
    case pos::PosSalesAdjustmentKind::complimentary:
        return {ui::Icon::giftCard, blue};
    case pos::PosSalesAdjustmentKind::discount:
        return {ui::Icon::percent, amber};
    case pos::PosSalesAdjustmentKind::paymentVoid:
        return {ui::Icon::moneyOff, red};
    case pos::PosSalesAdjustmentKind::checkVoid:
        return {ui::Icon::cancel, red};
    case pos::PosSalesAdjustmentKind::unknown:
        break;
    }
    return {ui::Icon::help, amber};
}

} // namespace

// ----- ReportBar

ReportBar::ReportBar(qint64 value, qint64 max, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString());
    setValues(value, max);
}

void ReportBar::setValues(qint64 value, qint64 max)
{
    // A max of 0 or less yields ratio 0 instead of a division by zero. The ratio is stored
    // unclamped, so a negative value stays negative here and fillWidth deals with it.
    const double ratio = max > 0 ? double(value) / double(max) : 0.0;
    // Exact comparison is enough: the same pair gives the same double, and a repaint is needed
    // only when the ratio moves. 50 of 100 followed by 200 of 400 stays 0.5 and repaints nothing.
    if (ratio == m_ratio)
        return;
    m_ratio = ratio;
    update();
}

// Zero or negative ratios leave the track bare, and ratios above 1 are cut to the full width. A
// small positive share is raised to the bar's height so that its rounded ends still form a full
// circle: at 200 by 10 pixels, a ratio of 0.01 would be 2 wide and becomes 10.
double ReportBar::fillWidth() const
{
    const double w = width();
    if (m_ratio * w <= 0)
        return 0;
    return std::max(std::clamp(m_ratio, 0.0, 1.0) * w, double(height()));
}

void ReportBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    p.setBrush(ui::palette::hover);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
    const double fill = fillWidth();
    if (fill > 0) {
        p.setBrush(ui::palette::brand);
        // The minimum from fillWidth can exceed a bar narrower than it is high, so the fill is
        // held to the widget's width here.
        p.drawRoundedRect(QRectF(0, 0, std::min(fill, double(width())), height()), radius, radius);
    }
}

// ----- ReportBarRow

namespace {

/// The row as one static text ("label: value") with nothing under it: its own texts and the
/// bar stay out of the accessible tree.
class ReportBarRowAccessible final : public QAccessibleWidget {
public:
    explicit ReportBarRowAccessible(QWidget* row)
        : QAccessibleWidget(row, QAccessible::StaticText)
    {
    }
    // These three overrides have to agree: no children, no child at any index, and no index for
    // any child. Otherwise a screen reader could still reach the two labels and the bar and read
    // the row twice.
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// Qt asks installed factories by class name, for widgets of every kind. Returning null for all but
// ReportBarRow lets Qt go on to its other factories, so those widgets keep their usual interface.
// The widget check makes the static_cast valid.
QAccessibleInterface* reportBarRowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(ReportBarRow::staticMetaObject.className()) && object && object->isWidgetType())
        return new ReportBarRowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

ReportBarRow::ReportBarRow(const QString& label, const QString& valueText, qint64 value, qint64 max, QWidget* parent)
    : QWidget(parent)
    , m_label(new ui::ElidedLabel(label, this))
    , m_bar(new ReportBar(value, max, this))
    , m_value(new ui::ElidedLabel(valueText, this))
{
    // A function-local static runs its initialiser once, so the first row built installs the
    // factory for the whole process and later rows skip it.
    static const bool accessible = [] {
        QAccessible::installFactory(reportBarRowAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    m_label->setFont(ui::appFont(ui::TextStyle::bodyMedium));
    m_value->setFont(valueFont());
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAccessibleName(label + QStringLiteral(": ") + valueText);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The row has no layout of its own and is taller in its narrow form, so the policy tells
    // parent layouts to ask heightForWidth instead of relying on one fixed hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReportBarRow::setValues(const QString& label, const QString& valueText, qint64 value, qint64 max)
{
    if (m_label->text() != label)
        m_label->setText(label);
    if (m_value->text() != valueText)
        m_value->setText(valueText);
    // Passed on even when this row's own figures are unchanged, because another row may have
    // raised or lowered the shared max. ReportBar itself drops calls that leave the ratio as it
    // was.
    m_bar->setValues(value, max);
    const QString accessible = label + QStringLiteral(": ") + valueText;
    if (accessibleName() != accessible)
        setAccessibleName(accessible);
}

QString ReportBarRow::label() const
{
    return m_label->text();
}

QString ReportBarRow::valueText() const
{
    return m_value->text();
}

// The label and the value use different fonts, so the taller one sets the line and neither is cut
// off.
int ReportBarRow::lineHeight() const
{
    // The labels' height hint is their font's line height; asking the hint itself would shape
    // the whole text on every layout pass just to read the height.
    return std::max(m_label->fontMetrics().height(), m_value->fontMetrics().height());
}

// Must mirror the geometry in arrange, including the 480 switch. With a 17-pixel line, the wide
// form needs max(17, 10) + 10 = 27. The narrow form needs 6 above, 17 for the text, 4 between, 10
// for the bar and 6 below, which makes 43.
int ReportBarRow::heightForWidth(int width) const
{
    const int line = lineHeight();
    if (width >= 480)
        return std::max(line, 10) + 10;
    return line + 4 + 10 + 12;
}

QSize ReportBarRow::sizeHint() const
{
    return {480, heightForWidth(480)};
}

void ReportBarRow::resizeEvent(QResizeEvent*)
{
    arrange();
}

// Places the three children by hand, since there is no layout. The constants 480, 10, 4 and 6 are
// tied to heightForWidth, so a change in one place needs the same change in the other.
void ReportBarRow::arrange()
{
    const int w = width();
    const int line = lineHeight();
    if (w >= 480) {
        // The label takes 26% of the width within 140 to 260, so bars of equally wide rows start
        // at the same x whatever their texts. At 480 the share is 124 and is raised to 140; from
        // 1000 on it stays at 260.
        const int labelWidth = std::clamp(int(0.26 * w), 140, 260);
        const int h = height();
        m_label->setGeometry(0, (h - line) / 2, labelWidth, line);
        const int barLeft = labelWidth + 12;
        // The bar gets what remains between the label and the fixed 110-pixel value column, with
        // 12 on either side. At 480 it starts at 152 and is 480 - 152 - 12 - 110 = 206 wide,
        // ending at 358, with the value at 370.
        const int barWidth = std::max(0, w - barLeft - 12 - 110);
        m_bar->setGeometry(barLeft, (h - 10) / 2, barWidth, 10);
        m_value->setGeometry(w - 110, (h - line) / 2, 110, line);
    } else {
        // The value takes the width it asks for plus 4 spare pixels, but never more than half the
        // row, so a long amount cannot push the label out. At 300 wide it is capped at 150, which
        // leaves 300 - 150 - 8 = 142 for the label.
        const int valueWidth = std::min(w / 2, m_value->sizeHint().width() + 4);
        m_label->setGeometry(0, 6, std::max(0, w - valueWidth - 8), line);
        m_value->setGeometry(w - valueWidth, 6, valueWidth, line);
        m_bar->setGeometry(0, 6 + line + 4, w, 10);
    }
}

// ----- HourChart

HourChart::HourChart(QList<pos::PosSalesHour> hours, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reports-hours-chart"));
    setFixedHeight(kChartHeight + 4 + 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setHours(std::move(hours));
}

void HourChart::setHours(QList<pos::PosSalesHour> hours)
{
    // An empty chart never takes this shortcut, so the constructor's first call still sets the
    // accessible name even when it passes no hours.
    if (!m_hours.isEmpty() && hours == m_hours)
        return;
    m_hours = std::move(hours);
    // Starts again from 0, so that a peak from the previous report does not keep the new columns
    // too low.
    m_max = 0;
    for (const pos::PosSalesHour& hour : m_hours)
        m_max = std::max(m_max, hour.netKurus);
    const QString description = describe(m_hours);
    if (accessibleName() != description)
        setAccessibleName(description);
    update();
}

// Works from the list alone, without a chart. When several hours share the peak the earliest in
// the list is named, and a list that is empty or has no positive net amount is described as having
// no sales.
QString HourChart::describe(const QList<pos::PosSalesHour>& hours)
{
    qint64 max = 0;
    for (const pos::PosSalesHour& hour : hours)
        max = std::max(max, hour.netKurus);
    if (max > 0) {
        for (const pos::PosSalesHour& hour : hours) {
            if (hour.netKurus == max)
                return QStringLiteral("Saatlik satış grafiği. En yoğun saat ") + reportHourText(hour.hour) + QStringLiteral(", ")
                       + core::formatKurus(max) + u'.';
        }
    }
    return QStringLiteral("Saatlik satış grafiği: satış yok.");
}

// paintEvent draws exactly this rectangle. The guard on m_max also keeps the division below away
// from zero, and hours with a zero or negative net amount have no column.
QRectF HourChart::columnRect(int index) const
{
    if (m_max <= 0 || index < 0 || index >= m_hours.size() || m_hours[index].netKurus <= 0)
        return {};
    const double slot = double(width()) / double(m_hours.size());
    const double h = kChartHeight;
    // The scale is 2 pixels short of the chart height: one stays free at the top and one holds the
    // baseline. The peak is therefore 138 high, from y = 1 to 139, and an hour with half the
    // peak's amount is 69 high and starts at 70.
    const double columnHeight = double(m_hours[index].netKurus) * (h - 2) / double(m_max);
    // The column fills the middle 64% of its slot, leaving 18% on each side. With 24 hours at 480
    // pixels a slot is 20 wide, so each column is 12.8 wide and begins 3.6 into its slot.
    return QRectF(index * slot + 0.18 * slot, h - 1 - columnHeight, 0.64 * slot, columnHeight);
}

// Centres a 24-pixel label box under the slot and keeps it inside the widget. At 480 pixels and 24
// hours, index 0 gives 0 + 10 - 12 = -2 and is moved to 0, while index 21 gives 418 and stays.
double HourChart::labelLeft(int index) const
{
    const double w = width();
    const double slot = m_hours.isEmpty() ? 0 : w / double(m_hours.size());
    const double left = index * slot + slot / 2 - 12;
    // Below 24 pixels the upper bound w - 24 would be negative, and std::clamp requires the lower
    // bound not to exceed the upper one, so this case is answered first.
    return w < 24 ? 0 : std::clamp(left, 0.0, w - 24);
}

void HourChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = kChartHeight;
    p.setPen(QPen(ui::palette::hairline, 1));
    // Drawn at half a pixel above the chart's foot so that the 1-pixel antialiased line covers one
    // pixel row instead of blurring over two.
    p.drawLine(QPointF(0, h - 0.5), QPointF(width(), h - 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(ui::palette::brand);
    for (int i = 0; i < m_hours.size(); ++i) {
        const QRectF box = columnRect(i);
        if (box.isEmpty())
            continue;
        // Upper corners rounded by 3, the foot square.
        const double r = std::min(3.0, std::min(box.width(), box.height()) / 2);
        QPainterPath path;
        path.moveTo(box.bottomLeft());
        path.lineTo(box.left(), box.top() + r);
        path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
        path.lineTo(box.right() - r, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
        path.lineTo(box.bottomRight());
        path.closeSubpath();
        p.drawPath(path);
    }
    p.setPen(ui::palette::muted);
    p.setFont(ui::tabularFigures(smallFont()));
    for (int i = 0; i < m_hours.size(); ++i) {
        // Tests the hour itself and not its position, so the labels stay right even if the list
        // does not start at hour 0.
        if (m_hours[i].hour % 3 != 0)
            continue;
        p.drawText(QRectF(labelLeft(i), h + 4, 24, 16), Qt::AlignCenter, pos::posTwoDigits(m_hours[i].hour));
    }
}

// ----- hours, waiters, payments

namespace {

/// One bar row's figures: `key` names the row among its siblings.
struct BarFigures {
    // Unique within one sync. It is what lets a row survive a reload, so it is built from the
    // entry's identity and never from its figures.
    QString key;
    QString objectName;
    QString label;
    QString valueText;
    // The raw amount that sets the bar's length; `valueText` is the same amount formatted for
    // reading.
    qint64 value = 0;
};

/// `key`, or `key#n` for its n-th repetition: an entry listed twice still gets a row of its own.
QString uniqueKey(QHash<QString, int>& seen, const QString& key)
{
    // operator[] inserts 0 for a key not seen before, so the first use returns the key unchanged.
    // Three entries with key "7" become "7", "7#1" and "7#2". `seen` has to be fresh for each
    // pass, or the numbering would carry on and rows would lose their keys.
    const int before = seen[key]++;
    return before == 0 ? key : key + u'#' + QString::number(before);
}

} // namespace

// Sets up the parts that differ by kind once; the figures come from setReport at the end. The kind
// is fixed for the widget's life, and m_chart exists for `hours` only.
ReportBarsView::ReportBarsView(Kind kind, const pos::PosSalesReport& report, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* layout = nullptr;
    QWidget* body = column(nullptr, &layout, kind == Kind::hours ? 4 : 2);
    ui::SectionCard::Options options;
    switch (kind) {
    case Kind::hours:
        m_chart = new HourChart({});
        // The chart goes into the layout before the rows are attached to that same layout, which
        // puts it above them.
        layout->addWidget(m_chart);
        m_rows.emplace(layout, 1);
        options.title = QStringLiteral("Saatlere göre net satış");
        options.subtitle = QStringLiteral("Adisyonun kapandığı saat");
        break;
    case Kind::waiters:
        m_rows.emplace(layout);
        options.title = QStringLiteral("Garsonlar");
        break;
    case Kind::payments:
        m_rows.emplace(layout);
        options.title = QStringLiteral("Ödemeler");
        options.subtitle = QStringLiteral("Toplam ") + core::formatKurus(0);
        break;
    }
    m_card = new ui::SectionCard(body, options);
    switch (kind) {
    case Kind::hours:
        m_card->setObjectName(QStringLiteral("reports-hours"));
        break;
    case Kind::waiters:
        m_card->setObjectName(QStringLiteral("reports-waiters"));
        break;
    case Kind::payments:
        m_card->setObjectName(QStringLiteral("reports-payments"));
        break;
    }
    outer->addWidget(m_card);
    // Has to come last, because setReport uses m_rows for every kind, m_chart for hours and m_card
    // for the payments total.
    setReport(report);
}

// Gathers all bars before touching any row, since each bar's length depends on the largest amount
// of the whole set.
void ReportBarsView::setReport(const pos::PosSalesReport& report)
{
    std::vector<BarFigures> bars;
    QHash<QString, int> seen;
    QList<qint64> scale; // the bars are drawn against the largest of these
    switch (m_kind) {
    case Kind::hours: {
        const QList<pos::PosSalesHour> hours = report.dayHours();
        m_chart->setHours(hours);
        for (const pos::PosSalesHour& hour : hours) {
            // Added before hours without checks are skipped, so the rows use the same maximum as
            // the chart, which receives all the hours.
            scale.append(hour.netKurus);
            if (hour.checks <= 0)
                continue;
            const QString key = QString::number(hour.hour);
            bars.push_back({uniqueKey(seen, key), QStringLiteral("reports-hour-") + key,
                            reportHourText(hour.hour) + QStringLiteral(" · ") + QString::number(hour.checks) + QStringLiteral(" adisyon"),
                            core::formatKurus(hour.netKurus), hour.netKurus});
        }
        break;
    }
    case Kind::waiters:
        for (const pos::PosSalesWaiter& waiter : report.waiters) {
            // Entries without a user id share the key "none"; if there are several, uniqueKey
            // still gives each a row.
            const QString key = waiter.userId.value_or(QStringLiteral("none"));
            scale.append(waiter.netKurus);
            bars.push_back({uniqueKey(seen, key), QStringLiteral("reports-waiter-") + key,
                            reportWaiterName(waiter) + QStringLiteral(" · ") + QString::number(waiter.checks) + QStringLiteral(" adisyon"),
                            core::formatKurus(waiter.netKurus), waiter.netKurus});
        }
        break;
    case Kind::payments: {
        qint64 total = 0;
        for (const pos::PosSalesPayment& payment : report.payments) {
            const QString key = QString::fromLatin1(pos::wireText(payment.method).data(), qsizetype(pos::wireText(payment.method).size()));
            scale.append(payment.amountKurus);
            bars.push_back({uniqueKey(seen, key), QStringLiteral("reports-payment-") + key,
                            pos::labelOf(payment.method) + QStringLiteral(" · ") + QString::number(payment.count),
                            core::formatKurus(payment.amountKurus), payment.amountKurus});
            total += payment.amountKurus;
        }
        // The total is known only after the loop, so it replaces the zero total the constructor
        // put in the subtitle.
        m_card->setSubtitle(QStringLiteral("Toplam ") + core::formatKurus(total));
        break;
    }
    }
    const qint64 max = largestOf(scale);
    // Both callbacks carry the new max. Kept rows need it as much as new ones: if the largest
    // amount goes from 1000 to 2000, a row still at 500 must shrink from half to a quarter.
    m_rows->sync(
        bars, [](const BarFigures& bar) { return bar.key; },
        [max](const BarFigures& bar) {
            auto* row = new ReportBarRow(bar.label, bar.valueText, bar.value, max);
            row->setObjectName(bar.objectName);
            return row;
        },
        [max](ReportBarRow& row, const BarFigures& bar) { row.setValues(bar.label, bar.valueText, bar.value, max); });
}

// ----- adjustments

AdjustmentTexts adjustmentTexts(const pos::PosSalesAdjustment& a, bool manyDays)
{
    AdjustmentTexts t;
    // A line name wins over the kind, so any adjustment tied to one line is named after that line.
    // The kind decides only when there is none, and kinds other than payment void and discount
    // then read as the whole check.
    if (a.lineName) {
        // A missing quantity counts as 1, and the multiplier appears from 2 on: "Çay" with
        // quantity 3 becomes "Çay ×3", with 1 it stays "Çay".
        const qint64 quantity = a.quantity.value_or(1);
        t.what = *a.lineName + (quantity >= 2 ? QStringLiteral(" ×") + QString::number(quantity) : QString());
    } else if (a.kind == pos::PosSalesAdjustmentKind::paymentVoid) {
        t.what = a.method ? pos::labelOf(*a.method) : QStringLiteral("Ödeme");
    } else if (a.kind == pos::PosSalesAdjustmentKind::discount) {
        t.what = QStringLiteral("Adisyon indirimi");
    } else {
        t.what = QStringLiteral("Adisyonun tamamı");
    }
    // The date is added only when the report covers several days; within a single day it would be
    // the same on every row.
    t.when = manyDays ? pos::posBusinessDateText(a.businessDate) + u' ' + pos::posClockText(a.at) : pos::posClockText(a.at);
    // Three cases are kept apart: a known name, an id whose name is missing, and no person
    // recorded at all.
    if (a.byName)
        t.who = *a.byName;
    else if (a.byUserId)
        t.who = QStringLiteral("Bilinmeyen personel");
    else
        t.who = QStringLiteral("Kaydedilmedi");
    t.line1 = pos::labelOf(a.kind) + QStringLiteral(" · ") + t.what;
    t.line2 = QStringList {reportCheckText(a), t.when, t.who}.join(QStringLiteral(" · "));
    // An empty reason is treated like a missing one, so neither the row nor the spoken text shows
    // a bare "Gerekçe:" heading.
    if (a.reason && !a.reason->isEmpty())
        t.reason = *a.reason;
    t.amount = core::formatKurus(a.amountKurus);
    t.accessible = pos::labelOf(a.kind) + QStringLiteral(": ") + t.what + QStringLiteral(", ") + t.amount + QStringLiteral(". ") + t.line2 + u'.';
    if (t.reason)
        t.accessible += QStringLiteral(" Gerekçe: ") + *t.reason + u'.';
    return t;
}

/// One adjustment: the kind's icon, what, where and who, the reason when given, the amount, and
/// a hairline under it. The inner row carries the words for screen readers and the position in
/// the list as its control key.
class AdjustmentRow final : public QWidget {
public:
    // Builds an empty row with a placeholder icon and no texts; setAdjustment must run before the
    // row has anything to show.
    AdjustmentRow()
    {
        auto* wrap = new QVBoxLayout(this);
        wrap->setContentsMargins(0, 0, 0, 0);
        wrap->setSpacing(0);
        m_row = new QWidget();
        auto* line = new QHBoxLayout(m_row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(12);
        m_icon = new ui::IconView(ui::Icon::help, 20, QColor());
        line->addWidget(m_icon, 0, Qt::AlignTop);
        QVBoxLayout* textsLayout = nullptr;
        QWidget* textColumn = column(m_row, &textsLayout, 2);
        m_first = new ui::WrappedText(QString(), 2);
        m_first->setFont(ui::appFont(13, QFont::Bold));
        textsLayout->addWidget(m_first);
        m_second = new ui::WrappedText();
        m_second->setFont(smallFont());
        m_second->setColour(ui::palette::muted);
        textsLayout->addWidget(m_second);
        m_reason = new ui::WrappedText();
        m_reason->setFont(smallFont());
        // Hidden from the start so that it takes no space; setAdjustment shows it when there is a
        // reason.
        m_reason->hide();
        textsLayout->addWidget(m_reason);
        line->addWidget(textColumn, 1);
        m_amount = new QLabel();
        m_amount->setFont(valueFont());
        // Plain text keeps QLabel from guessing the format and reading the content as markup.
        m_amount->setTextFormat(Qt::PlainText);
        line->addWidget(m_amount, 0, Qt::AlignTop);
        auto* rule = new QFrame();
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(ui::palette::hairline)));
        wrap->addWidget(m_row);
        wrap->addWidget(rule);
    }

    // Fills a new row and refreshes a kept one alike, so it has to set everything that can differ,
    // including hiding a reason left from before. `index` is the position in the visible list, not
    // in the report, so a row's object name changes when it moves.
    void setAdjustment(const pos::PosSalesAdjustment& adjustment, bool manyDays, int index)
    {
        const AdjustmentTexts texts = adjustmentTexts(adjustment, manyDays);
        const QString key = QStringLiteral("reports-adjustment-") + QString::number(index);
        if (m_row->objectName() != key)
            m_row->setObjectName(key);
        if (m_row->accessibleName() != texts.accessible)
            m_row->setAccessibleName(texts.accessible);
        const KindLook look = kindLook(adjustment.kind);
        m_icon->setIcon(look.icon);
        m_icon->setColour(look.colour);
        setText(m_first, texts.line1);
        setText(m_second, texts.line2);
        const QString reason = texts.reason ? QStringLiteral("Gerekçe: ") + *texts.reason : QString();
        setText(m_reason, reason);
        m_reason->setVisible(texts.reason.has_value());
        if (m_amount->text() != texts.amount)
            m_amount->setText(texts.amount);
    }

private:
    // Leaves the label alone when the wording is the same, so reloading an unchanged report does
    // not disturb kept rows.
    static void setText(ui::WrappedText* label, const QString& text)
    {
        if (label->text() != text)
            label->setText(text);
    }

    QWidget* m_row;
    ui::IconView* m_icon;
    ui::WrappedText* m_first;
    ui::WrappedText* m_second;
    ui::WrappedText* m_reason;
    QLabel* m_amount;
};

namespace {

/// What names an adjustment among the report's: its kind, check, moment and line (and its
/// repetition, for two alike).
QString adjustmentKey(QHash<QString, int>& seen, const pos::PosSalesAdjustment& a)
{
    const std::string_view kind = pos::wireText(a.kind);
    return uniqueKey(
        seen, QStringList {QString::fromUtf8(kind.data(), qsizetype(kind.size())), a.checkId, a.at, a.lineName.value_or(QString())}.join(u'|'));
}

// The inverse of the lookup in select: no filter is "all", and a kind is its wire text. Both must
// use the same ids, or the active tab would not match the filter.
QString kindTabId(const std::optional<pos::PosSalesAdjustmentKind>& kind)
{
    if (!kind)
        return QStringLiteral("all");
    const std::string_view wire = pos::wireText(*kind);
    return QString::fromUtf8(wire.data(), qsizetype(wire.size()));
}

} // namespace

AdjustmentsReport::AdjustmentsReport(const pos::PosSalesReport& report, QWidget* parent)
    : QWidget(parent)
    , m_report(report)
{
    setObjectName(QStringLiteral("reports-adjustments"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_truncated.emplace(layout);
    // The tab and button callbacks hold this guarded pointer instead of `this`. QPointer turns
    // null when the widget is destroyed, so a late call does nothing.
    const QPointer<AdjustmentsReport> self(this);
    m_tabs = new ui::FilterTabs(
        {}, QString(),
        [self](const QString& id) {
            if (self)
                self->select(id);
        },
        QStringLiteral("reports-kind-"));
    layout->addWidget(m_tabs);
    auto* bodyHolder = new QWidget();
    auto* body = new QVBoxLayout(bodyHolder);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    m_empty = new ui::EmptyState(QStringLiteral("İptal, ikram veya indirim yok."));
    m_empty->setObjectName(QStringLiteral("reports-adjustments-empty"));
    body->addWidget(m_empty);
    QVBoxLayout* list = nullptr;
    QWidget* listBox = column(nullptr, &list);
    m_rows.emplace(list);
    m_listCard = new ui::SectionCard(listBox);
    body->addWidget(m_listCard);
    m_more = new ui::AppButton(QString(), [self] {
        if (self)
            self->showMore();
    });
    m_more->setTone(ui::ButtonTone::secondary);
    m_more->setObjectName(QStringLiteral("reports-adjustments-more"));
    body->addWidget(m_more, 0, Qt::AlignLeft);
    layout->addWidget(bodyHolder);
    // Runs last because it touches every child and both row sets created above.
    refresh();
}

void AdjustmentsReport::setReport(const pos::PosSalesReport& report)
{
    m_report = report;
    refresh();
}

// Returns positions in m_report.adjustments, not the entries themselves, so the result is valid
// only until the next setReport. refresh uses the same positions to look up keys.
QList<int> AdjustmentsReport::filtered() const
{
    QList<int> indexes;
    for (int i = 0; i < m_report.adjustments.size(); ++i) {
        if (!m_filter || m_report.adjustments[i].kind == *m_filter)
            indexes.append(i);
    }
    return indexes;
}

void AdjustmentsReport::select(const QString& tabId)
{
    if (tabId == QLatin1String("all")) {
        m_filter.reset();
    } else {
        // Set before the search so that an id missing from the table ends up as the `unknown` kind
        // and not as no filter, which would show everything.
        m_filter = pos::PosSalesAdjustmentKind::unknown;
        for (const auto& entry : pos::WireEnumTable<pos::PosSalesAdjustmentKind>::entries) {
            if (QString::fromUtf8(entry.wire.data(), qsizetype(entry.wire.size())) == tabId)
                m_filter = entry.value;
        }
    }
    // A newly chosen tab starts again at the first 200 rows, whereas setReport leaves the number
    // as it is.
    m_shown = 200;
    refresh();
}

void AdjustmentsReport::showMore()
{
    // May run past the number of rows; refresh caps it. With 450 matching rows two presses give
    // 600, and 450 are shown.
    m_shown += 200;
    refresh();
}

void AdjustmentsReport::syncTabs()
{
    // Tabs: "Tümü", then each kind that occurs, in the order of the kind table.
    std::vector<ui::FilterTabs::Tab> tabs {{QStringLiteral("all"), QStringLiteral("Tümü"), QVariant(qint64(m_report.adjustments.size()))}};
    // Counts cover the whole report and ignore the filter, so the numbers on the tabs stay the
    // same while the user switches between them.
    for (const auto& entry : pos::WireEnumTable<pos::PosSalesAdjustmentKind>::entries) {
        const qint64 count = std::count_if(m_report.adjustments.begin(), m_report.adjustments.end(),
                                           [&](const pos::PosSalesAdjustment& a) { return a.kind == entry.value; });
        if (count > 0)
            tabs.push_back({QString::fromUtf8(entry.wire.data(), qsizetype(entry.wire.size())), pos::labelOf(entry.value), QVariant(count)});
    }
    m_tabs->setTabs(tabs, kindTabId(m_filter));
}

// Brings every part in line with m_report, m_filter and m_shown. It can be called any number of
// times, and whatever changes one of those three has to call it afterwards.
void AdjustmentsReport::refresh()
{
    std::optional<QString> truncated;
    if (m_report.adjustmentsTruncated)
        truncated = QStringLiteral("Çok fazla kayıt var; ilk 5000 kayıt gösteriliyor. Daha kısa bir aralık seçin.");
    m_truncated->syncText(truncated, [](const QString& text) {
        auto* banner = new ui::InlineBanner(text, ui::StatusTone::warning);
        banner->setObjectName(QStringLiteral("reports-adjustments-truncated"));
        return banner;
    });
    syncTabs();

    const QList<int> rows = filtered();
    const int count = std::min<int>(m_shown, int(rows.size()));
    const bool manyDays = m_report.from != m_report.to;
    QHash<QString, int> seen;
    std::vector<int> shown;
    for (int i = 0; i < count; ++i)
        shown.push_back(rows[i]);
    // Keys are taken over the whole report, so that a row keeps its key under any filter.
    QStringList keyOf;
    // Filled in report order, so keyOf[i] belongs to adjustments[i] and the row indexes can be
    // used on it directly. Numbering repetitions over the filtered rows alone would make their
    // keys depend on the filter.
    for (const pos::PosSalesAdjustment& adjustment : m_report.adjustments)
        keyOf.append(adjustmentKey(seen, adjustment));
    int position = 0;
    // New rows are created blank and get their content from the last callback. `position` counts
    // the calls to that callback, so the rows' object names follow the visible order only if it
    // runs once per row from top to bottom.
    m_rows->sync(
        shown, [&keyOf](int index) { return keyOf[index]; }, [](int) { return new AdjustmentRow(); },
        [&](AdjustmentRow& row, int index) { row.setAdjustment(m_report.adjustments[index], manyDays, position++); });
    m_empty->setVisible(rows.isEmpty());
    m_listCard->setVisible(!rows.isEmpty());
    // Counts only rows that pass the filter: 450 matches with 200 shown leave 250 for the button's
    // label. At 0 the button is hidden and its label no longer matters.
    const int remaining = int(rows.size()) - count;
    if (remaining > 0)
        m_more->setLabel(QStringLiteral("Daha fazla göster (") + QString::number(remaining) + QStringLiteral(" kayıt daha)"));
    m_more->setVisible(remaining > 0);
}

} // namespace features::pos_reports
