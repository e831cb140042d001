/*
 * Lets the user pick a check, a table, lines to move or a held course, each in a sheet of its own.
 * Each show function hands `runPosSheet` a factory that builds the sheet around a `done` callback;
 * a tapped row or the submit button calls `done` with the choice, and the coroutine returns what
 * `runPosSheet` gives back. Nothing here sends a command: acting on the choice is left to the
 * caller. Most sheets are built once from the data at hand, while the move-lines sheet keeps its
 * own state and redraws from it after every change.
 */
#include "pos/widgets/check_pickers.h"

#include "pos/client/pos_store.h"
#include "pos/models/check_lists.h"
#include "pos/models/display_texts.h"
#include "pos/widgets/check_sheets.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "pos/widgets/product_picker.h"
#include "ui/buttons.h"
#include "ui/flow_layout.h"
#include "ui/keyed_rows.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace pos::kit {

using ui::Icon;

namespace {

QLabel* bodyText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Names typed by users end up in such labels elsewhere in a sheet; plain text keeps Qt from
    // reading characters like "<" as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui::appFont(ui::TextStyle::bodyMedium));
    return label;
}

// Makes the empty body of a sheet and hands its layout back through `layout`. The body has no
// parent yet; each caller passes it on to its `PosSheetFrame`.
QWidget* column(QVBoxLayout** layout)
{
    auto* body = new QWidget();
    *layout = new QVBoxLayout(body);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(6);
    return body;
}

QWidget* chevron()
{
    return new ui::IconView(Icon::chevronRight, 20, ui::palette::faint);
}

// With number 42 this gives the check's title followed by " · Adisyon 42", so that two checks with
// the same title can be told apart.
QString checkTitleNumber(const PosCheck& check)
{
    return posCheckTitle(check) + QStringLiteral(" · Adisyon ") + QString::number(check.number);
}

/// A table of the table picker: its name over "Şu anki", "Dolu" or "Boş".
class TableChoice final : public QAbstractButton {
public:
    TableChoice(const QString& name, const QString& state, bool current, bool occupied, std::function<void()> onTap, QWidget* parent)
        : QAbstractButton(parent)
        , m_name(name)
        , m_state(state)
        , m_current(current)
        , m_occupied(occupied)
    {
        // The button paints its own text and leaves the text of `QAbstractButton` empty, so
        // assistive tools have only this name to read.
        setAccessibleName(name + QStringLiteral(", ") + state);
        // A disabled button emits no `clicked`, so the table the check is already on cannot be
        // chosen as its target.
        setEnabled(!current);
        setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [onTap] {
            if (onTap)
                onTap();
        });
    }
    [[nodiscard]] QSize sizeHint() const override { return {96, 60}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts a 1 px line on whole pixels. At 96 × 60 the box runs from
        // (0.5, 0.5) to (95.5, 59.5), which makes it 95 wide and 59 high.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = ui::palette::surface;
        QColor border = ui::palette::strongLine;
        // Being current wins over being occupied: a table that is both is drawn in the grey of a
        // disabled choice, not in the brand colours.
        if (m_current) {
            fill = ui::palette::page;
            border = ui::palette::hairline;
        } else if (m_occupied) {
            fill = ui::palette::brandTint;
            border = ui::palette::brand;
        }
        p.setPen(QPen(border, m_occupied && !m_current ? 1.5 : 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 10, 10);
        p.setPen(m_current ? ui::palette::faint : ui::palette::ink);
        p.setFont(ui::appFont(15, QFont::Bold));
        // The name sits at the bottom of the upper half and the state at the top of the lower
        // half. At 96 × 60 the name's area ends at y = 30 and the state's begins at y = 32, and
        // the name is cut with an ellipsis beyond 87 px. Both areas derive from the box, so they
        // follow a change of size.
        p.drawText(box.adjusted(4, 6, -4, -box.height() / 2), Qt::AlignHCenter | Qt::AlignBottom,
                   p.fontMetrics().elidedText(m_name, Qt::ElideRight, int(box.width()) - 8));
        p.setFont(ui::appFont(ui::TextStyle::labelSmall));
        p.setPen(m_current ? ui::palette::faint : ui::palette::muted);
        p.drawText(box.adjusted(4, box.height() / 2 + 2, -4, -4), Qt::AlignHCenter | Qt::AlignTop, m_state);
    }

private:
    QString m_name;
    QString m_state;
    bool m_current;
    bool m_occupied;
};

} // namespace

