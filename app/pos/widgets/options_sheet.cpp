/*
 * Builds the sheet on which a product's options are picked, with quantity, course, hold and note
 * when extras are on, and returns the result to an awaiting caller. The picks live in
 * `m_selection`: a row only reports its tap, `tap` passes it to the selection, and `refresh` then
 * redraws rows, rule colours, problem text and submit button from there. `submit` gathers a
 * `PosLineChoice` for the callback, with which `showOptionsSheet` stores it and closes the sheet.
 * `refresh` uses the problem label and the button unchecked, so the constructor calls it last.
 */
#include "pos/widgets/options_sheet.h"

#include "base/money.h"
#include "pos/models/wire.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/figures.h"
#include "ui/icons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace pos::kit {

namespace {

// Used both for the rule of a group that still lacks choices and for the problem text above the
// submit button.
const QColor kWarningColour = ui::toneColours(ui::StatusTone::warning).foreground;
const QColor kSelectedColour = ui::toneColours(ui::StatusTone::success).foreground;

/// One option: indicator (radio or check box), name, "+price" when the delta is at least 1 kuruş.
class OptionRow final : public QAbstractButton {
public:
    // `single` only decides whether a circle or a box is drawn; how many options may be on
    // together is left to the sheet's selection.
    OptionRow(const PosOption& option, bool single, std::function<void()> onTap, QWidget* parent)
        : QAbstractButton(parent)
        , m_name(option.name)
        , m_single(single)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("option-") + option.id);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A delta of 250 kuruş shows as "+" and the formatted amount; zero or a negative delta
        // leaves `m_price` empty, and the name then gets the whole width.
        if (option.priceDeltaKurus >= 1)
            m_price = QLatin1Char('+') + core::formatKurus(option.priceDeltaKurus);
        setAccessibleName(m_price.isEmpty() ? m_name : m_name + QStringLiteral(", ") + m_price);
        connect(this, &QAbstractButton::clicked, this, [this] { tapped(); });
        // An assistive technology toggles a check box without clicking it: that is a tap too.
        connect(this, &QAbstractButton::toggled, this, [this](bool on) {
            // Three toggles are not taps: the row's own `setChecked`, the flip that precedes
            // `clicked` (which reports the tap itself), and one that merely agrees with the known
            // selection.
            if (!m_syncing && !m_clicking && on != m_selected)
                tapped();
        });
    }

    // A disabled row stays an enabled widget that can still be focused and clicked; `m_disabled`
    // changes its colours and makes `tapped` drop the tap.
    void setState(bool selected, bool disabled)
    {
        m_selected = selected;
        m_disabled = disabled;
        showSelection();
        update();
    }
    [[nodiscard]] bool isRowDisabled() const { return m_disabled; }
    QSize sizeHint() const override { return {300, 48}; }

protected:
    // Qt flips the check here, before it emits `clicked`. The flag mutes the `toggled` handler
    // meanwhile; without it one click could be reported twice, and the second tap could undo the
    // first.
    void nextCheckState() override
    {
        m_clicking = true;
        QAbstractButton::nextCheckState();
        m_clicking = false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() && !m_disabled)
            p.fillRect(rect(), ui::palette::hover);
        // Selected wins over disabled, so a chosen option keeps its colour even when it cannot be
        // tapped.
        const QColor mark = m_selected ? kSelectedColour : (m_disabled ? ui::palette::hairline : ui::palette::muted);
        // A 22 px square centred on the row's height: in a 48 px row its top is 24 - 11 = 13. The
        // 2 px inset below leaves an 18 px circle or box.
        const QRectF indicator(11, height() / 2.0 - 11, 22, 22);
        p.setPen(QPen(mark, 2));
        p.setBrush(Qt::NoBrush);
        if (m_single) {
            p.drawEllipse(indicator.adjusted(2, 2, -2, -2));
            if (m_selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(mark);
                p.drawEllipse(indicator.center(), 5, 5);
            }
        } else {
            p.drawRoundedRect(indicator.adjusted(2, 2, -2, -2), 3, 3);
            if (m_selected) {
                p.fillRect(indicator.adjusted(2, 2, -2, -2), mark);
                ui::paintIcon(p, ui::Icon::check, indicator.adjusted(4, 4, -4, -4), ui::palette::surface);
            }
        }
        p.setFont(ui::appFont(14, QFont::Medium));
        p.setPen(m_disabled ? ui::palette::faint : ui::palette::ink);
        // `right` is where the name must end. In a 300 px row it starts at 292; a price 60 px wide
        // takes 232 to 292 and moves it to 220, so the name box, starting at 44, is 176 px wide
        // and longer names are elided.
        double right = width() - 8;
        if (!m_price.isEmpty()) {
            const QFont priceFont = ui::tabularFigures(ui::appFont(13, QFont::DemiBold));
            const double w = QFontMetricsF(priceFont).horizontalAdvance(m_price);
            p.setFont(priceFont);
            p.setPen(m_disabled ? ui::palette::faint : ui::palette::muted);
            p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, m_price);
            right -= w + 12;
            p.setFont(ui::appFont(14, QFont::Medium));
            p.setPen(m_disabled ? ui::palette::faint : ui::palette::ink);
        }
        const QRectF nameBox(44, 0, right - 44, height());
        p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(p.font()).elidedText(m_name, Qt::ElideRight, nameBox.width()));
    }

