/*
 * Edits a week of opening hours as a draft held beside the week last received from the host, and
 * derives from the two whether there is anything to save or cancel. A click or a chosen time goes
 * through a mutator that replaces the draft, clears the last save error, calls `refresh` and then
 * emits `draftEdited`. `refresh` is the one place that brings the widgets in line with the state,
 * so code that changes the draft, the options, the saving flag or the layout class calls it
 * afterwards. Saving runs as a coroutine that may outlive the widget and touches it only through a
 * checked `QPointer`. A successful save does not move the stored week by itself; that happens when
 * the host calls `setDays`.
 */
#include "widgets/working_hours_editor.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/model_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

namespace {

constexpr int kLabelColumn = 92;
constexpr int kTimeBoxWidth = 96;

// Brings a drop-down in line with the draft without emitting its signals. The option list depends
// on the current value, so it is worked out again on each call.
void fillTimeBox(QComboBox* box, const QString& current)
{
    const QStringList options = domain::marketplaceTimeOptions(current);
    const QSignalBlocker block(box);
    QStringList present;
    for (int i = 0; i < box->count(); ++i)
        present << box->itemText(i);
    // Refilling only on a real difference keeps an open drop-down usable, because `clear` would
    // drop its items and selection.
    if (present != options) {
        box->clear();
        box->addItems(options);
    }
    // A time missing from the options gives index -1, which leaves the box with no selection.
    box->setCurrentIndex(int(options.indexOf(current)));
}

} // namespace

