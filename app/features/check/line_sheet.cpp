/*
 * Shows one line of a check in a sheet and turns what the user does there into a single
 * `LineSheetResult`, without changing the store itself. The line is looked up again on each store
 * change, while the user's unsaved choices stay in members beside a snapshot taken at opening.
 * `refresh()` combines the two to decide what is visible, and `saveResult()` compares the choices
 * with the snapshot to report only the differences. The editor must be built after the snapshot is
 * taken and before the first `refresh()`. `showLineSheet()` wraps this in a coroutine that hands
 * the result to the caller once the sheet closes.
 */
#include "features/check/line_sheet.h"

#include "base/async.h"
#include "base/money.h"
#include "pos/client/pos_store.h"
#include "pos/models/display_texts.h"
#include "pos/models/option_rules.h"
#include "pos/widgets/options_sheet.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_sheet.h"
#include "ui/buttons.h"
#include "ui/flow_layout.h"
#include "ui/keyed_rows.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace features::check {

using namespace pos;
using namespace pos::client;
using namespace pos::kit;
using ui::AppButton;
using ui::ButtonTone;
using ui::Icon;
using P = core::RestaurantPermission;

namespace {

// Keeps the groups that have at least one active option, in the config's order. A kept group is
// copied whole, so its inactive options are still in it. Without a store or a loaded config the
// list is empty, which hides the options box in `refresh()`.
QList<PosOptionGroup> activeGroups(const PosStore* store, const QString& productId)
{
    QList<PosOptionGroup> groups;
    if (!store || !store->config())
        return groups;
    for (const PosOptionGroup& group : store->config()->optionGroupsOf(productId)) {
        if (!activeOptions(group).isEmpty())
            groups.append(group);
    }
    return groups;
}

QLabel* textLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Notes and names are typed by people, so plain text makes a note such as "<b>" appear as
    // written instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui::appFont(ui::TextStyle::bodyMedium));
    return label;
}

} // namespace