// ----- table checks -------------------------------------------------------------------------

QCoro::Task<std::optional<TableChecksChoice>> showTableChecksSheet(QWidget* context, bool canOpenNew, QList<PosCheck> checks, QString subtitle,
                                                                   QString title)
{
    // The factory captures its data by value, so it does not depend on the parameters. A choice
    // that holds no id means "open a new check", which differs from the empty optional this
    // function can return when nothing was chosen.
    std::function<QWidget*(std::function<void(const TableChecksChoice&)>)> make =
        [canOpenNew, checks, subtitle, title](std::function<void(const TableChecksChoice&)> done) -> QWidget* {
        QVBoxLayout* rows = nullptr;
        QWidget* body = column(&rows);
        if (canOpenNew) {
            auto* row = new PickerRow(
                QStringLiteral("+ Ayrı hesap aç"), QStringLiteral("Aynı masada başka müşteri"), nullptr, Icon::personAdd,
                [done] { done(TableChecksChoice {std::nullopt}); }, body);
            row->setObjectName(QStringLiteral("table-check-new"));
            rows->addWidget(row);
        }
        for (const PosCheck& check : checks) {
            // Joined below with " · ", so a check with a waiter and a requested bill reads
            // "Garson: … · Hesap istendi". With neither, the list is empty and the row gets an
            // empty second text.
            QStringList parts;
            if (check.waiterName && !check.waiterName->isEmpty())
                parts.append(QStringLiteral("Garson: ") + *check.waiterName);
            if (check.billRequestedAt)
                parts.append(QStringLiteral("Hesap istendi"));
            // The callback runs long after this loop has moved on, so it keeps a copy of the id
            // and not the loop's reference.
            const QString id = check.id;
            auto* row = new PickerRow(
                posCheckSummary(check), parts.join(QStringLiteral(" · ")), chevron(), Icon::receipt, [done, id] { done(TableChecksChoice {id}); },
                body);
            row->setObjectName(QStringLiteral("table-check-") + check.id);
            rows->addWidget(row);
        }
        rows->addStretch(1);
        return new PosSheetFrame(title, subtitle, body, nullptr, QStringLiteral("table-checks-sheet"));
    };
    auto task = runPosSheet<TableChecksChoice>(context, make);
    co_return co_await std::move(task);
}

// ----- check picker -------------------------------------------------------------------------

QCoro::Task<std::optional<PosCheck>> showCheckPickerSheet(QWidget* context, PosCheck check, client::PosStore* store, QString subtitle)
{
    // The list is taken before the sheet is built and is not refreshed while it is open. The check
    // returned is therefore the snapshot behind the tapped row, not a fresh read from the store.
    // Without a store the list is empty and the sheet says that there is no other open check.
    const QList<PosCheck> others = store ? otherOpenChecks(store->openChecks(), check) : QList<PosCheck>();
    std::function<QWidget*(std::function<void(const PosCheck&)>)> make = [others, subtitle](std::function<void(const PosCheck&)> done) -> QWidget* {
        QVBoxLayout* rows = nullptr;
        QWidget* body = column(&rows);
        if (others.isEmpty())
            rows->addWidget(bodyText(QStringLiteral("Başka açık adisyon yok."), body));
        for (const PosCheck& other : others) {
            const QString waiter = other.waiterName && !other.waiterName->isEmpty() ? QStringLiteral("Garson: ") + *other.waiterName : QString();
            auto* row = new PickerRow(
                posCheckSummary(other, true), waiter, chevron(), Icon::receipt, [done, other] { done(other); }, body);
            row->setObjectName(QStringLiteral("pick-check-") + other.id);
            rows->addWidget(row);
        }
        rows->addStretch(1);
        return new PosSheetFrame(QStringLiteral("Birleştir"), subtitle, body, nullptr, QStringLiteral("check-picker-sheet"));
    };
    auto task = runPosSheet<PosCheck>(context, make);
    co_return co_await std::move(task);
}

// ----- move lines ---------------------------------------------------------------------------

