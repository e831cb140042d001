/*
 * Turns one sales summary into a scrollable page: range line, tiles, payment groups, channel
 * matrix, salon figures, days and delivery orders. The constructor reads the summary into facts,
 * builds the widgets from them, then listens to the sales model. Taps go back out through the
 * model's filters or through the caller's action callbacks. The figures stay as built, while the
 * gross caption, the order rows and the button states follow the model. The model's reload key is
 * stored at construction, and each model handler does nothing once the model has moved to another
 * key, so a page being replaced never mixes in newer data.
 */
#include "features/sales/sales_content.h"

#include "domain/statement_words.h"
#include "domain/statements/sales_model.h"
#include "domain/statements/sales_summary.h"
#include "printing/day_end_receipt.h"
#include "ui/buttons.h"
#include "ui/figures.h"
#include "ui/layout.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/statement_kit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace features::sales {

namespace {

// Used both down the page between cards and across the range row between its text and its button.
constexpr int kGap = 12;

QFont smallFont()
{
    return ui::appFont(ui::TextStyle::bodySmall);
}

QFont headingFont()
{
    return ui::appFont(11.5, QFont::Bold);
}

// The ignored horizontal policy lets a layout squeeze the label below its text width, where it is
// elided instead of widening the page. A caller whose text must keep its width, such as an amount
// beside a stretching name, sets the policy back to Preferred afterwards.
ui::ElidedLabel* cell(const QString& text, const QFont& font, const QColor& colour, Qt::Alignment align = Qt::AlignLeft)
{
    auto* label = new ui::ElidedLabel(text);
    label->setFont(font);
    label->setColour(colour);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// The key becomes the object name by which the card can be found, and the title doubles as its
// accessible name. The widgets in actions are passed on to the section card through its options,
// as matrixCards does with a channel's total.
ui::SectionCard* card(QWidget* body, const QString& title, const QString& key, const QString& subtitle = {}, QList<QWidget*> actions = {})
{
    ui::SectionCard::Options options;
    options.title = title;
    options.subtitle = subtitle;
    options.actions = std::move(actions);
    auto* section = new ui::SectionCard(body, options);
    section->setObjectName(key);
    section->setAccessibleName(title);
    return section;
}

QWidget* column(int spacing = 0)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return holder;
}

// The cast is unchecked, so pass a widget made by column(); any other widget may have no layout or
// one of another type.
QVBoxLayout* columnOf(QWidget* holder)
{
    return static_cast<QVBoxLayout*>(holder->layout());
}

// A line of text that is a link: tapping it runs the action.
class TextLink final : public QAbstractButton {
public:
    // The width policy is ignored so that a long text cannot widen its grid column; painting then
    // elides it to the width the column really gives. An empty callback is allowed and makes a tap
    // do nothing.
    TextLink(const QString& text, const QFont& font, std::function<void()> onTap)
    {
        setText(text);
        setAccessibleName(text);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        });
    }

    // The width is that of the uncut text. The layout ignores it because of the size policy, but
    // resizeEvent compares against it to learn whether the text is cut, so it must not be reduced
    // to the elided width.
    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()), metrics.height() + 8};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractButton::resizeEvent(event);
        // Cut to its column, the day is offered whole to the pointer and to screen readers.
        const bool cut = width() < sizeHint().width();
        // Both texts are cleared again when the link fits, so widening the window removes a
        // tooltip that only repeats what is visible.
        setToolTip(cut ? text() : QString());
        setAccessibleDescription(cut ? text() : QString());
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont shown = font();
        // Keyboard focus gets the same underline as the pointer, since nothing else drawn here
        // would show where the focus is. The eliding below measures with this underlined font, the
        // one that is painted.
        shown.setUnderline(underMouse() || hasFocus());
        painter.setFont(shown);
        painter.setPen(ui::palette::brand);
        const QFontMetrics metrics(shown);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text(), Qt::ElideRight, width()));
    }
};

// The filled part of a share: a bar 4 high with round ends.
class ShareBar final : public QWidget {
public:
    // Clamping keeps the bar inside its track: a negative share counts as 0 and shows the track
    // alone, and a share of 1.2 fills the bar exactly.
    explicit ShareBar(double share)
        : m_share(std::clamp(share, 0.0, 1.0))
    {
        setFixedHeight(4);
        // The bar lies inside a tappable row, and without this a press on it would not be handed
        // to that row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    [[nodiscard]] double share() const { return m_share; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::palette::brandTint);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
        // The pale track is already drawn at this point, so an empty share still shows as a bar.
        // Otherwise the fill is a part of the width: a share of 0.25 on a bar 200 wide gives 50.
        if (m_share <= 0)
            return;
        painter.setBrush(ui::palette::brand);
        painter.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 2, 2);
    }

private:
    double m_share;
};

// The label takes the spare width and is elided first, while the value keeps the width it asks
// for. Rows that need no name of their own pass an empty key. The inner names "label" and "value"
// repeat in each row, so look them up below the row and not below the page.
QWidget* labelValue(const QString& label, const QString& value, const QString& key, bool bold)
{
    auto* row = new QWidget;
    if (!key.isEmpty())
        row->setObjectName(key);
    row->setAccessibleName(label);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    const QFont font = ui::appFont(13, bold ? QFont::Bold : QFont::Medium);
    auto* left = cell(label, font, ui::palette::ink);
    left->setObjectName(QStringLiteral("label"));
    auto* right = cell(value, ui::tabularFigures(font), ui::palette::ink, Qt::AlignRight);
    right->setObjectName(QStringLiteral("value"));
    right->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(left, 1);
    layout->addWidget(right);
    return row;
}