// Takes the snapshot first, then builds all widgets once; later changes only show, hide or refill
// them. `onDone` may be empty, in which case the buttons do nothing.
LineSheet::LineSheet(PosActor actor, bool editable, QString checkId, QString lineId, PosStore* store,
                     std::function<void(const LineSheetResult&)> onDone, QWidget* parent)
    : QWidget(parent)
    , m_actor(std::move(actor))
    , m_editable(editable)
    , m_checkId(std::move(checkId))
    , m_lineId(std::move(lineId))
    , m_store(store)
    , m_onDone(std::move(onDone))
{
    const std::optional<PosCheckLine> found = live();
    if (!found) {
        // Stays set for the life of the sheet: with no line at opening there is no snapshot to
        // edit against, so `refresh()` keeps showing the "gone" text even if the line turns up
        // later.
        m_gone = true;
    } else {
        // The snapshot is the baseline for `saveResult()` and is not updated by later store
        // changes. The members set after it are the user's working copy and start out equal to it.
        m_initial = *found;
        m_quantity = found->quantity;
        m_course = found->course;
        m_hold = found->sendState == PosSendState::held;
        for (const PosLineOption& option : found->options)
            m_optionIds.append(option.optionId);
    }

    m_content = new QWidget();
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_goneText = textLine(m_content);
    m_goneText->setText(QStringLiteral("Bu ürün artık adisyonda değil."));
    column->addWidget(m_goneText);
    m_chips = new QWidget(m_content);
    m_chipRows.emplace(new ui::FlowLayout(m_chips, 6, 6, ui::FlowLayout::SizeHint::widestItem));
    column->addWidget(m_chips);
    m_optionsLine = textLine(m_content);
    column->addWidget(m_optionsLine);
    m_noteLine = textLine(m_content);
    QFont italic = m_noteLine->font();
    italic.setItalic(true);
    m_noteLine->setFont(italic);
    column->addWidget(m_noteLine);
    m_editor = new QWidget(m_content);
    column->addWidget(m_editor);
    m_actions = new QWidget(m_content);
    m_actionButtons.emplace(new ui::FlowLayout(m_actions, 8, 8, ui::FlowLayout::SizeHint::widestItem));
    column->addWidget(m_actions);
    column->addStretch(1);

    auto* save = new AppButton(
        QStringLiteral("Kaydet"),
        [this] {
            if (m_onDone)
                m_onDone(saveResult());
        },
        ButtonTone::primary);
    save->setButtonSize(ui::ButtonSize::large);
    save->setFullWidth(true);
    save->setObjectName(QStringLiteral("line-save"));
    save->setAccessibleName(QStringLiteral("Kaydet"));
    m_footer = save;

    m_frame = new PosSheetFrame(QStringLiteral("Ürün"), QString(), m_content, save, QStringLiteral("line-sheet"), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    // Needs `m_initial` and the working values set above, because the stepper, course chips,
    // switch and note field take their starting values from them.
    buildEditor();
    // Having `this` as the context ends the connection when the sheet is destroyed, so a later
    // store change cannot call into a deleted sheet.
    if (m_store)
        connect(m_store, &PosStore::changed, this, [this] { refresh(); });
    refresh();
}

// Looks the line up by ids each time instead of keeping it, so callers see the current state.
// Empty when the store, the check or the line is missing; callers treat these three cases alike.
std::optional<PosCheckLine> LineSheet::live() const
{
    if (!m_store)
        return std::nullopt;
    const std::optional<PosCheck> check = m_store->check(m_checkId);
    if (!check)
        return std::nullopt;
    return check->line(m_lineId);
}

// Names the options in the working copy, not those stored on the line, so a fresh pick shows
// before it is saved. Names follow the order of `m_optionIds`. If no id is found in the product's
// active groups, for example while no config is loaded, the text comes from the line itself.
QString LineSheet::optionsText(const PosCheckLine& line) const
{
    const QList<PosOptionGroup> groups = activeGroups(m_store, line.productId);
    QStringList names;
    for (const QString& id : m_optionIds) {
        for (const PosOptionGroup& group : groups) {
            for (const PosOption& option : group.options) {
                if (option.id == id)
                    names.append(option.name);
            }
        }
    }
    if (names.isEmpty())
        return posLineOptionsText(line);
    return names.join(QStringLiteral(", "));
}

void LineSheet::buildEditor()
{
    auto* column = new QVBoxLayout(m_editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sheetLabel(QStringLiteral("Adet"), m_editor));
    // The quantity cannot go below what is already paid: with 2 of 5 paid the stepper starts at 5
    // and stops at 2. With nothing paid the lower bound is 1, so a line is taken off with the
    // remove action and not by counting down to zero.
    const qint64 least = m_initial.paidQuantity >= 1 ? m_initial.paidQuantity : 1;
    m_stepper = new QuantityStepper(
        m_quantity, least, kLineQuantityMax,
        [this](qint64 value) {
            m_quantity = value;
            m_stepper->setValue(value);
        },
        QStringLiteral("line-qty"), {}, m_editor);
    column->addWidget(m_stepper, 0, Qt::AlignLeft);

    column->addWidget(sheetLabel(QStringLiteral("Kurs"), m_editor));
    auto* courses = new QWidget(m_editor);
    auto* courseRow = new QHBoxLayout(courses);
    courseRow->setContentsMargins(0, 0, 0, 0);
    courseRow->setSpacing(8);
    for (qint64 n = 1; n <= kCourseMax; ++n) {
        auto* chip = new PosChoiceChip(
            QString::number(n), n == m_course,
            [this, n] {
                m_course = n;
                // Chips sit at index course minus one, so tapping course 3 selects index 2 and
                // clears the others. The chips must be appended in course order for this to hold.
                for (int i = 0; i < m_courseChips.size(); ++i)
                    m_courseChips[i]->setSelected(i + 1 == m_course);
            },
            courses);
        chip->setObjectName(QStringLiteral("line-course-") + QString::number(n));
        chip->setAccessibleName(QStringLiteral("Kurs ") + QString::number(n));
        courseRow->addWidget(chip);
        m_courseChips.append(chip);
    }
    courseRow->addStretch(1);
    column->addWidget(courses);

    m_holdSwitch = new QCheckBox(QStringLiteral("Beklet"), m_editor);
    m_holdSwitch->setObjectName(QStringLiteral("line-hold"));
    m_holdSwitch->setAccessibleName(QStringLiteral("Beklet"));
    m_holdSwitch->setMinimumHeight(44);
    m_holdSwitch->setChecked(m_hold);
    connect(m_holdSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // A locked switch shows the line's own state, which must not overwrite the user's choice
        // in `m_hold`.
        if (m_holdSwitch->isEnabled())
            m_hold = on;
    });
    column->addWidget(m_holdSwitch);
    m_holdCaption = textLine(m_editor);
    m_holdCaption->setObjectName(QStringLiteral("line-hold-caption"));
    m_holdCaption->setFont(ui::appFont(ui::TextStyle::bodySmall));
    column->addWidget(m_holdCaption);

    m_optionsBox = new QWidget(m_editor);
    auto* optionsColumn = new QVBoxLayout(m_optionsBox);
    optionsColumn->setContentsMargins(0, 0, 0, 0);
    optionsColumn->addWidget(sheetLabel(QStringLiteral("Seçenekler"), m_optionsBox));
    auto* optionsRow = new QHBoxLayout();
    m_optionsEditText = textLine(m_optionsBox);
    optionsRow->addWidget(m_optionsEditText, 1);
    // The options sheet is awaited, and this sheet may be destroyed meanwhile; the guarded pointer
    // lets the coroutine notice that.
    const QPointer<LineSheet> self(this);
    m_optionsButton = new AppButton(
        QStringLiteral("Değiştir"), [self] { core::fireAndForget(pickOptions(self), QStringLiteral("line options")); }, ButtonTone::secondary,
        m_optionsBox);
    m_optionsButton->setObjectName(QStringLiteral("line-options"));
    optionsRow->addWidget(m_optionsButton);
    optionsColumn->addLayout(optionsRow);
    column->addWidget(m_optionsBox);

    PosTextField::Options note;
    note.label = QStringLiteral("Not");
    note.hint = QStringLiteral("Örn. soğansız");
    note.greatest = kLineNoteMax;
    note.optional = true;
    note.key = QStringLiteral("line-note");
    // Set only here. `refresh()` leaves the field alone, so a store change does not wipe out a
    // note being typed.
    note.initialValue = m_initial.note.value_or(QString());
    m_note = new PosTextField(note, m_editor);
    column->addWidget(m_note);
}