namespace {

/// A line's text beside its tick box: up to two lines, the last cut with an ellipsis; a tap on
/// it ticks the box as a tap on the box would.
class TickText final : public QWidget {
public:
    TickText(const QString& text, QCheckBox* box, QWidget* parent)
        : QWidget(parent)
        , m_box(box)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_text = new ui::WrappedText(text, 2, this);
        m_text->setFont(ui::appFont(ui::TextStyle::bodyMedium));
        // The visible text may be cut after two lines, so the full text stays reachable as tooltip
        // and as accessible description.
        m_text->setToolTip(text);
        m_text->setAccessibleDescription(text);
        layout->addWidget(m_text, 0, Qt::AlignVCenter);
        setCursor(Qt::PointingHandCursor);
    }
    [[nodiscard]] ui::WrappedText* text() const { return m_text; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left release inside the widget counts, so a press that is dragged off the text
        // changes nothing. `click()` sends the box's own `clicked` signal, which makes a tap here
        // take the same path as a tap on the box.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_box && m_box->isEnabled())
            m_box->click();
    }

private:
    QPointer<QCheckBox> m_box;
    ui::WrappedText* m_text;
};

/// A movable line: its tick box and text, and (for more than one unit) the stepper of the units
/// to move, shown while the line is ticked. Made once per line, so the box just ticked keeps
/// the focus.
class MoveLineRow final : public QWidget {
public:
    MoveLineRow(const PosCheckLine& line, std::function<void()> onTick, std::function<void(qint64)> onQuantity)
    {
        setObjectName(QStringLiteral("move-line-") + line.id);
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 2, 0, 2);
        const QString text = QString::number(line.quantity) + QStringLiteral(" × ") + line.name;
        m_box = new QCheckBox(this);
        m_box->setObjectName(QStringLiteral("move-line-") + line.id + QStringLiteral("-tick"));
        m_box->setAccessibleName(text);
        m_box->setMinimumHeight(44);
        // `clicked` and not `toggled`: `showTicked()` calls `setChecked()` during every rebuild,
        // which can emit `toggled` but not `clicked`. Listening to `toggled` would feed a redraw
        // back into `toggle()` as if the user had tapped.
        connect(m_box, &QCheckBox::clicked, this, [onTick = std::move(onTick)] { onTick(); });
        h->addWidget(m_box);
        auto* name = new TickText(text, m_box, this);
        name->text()->setObjectName(QStringLiteral("move-line-") + line.id + QStringLiteral("-text"));
        h->addWidget(name, 1);
        // A line of one unit has nothing to step. `m_stepper` then stays null, and `showTicked()`
        // stops after setting the box.
        if (line.quantity > 1) {
            m_stepper = new QuantityStepper(line.quantity, 1, line.quantity, std::move(onQuantity), QStringLiteral("move-qty-") + line.id, {}, this);
            h->addWidget(m_stepper);
        }
    }

    /// `ticked`: the units to move when the line is ticked.
    void showTicked(std::optional<qint64> ticked)
    {
        m_box->setChecked(ticked.has_value());
        if (!m_stepper)
            return;
        // The stepper is written only when it differs from the held number, since a rebuild can
        // also start from the stepper's own callback. It does differ after a line of 3 was stepped
        // to 2, unticked and ticked again: the hidden stepper still has 2 while the new entry
        // holds 3.
        if (ticked && m_stepper->value() != *ticked)
            m_stepper->setValue(*ticked);
        m_stepper->setVisible(ticked.has_value());
    }

private:
    QCheckBox* m_box;
    QuantityStepper* m_stepper = nullptr;
};