QString money(qint64 kurus)
{
    return widgets::statementMoney(kurus);
}

} // namespace

// A structured payment detail wins over the plain payment kind. The kind is used when the detail
// is absent, null or anything other than an object. The wide and the narrow order rows both call
// this, so an order reads the same in either form.
QString salesOrderPayment(const Json& order)
{
    const Json& detail = core::field(order, "paymentDetail");
    if (detail.is_object())
        return domain::paymentDetailLabel(detail);
    return printing::salesPaymentLabel(core::textAt(order, "paymentKind"));
}

// --- SalesTapRow ---------------------------------------------------------------------------

SalesTapRow::SalesTapRow(std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , m_onTap(std::move(onTap))
{
    // The row is a button that holds child labels. Whoever fills it has to make those labels
    // transparent for the mouse, or presses on them may not arrive as clicks on the row.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

void SalesTapRow::paintEvent(QPaintEvent*)
{
    // At rest nothing is painted, so the card behind shows through. The highlight covers keyboard
    // focus as well as the pointer.
    if (!(underMouse() || hasFocus()))
        return;
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::hover);
}

// --- SalesContent --------------------------------------------------------------------------

SalesContent::SalesContent(Json summary, domain::SalesModel& model, bool compact, bool wide, SalesContentActions actions, QWidget* parent)
    : QWidget(parent)
    , m_summary(std::move(summary))
    , m_facts(domain::SalesFacts::of(m_summary))
    , m_model(model)
    , m_compact(compact)
    , m_wide(wide)
    , m_actions(std::move(actions))
    , m_key(model.reloadKey())
    , m_scroll(new QScrollArea(this))
{
    // The facts are computed from the stored summary in the initializer list, so the class must
    // declare the summary before the facts. The model is kept by reference and has to outlive this
    // widget.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setObjectName(QStringLiteral("sales-content"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("sales-content-body"));
    auto* layout = new QVBoxLayout(body);
    // placeBottomSpace works on this member, so it must be set before the call below.
    m_bodyLayout = layout;
    placeBottomSpace();
    layout->setSpacing(0);
    build(layout);
    layout->addStretch(1);
    m_scroll->setWidget(body);
    outer->addWidget(m_scroll);

    // The gross of the previous period can arrive after the page is built, and then only the
    // caption of the gross tile is rewritten. An empty period has no such tile, hence the null
    // test.
    connect(&m_model, &domain::SalesModel::previousGrossChanged, this, [this] {
        if (m_model.reloadKey() != m_key || !m_grossTile)
            return;
        m_grossTile->setCaption(domain::salesGrossCaption(m_facts.gross, m_model.previousGross()));
    });
    // These connections are made after build, which has already placed the orders known so far.
    // The signals bring only what comes later.
    connect(&m_model, &domain::SalesModel::ordersAppended, this, [this] { appendOrders(); });
    connect(&m_model, &domain::SalesModel::changed, this, [this] { applyModel(); });
    applyModel();
}

void SalesContent::placeBottomSpace()
{
    // Room on the right for the scroll bar, and under the last card so that it can be scrolled
    // clear of a floating tab bar (known once the content sits in the page).
    m_bodyLayout->setContentsMargins(0, 0, 10, ui::TabBarInset::of(this) + 24);
}

// At construction the content may have no page around it, which leaves the tab bar inset unknown.
// It is therefore measured again on each show, replacing the earlier margins and not adding to
// them.
void SalesContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeBottomSpace();
}

// Adds the sections from top to bottom. For an empty period it stops after the range line and the
// note, so the tile, order and "more" widgets are never made. The model handlers test those
// pointers for that reason.
void SalesContent::build(QVBoxLayout* layout)
{
    const domain::SalesFacts& facts = m_facts;
    layout->addWidget(rangeRow());
    if (facts.empty) {
        layout->addSpacing(20);
        auto* empty = widgets::statementEmpty(QStringLiteral("Bu dönemde satış yok."), ui::Icon::inbox);
        empty->setObjectName(QStringLiteral("sales-empty"));
        layout->addWidget(empty);
        return;
    }
    layout->addSpacing(8);
    std::vector<widgets::StatementTileData> tiles;
    for (const domain::SalesTile& tile : domain::salesTiles(m_summary, m_model.previousGross()))
        tiles.push_back({tile.title, tile.value, tile.caption, tile.key});
    auto* tileRow = new widgets::StatementTiles(tiles, m_compact);
    tileRow->setObjectName(QStringLiteral("sales-tiles"));
    // The gross tile is recognised by its place and not by its key. domain::salesTiles must
    // therefore return at least one tile and keep the gross one first, or later caption updates
    // would land on another figure.
    m_grossTile = tileRow->tiles().front();
    layout->addWidget(tileRow);

    const QStringList sideLines = domain::salesSideLines(core::objAt(m_summary, "totals"));
    // The first line has the plain key and the following ones carry their index: "sales-extras",
    // then "sales-extras-1", "sales-extras-2".
    for (int i = 0; i < sideLines.size(); ++i) {
        layout->addSpacing(8);
        layout->addWidget(
            widgets::statementNote(sideLines[i], i == 0 ? QStringLiteral("sales-extras") : QStringLiteral("sales-extras-") + QString::number(i)));
    }

    layout->addSpacing(kGap);
    layout->addWidget(paymentCard());
    layout->addSpacing(kGap);
    // Both forms carry the object name "sales-matrix", so a lookup works in either layout. The
    // same holds for the two day forms and "sales-days" below.
    layout->addWidget(m_wide ? matrixTable() : matrixCards());
    // Voided checks count too: with 0 checks and 2 voided ones the card still appears, since it
    // has a line for them. The test for the table must stay, because salonCard dereferences it
    // unchecked.
    if (facts.table && facts.checkCount + facts.voidedCheckCount > 0) {
        layout->addSpacing(kGap);
        layout->addWidget(salonCard());
    }
    // A single day would only repeat the totals above, so the breakdown needs a range of several
    // days and at least one row.
    if (facts.multiDay && !facts.dayRows.empty()) {
        layout->addSpacing(kGap);
        layout->addWidget(m_wide ? dayTable() : dayList());
    }
    layout->addSpacing(kGap);
    layout->addWidget(ordersCard());
}