// Brings every widget in line with the current line and the working copy. Runs at construction, on
// each store change and after an options pick, so it must be repeatable and must not lose unsaved
// choices.
void LineSheet::refresh()
{
    const std::optional<PosCheckLine> found = m_gone ? std::nullopt : live();
    m_goneText->setVisible(!found);
    m_chips->setVisible(found.has_value());
    m_actions->setVisible(found.has_value());
    if (!found) {
        m_frame->setTitle(QStringLiteral("Ürün"));
        m_frame->setSubtitle(QString());
        m_optionsLine->hide();
        m_noteLine->hide();
        m_editor->hide();
        // Hides the widget that holds the button, not just the button, so no empty footer stays
        // behind. The same parent is shown or hidden at the end of this method.
        if (m_footer->parentWidget())
            m_footer->parentWidget()->hide();
        return;
    }
    const PosCheckLine& line = *found;
    // Each right also needs `m_editable`, so a sheet opened as not editable shows no editor and no
    // actions whatever the actor may do.
    const bool mayOrder = m_editable && m_actor.can(P::posOrderEntry);
    const bool mayDiscount = m_editable && m_actor.can(P::posDiscount);
    const bool mayVoid = m_editable && m_actor.can(P::posVoid);
    const bool voided = line.isVoided();
    // Only a line that has not been fired can be edited or deleted. A fired line gets the void
    // action instead, so "Sil" and "İptal" never appear together.
    const bool removable = !voided && (line.sendState == PosSendState::unsent || line.sendState == PosSendState::held);
    const bool editing = mayOrder && removable;
    const bool holdLocked = posLineHoldLocked(line);

    m_frame->setTitle(line.name);
    QString subtitle = QString::number(line.quantity) + QStringLiteral(" × ") + core::formatKurus(line.unitPriceKurus);
    // Course 1 is left out as the ordinary case. A line of 2 in course 3 reads "2 ×", the unit
    // price, then "· Kurs 3". The figures are the stored ones, not the unsaved stepper value.
    if (line.course >= 2)
        subtitle += QStringLiteral(" · Kurs ") + QString::number(line.course);
    m_frame->setSubtitle(subtitle);

    // A chip is made again only when what it shows changes; the others stay as they are.
    struct Chip {
        // For a kitchen chip this text only takes part in the key; the visible chip is made from
        // `kitchen`.
        QString label;
        ui::StatusTone tone;
        Icon icon;
        std::optional<PosKitchenStatus> kitchen;
    };
    std::vector<Chip> chips;
    {
        ui::StatusTone tone = ui::StatusTone::neutral;
        Icon icon = Icon::note;
        if (line.sendState == PosSendState::fired) {
            tone = ui::StatusTone::success;
            icon = Icon::send;
        } else if (line.sendState == PosSendState::held) {
            tone = ui::StatusTone::warning;
            icon = Icon::pauseCircle;
        }
        chips.push_back({labelOf(line.sendState), tone, icon, std::nullopt});
        if (line.sendState == PosSendState::fired && line.kitchenStatus && !voided)
            chips.push_back({QStringLiteral("kitchen"), tone, icon, *line.kitchenStatus});
        if (line.complimentary)
            chips.push_back({QStringLiteral("İkram"), ui::StatusTone::brand, Icon::gift, std::nullopt});
        // A complimentary line shows only the treat chip, even if it also carries a discount.
        if (line.discount && !line.complimentary)
            chips.push_back({posDiscountLabel(*line.discount), ui::StatusTone::brand, Icon::sell, std::nullopt});
        // Reading the reason relies on `voidStamp` being set whenever `isVoided()` is true.
        if (voided)
            chips.push_back({QStringLiteral("İptal: ") + line.voidStamp->reason, ui::StatusTone::danger, Icon::block, std::nullopt});
        if (line.paidQuantity > 0)
            chips.push_back(
                {QString::number(line.paidQuantity) + QStringLiteral(" adet ödendi"), ui::StatusTone::info, Icon::payments, std::nullopt});
    }
    // The key holds everything a chip shows, so a change such as "1 adet ödendi" to "2 adet
    // ödendi" gives a new key and a new chip. That is why the update callback has nothing to do.
    m_chipRows->sync(
        chips,
        [](const Chip& chip) {
            return chip.label + QLatin1Char('|') + QString::number(int(chip.tone)) + QLatin1Char('|') + QString::number(int(chip.icon))
                   + QLatin1Char('|') + (chip.kitchen ? QString::number(int(*chip.kitchen)) : QString());
        },
        [this](const Chip& chip) -> QWidget* {
            if (chip.kitchen)
                return posKitchenChip(*chip.kitchen, {}, m_chips);
            return new StatusChip(chip.label, chip.tone, chip.icon, m_chips);
        },
        [](QWidget&, const Chip&) {});

    const QString options = optionsText(line);
    m_optionsLine->setText(options);
    // While editing, the options appear in the editor's own box, so this read-only line is hidden
    // to avoid showing them twice. The note line below follows the same rule.
    m_optionsLine->setVisible(!editing && !options.isEmpty());
    const QString note = line.note.value_or(QString());
    m_noteLine->setText(QStringLiteral("Not: ") + note);
    m_noteLine->setVisible(!editing && !note.isEmpty());

    m_editor->setVisible(editing);
    if (editing) {
        m_holdSwitch->setEnabled(!holdLocked);
        {
            // Setting the switch from code would otherwise emit `toggled` and be taken for a
            // choice by the user.
            const QSignalBlocker block(m_holdSwitch);
            // When locked, the switch shows the line's real state; `m_hold` keeps the user's
            // choice, which reappears if the lock is lifted.
            m_holdSwitch->setChecked(holdLocked ? line.sendState == PosSendState::held : m_hold);
        }
        m_holdCaption->setText(holdLocked ? QStringLiteral("Ödenmiş, ikram ya da indirimli üründe Beklet değiştirilemez.")
                                          : QStringLiteral("Mutfağa gönderilmez; \"Kurs gönder\" ile ya da \"Şimdi gönder\" ile gider."));
        // The product must still be found in the store as well, because `pickOptions()` gives up
        // without it and the button would do nothing.
        const bool hasGroups = !activeGroups(m_store, line.productId).isEmpty() && m_store && m_store->product(line.productId);
        m_optionsBox->setVisible(hasGroups);
        m_optionsEditText->setText(options.isEmpty() ? QStringLiteral("Seçenek yok") : options);
        // Once even one unit is paid, the options can no longer be changed here.
        m_optionsButton->setEnabled(line.paidQuantity < 1);
    }

    struct Action {
        QString label;
        LineSheetAction action;
        QString key;
        ButtonTone tone;
    };
    // Collects the actions in display order from rights and line state. A fired, ready line that
    // is not complimentary, seen by an actor with all three rights, gets "Servis edildi", "İkram",
    // "İndirim" and "İptal".
    std::vector<Action> actions;
    if (mayOrder && !voided && line.sendState == PosSendState::held)
        actions.push_back({QStringLiteral("Şimdi gönder"), LineSheetAction::fireNow, QStringLiteral("line-fire-now"), ButtonTone::secondary});
    // `kitchenStatus` is optional; an empty one compares unequal to `ready`, so no separate check
    // is needed.
    if (mayOrder && !voided && line.sendState == PosSendState::fired && line.kitchenStatus == PosKitchenStatus::ready)
        actions.push_back({QStringLiteral("Servis edildi"), LineSheetAction::served, QStringLiteral("line-served"), ButtonTone::secondary});
    if (mayDiscount && !voided && !line.complimentary)
        actions.push_back({QStringLiteral("İkram"), LineSheetAction::comp, QStringLiteral("line-comp"), ButtonTone::secondary});
    if (mayDiscount && !voided && line.complimentary)
        actions.push_back({QStringLiteral("İkramı kaldır"), LineSheetAction::uncomp, QStringLiteral("line-comp"), ButtonTone::secondary});
    if (mayDiscount && !voided && !line.complimentary)
        actions.push_back({QStringLiteral("İndirim"), LineSheetAction::discount, QStringLiteral("line-discount"), ButtonTone::secondary});
    if (mayOrder && removable)
        actions.push_back({QStringLiteral("Sil"), LineSheetAction::remove, QStringLiteral("line-remove"), ButtonTone::dangerGhost});
    if (mayVoid && !voided && line.sendState == PosSendState::fired)
        actions.push_back({QStringLiteral("İptal"), LineSheetAction::voidLine, QStringLiteral("line-void"), ButtonTone::dangerGhost});
    // Keyed by the action, not the button's key: "line-comp" gives and takes back the treat.
    m_actionButtons->sync(
        actions, [](const Action& a) { return QString::number(int(a.action)); },
        [this](const Action& a) {
            // Copied because `a` refers to an element of the local `actions` vector, which is gone
            // by the time the button is pressed.
            const LineSheetAction action = a.action;
            auto* button = new AppButton(
                a.label, [this, action] { finish(action); }, a.tone, m_actions);
            button->setButtonSize(ui::ButtonSize::large);
            button->setObjectName(a.key);
            button->setAccessibleName(a.label);
            return button;
        },
        [](AppButton&, const Action&) {});
    // Overrides the visibility set near the top, so a line with no possible action leaves no empty
    // row.
    m_actions->setVisible(!actions.empty());

    if (m_footer->parentWidget())
        m_footer->parentWidget()->setVisible(editing);
}