// `m_draft` is copied from `m_options.days`, not from the parameter, which has already been moved
// from. This relies on `m_options` being declared before `m_draft` in the class.
MarketplaceWorkingHoursEditor::MarketplaceWorkingHoursEditor(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_draft(m_options.days)
    , m_rows(new QVBoxLayout())
{
    setObjectName(QStringLiteral("working-hours-editor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    column->addLayout(m_rows);

    // The buttons and the message are children of `m_controls` and get no layout here. The first
    // `refresh` finds `m_controlsRow` null and arranges them.
    m_controls = new QWidget(this);
    const QPointer<MarketplaceWorkingHoursEditor> self(this);
    m_apply = new ui::AppButton(
        QStringLiteral("Pazartesi'yi bütün günlere uygula"),
        [self] {
            if (self)
                self->applyToAll();
        },
        ui::ButtonTone::ghost, m_controls);
    m_apply->setObjectName(QStringLiteral("working-apply-all"));
    m_apply->setButtonSize(ui::ButtonSize::small);
    m_message = new ui::WrappedText(QString(), 2, m_controls);
    m_message->setColour(ui::palette::danger);
    m_message->setObjectName(QStringLiteral("working-message"));
    m_cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [self] {
            if (self)
                self->cancel();
        },
        ui::ButtonTone::secondary, m_controls);
    m_cancel->setObjectName(QStringLiteral("working-cancel"));
    m_cancel->setButtonSize(ui::ButtonSize::small);
    m_save = new ui::AppButton(
        QStringLiteral("Kaydet"),
        [self] {
            if (self)
                self->save();
        },
        ui::ButtonTone::primary, m_controls);
    m_save->setObjectName(QStringLiteral("working-save"));
    m_save->setButtonSize(ui::ButtonSize::small);
    column->addWidget(m_controls);
    // Must be set before `refresh`, which uses it both for the shape of the day rows and for the
    // arrangement of the controls.
    m_compact = compactLayout();
    refresh();
}

bool MarketplaceWorkingHoursEditor::compactLayout() const
{
    return ui::layoutClassOf(this) == ui::LayoutClass::compact;
}

// Holds the host's value to the one or two intervals the editor supports: 0 gives 1, and 5 gives
// 2.
int MarketplaceWorkingHoursEditor::limit() const
{
    return std::clamp(m_options.slotsPerDay, 1, 2);
}

bool MarketplaceWorkingHoursEditor::changed() const
{
    return !domain::sameWorkingWeek(m_draft, m_options.days);
}

// An unedited week reports no problem, even if the stored hours break the rules, so the user sees
// a message only after changing something.
std::optional<QString> MarketplaceWorkingHoursEditor::problem() const
{
    if (!changed())
        return std::nullopt;
    return domain::workingHoursProblem(m_draft, limit());
}

// A failed save takes precedence over a rule problem until an edit, a cancel, a new save or an
// accepted week clears it.
std::optional<QString> MarketplaceWorkingHoursEditor::shownMessage() const
{
    return m_error ? m_error : problem();
}

void MarketplaceWorkingHoursEditor::setDays(domain::WorkingWeek days)
{
    // The two weeks compare as the same, so the draft's relation to the stored week stands and
    // neither the draft nor the widgets need touching.
    if (domain::sameWorkingWeek(days, m_options.days)) {
        m_options.days = std::move(days);
        return;
    }
    // Hours being edited are never replaced by a week another device saved: the arriving week is
    // only what "Vazgeç" goes back to. This editor's own save coming back is the draft itself.
    if (changed() && !domain::sameWorkingWeek(days, m_draft)) {
        m_options.days = std::move(days);
        refresh();
        return;
    }
    // `days` is moved from here, so the draft is copied from the stored member. This point is
    // reached when there were no unsaved edits or when the arriving week equals the draft;
    // afterwards `changed` is false.
    m_options.days = std::move(days);
    m_draft = m_options.days;
    m_error.reset();
    refresh();
}

void MarketplaceWorkingHoursEditor::setEditable(bool editable)
{
    if (m_options.editable == editable)
        return;
    m_options.editable = editable;
    refresh();
}

// Lowering the number removes no intervals from the draft; the new limit goes into the rule check
// and the row structure instead. The raw value is stored and `limit` clamps it on use.
void MarketplaceWorkingHoursEditor::setSlotsPerDay(int slotsPerDay)
{
    if (m_options.slotsPerDay == slotsPerDay)
        return;
    m_options.slotsPerDay = slotsPerDay;
    refresh();
}

// The common path for edits to a single day; an index outside the draft is ignored. The signal
// comes last, so a listener that reads `draft`, `changed` or `problem` sees the new state with the
// widgets already updated.
void MarketplaceWorkingHoursEditor::changeDraft(int day, domain::WorkingDay value)
{
    if (day < 0 || day >= int(m_draft.size()))
        return;
    domain::WorkingWeek next = m_draft;
    next[std::size_t(day)] = std::move(value);
    m_draft = std::move(next);
    m_error.reset();
    refresh();
    Q_EMIT draftEdited();
}

// Closing a day keeps its intervals in the draft, so opening it again brings them back. Only a day
// with none gets the default 10:00 to 22:00.
void MarketplaceWorkingHoursEditor::setOpen(int day, bool open)
{
    if (day < 0 || day >= int(m_draft.size()))
        return;
    const domain::WorkingDay& current = m_draft[std::size_t(day)];
    std::vector<domain::WorkingSlot> timeSlots = current.timeSlots;
    if (open && timeSlots.empty())
        timeSlots.push_back({QStringLiteral("10:00"), QStringLiteral("22:00")});
    changeDraft(day, current.copyWith(std::move(timeSlots), open));
}

// The new interval starts where the last one closes and runs four hours, ending no later than
// 23:30 (1410 minutes). After a closing time of 14:00 it is 840 + 240 = 1080, so 14:00 to 18:00;
// after 22:00 it is 1320 + 240 = 1560, cut to 1410, so 22:00 to 23:30. The limit is not checked
// here: `buildDayRow` offers the button only while there is room.
void MarketplaceWorkingHoursEditor::addSlot(int day)
{
    if (day < 0 || day >= int(m_draft.size()))
        return;
    const domain::WorkingDay& current = m_draft[std::size_t(day)];
    QString opens = QStringLiteral("10:00");
    // A last interval that runs past midnight closes on the next day, so its closing time cannot
    // serve as a start on this one and 10:00 is used.
    if (!current.timeSlots.empty() && !current.timeSlots.back().pastMidnight())
        opens = current.timeSlots.back().closesAt;
    const int start = domain::clockMinutes(opens).value_or(600);
    const QString closes = domain::clockText(std::clamp(start + 240, 0, 1410));
    std::vector<domain::WorkingSlot> timeSlots = current.timeSlots;
    timeSlots.push_back({opens, closes});
    changeDraft(day, current.copyWith(std::move(timeSlots)));
}

// Does not itself keep a last interval in place; the row simply shows no remove button when there
// is only one.
void MarketplaceWorkingHoursEditor::removeSlot(int day, int slot)
{
    if (day < 0 || day >= int(m_draft.size()))
        return;
    const domain::WorkingDay& current = m_draft[std::size_t(day)];
    if (slot < 0 || slot >= int(current.timeSlots.size()))
        return;
    std::vector<domain::WorkingSlot> timeSlots = current.timeSlots;
    timeSlots.erase(timeSlots.begin() + slot);
    changeDraft(day, current.copyWith(std::move(timeSlots)));
}

void MarketplaceWorkingHoursEditor::setSlot(int day, int slot, domain::WorkingSlot value)
{
    if (day < 0 || day >= int(m_draft.size()))
        return;
    const domain::WorkingDay& current = m_draft[std::size_t(day)];
    if (slot < 0 || slot >= int(current.timeSlots.size()))
        return;
    std::vector<domain::WorkingSlot> timeSlots = current.timeSlots;
    timeSlots[std::size_t(slot)] = std::move(value);
    changeDraft(day, current.copyWith(std::move(timeSlots)));
}

// The first day of the draft is the source. This replaces the whole week without `changeDraft`, so
// it has to clear the error, refresh and emit on its own.
void MarketplaceWorkingHoursEditor::applyToAll()
{
    if (m_draft.empty())
        return;
    m_draft = domain::applyDayToWeek(m_draft, m_draft.front());
    m_error.reset();
    refresh();
    Q_EMIT draftEdited();
}

void MarketplaceWorkingHoursEditor::cancel()
{
    m_draft = m_options.days;
    m_error.reset();
    refresh();
    Q_EMIT draftEdited();
}

// Asks the rule directly instead of `problem`, so an invalid week is refused even when it is
// unchanged. The draft and both callbacks are handed over as copies, so the coroutine does not
// need the editor to reach them.
void MarketplaceWorkingHoursEditor::save()
{
    if (m_saving || domain::workingHoursProblem(m_draft, limit()))
        return;
    core::fireAndForget(runSave(QPointer<MarketplaceWorkingHoursEditor>(this), m_draft, m_options.onSave, m_options.confirmSave),
                        QStringLiteral("working hours save"));
}

// Static with by-value parameters, so they live in the coroutine frame and stay valid if the
// editor is destroyed while a call is awaited. The week sent is the one captured when `save` was
// called.
QCoro::Task<> MarketplaceWorkingHoursEditor::runSave(QPointer<MarketplaceWorkingHoursEditor> self, domain::WorkingWeek draft, Save onSave,
                                                     ConfirmSave confirmSave)
{
    if (confirmSave) {
        const bool confirmed = co_await confirmSave();
        if (!confirmed)
            co_return;
    }
    // `m_saving` is still false during the confirmation, so a second `save` may have started
    // meanwhile, and the editor may be gone. Both are checked again before the flag is taken.
    if (!self || self->m_saving)
        co_return;
    self->m_saving = true;
    self->m_error.reset();
    self->refresh();
    // Kept in a local because the editor may no longer exist when the call fails. Catching
    // everything also ensures that a living editor gets `m_saving` reset below.
    std::optional<QString> failure;
    try {
        if (onSave)
            co_await onSave(std::move(draft));
    } catch (const core::ApiException& error) {
        failure = error.message();
    } catch (...) {
        failure = core::reportFailure(u"saving working hours");
    }
    if (!self)
        co_return;
    self->m_saving = false;
    // Success stores an empty error. The draft still counts as changed until `setDays` brings the
    // saved week back.
    self->m_error = failure;
    self->refresh();
}

// A key for everything that decides which widgets a row contains. An open day with two intervals,
// a limit of 2 and the wide layout gives "1|2|2|0". Times are left out on purpose: changing one
// must not rebuild the row.
QString MarketplaceWorkingHoursEditor::structureOf(int index) const
{
    const domain::WorkingDay& day = m_draft[std::size_t(index)];
    return QStringLiteral("%1|%2|%3|%4").arg(day.open).arg(day.timeSlots.size()).arg(limit()).arg(m_compact);
}

// The box starts empty and without a parent; `updateDayRow` fills it, and the layout it is added
// to gives it one.
QComboBox* MarketplaceWorkingHoursEditor::timeBox(const QString& key, const QString& accessibleName, int day, int slot, bool opening)
{
    auto* box = new QComboBox();
    box->setObjectName(key);
    box->setAccessibleName(accessibleName);
    box->setFixedWidth(kTimeBoxWidth);
    const QPointer<MarketplaceWorkingHoursEditor> self(this);
    // `activated` reports only the user's choices, so filling the box from code does not come back
    // here as an edit. The day and interval were fixed when the row was built, so they are checked
    // against the present draft.
    connect(box, &QComboBox::activated, this, [self, box, day, slot, opening](int index) {
        if (!self || day >= int(self->m_draft.size()))
            return;
        const domain::WorkingDay& current = self->m_draft[std::size_t(day)];
        if (slot >= int(current.timeSlots.size()))
            return;
        const QString chosen = box->itemText(index);
        const domain::WorkingSlot& was = current.timeSlots[std::size_t(slot)];
        // Picking the time already set is no edit; without this it would clear the error and emit
        // `draftEdited`.
        if ((opening ? was.opensAt : was.closesAt) == chosen)
            return;
        self->setSlot(day, slot, opening ? was.copyWith(chosen, std::nullopt) : was.copyWith(std::nullopt, chosen));
    });
    return box;
}

// Builds the widgets of one day and swaps them in for the old row. Times, switch state and enabled
// state are left to `updateDayRow`, which `refresh` calls straight after.
void MarketplaceWorkingHoursEditor::buildDayRow(int index)
{
    DayView& view = m_dayViews[std::size_t(index)];
    const domain::WorkingDay& day = m_draft[std::size_t(index)];
    const QString word = day.day;
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("working-day-") + word);
    const QPointer<MarketplaceWorkingHoursEditor> self(this);

    auto* label = ui::plainLabel(day.label(), ui::appFont(13, QFont::Bold), ui::palette::ink, row);
    view.openSwitch = new ModelSwitch(
        QStringLiteral("working-open-") + word, day.label(),
        [self, index](bool open) {
            if (self)
                self->setOpen(index, open);
        },
        row);
    // These plain pointers refer to children of the old row, which is dropped below, so they are
    // emptied before the new row fills them.
    view.closedNote = nullptr;
    view.opens.clear();
    view.closes.clear();
    view.nextDay.clear();
    view.removeButtons.clear();
    view.addButton = nullptr;

    auto* slotsColumn = new QVBoxLayout();
    slotsColumn->setContentsMargins(0, 0, 0, 0);
    slotsColumn->setSpacing(6);
    if (day.open) {
        const int count = int(day.timeSlots.size());
        for (int s = 0; s < count; ++s) {
            auto* line = new QHBoxLayout();
            line->setSpacing(6);
            const QString prefix = QStringLiteral("working-") + word + u'-' + QString::number(s);
            auto* opens = timeBox(prefix + QStringLiteral("-opens"), day.label() + QStringLiteral(" açılış ") + QString::number(s + 1), index, s,
                                  true);
            auto* closes = timeBox(prefix + QStringLiteral("-closes"), day.label() + QStringLiteral(" kapanış ") + QString::number(s + 1), index, s,
                                   false);
            line->addWidget(opens);
            line->addWidget(ui::plainLabel(QString(QChar(0x2013)), ui::appFont(13), ui::palette::muted, row));
            line->addWidget(closes);
            auto* next = ui::plainLabel(QStringLiteral("ertesi gün"), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, row);
            line->addWidget(next);
            view.opens.push_back(opens);
            view.closes.push_back(closes);
            view.nextDay.push_back(next);
            // The only interval of an open day gets no remove button; closing the day is done with
            // the switch.
            if (count > 1) {
                auto* remove = new ui::AppIconButton(
                    ui::Icon::close, QStringLiteral("Aralığı kaldır"),
                    [self, index, s] {
                        if (self)
                            self->removeSlot(index, s);
                    },
                    row);
                remove->setObjectName(QStringLiteral("working-remove-") + word + u'-' + QString::number(s));
                remove->setAccessibleName(QStringLiteral("Aralığı kaldır"));
                line->addWidget(remove);
                view.removeButtons.push_back(remove);
            }
            // The button sits on the last interval's line. With a limit of 2, a day with one
            // interval shows it and a day with two does not.
            if (s == count - 1 && count < limit()) {
                view.addButton = new ui::AppButton(
                    QStringLiteral("Ara ekle"),
                    [self, index] {
                        if (self)
                            self->addSlot(index);
                    },
                    ui::ButtonTone::ghost, row);
                view.addButton->setObjectName(QStringLiteral("working-add-") + word);
                view.addButton->setButtonSize(ui::ButtonSize::small);
                view.addButton->setLeadingIcon(ui::Icon::add);
                line->addWidget(view.addButton);
            }
            line->addStretch(1);
            slotsColumn->addLayout(line);
        }
    }

    if (m_compact) {
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* first = new QHBoxLayout();
        first->addWidget(label, 1);
        first->addWidget(view.openSwitch);
        column->addLayout(first);
        column->addLayout(slotsColumn);
    } else {
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        label->setFixedWidth(kLabelColumn);
        line->addWidget(label, 0, Qt::AlignTop);
        line->addWidget(view.openSwitch, 0, Qt::AlignTop);
        // The closed note exists only in the wide layout; in the compact one the pointer stays
        // null.
        if (!day.open) {
            view.closedNote = ui::plainLabel(QStringLiteral("Kapalı"), ui::appFont(13), ui::palette::muted, row);
            line->addWidget(view.closedNote, 0, Qt::AlignTop);
        }
        line->addLayout(slotsColumn, 1);
    }

    if (view.row) {
        // The position is read while the old row is still in the layout, so the new row takes the
        // same place in the week. A first build appends, which is in order because `refresh` goes
        // through the days by index.
        const int at = m_rows->indexOf(view.row.data());
        ui::dropWidget(view.row);
        m_rows->insertWidget(at, row);
    } else {
        m_rows->addWidget(row);
    }
    view.row = row;
    view.structure = structureOf(index);
}

// Expects a row already built for the day's present structure.
void MarketplaceWorkingHoursEditor::updateDayRow(int index)
{
    DayView& view = m_dayViews[std::size_t(index)];
    const domain::WorkingDay& day = m_draft[std::size_t(index)];
    const bool enabled = enabledForEditing();
    view.openSwitch->setValue(day.open);
    view.openSwitch->setEnabled(enabled);
    // Bounded by both lists: a closed day may still hold intervals in the draft but has no boxes
    // for them.
    for (std::size_t s = 0; s < view.opens.size() && s < day.timeSlots.size(); ++s) {
        fillTimeBox(view.opens[s], day.timeSlots[s].opensAt);
        fillTimeBox(view.closes[s], day.timeSlots[s].closesAt);
        view.opens[s]->setEnabled(enabled);
        view.closes[s]->setEnabled(enabled);
        view.nextDay[s]->setVisible(day.timeSlots[s].pastMidnight());
    }
    for (QWidget* remove : view.removeButtons)
        remove->setEnabled(enabled);
    if (view.addButton)
        view.addButton->setEnabled(enabled);
}

// Safe to call repeatedly, since the widgets are derived from the present state each time.
void MarketplaceWorkingHoursEditor::refresh()
{
    // Rows are rebuilt only when a day's shape changes (open, number of intervals, layout);
    // otherwise their controls take the draft in place, so focus and open drop-downs survive.
    if (m_dayViews.size() != m_draft.size()) {
        // With a different number of days the old rows no longer match by index, so they are all
        // dropped and the loop below builds new ones.
        for (DayView& view : m_dayViews) {
            ui::dropWidget(view.row);
        }
        m_dayViews.assign(m_draft.size(), DayView {});
        ui::clearLayout(m_rows);
    }
    for (int i = 0; i < int(m_draft.size()); ++i) {
        if (!m_dayViews[std::size_t(i)].row || m_dayViews[std::size_t(i)].structure != structureOf(i))
            buildDayRow(i);
        updateDayRow(i);
    }

    const bool enabled = enabledForEditing();
    const bool isChanged = changed();
    const std::optional<QString> message = shownMessage();
    m_apply->setEnabled(enabled);
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    m_cancel->setVisible(isChanged);
    // Does not depend on `editable`, so edits made before editing was switched off can still be
    // discarded.
    m_cancel->setEnabled(!m_saving);
    m_save->setLoading(m_saving);
    m_save->setEnabled(m_options.editable && isChanged && !problem() && !m_saving);

    // Runs on the first refresh and when the layout class changes; the property records which
    // arrangement is in place.
    if (!m_controlsRow || m_controls->property("compact").toBool() != m_compact) {
        // A widget accepts a new layout only once the old one is gone. Deleting it leaves the
        // buttons and message alive as children of `m_controls`, but takes the nested row with it,
        // so the pointer is reset.
        delete m_controls->layout();
        m_controlsRow = nullptr;
        if (m_compact) {
            auto* column = new QVBoxLayout(m_controls);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            auto* top = new QHBoxLayout();
            top->addWidget(m_apply);
            top->addStretch(1);
            column->addLayout(top);
            column->addWidget(m_message);
            m_controlsRow = new QHBoxLayout();
            m_controlsRow->addWidget(m_cancel, 1);
            m_controlsRow->addWidget(m_save, 1);
            column->addLayout(m_controlsRow);
        } else {
            m_controlsRow = new QHBoxLayout(m_controls);
            m_controlsRow->setContentsMargins(0, 0, 0, 0);
            m_controlsRow->setSpacing(8);
            m_controlsRow->addWidget(m_apply);
            m_controlsRow->addWidget(m_message, 3);
            // Keeps "Vazgeç" and "Kaydet" at the right edge while there is no message.
            m_controlsRow->addStretch(1);
            m_controlsRow->addWidget(m_cancel);
            m_controlsRow->addWidget(m_save);
        }
        m_controls->setProperty("compact", m_compact);
    }
}

// Rebuilds only when the width crosses into another layout class. `m_compact` is part of each
// row's structure key, so setting it before `refresh` makes every day row rebuild along with the
// controls.
void MarketplaceWorkingHoursEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool compact = compactLayout();
    if (compact != m_compact) {
        m_compact = compact;
        refresh();
    }
}

} // namespace widgets