QWidget* SalesContent::rangeRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    const QString rangeLine = printing::salesRangeLine(core::objAt(m_summary, "range"));
    if (m_compact) {
        // Beside the day-end button a phone has no room for the range on one line: it wraps
        // rather than losing its end.
        auto* range = widgets::statementNote(rangeLine, QStringLiteral("sales-range"));
        range->setMinimumHeight(30);
        layout->addWidget(range, 1, Qt::AlignVCenter);
    } else {
        auto* range = cell(rangeLine, smallFont(), ui::palette::muted);
        range->setObjectName(QStringLiteral("sales-range"));
        range->setMinimumHeight(30);
        layout->addWidget(range, 1);
    }
    const domain::SalesFacts& facts = m_facts;
    // The day-end report covers one day, so the button appears for a single day with sales, and
    // only when the caller allows printing. In other cases m_dayEnd is not assigned here, which is
    // why applyModel checks it.
    if (facts.singleDay && !facts.empty && m_actions.canPrint) {
        // The callback holds a guarded pointer that turns null when the content is destroyed, so a
        // late click does nothing. The other callbacks that reach into this widget follow the same
        // pattern.
        const QPointer<SalesContent> self(this);
        m_dayEnd = new ui::AppButton(
            QStringLiteral("Gün sonu raporu"),
            [self] {
                if (self && self->m_actions.printDayEnd)
                    self->m_actions.printDayEnd(self->m_summary);
            },
            ui::ButtonTone::secondary);
        m_dayEnd->setObjectName(QStringLiteral("sales-day-end"));
        m_dayEnd->setButtonSize(ui::ButtonSize::small);
        m_dayEnd->setLeadingIcon(ui::Icon::print);
        layout->addWidget(m_dayEnd);
    }
    return row;
}

// One tappable row per payment group, with name, count, sum and share bar, followed by indented
// plain rows for its brands.
QWidget* SalesContent::paymentCard()
{
    const domain::SalesFacts& facts = m_facts;
    QWidget* body = column(4);
    QVBoxLayout* rows = columnOf(body);
    if (facts.groupRows.empty())
        rows->addWidget(widgets::statementNote(QStringLiteral("Satış yok.")));
    domain::SalesModel* model = &m_model;
    for (const Json& group : facts.groupRows) {
        const QString code = core::textAt(group, "group");
        const qint64 amount = core::integerAt(group, "amountKurus");
        // The share is taken against the gross of the whole summary: 2500 of 10000 gives 0.25. A
        // gross of zero or less gives 0.0, which avoids a division by zero and draws an empty bar.
        const double share = facts.gross > 0 ? double(amount) / double(facts.gross) : 0.0;
        const QPointer<SalesContent> self(this);
        auto* row = new SalesTapRow([self, model, code] {
            // The model receives a list holding just this group, so the tap names one group and
            // does not add it to others.
            if (self)
                model->setPaymentGroups({code});
        });
        row->setObjectName(QStringLiteral("sales-payment-") + code);
        const QString label = domain::paymentGroupLabel(code);
        row->setAccessibleName(label);
        if (ui::isTouchDensity())
            row->setMinimumHeight(48);
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 6, 0, 6);
        lines->setSpacing(4);
        auto* first = new QHBoxLayout;
        first->setSpacing(0);
        auto* name = cell(label, ui::appFont(13, QFont::Bold), ui::palette::ink);
        // The press has to reach the row beneath. The same is set on the count and the sum, and
        // the share bar does it in its own constructor.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        first->addWidget(name, 1);
        auto* count = cell(QString::number(core::integerAt(group, "count")) + QStringLiteral(" işlem"), smallFont(), ui::palette::muted,
                           Qt::AlignRight);
        count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        count->setAttribute(Qt::WA_TransparentForMouseEvents);
        first->addWidget(count);
        first->addSpacing(12);
        auto* sum = cell(money(amount), ui::tabularFigures(ui::appFont(13, QFont::DemiBold)), ui::palette::ink, Qt::AlignRight);
        sum->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sum->setAttribute(Qt::WA_TransparentForMouseEvents);
        first->addWidget(sum);
        lines->addLayout(first);
        auto* bar = new ShareBar(share);
        bar->setObjectName(QStringLiteral("share-bar"));
        lines->addWidget(bar);
        rows->addWidget(row);

        // These are plain widgets and not tap rows: a brand has no filter of its own here. The
        // left margin of 16 sets them under their group.
        for (const Json& brand : core::rowsAt(group, "byBrand")) {
            const QString brandName = core::textAt(brand, "brand");
            auto* brandRow = new QWidget;
            brandRow->setObjectName(QStringLiteral("sales-brand-") + code + u'-' + brandName);
            auto* brandLayout = new QHBoxLayout(brandRow);
            brandLayout->setContentsMargins(16, 0, 0, 2);
            brandLayout->addWidget(
                cell(brandName + QStringLiteral(" (") + QString::number(core::integerAt(brand, "count")) + u')', smallFont(), ui::palette::muted), 1);
            auto* brandSum = cell(money(core::integerAt(brand, "amountKurus")), smallFont(), ui::palette::ink, Qt::AlignRight);
            brandSum->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            brandLayout->addWidget(brandSum);
            rows->addWidget(brandRow);
        }
    }
    return card(body, QStringLiteral("Ödeme tipi"), QStringLiteral("sales-payments"));
}