// The move-lines sheet. `m_ticked` and `m_target` hold the user's choice, and the controls only
// mirror them. Each change follows one path: a callback alters one of these two, then `rebuild()`
// brings rows, chips and the submit button into line. The movable lines are fixed when the sheet
// is made, whereas the target checks are read from the store again on each rebuild.
class MoveLinesSheet final : public QWidget {
public:
    MoveLinesSheet(PosCheck check, client::PosStore* store, std::function<void(const MoveLinesChoice&)> done)
        : m_check(std::move(check))
        , m_store(store)
        , m_done(std::move(done))
        , m_lines(movableLines(m_check))
    {
        QVBoxLayout* col = nullptr;
        QWidget* body = column(&col);
        col->addWidget(sheetLabel(QStringLiteral("Taşınacak ürünler"), body));
        if (m_lines.isEmpty())
            col->addWidget(bodyText(QStringLiteral("Taşınabilecek ürün yok."), body));
        auto* rows = new QWidget(body);
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        m_rows.emplace(rowsLayout);
        col->addWidget(rows);
        col->addWidget(sheetLabel(QStringLiteral("Hedef"), body));
        auto* targets = new QWidget(body);
        m_targets.emplace(new ui::FlowLayout(targets, 8, 8, ui::FlowLayout::SizeHint::widestItem));
        col->addWidget(targets);
        col->addStretch(1);
        m_submit = new ui::AppButton(
            QStringLiteral("Taşı"),
            [this] {
                // The button is disabled while nothing is ticked, but the callback keeps the rule
                // by itself too: a choice leaves the sheet only with at least one line. Calling an
                // empty `m_done` would throw.
                if (m_ticked.isEmpty() || !m_done)
                    return;
                m_done(MoveLinesChoice {m_ticked, m_target});
            },
            ui::ButtonTone::primary);
        m_submit->setButtonSize(ui::ButtonSize::large);
        m_submit->setFullWidth(true);
        m_submit->setObjectName(QStringLiteral("move-lines-submit"));
        auto* frame = new PosSheetFrame(QStringLiteral("Ürün taşı"), checkTitleNumber(m_check), body, m_submit, QStringLiteral("move-lines-sheet"),
                                        this);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(frame);
        // Must come last: `rebuild()` uses `m_rows`, `m_targets` and `m_submit`, which are set up
        // above.
        rebuild();
    }

private:
    // Gives the position of a line's entry in `m_ticked`, or -1 when the line is not ticked.
    // Positions shift when an entry is removed, so look one up right before using it.
    qsizetype tickedAt(const QString& lineId) const
    {
        for (qsizetype i = 0; i < m_ticked.size(); ++i) {
            if (m_ticked[i].first == lineId)
                return i;
        }
        return -1;
    }

    // A newly ticked line starts with all its units. For a line of 3, ticking holds 3 and stepping
    // down holds 2; unticking drops the entry, so the next tick starts at 3 again.
    void toggle(const PosCheckLine& line)
    {
        const qsizetype at = tickedAt(line.id);
        if (at >= 0)
            m_ticked.removeAt(at);
        else
            m_ticked.append({line.id, line.quantity});
        rebuild();
    }

    // Redraws everything from the current choice. Call it after each change to `m_ticked` or
    // `m_target`; otherwise the controls and the submit label show the old state.
    void rebuild()
    {
        // Rows and target chips kept by key: a tick, a step or a target chosen updates them in
        // place, so the control just used keeps the focus.
        m_rows->sync(
            m_lines, [](const PosCheckLine& line) { return line.id; },
            [this](const PosCheckLine& line) {
                // The row lives on after this function returns, so its callbacks keep the id and
                // look the line up when they run.
                const QString id = line.id;
                return new MoveLineRow(
                    line,
                    [this, id] {
                        // `toggle()` changes `m_ticked` and not `m_lines`, so this loop's list
                        // stays intact while it runs.
                        for (const PosCheckLine& held : m_lines) {
                            if (held.id == id)
                                toggle(held);
                        }
                    },
                    [this, id](qint64 value) {
                        // A step changes only a line that is ticked; for an unticked one the value
                        // is dropped, as there is no entry to hold it.
                        const qsizetype i = tickedAt(id);
                        if (i >= 0)
                            m_ticked[i].second = value;
                        rebuild();
                    });
            },
            [this](MoveLineRow& row, const PosCheckLine& line) {
                // No entry becomes an empty optional, which unticks the row and hides its stepper.
                const qsizetype at = tickedAt(line.id);
                row.showTicked(at >= 0 ? std::optional<qint64>(m_ticked[at].second) : std::nullopt);
            });
        // The new check first, then the other open checks.
        std::vector<std::optional<PosCheck>> targets {std::nullopt};
        // When the store has gone, the new check remains as the sole target.
        if (m_store) {
            for (const PosCheck& other : otherOpenChecks(m_store->openChecks(), m_check))
                targets.emplace_back(other);
        }
        // The empty target has no id, so it goes by the fixed key "new". Keys must be stable
        // between rebuilds for a chip to be kept.
        m_targets->sync(
            targets, [](const std::optional<PosCheck>& target) { return target ? target->id : QStringLiteral("new"); },
            [](const std::optional<PosCheck>& target) {
                // The chip starts blank. Its label, selected state and tap handler come from the
                // update function below, which has to set all three.
                auto* chip = new PosChoiceChip(QString(), false, {});
                chip->setObjectName(QStringLiteral("move-target-") + (target ? target->id : QStringLiteral("new")));
                return chip;
            },
            [this](PosChoiceChip& chip, const std::optional<PosCheck>& target) {
                const QString label = target ? checkTitleNumber(*target) : QStringLiteral("Yeni adisyon");
                chip.setLabel(label);
                // Either an id matches or neither side has a check. `m_target` starts empty, so
                // "Yeni adisyon" is selected when the sheet opens. Comparing ids rather than whole
                // checks keeps the selection when the chosen check has changed in the store.
                chip.setSelected(target ? m_target && m_target->id == target->id : !m_target);
                // Set again on each rebuild, so that a tap stores the check as last read from the
                // store, not as it was when the chip was made.
                chip.setOnTap([this, target] {
                    m_target = target;
                    rebuild();
                });
            });
        // Counts units, not lines: one line with 2 units and another with 3 give "Taşı (5 adet)".
        qint64 sum = 0;
        for (const auto& entry : m_ticked)
            sum += entry.second;
        m_submit->setLabel(m_ticked.isEmpty() ? QStringLiteral("Taşı") : QStringLiteral("Taşı (") + QString::number(sum) + QStringLiteral(" adet)"));
        m_submit->setAccessibleName(m_submit->label());
        m_submit->setEnabled(!m_ticked.isEmpty());
    }

