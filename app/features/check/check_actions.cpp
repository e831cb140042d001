// The check menu behind "Diğer işlemler" and what follows the line sheet on a tapped line. Each
// action asks for its details in a sheet or a confirmation, then builds one command and runs it
// through the check's runner, which stamps the versions, shows the success text and reports
// failures.

#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "features/check/check_screen.h"
#include "features/check/line_sheet.h"
#include "pos/client/pos_store.h"
#include "pos/models/check_lists.h"
#include "pos/models/commands.h"
#include "pos/models/display_texts.h"
#include "pos/models/ids.h"
#include "pos/widgets/check_pickers.h"
#include "pos/widgets/check_sheets.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QVBoxLayout>

namespace features::check {

using namespace pos;
using namespace pos::client;
using namespace pos::kit;
using ui::AppButton;
using ui::ButtonTone;
using ui::Icon;
using P = core::RestaurantPermission;

namespace {

/// Refuses, before the hub is asked, a change that would take more off the check than its
/// payments leave room for: the money taken would stand above what the check is worth.
void refuseUncoveredPayments(const PosCheck& check, qint64 removedKurus)
{
    // The throw comes out of the command builder that called this, so that builder yields no
    // command. For example, with a check worth 10000 kurus and 6000 paid, taking 5000 off would
    // leave 5000, less than the money already taken.
    if (posPaymentsWouldExceedTotal(check, removedKurus))
        throw core::ApiException(kPaymentsExceedTotalText, 0, kPaymentsExceedTotalCode);
}

// Hands out a reference into the store's configuration, or to the defaults when there is no store
// or configuration. The coroutines below copy it into a local value, so settings used after a wait
// do not depend on the store still holding the same configuration.
const PosSettings& settingsOf(const PosStore* store)
{
    if (store && store->config())
        return store->config()->settings;
    return PosSettings::defaults();
}

// Joins title and number for sheet subtitles: a title "Masa 5" on check 42 gives "Masa 5 · Adisyon
// 42".
QString titleNumber(const PosCheck& check)
{
    return posCheckTitle(check) + QStringLiteral(" · Adisyon ") + QString::number(check.number);
}

// The switch has no default, so a compiler with switch warnings on can point out an entry added
// without an icon. The return after it covers a value outside the enum.
Icon menuIcon(CheckMenuEntry entry)
{
    switch (entry) {
    case CheckMenuEntry::bill:
        return Icon::receipt;
    case CheckMenuEntry::discount:
        return Icon::sell;
    case CheckMenuEntry::moveTable:
        return Icon::table;
    case CheckMenuEntry::moveLines:
        return Icon::arrowUp;
    case CheckMenuEntry::merge:
        return Icon::link;
    case CheckMenuEntry::course:
        return Icon::send;
    case CheckMenuEntry::note:
        return Icon::edit;
    case CheckMenuEntry::tag:
        return Icon::shoppingBag;
    case CheckMenuEntry::guests:
        return Icon::personAdd;
    case CheckMenuEntry::voidCheck:
        return Icon::noEntry;
    }
    return Icon::none;
}

} // namespace

// These names are not shown to the user. They become part of the menu buttons' object names, such
// as "check-menu-bill", so changing one breaks any lookup by that name.
QString checkMenuName(CheckMenuEntry entry)
{
    switch (entry) {
    case CheckMenuEntry::bill:
        return QStringLiteral("bill");
    case CheckMenuEntry::discount:
        return QStringLiteral("discount");
    case CheckMenuEntry::moveTable:
        return QStringLiteral("moveTable");
    case CheckMenuEntry::moveLines:
        return QStringLiteral("moveLines");
    case CheckMenuEntry::merge:
        return QStringLiteral("merge");
    case CheckMenuEntry::course:
        return QStringLiteral("course");
    case CheckMenuEntry::note:
        return QStringLiteral("note");
    case CheckMenuEntry::tag:
        return QStringLiteral("tag");
    case CheckMenuEntry::guests:
        return QStringLiteral("guests");
    case CheckMenuEntry::voidCheck:
        return QStringLiteral("voidCheck");
    }
    return QString();
}

// Serves both as the button's visible text and as its accessible name, so the two cannot drift
// apart.
QString checkMenuLabel(CheckMenuEntry entry)
{
    switch (entry) {
    case CheckMenuEntry::bill:
        return QStringLiteral("Hesap iste");
    case CheckMenuEntry::discount:
        return QStringLiteral("İndirim");
    case CheckMenuEntry::moveTable:
        return QStringLiteral("Masa taşı");
    case CheckMenuEntry::moveLines:
        return QStringLiteral("Ürün taşı");
    case CheckMenuEntry::merge:
        return QStringLiteral("Birleştir");
    case CheckMenuEntry::course:
        return QStringLiteral("Kurs gönder");
    case CheckMenuEntry::note:
        return QStringLiteral("Not");
    case CheckMenuEntry::tag:
        return QStringLiteral("Etiket");
    case CheckMenuEntry::guests:
        return QStringLiteral("Kişi sayısı");
    case CheckMenuEntry::voidCheck:
        return QStringLiteral("Adisyonu iptal et");
    }
    return QString();
}

// The order of the appends is the order of the buttons in the popup. An empty list means there is
// nothing to offer, and runMenuPopup then opens nothing.
QList<CheckMenuEntry> CheckScreen::menuFor(const PosCheck& check) const
{
    QList<CheckMenuEntry> entries;
    if (!m_store || !writable() || check.status != PosCheckStatus::open)
        return entries;
    const PosActor who = actor();
    const bool order = who.canOrder();
    if (order)
        entries.append(CheckMenuEntry::bill);
    // Discounting and voiding hang on their own permissions, not on ordering. A member who may
    // discount but neither order nor void gets a menu with this one entry.
    if (who.canDiscount())
        entries.append(CheckMenuEntry::discount);
    if (order)
        entries.append(CheckMenuEntry::moveTable);
    // This entry and the next two also need something to work on: a line that can move, another
    // open check, or a held course. Without it their sheets would open with nothing to choose.
    if (order && !movableLines(check).isEmpty())
        entries.append(CheckMenuEntry::moveLines);
    if (order && !otherOpenChecks(m_store->openChecks(), check).isEmpty())
        entries.append(CheckMenuEntry::merge);
    if (order && !heldCourses(check).isEmpty())
        entries.append(CheckMenuEntry::course);
    if (order)
        entries.append(CheckMenuEntry::note);
    if (order && check.orderType == PosOrderType::takeaway)
        entries.append(CheckMenuEntry::tag);
    if (order)
        entries.append(CheckMenuEntry::guests);
    if (who.canVoid())
        entries.append(CheckMenuEntry::voidCheck);
    return entries;
}

void CheckScreen::openMenu()
{
    // The coroutine can outlive this call and even the screen, so it gets a guarded pointer
    // instead of a bare this. The text only labels the task.
    core::fireAndForget(runMenuPopup(QPointer<CheckScreen>(this)), QStringLiteral("check menu"));
}

// Goes straight to one entry's own sheet, without the popup in between.
void CheckScreen::runMenu(CheckMenuEntry entry)
{
    core::fireAndForget(runMenuEntry(QPointer<CheckScreen>(this), entry), QStringLiteral("check menu entry"));
}

// Takes the guard by value, so it lives in the coroutine's frame. It turns null if the screen is
// destroyed during a wait, which is why it is tested again after each wait before use.
QCoro::Task<void> CheckScreen::runMenuPopup(QPointer<CheckScreen> self)
{
    if (!self || !self->m_store)
        co_return;
    const std::optional<PosCheck> check = self->m_store->check(self->m_checkId);
    if (!check)
        co_return;
    const QList<CheckMenuEntry> entries = self->menuFor(*check);
    if (entries.isEmpty())
        co_return;
    auto* menu = new QWidget();
    menu->setObjectName(QStringLiteral("check-menu-popup"));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    // Only the entries offered: what the member may not do, or what this check does not allow,
    // is not in the menu at all.
    for (CheckMenuEntry entry : entries) {
        auto* item = new AppButton(checkMenuLabel(entry), {}, entry == CheckMenuEntry::voidCheck ? ButtonTone::dangerGhost : ButtonTone::ghost, menu);
        // The route is looked up when the button is pressed, because the menu is only placed in a
        // route later, by openModal. The chosen entry travels back as a plain int inside the
        // route's result.
        item->setOnPressed([menu, entry] {
            if (ui::Route* route = ui::enclosingRoute(menu))
                route->close(QVariant(int(entry)));
        });
        item->setLeadingIcon(menuIcon(entry));
        item->setFixedHeight(48);
        item->setObjectName(QStringLiteral("check-menu-") + checkMenuName(entry));
        item->setAccessibleName(checkMenuLabel(entry));
        column->addWidget(item);
    }
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("check-menu");
    options.maxWidth = 320;
    ui::Route* route = ui::openModal(self, menu, options);
    // Waits until the popup closes. Closing it without picking an entry gives an empty result, and
    // nothing is run.
    const std::optional<QVariant> chosen = co_await route->result();
    if (!self || !chosen)
        co_return;
    // The int was written by a button's handler from a real entry, so the cast gives back that
    // same entry.
    auto task = runMenuEntry(self, CheckMenuEntry(chosen->toInt()));
    co_await std::move(task);
}

// The cases share one shape: ask in a sheet, stop if it was cancelled or the screen has gone, copy
// the answer into plain values, and hand the runner a builder that captures only those values. The
// builder works on the check the runner passes in as c, since the one read here may be out of date
// once a sheet has closed.
QCoro::Task<void> CheckScreen::runMenuEntry(QPointer<CheckScreen> self, CheckMenuEntry entry)
{
    if (!self || !self->m_store || !self->m_runner)
        co_return;
    const std::optional<PosCheck> found = self->m_store->check(self->m_checkId);
    if (!found)
        co_return;
    // A snapshot from before any sheet opens. It feeds titles, questions and the sheets' starting
    // values, while the commands take their check from c.
    const PosCheck check = *found;
    const PosSettings settings = settingsOf(self->m_store);
    const QString T = posCheckTitle(check);
    const QString N = QString::number(check.number);
    // This bare pointer is only used by the bill entry, which runs its command without waiting on
    // a sheet first. The entries that wait go through self->m_runner again, after testing that it
    // still exists.
    CheckCommands* runner = self->m_runner.get();

    switch (entry) {
    case CheckMenuEntry::bill: {
        // Read once, so the command's print flag and the success text agree on whether a slip is
        // printed.
        const bool print = settings.printBillOnRequest;
        CheckCommands::Build build = [print](const PosCheck& c) -> std::optional<PosCommand> { return checkBillRequested(c.id, print); };
        auto task = runner->run(build, print ? QStringLiteral("Hesap istendi; fiş yazdırılıyor.") : QStringLiteral("Hesap istendi."));
        co_await std::move(task);
        co_return;
    }
    case CheckMenuEntry::discount: {
        auto sheet = showDiscountSheet(self, QStringLiteral("Adisyon indirimi"), titleNumber(check), check.discount, settings.discountPresets,
                                       settings.discountReasons);
        const std::optional<DiscountSheetResult> result = co_await std::move(sheet);
        if (!self || !result || !self->m_runner)
            co_return;
        // There are two levels of empty here. An empty result means the sheet was cancelled and
        // has already ended the case, while an empty discount inside a result is a real answer and
        // is sent on as it is.
        const std::optional<PosDiscountInput> discount = result->discount;
        CheckCommands::Build build = [discount](const PosCheck& c) -> std::optional<PosCommand> { return checkDiscountSet(c.id, discount); };
        auto task = self->m_runner->run(build);
        co_await std::move(task);
        co_return;
    }
    case CheckMenuEntry::moveTable: {
        auto sheet = showTablePickerSheet(self, check.tableId, self->m_store, titleNumber(check));
        const std::optional<TablePickerChoice> result = co_await std::move(sheet);
        if (!self || !result || !self->m_runner)
            co_return;
        // As with the discount, an empty id inside a result is a choice, namely no table, and not
        // a cancelled sheet.
        const std::optional<QString> tableId = result->tableId;
        // Stays as it is when no table was chosen. For a chosen table its name replaces the text,
        // as in "Adisyon taşındı: Masa 5."
        QString success = QStringLiteral("Adisyon masasız oldu.");
        if (tableId && self->m_store && self->m_store->config()) {
            for (const PosTable& table : self->m_store->config()->tables) {
                if (table.id == *tableId)
                    success = QStringLiteral("Adisyon taşındı: Masa ") + table.name + QStringLiteral(".");
            }
        }
        CheckCommands::Build build = [tableId](const PosCheck& c) -> std::optional<PosCommand> { return checkTableChanged(c.id, tableId); };
        auto task = self->m_runner->run(build, success);
        co_await std::move(task);
        co_return;
    }
    case CheckMenuEntry::moveLines: {
        auto sheet = showMoveLinesSheet(self, check, self->m_store);
        const std::optional<MoveLinesChoice> choice = co_await std::move(sheet);
        if (!self || !choice || !self->m_runner)
            co_return;
        // An empty target means that the lines go to a new check rather than to an existing one.
        const std::optional<QString> targetId = choice->target ? std::optional<QString>(choice->target->id) : std::nullopt;
        const QList<QPair<QString, qint64>> quantities = choice->quantities;
        const QPointer<PosStore> store = self->m_store;
        CheckCommands::Build build = [targetId, quantities](const PosCheck& c) -> std::optional<PosCommand> {
            QList<PosMovedLine> lines;
            // The new ids are made while the command is being built, so every build carries its
            // own fresh set. Only the source line ids and quantities are fixed by the sheet.
            for (const auto& [lineId, quantity] : quantities)
                lines.append(PosMovedLine {lineId, quantity, newPosId()});
            if (targetId)
                return checkLinesMoved(c.id, lines, targetId);
            // With no target check, the new one is described instead: it takes over the order type
            // and table of the check the lines come from, as they stand at build time.
            return checkLinesMoved(c.id, lines, std::nullopt, PosMoveTarget {c.orderType, c.tableId, 0});
        };
        // Moving lines changes a second check too, so the runner also needs that check's version.
        // It is read from the store when the runner asks, not when the sheet closed, as the target
        // may have changed in between. A new check has no version yet, hence the empty answer.
        CheckCommands::TargetVersion targetVersion = [store, targetId](const PosCheck&) -> std::optional<qint64> {
            if (!targetId || !store)
                return std::nullopt;
            const std::optional<PosCheck> target = store->check(*targetId);
            return target ? std::optional<qint64>(target->version) : std::nullopt;
        };
        const QString success = choice->target
                                    ? QStringLiteral("Ürünler taşındı: Adisyon ") + QString::number(choice->target->number) + QStringLiteral(".")
                                    : QStringLiteral("Ürünler yeni adisyona taşındı.");
        auto task = self->m_runner->run(build, success, targetVersion);
        co_await std::move(task);
        co_return;
    }
    case CheckMenuEntry::merge: {
        // The check on screen is the one that gives up its lines and payments, and the check
        // picked here receives them. The direction matters for the command and for the switch at
        // the end.
        auto sheet = showCheckPickerSheet(self, check, self->m_store,
                                          QStringLiteral("Adisyon ") + N + QStringLiteral(" ürünleri ve ödemeleriyle seçtiğiniz adisyona geçer."));
        const std::optional<PosCheck> target = co_await std::move(sheet);
        if (!self || !target)
            co_return;
        auto asking = ui::confirm(self, QStringLiteral("Adisyonlar birleştirilsin mi?"),
                                  T + QStringLiteral(" · Adisyon ") + N + QStringLiteral(", ") + posCheckTitle(*target)
                                      + QStringLiteral(" · Adisyon ") + QString::number(target->number) + QStringLiteral(" ile birleştirilecek."),
                                  QStringLiteral("Birleştir"), true);
        const bool yes = co_await std::move(asking);
        if (!self || !yes || !self->m_runner)
            co_return;
        const QString targetId = target->id;
        // The store is captured as a guarded pointer of its own, so the version lookup does not
        // have to reach through the screen.
        const QPointer<PosStore> store = self->m_store;
        CheckCommands::Build build = [targetId](const PosCheck& c) -> std::optional<PosCommand> { return checkMerged(c.id, targetId); };
        CheckCommands::TargetVersion targetVersion = [store, targetId](const PosCheck&) -> std::optional<qint64> {
            if (!store)
                return std::nullopt;
            const std::optional<PosCheck> now = store->check(targetId);
            return now ? std::optional<qint64>(now->version) : std::nullopt;
        };
        auto task = self->m_runner->run(build, QStringLiteral("Adisyonlar birleştirildi."), targetVersion);
        const std::optional<PosCommandResult> result = co_await std::move(task);
        // The content now lives on the target, so the screen follows it there. Without a result
        // the merge did not go through, and the screen stays on the present check.
        if (self && result)
            self->switchTo(targetId);
        co_return;
    }
    case CheckMenuEntry::course: {
        auto sheet = showCourseFireSheet(self, check);
        const std::optional<qint64> course = co_await std::move(sheet);
        if (!self || !course || !self->m_runner)
            co_return;
        const qint64 k = *course;
        // The held lines are looked up again in c, not taken from the sheet. If lines A and B were
        // held in course 2 and A was sent meanwhile, only B goes into the command. If none is
        // left, there is no command to send.
        CheckCommands::Build build = [k](const PosCheck& c) -> std::optional<PosCommand> {
            const QList<PosCheckLine> lines = heldCourses(c).value(k);
            if (lines.isEmpty())
                return std::nullopt;
            QStringList ids;
            for (const PosCheckLine& line : lines)
                ids.append(line.id);
            return checkLinesFired(c.id, ids);
        };
        auto task = self->m_runner->run(build, QString::number(k) + QStringLiteral(". kurs gönderildi."));
        co_await std::move(task);
        co_return;
    }
    // Note and tag run the same steps and differ only in the field they read and write, the
    // sheet's texts and the length limit passed to it.
    case CheckMenuEntry::note:
    case CheckMenuEntry::tag: {
        const bool note = entry == CheckMenuEntry::note;
        auto sheet = note ? showTextSheet(self, check.note.value_or(QString()), QStringLiteral("Not"), 200, QStringLiteral("Adisyon notu"))
                          : showTextSheet(self, check.label.value_or(QString()), QStringLiteral("Etiket (ör. müşteri adı)"), 40,
                                          QStringLiteral("Müşteri adı / etiket"));
        const std::optional<QString> text = co_await std::move(sheet);
        if (!self || !text || !self->m_runner)
            co_return;
        // An emptied text becomes an explicit null, which clears the field. That differs from a
        // value that is not present, which says nothing about the field.
        const Opt<QString> value = text->isEmpty() ? Opt<QString>::null() : Opt<QString>(*text);
        CheckCommands::Build build = [note, value](const PosCheck& c) -> std::optional<PosCommand> {
            // The field not being edited is passed as not present, so that editing the note leaves
            // the tag alone and the other way round.
            return note ? checkDetailsUpdated(c.id, std::nullopt, {}, value) : checkDetailsUpdated(c.id, std::nullopt, value, {});
        };
        auto task = self->m_runner->run(build);
        co_await std::move(task);
        co_return;
    }
    case CheckMenuEntry::guests: {
        auto task = runEditGuests(self);
        co_await std::move(task);
        co_return;
    }
    case CheckMenuEntry::voidCheck: {
        ReasonSheetOptions options;
        options.title = T + QStringLiteral(" adisyonu iptal");
        options.subtitle = QStringLiteral("Adisyon ") + N;
        // The button says "Devam" and not "iptal et", because a confirmation repeating the reason
        // still follows before anything is sent.
        options.actionLabel = QStringLiteral("Devam");
        options.reasons = settings.voidReasons;
        options.danger = true;
        auto sheet = showReasonSheet(self, options);
        const std::optional<ReasonSheetResult> reason = co_await std::move(sheet);
        if (!self || !reason)
            co_return;
        auto asking = ui::confirm(self, T + QStringLiteral(" adisyonu iptal edilsin mi?"),
                                  QStringLiteral("Adisyon ") + N + QStringLiteral(" iptal edilecek. Gerekçe: ") + reason->reason,
                                  QStringLiteral("Adisyonu iptal et"), true);
        const bool yes = co_await std::move(asking);
        if (!self || !yes || !self->m_runner)
            co_return;
        const QString why = reason->reason;
        CheckCommands::Build build = [why](const PosCheck& c) -> std::optional<PosCommand> { return checkVoided(c.id, why); };
        auto task = self->m_runner->run(build, QStringLiteral("Adisyon iptal edildi."));
        co_await std::move(task);
        co_return;
    }
    }
}

// ----- line actions -------------------------------------------------------------------------

void CheckScreen::openLine(const QString& lineId)
{
    // The id is copied into the coroutine's frame, as runLine takes it by value. A reference could
    // dangle once the caller has returned.
    core::fireAndForget(runLine(QPointer<CheckScreen>(this), lineId), QStringLiteral("line sheet"));
}

QCoro::Task<void> CheckScreen::runLine(QPointer<CheckScreen> self, QString lineId)
{
    if (!self || !self->m_store || !self->m_runner)
        co_return;
    const std::optional<PosCheck> check = self->m_store->check(self->m_checkId);
    if (!check)
        co_return;
    const std::optional<PosCheckLine> tapped = check->line(lineId);
    if (!tapped)
        co_return;
    // When the check is closed or cannot be written, the sheet still opens, so the line can be
    // looked at. The flag tells the sheet that it may not be edited.
    const bool editable = self->writable() && check->status == PosCheckStatus::open;
    auto sheet = showLineSheet(self, self->actor(), editable, check->id, lineId, self->m_store);
    const std::optional<LineSheetResult> result = co_await std::move(sheet);
    if (!self || !result || !self->m_store || !self->m_runner)
        co_return;
    // The line may have changed while the sheet was open, so the current copy is preferred. If the
    // check or the line has gone from the store, the copy from the tap is kept for texts and
    // limits.
    PosCheckLine line = *tapped;
    if (const std::optional<PosCheck> now = self->m_store->check(check->id)) {
        if (const std::optional<PosCheckLine> current = now->line(lineId))
            line = *current;
    }
    const QString S = line.name;
    const QString id = line.id;
    const PosSettings settings = settingsOf(self->m_store);
    // Fetched after the line sheet has closed, and used only by the actions that send their
    // command without another wait. The actions that open a second sheet fetch the runner again.
    CheckCommands* runner = self->m_runner.get();
    switch (result->action) {
    case LineSheetAction::save: {
        auto task = saveLine(self, line, *result);
        co_await std::move(task);
        co_return;
    }
    case LineSheetAction::fireNow: {
        CheckCommands::Build build = [id](const PosCheck& c) -> std::optional<PosCommand> { return checkLinesFired(c.id, QStringList {id}); };
        auto task = runner->run(build, QStringLiteral("Mutfağa gönderildi."));
        co_await std::move(task);
        co_return;
    }
    case LineSheetAction::remove: {
        CheckCommands::Build build = [id](const PosCheck& c) -> std::optional<PosCommand> {
            // Removing takes the whole line's net amount off the check, measured on the line as c
            // has it now. If the line is no longer there, there is no amount to test.
            if (const std::optional<PosCheckLine> now = c.line(id))
                refuseUncoveredPayments(c, posLineNetOf(*now, now->quantity));
            return checkLinesRemoved(c.id, QStringList {id});
        };
        auto task = runner->run(build);
        co_await std::move(task);
        co_return;
    }
    case LineSheetAction::voidLine: {
        ReasonSheetOptions options;
        options.title = S + QStringLiteral(" iptal");
        options.subtitle = QStringLiteral("Gönderilmiş ürün iptali");
        options.actionLabel = QStringLiteral("Devam");
        options.reasons = settings.voidReasons;
        options.danger = true;
        // Only the unpaid part counts towards the limit: 5 ordered with 2 paid allows up to 3.
        // With 3 of 3 paid the difference is 0, and the limit is held at 1.
        const qint64 open = line.quantity - line.paidQuantity;
        options.maxQuantity = open > 0 ? open : 1;
        auto sheet2 = showReasonSheet(self, options);
        const std::optional<ReasonSheetResult> reason = co_await std::move(sheet2);
        if (!self || !reason)
            co_return;
        // Tested here, before the question, so that nobody confirms a void that would then be
        // refused. The builder tests again, because a payment can arrive while the confirmation is
        // open.
        const std::optional<PosCheck> fresh = self->m_store ? self->m_store->check(check->id) : std::nullopt;
        if (fresh && posPaymentsWouldExceedTotal(*fresh, posLineNetOf(fresh->line(id).value_or(line), reason->quantity))) {
            PosFeedback(self).show(kPaymentsExceedTotalText, ui::StatusTone::danger);
            co_return;
        }
        auto asking = ui::confirm(self, QStringLiteral("Ürün iptal edilsin mi?"),
                                  QString::number(reason->quantity) + QStringLiteral(" × ") + S + QStringLiteral(" iptal edilecek. Gerekçe: ")
                                      + reason->reason,
                                  QStringLiteral("İptal et"), true);
        const bool yes = co_await std::move(asking);
        if (!self || !yes || !self->m_runner)
            co_return;
        // The quantity and reason come from the sheet, but the amount they take off is worked out
        // in the builder from the line as it stands then.
        const qint64 quantity = reason->quantity;
        const QString why = reason->reason;
        CheckCommands::Build build = [id, quantity, why](const PosCheck& c) -> std::optional<PosCommand> {
            if (const std::optional<PosCheckLine> now = c.line(id))
                refuseUncoveredPayments(c, posLineNetOf(*now, quantity));
            return checkLineVoided(c.id, id, quantity, why);
        };
        auto task = self->m_runner->run(build, QStringLiteral("Ürün iptal edildi."));
        co_await std::move(task);
        co_return;
    }
    case LineSheetAction::comp: {
        ReasonSheetOptions options;
        options.title = S + QStringLiteral(" ikram");
        // No confirmation follows this sheet, so its button names the final action rather than
        // "Devam".
        options.actionLabel = QStringLiteral("İkram et");
        options.reasons = settings.complimentaryReasons;
        auto sheet2 = showReasonSheet(self, options);
        const std::optional<ReasonSheetResult> reason = co_await std::move(sheet2);
        if (!self || !reason || !self->m_runner)
            co_return;
        const QString why = reason->reason;
        CheckCommands::Build build = [id, why](const PosCheck& c) -> std::optional<PosCommand> {
            return checkLineComplimentarySet(c.id, id, true, why);
        };
        auto task = self->m_runner->run(build);
        co_await std::move(task);
        co_return;
    }
    case LineSheetAction::uncomp: {
        // Taking the complimentary mark back needs no reason, so it is sent at once, without a
        // second sheet.
        CheckCommands::Build build = [id](const PosCheck& c) -> std::optional<PosCommand> { return checkLineComplimentarySet(c.id, id, false); };
        auto task = runner->run(build);
        co_await std::move(task);
        co_return;
    }
    case LineSheetAction::discount: {
        auto sheet2 = showDiscountSheet(self, S + QStringLiteral(" indirimi"), std::nullopt, line.discount, settings.discountPresets,
                                        settings.discountReasons);
        const std::optional<DiscountSheetResult> chosen = co_await std::move(sheet2);
        if (!self || !chosen || !self->m_runner)
            co_return;
        // An empty discount inside an answered sheet is passed on, just as for the discount on the
        // whole check.
        const std::optional<PosDiscountInput> discount = chosen->discount;
        CheckCommands::Build build = [id, discount](const PosCheck& c) -> std::optional<PosCommand> {
            return checkLineDiscountSet(c.id, id, discount);
        };
        auto task = self->m_runner->run(build);
        co_await std::move(task);
        co_return;
    }
    case LineSheetAction::served: {
        CheckCommands::Build build = [id](const PosCheck& c) -> std::optional<PosCommand> {
            return kitchenStatusSet(c.id, QStringList {id}, PosKitchenStatus::served);
        };
        auto task = runner->run(build);
        co_await std::move(task);
        co_return;
    }
    }
}

// Has two paths. Without a change to the hold, one update command carries all edits. With one, the
// line is replaced by two commands in a fixed order, add and then remove, and the other edits from
// the sheet go into the new line.
QCoro::Task<void> CheckScreen::saveLine(QPointer<CheckScreen> self, PosCheckLine line, LineSheetResult result)
{
    if (!self || !self->m_runner || result.unchanged())
        co_return;
    // Tests whether the hold was changed at all, not whether it is on. Switching it off is also a
    // change and takes the longer path below.
    if (!result.hold) {
        const QString id = line.id;
        CheckCommands::Build build = [id, result](const PosCheck& c) -> std::optional<PosCommand> {
            return checkLineUpdated(c.id, id, result.quantity, result.course, result.note, result.optionIds);
        };
        auto task = self->m_runner->run(build);
        co_await std::move(task);
        co_return;
    }
    const QString locked = QStringLiteral("Ödenmiş, ikram ya da indirimli üründe Beklet değiştirilemez.");
    const PosFeedback feedback(self);
    // An early answer from the line as it was read after the sheet closed. The builder repeats the
    // test on c, as the line can be paid, comped or discounted in the meantime.
    if (posLineHoldLocked(line)) {
        feedback.show(locked, ui::StatusTone::warning);
        co_return;
    }
    // The hold is replaced, not updated: add the line anew, then remove the old one.
    const QString oldId = line.id;
    // The builder can only answer "no command", which does not tell a locked line from one that
    // has gone. This flag carries the difference out. It is shared because the builder is copied
    // when handed to the runner, and both sides must see the same value.
    auto becameLocked = std::make_shared<bool>(false);
    CheckCommands::Build add = [oldId, result, becameLocked](const PosCheck& c) -> std::optional<PosCommand> {
        const std::optional<PosCheckLine> now = c.line(oldId);
        if (!now)
            return std::nullopt;
        if (posLineHoldLocked(*now)) {
            *becameLocked = true;
            return std::nullopt;
        }
        // The line's present options are gathered as the fallback for a sheet that did not touch
        // them, since the new line has to be given the full list.
        QStringList optionIds;
        for (const PosLineOption& option : now->options)
            optionIds.append(option.optionId);
        // A note that is present wins even when it is null, so a note cleared in the sheet stays
        // cleared. Only a note that is not present keeps the old text.
        const std::optional<QString> note = result.note.present() ? result.note.value() : now->note;
        // Each value the sheet left unset is taken from the line as it is now. If only the hold
        // was changed on a line of 3, the new line also has a quantity of 3, with the same course,
        // note and options.
        return checkLinesAdded(c.id, {newLine(now->productId, result.quantity.value_or(now->quantity), result.course.value_or(now->course),
                                              *result.hold, note, result.optionIds.value_or(optionIds))});
    };
    auto adding = self->m_runner->run(add);
    const std::optional<PosCommandResult> added = co_await std::move(adding);
    // Has to come before the test on the result: a locked line gives no result either, and the
    // member would then get no explanation.
    if (*becameLocked) {
        feedback.show(locked, ui::StatusTone::warning);
        co_return;
    }
    // The old line is only touched once the new one is known to be added. If adding failed, the
    // check keeps its original line and no item is lost.
    if (!added || !self || !self->m_runner)
        co_return;
    CheckCommands::Build remove = [oldId](const PosCheck& c) -> std::optional<PosCommand> {
        // Someone may have removed the old line in the meantime, and then there is nothing left to
        // send.
        if (!c.line(oldId))
            return std::nullopt;
        return checkLinesRemoved(c.id, QStringList {oldId});
    };
    // Until this command succeeds, the old and the new line both stand on the check.
    auto removing = self->m_runner->run(remove);
    co_await std::move(removing);
}

} // namespace features::check