// The narrow form of the matrix has one card per channel, its total in the card's heading and its
// payment groups as lines. Unlike the rows of the wide table, these cards have no tap action.
QWidget* SalesContent::matrixCards()
{
    const domain::SalesFacts& facts = m_facts;
    QWidget* holder = column(8);
    holder->setObjectName(QStringLiteral("sales-matrix"));
    for (const Json& channel : facts.channelRows) {
        const QString source = core::textAt(channel, "source");
        const qint64 count = core::integerAt(channel, "count");
        QWidget* body = column(0);
        for (const Json& group : core::rowsAt(channel, "byGroup"))
            columnOf(body)->addWidget(
                new widgets::StatementAmountLine(domain::paymentGroupLabel(core::textAt(group, "group")), core::integerAt(group, "amountKurus")));
        auto* total = ui::plainLabel(money(core::integerAt(channel, "amountKurus")), ui::tabularFigures(ui::appFont(13, QFont::Bold)),
                                     ui::palette::ink);
        // Table sales are counted as checks ("adisyon"), and each other source as orders
        // ("sipariş").
        const QString subtitle = QString::number(count)
                                 + (source == QLatin1String("TABLE") ? QStringLiteral(" adisyon") : QStringLiteral(" sipariş"));
        columnOf(holder)->addWidget(card(body, domain::channelLabel(source), QStringLiteral("sales-matrix-") + source, subtitle, {total}));
    }
    return holder;
}

// The wide form puts channels in rows and payment groups in columns. Column 0 is the channel, 1
// the count, then one column per group, and the gross comes last.
QWidget* SalesContent::matrixTable()
{
    const domain::SalesFacts& facts = m_facts;
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const int groups = int(facts.groupCodes.size());
    // With 4 groups the group columns are 2 to 5 and the gross is column 6, so the rules span last
    // + 1 = 7 columns. With no groups the gross moves up to column 2.
    const int last = 2 + groups;
    // Weights ×10: "Kanal" 1.4, each group 1.0, "Ciro" 1.1; "Adet" is 64 wide.
    grid->setColumnStretch(0, 14);
    grid->setColumnMinimumWidth(1, 64);
    for (int g = 0; g < groups; ++g)
        grid->setColumnStretch(2 + g, 10);
    grid->setColumnStretch(last, 11);

    // The row counter is raised before each new line: headings in row 0, the rule in row 1, the
    // first channel in row 2. A line added in between must raise it too, or two lines share a grid
    // row.
    int row = 0;
    grid->addWidget(cell(QStringLiteral("Kanal"), headingFont(), ui::palette::muted), row, 0);
    grid->addWidget(cell(QStringLiteral("Adet"), headingFont(), ui::palette::muted, Qt::AlignRight), row, 1);
    for (int g = 0; g < groups; ++g)
        grid->addWidget(cell(domain::paymentGroupLabel(facts.groupCodes[g]), headingFont(), ui::palette::muted, Qt::AlignRight), row, 2 + g);
    grid->addWidget(cell(QStringLiteral("Ciro"), headingFont(), ui::palette::muted, Qt::AlignRight), row, last);
    grid->addWidget(widgets::statementRule(), ++row, 0, 1, last + 1);

    domain::SalesModel* model = &m_model;
    const QFont body13 = ui::appFont(13, QFont::Medium);
    const QFont bold13 = ui::appFont(13, QFont::Bold);
    const QFont bodyFigures = ui::tabularFigures(body13);
    const QFont boldFigures = ui::tabularFigures(bold13);
    for (const Json& channel : facts.channelRows) {
        ++row;
        const QString source = core::textAt(channel, "source");
        const QPointer<SalesContent> self(this);
        auto* link = new TextLink(domain::channelLabel(source), bold13, [self, model, source] {
            // A tap on the channel hands the model this one source as its filter, the counterpart
            // of the payment rows' group filter.
            if (self)
                model->setSources({source});
        });
        link->setObjectName(QStringLiteral("sales-matrix-") + source);
        grid->addWidget(link, row, 0);
        grid->addWidget(cell(QString::number(core::integerAt(channel, "count")), bodyFigures, ui::palette::ink, Qt::AlignRight), row, 1);
        const auto byGroup = core::rowsAt(channel, "byGroup");
        for (int g = 0; g < groups; ++g) {
            // Amounts are looked up by group code and not by position, so a channel that lists its
            // groups in another order still lands under the right headings. A zero is drawn as a
            // dash here, while the totals row prints it as money.
            const qint64 amount = domain::groupAmount(byGroup, facts.groupCodes[g]);
            grid->addWidget(cell(amount == 0 ? QStringLiteral("—") : money(amount), bodyFigures, ui::palette::ink, Qt::AlignRight), row, 2 + g);
        }
        grid->addWidget(cell(money(core::integerAt(channel, "amountKurus")), boldFigures, ui::palette::ink, Qt::AlignRight), row, last);
    }
    grid->addWidget(widgets::statementRule(), ++row, 0, 1, last + 1);
    ++row;
    auto* totalsLabel = cell(QStringLiteral("Toplam"), bold13, ui::palette::ink);
    totalsLabel->setObjectName(QStringLiteral("sales-matrix-total"));
    grid->addWidget(totalsLabel, row, 0);
    // The totals come from the summary's facts and are not added up from the rows above.
    grid->addWidget(cell(QString::number(facts.orderCount), boldFigures, ui::palette::ink, Qt::AlignRight), row, 1);
    for (int g = 0; g < groups; ++g)
        grid->addWidget(cell(money(domain::groupAmount(facts.groupRows, facts.groupCodes[g])), boldFigures, ui::palette::ink, Qt::AlignRight), row,
                        2 + g);
    grid->addWidget(cell(money(facts.gross), boldFigures, ui::palette::ink, Qt::AlignRight), row, last);
    return card(body, QStringLiteral("Kanal ve ödeme tipi"), QStringLiteral("sales-matrix"));
}