    // Must stay declared before `m_lines`: members are initialised in the order of their
    // declaration, and `m_lines` is computed from this one.
    PosCheck m_check;
    QPointer<client::PosStore> m_store;
    std::function<void(const MoveLinesChoice&)> m_done;
    QList<PosCheckLine> m_lines;
    // Line id and units to move, in the order of ticking, with at most one entry per line.
    QList<QPair<QString, qint64>> m_ticked;
    // Empty means that the lines go to a new check.
    std::optional<PosCheck> m_target;
    // Optional because the layout it works on is made only in the constructor's body; the same
    // goes for `m_targets`.
    std::optional<ui::KeyedRows<MoveLineRow>> m_rows;
    std::optional<ui::KeyedRows<PosChoiceChip>> m_targets;
    ui::AppButton* m_submit;
};

} // namespace

QCoro::Task<std::optional<MoveLinesChoice>> showMoveLinesSheet(QWidget* context, PosCheck check, client::PosStore* store)
{
    // The factory holds a guarded pointer, so a store destroyed in the meantime reaches the sheet
    // as null and not as a dangling address.
    const QPointer<client::PosStore> guard(store);
    std::function<QWidget*(std::function<void(const MoveLinesChoice&)>)> make =
        [check, guard](std::function<void(const MoveLinesChoice&)> done) -> QWidget* { return new MoveLinesSheet(check, guard, std::move(done)); };
    auto task = runPosSheet<MoveLinesChoice>(context, make);
    co_return co_await std::move(task);
}

// ----- table picker -------------------------------------------------------------------------