private:
    /// The selection decides what is shown; the tap goes to the sheet, which sets the state.
    void tapped()
    {
        // Qt has already flipped the check by now, so it is put back first; a tap that is refused
        // then leaves no false mark.
        showSelection();
        if (!m_disabled && m_onTap) {
            // The local copy keeps the callable alive through the call even if the tap replaces or
            // destroys the row's own; no member is touched afterwards.
            auto tap = m_onTap;
            tap();
        }
    }
    void showSelection()
    {
        // A `toggled` signal caused by this correction must not count as a tap.
        m_syncing = true;
        setChecked(m_selected);
        m_syncing = false;
    }

    QString m_name;
    QString m_price;
    bool m_single;
    bool m_syncing = false;
    bool m_clicking = false;
    std::function<void()> m_onTap;
    // Last state given by `setState`; the button's own checked flag is always brought back to
    // `m_selected`.
    bool m_selected = false;
    bool m_disabled = false;
};

} // namespace

// `m_selection` takes the initial ids from `m_options` because `options` has been moved from by
// then. Members are initialised in declaration order, so `m_options` must stay declared before
// `m_selection`.
OptionsSheet::OptionsSheet(QList<PosOptionGroup> groups, PosMenuProduct product, OptionsSheetOptions options,
                           std::function<void(const PosLineChoice&)> onSubmit, QWidget* parent)
    : QWidget(parent)
    , m_product(std::move(product))
    , m_options(std::move(options))
    , m_onSubmit(std::move(onSubmit))
    , m_selection(std::move(groups), m_options.initialOptionIds)
{
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const QList<PosOptionGroup>& all = m_selection.groups();
    for (int g = 0; g < all.size(); ++g) {
        const PosOptionGroup& group = all[g];
        GroupView view;
        const QList<PosOption> active = activeOptions(group);
        // A group without active options shows nothing but still gets an empty view, so that index
        // `g` means the same group in both lists. If group 1 of 0..2 is empty, group 2 still finds
        // its view at index 2.
        if (active.isEmpty()) {
            m_groupViews.append(view);
            continue;
        }
        auto* header = new QWidget(body);
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 12, 0, 4);
        headerRow->addWidget(ui::plainLabel(group.name, ui::appFont(15, QFont::Bold), ui::palette::ink, header), 1);
        view.rule = ui::plainLabel(optionRuleText(group), ui::appFont(12.5, QFont::DemiBold), ui::palette::muted, header);
        view.rule->setObjectName(QStringLiteral("option-rule-") + group.id);
        headerRow->addWidget(view.rule);
        column->addWidget(header);
        for (const PosOption& option : active) {
            const QString id = option.id;
            // The row captures the group's index and a copy of the id, not references to the
            // loop's objects, so its tap stays valid after the constructor returns.
            auto* row = new OptionRow(
                option, PosOptionSelection::isSingle(group), [this, g, id] { tap(g, id); }, body);
            column->addWidget(row);
            view.rows.append({id, row});
        }
        m_groupViews.append(view);
    }
    // Without extras none of these controls are built, and `choice` leaves the matching fields as
    // `PosLineChoice` sets them.
    if (m_options.showExtras) {
        column->addWidget(sheetLabel(QStringLiteral("Adet"), body));
        m_stepper = new QuantityStepper(
            m_quantity, 1, kLineQuantityMax,
            [this](qint64 value) {
                // The sheet holds the quantity: it stores the new value, hands it back to the
                // stepper, and refreshes because the submit label shows the total.
                m_quantity = value;
                m_stepper->setValue(value);
                refresh();
            },
            QStringLiteral("options-qty"), {}, body);
        column->addWidget(m_stepper);
        column->addWidget(sheetLabel(QStringLiteral("Kurs"), body));
        auto* courses = new QWidget(body);
        auto* courseRow = new QHBoxLayout(courses);
        courseRow->setContentsMargins(0, 0, 0, 0);
        courseRow->setSpacing(8);
        // Chips are appended in course order from 1, so the chip at index `i` stands for course `i
        // + 1`; `refresh` relies on this.
        for (qint64 c = 1; c <= kCourseMax; ++c) {
            auto* chip = new PosChoiceChip(
                QString::number(c), c == m_course,
                [this, c] {
                    m_course = c;
                    refresh();
                },
                courses);
            chip->setObjectName(QStringLiteral("options-course-") + QString::number(c));
            courseRow->addWidget(chip);
            m_courseChips.append(chip);
        }
        courseRow->addStretch();
        column->addWidget(courses);
        auto* holdBox = new QWidget(body);
        auto* holdColumn = new QVBoxLayout(holdBox);
        holdColumn->setContentsMargins(0, 12, 0, 4);
        holdColumn->setSpacing(0);
        m_holdSwitch = new QCheckBox(QStringLiteral("Beklet"), holdBox);
        m_holdSwitch->setObjectName(QStringLiteral("options-hold"));
        m_holdSwitch->setFont(ui::appFont(14, QFont::DemiBold));
        // No refresh is needed, as neither the submit label nor the problem text depends on the
        // hold flag.
        connect(m_holdSwitch, &QCheckBox::toggled, this, [this](bool on) { m_hold = on; });
        holdColumn->addWidget(m_holdSwitch);
        holdColumn->addWidget(
            ui::plainLabel(QStringLiteral("Mutfağa sonra gönderilir."), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, holdBox));
        column->addWidget(holdBox);
        PosTextField::Options note;
        note.label = QStringLiteral("Not");
        note.hint = QStringLiteral("Örn. soğansız");
        note.greatest = kLineNoteMax;
        note.lines = 1;
        note.optional = true;
        note.key = QStringLiteral("options-note");
        m_note = new PosTextField(note, body);
        column->addWidget(m_note);
    }
    column->addStretch();

    auto* footer = new QWidget();
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(8);
    m_problem = ui::plainLabel(QString(), ui::appFont(13, QFont::DemiBold), kWarningColour, footer);
    m_problem->setObjectName(QStringLiteral("options-problem"));
    m_problem->setWordWrap(true);
    footerColumn->addWidget(m_problem);
    // The label is empty until the `refresh` at the end of the constructor fills it in.
    m_submit = new ui::AppButton(
        QString(), [this] { submit(); }, ui::ButtonTone::primary, footer);
    m_submit->setObjectName(QStringLiteral("options-submit"));
    m_submit->setButtonSize(ui::ButtonSize::large);
    m_submit->setFullWidth(true);
    footerColumn->addWidget(m_submit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new PosSheetFrame(m_product.name, core::formatKurus(m_product.priceKurus), body, footer, QStringLiteral("options-sheet"), this);
    layout->addWidget(frame);
    refresh();
}