// Needs a summary that has table facts; build checks this before the call. The gross, guest and
// fiscal lines are always present, while the deductions appear only when they are above zero.
QWidget* SalesContent::salonCard()
{
    const domain::SalesFacts& facts = m_facts;
    const Json& table = *facts.table;
    QWidget* body = column(0);
    QVBoxLayout* rows = columnOf(body);
    rows->addWidget(labelValue(QStringLiteral("Ciro (") + QString::number(facts.checkCount) + QStringLiteral(" adisyon)"),
                               money(core::integerAt(table, "totalKurus")), QStringLiteral("sales-table-total"), true));
    rows->addWidget(
        labelValue(QStringLiteral("Kişi"), QString::number(core::integerAt(table, "guestCount")), QStringLiteral("sales-table-guests"), false));
    for (const Json& payment : core::rowsAt(table, "byPayment")) {
        // The brand is appended because one method can occur once per meal voucher brand. Method M
        // with brand B ends in "-M-B", and without a brand in "-M", which keeps the rows apart.
        QString key = QStringLiteral("sales-table-payment-") + core::textAt(payment, "method");
        const QString brand = core::textAt(payment, "mealVoucherBrand");
        if (!brand.isEmpty())
            key += u'-' + brand;
        rows->addWidget(
            labelValue(printing::salesSalonPaymentLabel(payment) + QStringLiteral(" (") + QString::number(core::integerAt(payment, "count")) + u')',
                       money(core::integerAt(payment, "amountKurus")), key, false));
    }
    if (const qint64 complimentary = core::integerAt(table, "complimentaryKurus"); complimentary > 0)
        rows->addWidget(labelValue(QStringLiteral("İkram"), money(complimentary), {}, false));
    // Two 64-bit amounts can overflow when added, so the sum is formed in 128 bits and cast back
    // only after the range test. Discounts of 300 and 200 give 500 and are shown as -500. A sum
    // that is zero, negative or too large gets no line.
    const __int128 discounts = __int128(core::integerAt(table, "lineDiscountKurus")) + core::integerAt(table, "checkDiscountKurus");
    if (discounts > 0 && discounts <= std::numeric_limits<qint64>::max())
        rows->addWidget(labelValue(QStringLiteral("İndirim"), money(-qint64(discounts)), {}, false));
    if (const qint64 voided = core::integerAt(table, "voidKurus"); voided > 0)
        rows->addWidget(labelValue(QStringLiteral("Ürün iptali"), money(voided), {}, false));
    // This line shows a number of checks, whereas the cancellation line above it shows an amount
    // of money.
    if (facts.voidedCheckCount > 0)
        rows->addWidget(labelValue(QStringLiteral("Adisyon iptali"), QString::number(facts.voidedCheckCount), {}, false));
    rows->addWidget(labelValue(QStringLiteral("Yazarkasa fişi kesilen"), money(core::integerAt(table, "fiscalIssuedKurus")),
                               QStringLiteral("sales-table-fiscal"), false));
    return card(body, QStringLiteral("Salon"), QStringLiteral("sales-table"), QStringLiteral("Masa ve hızlı satış adisyonları"));
}