QCoro::Task<std::optional<TablePickerChoice>> showTablePickerSheet(QWidget* context, std::optional<QString> currentTableId, client::PosStore* store,
                                                                   QString subtitle)
{
    const QPointer<client::PosStore> guard(store);
    std::function<QWidget*(std::function<void(const TablePickerChoice&)>)> make =
        [currentTableId, guard, subtitle](std::function<void(const TablePickerChoice&)> done) -> QWidget* {
        QVBoxLayout* col = nullptr;
        QWidget* body = column(&col);
        QList<PosArea> areas;
        QList<PosTable> tables;
        // Without a store or a configuration both lists stay empty, and the sheet shows the
        // message for an empty table plan.
        if (guard && guard->config()) {
            for (const PosArea& area : guard->config()->areas) {
                if (area.active)
                    areas.append(area);
            }
            tables = guard->config()->tables;
        }
        // The stable sort keeps areas with an equal `sortOrder` in the order of the configuration.
        std::stable_sort(areas.begin(), areas.end(), [](const PosArea& a, const PosArea& b) { return a.sortOrder < b.sortOrder; });
        if (areas.isEmpty())
            col->addWidget(bodyText(QStringLiteral("Masa planı boş."), body));
        for (const PosArea& area : areas) {
            // Collects the active tables of this area. An area that has none is skipped whole, so
            // no heading stands over an empty box.
            QList<PosTable> mine;
            for (const PosTable& table : tables) {
                if (table.active && table.areaId == area.id)
                    mine.append(table);
            }
            if (mine.isEmpty())
                continue;
            // `compareTableNames` answers with a sign, while the sort needs "comes before", hence
            // the test for below 0.
            std::stable_sort(mine.begin(), mine.end(), [](const PosTable& a, const PosTable& b) { return compareTableNames(a, b) < 0; });
            col->addWidget(sheetLabel(area.name, body));
            auto* box = new QWidget(body);
            auto* flow = new ui::FlowLayout(box, 8, 8, ui::FlowLayout::SizeHint::widestItem);
            for (const PosTable& table : mine) {
                // The check's own table reads "Şu anki" even when it is also occupied; "Dolu" and
                // "Boş" are for the other tables.
                const bool current = currentTableId && *currentTableId == table.id;
                const bool occupied = guard && guard->tableOccupied(table.id);
                const QString state = current ? QStringLiteral("Şu anki") : (occupied ? QStringLiteral("Dolu") : QStringLiteral("Boş"));
                const QString id = table.id;
                auto* choice = new TableChoice(
                    table.name, state, current, occupied, [done, id] { done(TablePickerChoice {id}); }, box);
                choice->setObjectName(QStringLiteral("move-table-") + table.id);
                flow->addWidget(choice);
            }
            col->addWidget(box);
        }
        // Leaving the table makes sense only for a check that has one, so a check without a table
        // does not get this row. Its choice carries no id, which stands for "no table".
        if (currentTableId) {
            col->addWidget(sheetLabel(QStringLiteral("Masasız"), body));
            auto* row = new PickerRow(
                QStringLiteral("Masasız (tezgâh)"), QString(), nullptr, Icon::shoppingBag, [done] { done(TablePickerChoice {std::nullopt}); }, body);
            row->setObjectName(QStringLiteral("move-table-none"));
            col->addWidget(row);
        }
        col->addStretch(1);
        return new PosSheetFrame(QStringLiteral("Masa taşı"), subtitle, body, nullptr, QStringLiteral("table-picker-sheet"));
    };
    auto task = runPosSheet<TablePickerChoice>(context, make);
    co_return co_await std::move(task);
}

// ----- course sheet -------------------------------------------------------------------------

QCoro::Task<std::optional<qint64>> showCourseFireSheet(QWidget* context, PosCheck check)
{
    // Grouped once before the sheet opens, so the rows do not follow later changes to the check.
    const QMap<qint64, QList<PosCheckLine>> courses = heldCourses(check);
    std::function<QWidget*(std::function<void(const qint64&)>)> make = [courses](std::function<void(const qint64&)> done) -> QWidget* {
        QVBoxLayout* col = nullptr;
        QWidget* body = column(&col);
        if (courses.isEmpty())
            col->addWidget(bodyText(QStringLiteral("Bekletilen ürün yok."), body));
        // `QMap` iterates by ascending key, so the courses appear in the order of their numbers.
        // Course 2 with two lines, of 2 units and 1 unit, becomes "2. kursu gönder" over "2 × …, 1
        // × …".
        for (auto it = courses.cbegin(); it != courses.cend(); ++it) {
            QStringList parts;
            for (const PosCheckLine& line : it.value())
                parts.append(QString::number(line.quantity) + QStringLiteral(" × ") + line.name);
            // The callback returns just the course number, copied here because the iterator does
            // not outlive the loop.
            const qint64 course = it.key();
            auto* row = new PickerRow(
                QString::number(course) + QStringLiteral(". kursu gönder"), parts.join(QStringLiteral(", ")),
                new StatusChip(QStringLiteral("Bekletiliyor"), ui::StatusTone::warning, Icon::pauseCircle), Icon::send,
                [done, course] { done(course); }, body);
            row->setObjectName(QStringLiteral("course-fire-") + QString::number(course));
            col->addWidget(row);
        }
        col->addStretch(1);
        return new PosSheetFrame(QStringLiteral("Kurs gönder"), QStringLiteral("Bekletilen ürünler mutfağa gider."), body, nullptr,
                                 QStringLiteral("course-sheet"));
    };
    auto task = runPosSheet<qint64>(context, make);
    co_return co_await std::move(task);
}

} // namespace pos::kit