// `groupIndex` comes from a row built over this same list, so it is not range-checked. The whole
// sheet is refreshed because one tap may change the state of other rows too.
void OptionsSheet::tap(int groupIndex, const QString& optionId)
{
    m_selection.tap(m_selection.groups()[groupIndex], optionId);
    refresh();
}

// With extras the label carries the line total: a unit price of 15000 kuruş and quantity 3 append
// 45000 kuruş, formatted. Without extras there is no quantity to choose and only the action's name
// is shown.
QString OptionsSheet::submitLabel() const
{
    if (!m_options.showExtras)
        return m_options.actionLabel;
    return m_options.actionLabel + QStringLiteral(" · ") + core::formatKurus(m_selection.unitPriceKurus(m_product.priceKurus) * m_quantity);
}

PosLineChoice OptionsSheet::choice() const
{
    PosLineChoice choice;
    choice.optionIds = m_selection.orderedIds();
    if (m_options.showExtras) {
        // The note is read from its field only now, so typing needs no handler; one of blanks
        // alone is trimmed to nothing and not set.
        const QString note = jsTrim(m_note ? m_note->text() : QString());
        if (!note.isEmpty())
            choice.note = note;
        choice.quantity = m_quantity;
        choice.course = m_course;
        choice.hold = m_hold;
    }
    return choice;
}