// The narrow form makes each day a tappable header over a folded block that holds the payment
// groups and a button for opening that day. Each day folds by itself, so several can be open
// together.
QWidget* SalesContent::dayList()
{
    const domain::SalesFacts& facts = m_facts;
    QWidget* body = column(0);
    for (const Json& day : facts.dayRows) {
        const QString dayText = core::textAt(day, "day");
        auto* entry = column(0);
        auto* details = column(0);
        // Hidden explicitly, so it stays folded when the page is shown, until the header is
        // tapped.
        details->hide();
        const QPointer<QWidget> detailsGuard(details);
        auto* header = new SalesTapRow([detailsGuard] {
            // A header that can be tapped is itself on screen, so isVisible here tells just
            // whether the block is folded, and negating it toggles the block.
            if (detailsGuard)
                detailsGuard->setVisible(!detailsGuard->isVisible());
        });
        header->setObjectName(QStringLiteral("sales-day-") + dayText);
        const QString title = domain::salesDayLabel(dayText);
        header->setAccessibleName(title);
        header->setMinimumHeight(48);
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(0, 6, 0, 6);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto* titleLabel = cell(title, ui::appFont(13, QFont::Bold), ui::palette::ink);
        titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        titles->addWidget(titleLabel);
        auto* subtitle = cell(QString::number(core::integerAt(day, "count")) + QStringLiteral(" satış"), smallFont(), ui::palette::muted);
        subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        titles->addWidget(subtitle);
        headerLayout->addLayout(titles, 1);
        auto* sum = cell(money(core::integerAt(day, "amountKurus")), ui::tabularFigures(ui::appFont(13, QFont::Bold)), ui::palette::ink,
                         Qt::AlignRight);
        sum->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sum->setAttribute(Qt::WA_TransparentForMouseEvents);
        headerLayout->addWidget(sum);
        headerLayout->addWidget(new ui::IconView(ui::Icon::chevronDown, 18, ui::palette::faint));
        columnOf(entry)->addWidget(header);

        for (const Json& group : core::rowsAt(day, "byGroup"))
            columnOf(details)->addWidget(
                new widgets::StatementAmountLine(domain::paymentGroupLabel(core::textAt(group, "group")), core::integerAt(group, "amountKurus")));
        const QPointer<SalesContent> self(this);
        auto* open = new ui::AppButton(
            QStringLiteral("Bu günü aç"),
            [self, day] {
                if (self && self->m_actions.openDay)
                    self->m_actions.openDay(day);
            },
            ui::ButtonTone::ghost);
        open->setObjectName(QStringLiteral("sales-day-open-") + dayText);
        open->setButtonSize(ui::ButtonSize::small);
        columnOf(details)->addWidget(open, 0, Qt::AlignLeft);
        columnOf(entry)->addWidget(details);
        columnOf(body)->addWidget(entry);
    }
    return card(body, QStringLiteral("Günler"), QStringLiteral("sales-days"));
}

// The wide form works like matrixTable, but the gross stands in column 2, before the groups. A day
// opens directly from its link, with no unfolding step.
QWidget* SalesContent::dayTable()
{
    const domain::SalesFacts& facts = m_facts;
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const int groups = int(facts.groupCodes.size());
    // With 4 groups the last column is 6. With none it is 2, the gross column, and the rule still
    // spans all 3 columns.
    const int last = 3 + groups - 1;
    // Weights ×10: "Gün" 1.6, "Ciro" 1.1, each group 1.0; "Adet" is 56 wide.
    grid->setColumnStretch(0, 16);
    grid->setColumnMinimumWidth(1, 56);
    grid->setColumnStretch(2, 11);
    for (int g = 0; g < groups; ++g)
        grid->setColumnStretch(3 + g, 10);

    int row = 0;
    grid->addWidget(cell(QStringLiteral("Gün"), headingFont(), ui::palette::muted), row, 0);
    grid->addWidget(cell(QStringLiteral("Adet"), headingFont(), ui::palette::muted, Qt::AlignRight), row, 1);
    grid->addWidget(cell(QStringLiteral("Ciro"), headingFont(), ui::palette::muted, Qt::AlignRight), row, 2);
    for (int g = 0; g < groups; ++g)
        grid->addWidget(cell(domain::paymentGroupLabel(facts.groupCodes[g]), headingFont(), ui::palette::muted, Qt::AlignRight), row, 3 + g);
    grid->addWidget(widgets::statementRule(), ++row, 0, 1, std::max(last, 2) + 1);

    const QFont body13 = ui::appFont(13, QFont::Medium);
    const QFont bold13 = ui::appFont(13, QFont::Bold);
    const QFont bodyFigures = ui::tabularFigures(body13);
    const QFont boldFigures = ui::tabularFigures(bold13);
    for (const Json& day : facts.dayRows) {
        ++row;
        const QString dayText = core::textAt(day, "day");
        const QPointer<SalesContent> self(this);
        auto* link = new TextLink(domain::salesDayLabel(dayText), bold13, [self, day] {
            if (self && self->m_actions.openDay)
                self->m_actions.openDay(day);
        });
        link->setObjectName(QStringLiteral("sales-day-") + dayText);
        grid->addWidget(link, row, 0);
        grid->addWidget(cell(QString::number(core::integerAt(day, "count")), bodyFigures, ui::palette::ink, Qt::AlignRight), row, 1);
        grid->addWidget(cell(money(core::integerAt(day, "amountKurus")), boldFigures, ui::palette::ink, Qt::AlignRight), row, 2);
        const auto byGroup = core::rowsAt(day, "byGroup");
        for (int g = 0; g < groups; ++g) {
            // The lookup by code keeps each day's amounts under the headings, which come from the
            // groups of the whole period.
            const qint64 amount = domain::groupAmount(byGroup, facts.groupCodes[g]);
            grid->addWidget(cell(amount == 0 ? QStringLiteral("—") : money(amount), bodyFigures, ui::palette::ink, Qt::AlignRight), row, 3 + g);
        }
    }
    grid->addWidget(widgets::statementRule(), ++row, 0, 1, std::max(last, 2) + 1);
    ++row;
    grid->addWidget(cell(QStringLiteral("Toplam"), bold13, ui::palette::ink), row, 0);
    // As in the channel table, the totals are those of the summary, and not sums over the day
    // rows.
    grid->addWidget(cell(QString::number(facts.orderCount), boldFigures, ui::palette::ink, Qt::AlignRight), row, 1);
    grid->addWidget(cell(money(facts.gross), boldFigures, ui::palette::ink, Qt::AlignRight), row, 2);
    for (int g = 0; g < groups; ++g)
        grid->addWidget(cell(money(domain::groupAmount(facts.groupRows, facts.groupCodes[g])), boldFigures, ui::palette::ink, Qt::AlignRight), row,
                        3 + g);
    return card(body, QStringLiteral("Günler"), QStringLiteral("sales-days"));
}