// Reports only the fields that differ from the snapshot, so the result does not repeat values the
// user left alone. If the line opened with quantity 2 and course 1 and the user picks 3, only
// `quantity` is set. With no change at all, only the action is filled in.
LineSheetResult LineSheet::saveResult() const
{
    LineSheetResult result;
    result.action = LineSheetAction::save;
    const QString trimmed = jsTrim(m_note->text());
    // An emptied note is reported as an explicit null, which differs from leaving `note` unset for
    // "not changed". Spaces typed on a line without a note trim to nothing and count as no change.
    if (trimmed != m_initial.note.value_or(QString()))
        result.note = trimmed.isEmpty() ? Opt<QString>::null() : Opt<QString>(trimmed);
    QStringList initialIds;
    for (const PosLineOption& option : m_initial.options)
        initialIds.append(option.optionId);
    // Compares the ids as a set: equal size, and each chosen id among the initial ones. The order
    // does not matter, so a, b against b, a is no change, while a, c against a, b is.
    bool optionsChanged = m_optionIds.size() != initialIds.size();
    for (const QString& id : m_optionIds) {
        if (!initialIds.contains(id))
            optionsChanged = true;
    }
    if (m_quantity != m_initial.quantity)
        result.quantity = m_quantity;
    if (m_course != m_initial.course)
        result.course = m_course;
    if (m_hold != (m_initial.sendState == PosSendState::held)) {
        // The line may have been paid, discounted or made complimentary since the sheet opened, so
        // the lock is checked on the current line. If that line is gone, the snapshot decides. A
        // locked line drops the hold change and keeps the other edits.
        const std::optional<PosCheckLine> now = live();
        if (!posLineHoldLocked(now ? *now : m_initial))
            result.hold = m_hold;
    }
    if (optionsChanged)
        result.optionIds = m_optionIds;
    return result;
}