void OptionsSheet::refresh()
{
    const QList<PosOptionGroup>& groups = m_selection.groups();
    // Groups and views are paired by index, which the empty views added in the constructor keep
    // true.
    for (int g = 0; g < groups.size() && g < m_groupViews.size(); ++g) {
        const PosOptionGroup& group = groups[g];
        GroupView& view = m_groupViews[g];
        // With two choices required and one made, 1 < 2 turns the rule to the warning colour; the
        // second choice returns it to muted.
        if (view.rule)
            ui::setTextColour(view.rule, m_selection.countOf(group) < requiredChoices(group) ? kWarningColour : ui::palette::muted);
        // The cast is unchecked: it holds because the constructor puts nothing but `OptionRow`
        // objects into `rows`.
        for (const auto& [id, row] : view.rows)
            static_cast<OptionRow*>(row)->setState(m_selection.isSelected(id), m_selection.isDisabled(group, id));
    }
    for (int i = 0; i < m_courseChips.size(); ++i)
        m_courseChips[i]->setSelected(i + 1 == m_course);
    // One answer drives the text, its visibility and the button, so the button is disabled exactly
    // when a reason is shown.
    const std::optional<QString> problem = m_selection.problem();
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    const QString label = submitLabel();
    m_submit->setLabel(label);
    m_submit->setAccessibleName(label);
    m_submit->setEnabled(!problem.has_value());
}

void OptionsSheet::submit()
{
    // Checked again here, so the callback never receives a selection that still has a problem,
    // whatever the button's state.
    if (m_selection.problem())
        return;
    // Gathered into a local before the callback runs, since the callback may close the sheet; no
    // member is used after it.
    const PosLineChoice result = choice();
    if (m_onSubmit)
        m_onSubmit(result);
}

QCoro::Task<std::optional<PosLineChoice>> showOptionsSheet(QWidget* context, QList<PosOptionGroup> groups, PosMenuProduct product,
                                                           OptionsSheetOptions options)
{
    // Shared by this coroutine and the submit callback: the choice travels through this slot,
    // while the sheet's own result only says that it closed with one.
    auto chosen = std::make_shared<std::optional<PosLineChoice>>();
    auto builder = [groups, product, options, chosen]() -> QWidget* {
        // The callback needs the sheet, which does not exist until its constructor has returned;
        // the holder is filled right after that. As a `QPointer` it turns null if the sheet is
        // destroyed, and the close is then skipped.
        auto holder = std::make_shared<QPointer<OptionsSheet>>();
        auto* sheet = new OptionsSheet(groups, product, options, [holder, chosen](const PosLineChoice& choice) {
            *chosen = choice;
            if (*holder)
                closePosSheet(*holder, QVariant(true));
        });
        *holder = sheet;
        return sheet;
    };
    auto opening = showPosSheet(context, builder);
    std::optional<QVariant> closed = co_await std::move(opening);
    // Both are required: a sheet closed without a result, or without a submitted choice, gives the
    // caller `nullopt`.
    if (!closed || !*chosen)
        co_return std::nullopt;
    // The first star opens the shared pointer, the second the optional, which the test above has
    // shown to be filled.
    co_return **chosen;
}

} // namespace pos::kit