namespace {

// The seven cells of a wide order row: 90, 90, the rest, 110, 190, 130, 110.
void orderCells(QHBoxLayout* layout, const QStringList& texts, bool heading, bool loss)
{
    // The -1 marks the column that stretches. The fixed columns add up to 720 and the spacer after
    // the channel takes 8, so a row 1000 wide leaves 272 for the channel. The heading and the rows
    // share this table, which keeps them aligned.
    static constexpr int widths[] = {90, 90, -1, 110, 190, 130, 110};
    const QFont font = heading ? headingFont() : ui::appFont(13, QFont::Medium);
    for (int i = 0; i < 7; ++i) {
        QColor colour = heading ? ui::palette::muted : ui::palette::ink;
        // Of the seven texts only the last, the outcome, turns to the danger colour, and never in
        // the heading.
        if (!heading && i == 6 && loss)
            colour = ui::toneColours(ui::StatusTone::danger).foreground;
        auto* label = cell(texts.value(i), i == 3 && !heading ? ui::tabularFigures(font) : font, colour, i == 3 ? Qt::AlignRight : Qt::AlignLeft);
        if (i == 2 && !heading) {
            // The channel takes what the fixed columns leave and is cut first: the pointer gets its
            // whole text over the cell (a press still reaches the row), a screen reader with it.
            label->setAccessibleDescription(texts.value(i));
        } else {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (widths[i] > 0) {
            // A fixed column asks for its width: an ignored width would count as none in the row's
            // layout, which then stacks the fixed columns on one another.
            label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            label->setFixedWidth(widths[i]);
            layout->addWidget(label);
        } else {
            layout->addWidget(label, 1);
            // Keeps the end of a long channel name from touching the amount column.
            layout->addSpacing(8);
        }
    }
}

} // namespace

// Builds one wide row as a real widget; the narrow layout uses narrowOrderRow instead.
QWidget* SalesContent::orderRow(const Json& order)
{
    const QString id = core::textAt(order, "id");
    const QString code = QStringLiteral("#") + core::textAt(order, "displayCode");
    const QString channel = domain::salesOrderChannel(order);
    const QString payment = salesOrderPayment(order);
    const QString outcome = core::textAt(order, "outcome");
    const qint64 amount = core::integerAt(order, "amountKurus");
    const QPointer<SalesContent> self(this);
    // The order is copied into the callback, so the row can open it later whatever happens to the
    // list it was read from.
    auto open = [self, order] {
        if (self && self->m_actions.openOrder)
            self->m_actions.openOrder(order);
    };
    auto* row = new SalesTapRow(open);
    row->setMinimumHeight(36);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    // The order of these texts must match the headings given in ordersCard, since orderCells knows
    // its columns by index alone: 2 is the channel, 3 the amount, 6 the outcome.
    orderCells(layout,
               {domain::salesOrderTime(order), code, channel, money(amount), payment,
                domain::salesFulfillmentLabel(core::textAt(order, "fulfillment")), domain::salesOutcomeLabel(outcome)},
               false, domain::salesOutcomeIsLoss(outcome));
    row->setObjectName(QStringLiteral("sales-order-") + id);
    row->setAccessibleName(code);
    return row;
}

// Describes a narrow row as plain data for the list to draw. It is called from a lambda that does
// not capture this, so it has to stay static. The key has the same form as the wide row's object
// name.
widgets::StatementRowData SalesContent::narrowOrderRow(const Json& order)
{
    const QString code = QStringLiteral("#") + core::textAt(order, "displayCode");
    const QString outcome = core::textAt(order, "outcome");
    widgets::StatementRowData row;
    row.key = QStringLiteral("sales-order-") + core::textAt(order, "id");
    row.title = code + QStringLiteral(" · ") + domain::salesOrderChannel(order);
    row.subtitle = QStringList {domain::salesOrderTime(order), salesOrderPayment(order), domain::salesOutcomeLabel(outcome)}.join(
        QStringLiteral(" · "));
    row.amountKurus = core::integerAt(order, "amountKurus");
    row.accessibleName = code;
    return row;
}

// Sets up one of two targets for the orders, a column of widgets when wide or a delegate-drawn
// list when narrow, then fills it through appendOrders. The empty note and the "more" row are
// always created, and applyModel decides whether they show.
QWidget* SalesContent::ordersCard()
{
    QWidget* body = column(0);
    QVBoxLayout* layout = columnOf(body);
    if (m_wide) {
        auto* heading = new QWidget;
        heading->setObjectName(QStringLiteral("sales-orders-heading"));
        auto* headingLayout = new QHBoxLayout(heading);
        headingLayout->setContentsMargins(0, 0, 0, 6);
        headingLayout->setSpacing(0);
        orderCells(headingLayout,
                   {QStringLiteral("Saat"), QStringLiteral("Sipariş"), QStringLiteral("Kanal"), QStringLiteral("Tutar"), QStringLiteral("Ödeme tipi"),
                    QStringLiteral("Teslimat"), QStringLiteral("Durum")},
                   true, false);
        layout->addWidget(heading);
        layout->addWidget(widgets::statementRule());
    }
    auto* noOrders = widgets::statementNote(QStringLiteral("Sipariş yok."), QStringLiteral("sales-orders-empty"));
    m_noOrders = noOrders;
    layout->addWidget(noOrders);
    if (m_wide) {
        auto* rows = column(0);
        m_orderRows = columnOf(rows);
        layout->addWidget(rows);
    } else {
        // Narrow rows are drawn by the list's delegate, only those in view: thousands of orders
        // cost no widget each.
        const QPointer<SalesContent> self(this);
        m_orderList = new widgets::StatementRowList([self](int row) {
            // The index arrives as a signed int, so it is tested for being negative before it is
            // converted and compared with the size. The orders are indexed by the same row numbers
            // that the list draws.
            if (self && self->m_actions.openOrder && row >= 0 && std::size_t(row) < self->m_narrowOrders->size())
                self->m_actions.openOrder((*self->m_narrowOrders)[std::size_t(row)]);
        });
        m_orderList->setObjectName(QStringLiteral("sales-order-list"));
        m_orderList->setAccessibleName(QStringLiteral("Paket siparişleri"));
        // The list shares this vector with m_narrowOrders, so orders pushed later are visible to
        // its row function. Always append to the same vector: putting a new one in m_narrowOrders
        // would leave the list reading the old one.
        const std::shared_ptr<const std::vector<Json>> orders = m_narrowOrders;
        // The list starts with no rows, and appendOrders grows it once the orders are in the
        // vector.
        m_orderList->setRows(0, [orders](int row) { return narrowOrderRow((*orders)[std::size_t(row)]); });
        layout->addWidget(m_orderList);
    }

    auto* moreRow = new QWidget;
    auto* moreLayout = new QHBoxLayout(moreRow);
    moreLayout->setContentsMargins(0, 8, 0, 0);
    domain::SalesModel* model = &m_model;
    m_more = new ui::AppButton(
        QStringLiteral("Daha fazla"), [model] { model->loadMore(); }, ui::ButtonTone::secondary);
    m_more->setObjectName(QStringLiteral("sales-more"));
    m_more->setButtonSize(ui::ButtonSize::small);
    moreLayout->addStretch(1);
    moreLayout->addWidget(m_more);
    moreLayout->addStretch(1);
    m_moreRow = moreRow;
    layout->addWidget(moreRow);

    // Has to come after all the widgets above exist: it needs the row target to add to, and it
    // ends in applyModel, which sets the note and the "more" button.
    appendOrders();
    return card(body, QStringLiteral("Paket siparişleri"), QStringLiteral("sales-orders"));
}

// Runs once while the card is built and again when the model reports more orders. It does nothing
// for an empty period, which has no row target, or when the model has moved to another key.
void SalesContent::appendOrders()
{
    if ((!m_orderRows && !m_orderList) || m_model.reloadKey() != m_key)
        return;
    // Only the rows not on screen yet are added; those on screen stay as they are.
    const auto add = [this](const Json& order) {
        if (m_orderList)
            m_narrowOrders->push_back(order);
        else
            m_orderRows->addWidget(orderRow(order));
        // This counter is both the number of rows placed and the index of the next one to fetch,
        // so it must rise exactly once for each row.
        ++m_orderRowsShown;
    };
    if (m_model.shownOrderCount() == 0) {
        // The model holds no page of this key (it was read before the model knew it): the
        // answer's own first page.
        if (m_orderRowsShown == 0) {
            for (const Json& order : m_facts.firstOrders)
                add(order);
        }
    } else {
        // With 50 rows placed and 80 held by the model, the visit starts at 50 and adds 30. If the
        // first rows came from the summary, this relies on the model's list beginning with those
        // same orders.
        m_model.visitShownOrders(m_orderRowsShown, add);
    }
    // The list is told its new length only after the vector is filled, because its row function
    // indexes the vector without a check.
    if (m_orderList)
        m_orderList->growTo(m_orderRowsShown);
    applyModel();
}

// Brings the buttons and the empty note in line with the model. It can be called at any time and
// as often as needed, because it sets states and adds nothing.
void SalesContent::applyModel()
{
    if (m_model.reloadKey() != m_key)
        return;
    if (m_dayEnd)
        m_dayEnd->setLoading(m_model.printingDayEnd());
    if (m_noOrders)
        m_noOrders->setVisible(m_orderRowsShown == 0);
    if (m_moreRow) {
        const domain::SalesFacts& facts = m_facts;
        // Once the model has an offset for the next page, its own answer counts. Before that the
        // summary decides: 50 rows placed of a total of 120 show the button, and 50 of 50 hide it.
        const bool more = m_model.nextOffset() > 0 ? m_model.moreAvailable() : m_orderRowsShown < facts.total;
        m_moreRow->setVisible(more);
        // m_more is used without a test of its own because ordersCard creates it before it sets
        // m_moreRow.
        m_more->setLoading(m_model.loadingMore());
    }
}

} // namespace features::sales