// Reports the action alone. Unsaved edits to quantity, course, note or options are not part of
// this result.
void LineSheet::finish(LineSheetAction action)
{
    if (!m_onDone)
        return;
    LineSheetResult result;
    result.action = action;
    m_onDone(result);
}

// Static and given a guarded pointer, because the sheet can be destroyed while the options sheet
// is open. Ends quietly when the sheet, store, line or product is missing.
QCoro::Task<void> LineSheet::pickOptions(QPointer<LineSheet> self)
{
    if (!self || !self->m_store)
        co_return;
    const std::optional<PosCheckLine> line = self->live();
    if (!line)
        co_return;
    const std::optional<PosMenuProduct> product = self->m_store->product(line->productId);
    if (!product)
        co_return;
    OptionsSheetOptions options;
    options.actionLabel = QStringLiteral("Tamam");
    // Starts from the working copy, so opening the picker a second time shows the unsaved pick and
    // not the stored options.
    options.initialOptionIds = self->m_optionIds;
    options.showExtras = false;
    auto task = showOptionsSheet(self, activeGroups(self->m_store, line->productId), *product, options);
    const std::optional<PosLineChoice> choice = co_await std::move(task);
    // The sheet must be checked again after the wait, before any member is touched. Closing the
    // picker without a choice leaves the selection as it was.
    if (!self || !choice)
        co_return;
    // Changes only the working copy; the ids leave the sheet through `saveResult()`.
    self->m_optionIds = choice->optionIds;
    self->refresh();
}

// Completes with the user's result, or with nothing when the sheet is closed without one.
QCoro::Task<std::optional<LineSheetResult>> showLineSheet(QWidget* context, PosActor actor, bool editable, QString checkId, QString lineId,
                                                          PosStore* store)
{
    // Shared between the sheet's callback and this coroutine, so the result outlives the sheet
    // that produced it.
    auto chosen = std::make_shared<std::optional<LineSheetResult>>();
    const QPointer<PosStore> guard(store);
    auto builder = [actor, editable, checkId, lineId, guard, chosen]() -> QWidget* {
        // The callback has to close a sheet that does not exist yet when the callback is made. The
        // holder is filled right after construction, and its guarded pointer turns null if the
        // sheet is destroyed first.
        auto holder = std::make_shared<QPointer<LineSheet>>();
        auto* sheet = new LineSheet(actor, editable, checkId, lineId, guard, [holder, chosen](const LineSheetResult& result) {
            *chosen = result;
            // Closing comes after the result is stored, because closing is what lets the waiting
            // coroutine go on and read it.
            if (*holder)
                closePosSheet(*holder, QVariant(true));
        });
        *holder = sheet;
        return sheet;
    };
    auto opening = showPosSheet(context, builder);
    const std::optional<QVariant> closed = co_await std::move(opening);
    // Both are needed: a sheet dismissed in some other way may close without any button having
    // stored a result.
    if (!closed || !*chosen)
        co_return std::nullopt;
    co_return **chosen;
}

} // namespace features::check
