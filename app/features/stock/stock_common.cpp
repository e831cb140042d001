/*
 * Turns stock data into what the stock screens show, and typed quantities and card edits into
 * values that can be stored. Quantities are integers in thousandths, so 1000 is one unit and no
 * floating point is involved. For the stock page, shownStockSetup chooses the card set, stockRows
 * joins it with the store's levels and rates each card through stockStatusOf, and filterStockRows
 * narrows the result. For counted products, countedProductSetup combines the name, unit and sort
 * order rules into complete new lists. No mutable state is kept here between calls, and the
 * caller's lists are left untouched.
 */
#include "features/stock/stock_common.h"

#include "base/text.h"
#include "pos/client/pos_store.h"
#include "pos/models/ids.h"
#include "pos/models/wire.h"
#include "pos/widgets/pos_connection_chip.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace features::stock {

using pos::PosStockMovementKind;
using pos::PosStockUnit;

// ----- statuses

QString stockStatusLabel(StockStatus status)
{
    // There is no default case, so a compiler that checks enum switches can point here when a
    // status is added. The return after the switch is reached only by a value outside the enum.
    switch (status) {
    case StockStatus::notEntered:
        return QStringLiteral("Girilmedi");
    case StockStatus::ok:
        return QStringLiteral("Yeterli");
    case StockStatus::critical:
        return QStringLiteral("Kritik");
    case StockStatus::out:
        return QStringLiteral("Bitti");
    }
    return {};
}

ui::StatusTone stockStatusTone(StockStatus status)
{
    switch (status) {
    case StockStatus::notEntered:
        return ui::StatusTone::neutral;
    case StockStatus::ok:
        return ui::StatusTone::success;
    case StockStatus::critical:
        return ui::StatusTone::warning;
    case StockStatus::out:
        return ui::StatusTone::danger;
    }
    return ui::StatusTone::neutral;
}

ui::Icon stockStatusIcon(StockStatus status)
{
    switch (status) {
    case StockStatus::notEntered:
        return ui::Icon::info;
    case StockStatus::ok:
        return ui::Icon::checkCircle;
    case StockStatus::critical:
        return ui::Icon::warning;
    case StockStatus::out:
        return ui::Icon::error;
    }
    return ui::Icon::none;
}

QString stockStatusName(StockStatus status)
{
    switch (status) {
    case StockStatus::notEntered:
        return QStringLiteral("notEntered");
    case StockStatus::ok:
        return QStringLiteral("ok");
    case StockStatus::critical:
        return QStringLiteral("critical");
    case StockStatus::out:
        return QStringLiteral("out");
    }
    return {};
}

pos::kit::StatusChip* makeStockStatusChip(StockStatus status, QWidget* parent)
{
    return new pos::kit::StatusChip(stockStatusLabel(status), stockStatusTone(status), stockStatusIcon(status), parent);
}

StockStatus stockStatusOf(const pos::PosStockItem& item, const std::optional<pos::PosStockLevel>& level)
{
    // This test comes first so that sales from a card that was never started, say a level of -3000
    // without a start, do not read as run out.
    if (!level || !level->startedAt)
        return StockStatus::notEntered;
    // Zero and below are settled before the critical level is asked about, so an empty card is out
    // even when it also lies under its critical level.
    if (level->levelMilli <= 0)
        return StockStatus::out;
    if (item.isCritical(level->levelMilli))
        return StockStatus::critical;
    return StockStatus::ok;
}

bool canManageStock(const core::StaffAccess& access)
{
    return access.can(core::RestaurantPermission::stockManage);
}

// ----- quantities

bool stockUnitAllowsDecimals(PosStockUnit unit)
{
    return unit == PosStockUnit::kg || unit == PosStockUnit::liter;
}

std::optional<qint64> parseStockInput(const QString& text, PosStockUnit unit)
{
    // Static, so the pattern is compiled once and not on each parse. It needs at least one digit,
    // so a lone separator is not repaired.
    static const QRegularExpression halfTyped(QStringLiteral("^\\d+[.,]$"));
    QString trimmed = text.trimmed();
    const bool decimals = stockUnitAllowsDecimals(unit);
    // While someone is typing "12,5" the text passes through "12,". Dropping the separator keeps
    // the value at 12 in between instead of flashing an error.
    if (decimals && halfTyped.match(trimmed).hasMatch())
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return std::nullopt;
    // For whole-number units the separator itself is refused, even in "12,0", and "12," is not
    // repaired either.
    if (!decimals && (trimmed.contains(QLatin1Char(',')) || trimmed.contains(QLatin1Char('.'))))
        return std::nullopt;
    const std::optional<qint64> milli = pos::parseStockMilli(trimmed);
    // The cap equals 1,000,000,000 units; exactly that amount still passes.
    if (!milli || *milli > 1000000000000LL)
        return std::nullopt;
    return milli;
}

// Works as a pure step from one text to the next: a refused key returns the text unchanged, so the
// caller can assign the result without checking it.
QString stockInputPress(const QString& text, const QString& key, PosStockUnit unit)
{
    if (key == QStringLiteral("C"))
        return {};
    if (key == QStringLiteral("⌫"))
        return text.isEmpty() ? text : text.left(text.size() - 1);
    if (key == QStringLiteral(",") || key == QStringLiteral(".")) {
        // Both separator keys end up as ",", so looking for a comma alone is enough to refuse a
        // second one.
        if (!stockUnitAllowsDecimals(unit) || text.contains(QLatin1Char(',')))
            return text;
        return text.isEmpty() ? QStringLiteral("0,") : text + QLatin1Char(',');
    }
    // The length is tested first, because key[0] may not be read from an empty key.
    if (key.size() != 1 || key[0] < QLatin1Char('0') || key[0] > QLatin1Char('9'))
        return text;
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    // Counts the decimals already present: "1,25" gives 4 - 1 - 1 = 2 and takes another digit,
    // while "1,250" gives 3 and stays as it is.
    if (comma >= 0)
        return text.size() - comma - 1 >= 3 ? text : text + key;
    // A single leading zero is replaced, so "0" followed by "5" becomes "5", not "05".
    if (text == QStringLiteral("0"))
        return key;
    // Nine digits plus three decimals reach at most 999999999,999, which is still under the cap of
    // parseStockInput.
    if (text.size() >= 9)
        return text;
    return text + key;
}

// The sign is dropped because the keypad has no minus key. The group dots must go because the
// input functions read "." as a decimal separator, and parseStockInput would refuse it for
// whole-number units.
QString stockInputText(qint64 milli)
{
    const qint64 magnitude = milli < 0 ? -milli : milli;
    return pos::formatStockMilli(magnitude).remove(QLatin1Char('.'));
}

// From a level of 5000 and a quantity of 2000, an entry gives 7000, a count gives 2000 and waste
// gives 3000. The result is not held at zero, so a level may become negative.
qint64 stockLevelAfter(qint64 levelMilli, PosStockMovementKind kind, qint64 quantityMilli)
{
    switch (kind) {
    case PosStockMovementKind::stockIn:
        return levelMilli + quantityMilli;
    case PosStockMovementKind::count:
        return quantityMilli;
    default:
        return levelMilli - quantityMilli;
    }
}

namespace {

// Accepts ISO text with or without milliseconds. Qt reads a text that carries no zone as the
// machine's local time.
std::optional<QDateTime> readInstant(const QString& text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString two(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString stockWhenText(const std::optional<QString>& instant, const QDateTime& now)
{
    if (!instant)
        return QStringLiteral("—");
    const std::optional<QDateTime> at = readInstant(*instant);
    if (!at)
        return QStringLiteral("—");
    // Istanbul as a fixed offset of three hours; the fields of the moved UTC value are its wall time.
    const QDateTime movedAt = at->toUTC().addSecs(3 * 3600);
    // The current time is moved by the same three hours, so both dates are Istanbul dates. An
    // instant at 21:30 UTC on 7 March becomes 00:30 on 8 March, and counts as today when it is
    // 10:00 UTC on the 8th.
    const QDateTime movedNow = now.toUTC().addSecs(3 * 3600);
    const QString clock = two(movedAt.time().hour()) + QLatin1Char(':') + two(movedAt.time().minute());
    // Counts calendar days, not spans of 24 hours: 23:59 seen two minutes later is already
    // yesterday. An instant on a future date gives a negative number and falls through to the
    // written date.
    const qint64 days = movedAt.date().daysTo(movedNow.date());
    if (days == 0)
        return QStringLiteral("Bugün ") + clock;
    if (days == 1)
        return QStringLiteral("Dün ") + clock;
    QString date = two(movedAt.date().day()) + QLatin1Char('.') + two(movedAt.date().month());
    if (movedAt.date().year() != movedNow.date().year())
        date += QLatin1Char('.') + QString::number(movedAt.date().year());
    return date + QLatin1Char(' ') + clock;
}

// ----- movement kinds

QString stockKindTitle(PosStockMovementKind kind)
{
    switch (kind) {
    case PosStockMovementKind::stockIn:
        return QStringLiteral("Stok girişi");
    case PosStockMovementKind::stockOut:
        return QStringLiteral("Stok çıkışı");
    case PosStockMovementKind::waste:
        return QStringLiteral("Fire");
    case PosStockMovementKind::count:
        return QStringLiteral("Sayım");
    default:
        return pos::labelOf(kind);
    }
}

ui::Icon stockKindIcon(PosStockMovementKind kind)
{
    switch (kind) {
    case PosStockMovementKind::stockIn:
        return ui::Icon::addBox;
    case PosStockMovementKind::stockOut:
        return ui::Icon::outbox;
    case PosStockMovementKind::waste:
        return ui::Icon::trash;
    case PosStockMovementKind::count:
        return ui::Icon::factCheck;
    case PosStockMovementKind::consumption:
        return ui::Icon::restaurant;
    case PosStockMovementKind::unknown:
        return ui::Icon::swapVertical;
    }
    return ui::Icon::none;
}

QString stockSavedText(PosStockMovementKind kind, const QString& levelText)
{
    return pos::labelOf(kind) + QStringLiteral(" kaydedildi. Yeni stok: ") + levelText;
}

// Expects a negative level and flips its sign for the text, so -3000 is shown as a quantity of 3
// sold.
QString stockSoldBeforeEntryText(const pos::PosStockItem& card, qint64 levelMilli)
{
    return QStringLiteral("Girişten önce ") + card.format(-levelMilli)
           + QStringLiteral(" satıldı; bu giriş ondan düşülür. Elinizdeki miktarı girmek için Sayım kullanın.");
}

// ----- the stock page's rows

QString stockFilterName(StockFilter filter)
{
    switch (filter) {
    case StockFilter::all:
        return QStringLiteral("all");
    case StockFilter::critical:
        return QStringLiteral("critical");
    case StockFilter::out:
        return QStringLiteral("out");
    }
    return {};
}

std::optional<StockFilter> stockFilterOf(const QString& name)
{
    // Searches through stockFilterName so the names are spelled in one place. A new filter must
    // also be added to this list, or its name will not be found.
    for (StockFilter filter : {StockFilter::all, StockFilter::critical, StockFilter::out}) {
        if (stockFilterName(filter) == name)
            return filter;
    }
    return std::nullopt;
}

pos::PosStockSetup shownStockSetup(const pos::client::PosStore* store, const std::optional<pos::PosRestaurantConfig>& saved)
{
    const std::optional<pos::PosRestaurantConfig> none;
    const std::optional<pos::PosRestaurantConfig>& current = store ? store->config() : none;
    // After a save the store may still hold the older configuration. With saved revision 8 and
    // store revision 7 the saved cards are shown; once the store reaches 8, its own setup takes
    // over, so the screen does not jump back to old data.
    if (saved && (!current || current->revision < saved->revision))
        return pos::PosStockSetup(saved->stockItems, saved->recipes);
    return store ? store->stockSetup() : pos::PosStockSetup();
}

QList<StockRow> stockRows(const pos::PosStockSetup& setup, const pos::client::PosStore* store)
{
    QList<StockRow> rows;
    for (const pos::PosStockItem& item : setup.sortedItems()) {
        if (!item.active)
            continue;
        StockRow row;
        row.item = item;
        // Without a store the level stays empty, which makes the status not entered.
        row.level = store ? store->stockLevel(item.id) : std::nullopt;
        row.status = stockStatusOf(item, row.level);
        // Folding the name here spares filterStockRows from doing it again on each search.
        row.nameKey = core::searchKey(item.name);
        rows.append(std::move(row));
    }
    return rows;
}

QList<StockRow> filterStockRows(const QList<StockRow>& rows, StockFilter filter, const QString& search)
{
    const QString key = core::searchKey(search.trimmed());
    QList<StockRow> result;
    for (const StockRow& row : rows) {
        // The filters match one status exactly, so cards that have run out do not appear under
        // critical.
        if (filter == StockFilter::critical && row.status != StockStatus::critical)
            continue;
        if (filter == StockFilter::out && row.status != StockStatus::out)
            continue;
        if (!key.isEmpty()) {
            // Rows built without stockRows may have no key, so it is made on the spot. The
            // reference keeps that temporary string alive until the end of the block.
            const QString& name = row.nameKey.isNull() ? core::searchKey(row.item.name) : row.nameKey;
            if (!name.contains(key))
                continue;
        }
        result.append(row);
    }
    return result;
}

QString stockLevelText(const StockRow& row)
{
    // Only the presence of a level counts here, not whether it was started, so a card marked as
    // not entered can still show a negative quantity.
    return row.level ? row.item.format(row.level->levelMilli) : QStringLiteral("—");
}

QString stockCriticalText(const pos::PosStockItem& item)
{
    return item.criticalLevelMilli ? item.format(*item.criticalLevelMilli) : QStringLiteral("—");
}

// ----- cards, recipes and counted products

QString stockNameKey(const QString& name)
{
    QString key = pos::jsTrim(name);
    // The Turkish letters are mapped before toLower, which ignores the locale and would turn "I"
    // into "i". This way "IŞIK" becomes "ışık" and does not collide with "işik".
    for (QChar& c : key) {
        if (c == QChar(0x0130))
            c = QLatin1Char('i');
        else if (c == QLatin1Char('I'))
            c = QChar(0x0131);
    }
    return key.toLower();
}

std::optional<QString> stockNameProblem(const QString& name, const QList<pos::PosStockItem>& cards, const std::optional<QString>& ownId)
{
    const QString trimmed = pos::jsTrim(name);
    if (trimmed.isEmpty() || trimmed.size() > kStockNameMax)
        return QStringLiteral("Ad 1–40 karakter olmalı.");
    const QString key = stockNameKey(trimmed);
    for (const pos::PosStockItem& card : cards) {
        // The card being edited is skipped, otherwise saving it under its unchanged name would
        // count as a duplicate.
        if (ownId && card.id == *ownId)
            continue;
        if (stockNameKey(card.name) == key)
            return QStringLiteral("Bu adla bir stok kartı var.");
    }
    return std::nullopt;
}

qint64 nextStockSortOrder(const QList<pos::PosStockItem>& cards)
{
    if (cards.isEmpty())
        return 0;
    // Starts from a real card rather than from zero, so when the largest order is -1 the next one
    // is 0 and not 1.
    qint64 largest = cards.first().sortOrder;
    for (const pos::PosStockItem& card : cards)
        largest = std::max(largest, card.sortOrder);
    // At the upper end the order stops growing: after 9999 the next card gets 9999 as well, so
    // orders are not guaranteed to be unique.
    return std::clamp<qint64>(largest + 1, 0, 9999);
}

QString recipeSummary(const pos::PosRecipe& recipe, const pos::PosStockSetup& setup)
{
    QStringList parts;
    for (const pos::PosRecipeComponent& component : recipe.components) {
        // A component can outlive its card. Its quantity is then written without a unit, since the
        // unit is known only from the card.
        const std::optional<pos::PosStockItem> card = setup.item(component.stockItemId);
        const QString quantity = card ? pos::formatStockQuantity(component.quantityMilli, card->unit)
                                      : pos::formatStockMilli(component.quantityMilli);
        parts.append(quantity + QLatin1Char(' ') + (card ? card->name : QStringLiteral("Silinmiş kalem")));
    }
    return parts.join(QStringLiteral(", "));
}

QList<pos::PosRecipe> recipesWithout(const QList<pos::PosRecipe>& recipes, const QString& stockItemId)
{
    QList<pos::PosRecipe> result;
    for (const pos::PosRecipe& recipe : recipes) {
        // Each recipe is rebuilt from its product id and the remaining components, in their old
        // order.
        pos::PosRecipe kept {recipe.productId, {}};
        for (const pos::PosRecipeComponent& component : recipe.components) {
            if (component.stockItemId != stockItemId)
                kept.components.append(component);
        }
        if (!kept.components.isEmpty())
            result.append(std::move(kept));
    }
    return result;
}

QString countedStockName(const pos::PosMenuProduct& product)
{
    const QString trimmed = pos::jsTrim(product.name);
    // The cut can land just after a space between words, so the second trim removes what would be
    // a trailing blank.
    return trimmed.size() > kStockNameMax ? pos::jsTrim(trimmed.left(kStockNameMax)) : trimmed;
}

namespace {

// Returns the index of the first card with the same name key, or -1. Inactive cards match too,
// which lets countedProductSetup revive one instead of adding a second card with that name.
qsizetype cardOfName(const QList<pos::PosStockItem>& cards, const QString& name)
{
    const QString key = stockNameKey(name);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (stockNameKey(cards[i].name) == key)
            return i;
    }
    return -1;
}

} // namespace

std::optional<QString> countedProductProblem(const pos::PosMenuProduct& product, const QList<pos::PosStockItem>& cards)
{
    const qsizetype found = cardOfName(cards, countedStockName(product));
    // A counted product uses 1000 thousandths per sale, which on a card kept in kilograms would
    // take a whole kilogram, so such a card is not linked automatically.
    if (found < 0 || !stockUnitAllowsDecimals(cards[found].unit))
        return std::nullopt;
    return cards[found].name + QStringLiteral(" stok kartı ") + pos::labelOf(cards[found].unit)
           + QStringLiteral(" ile tutuluyor; reçeteyi elle bağlayın.");
}

// Answers none when the product already has a recipe or when countedProductProblem has a warning.
// Otherwise the returned lists are complete and meant to be written together, because the new
// recipe refers to a card that may exist only in the new card list.
std::optional<CountedSetup> countedProductSetup(const pos::PosMenuProduct& product, const QList<pos::PosStockItem>& cards,
                                                const QList<pos::PosRecipe>& recipes)
{
    for (const pos::PosRecipe& recipe : recipes) {
        if (recipe.productId == product.id)
            return std::nullopt;
    }
    if (countedProductProblem(product, cards))
        return std::nullopt;
    CountedSetup setup;
    setup.cards = cards;
    const qsizetype found = cardOfName(cards, countedStockName(product));
    if (found >= 0) {
        // Only the copy is changed. The index found in the original list is valid in it because
        // nothing has been added or moved yet.
        if (!cards[found].active)
            setup.cards[found] = cards[found].copyWith(true);
        setup.card = setup.cards[found];
    } else {
        pos::PosStockItem card;
        // The id is created here, before any write, so the recipe below can already point to the
        // new card.
        card.id = pos::newPosId();
        card.name = countedStockName(product);
        card.unit = PosStockUnit::piece;
        card.autoSoldOut = true;
        card.active = true;
        // With existing orders 0, 1 and 2 the new card gets 3 and lands after them.
        card.sortOrder = nextStockSortOrder(cards);
        setup.cards.append(card);
        setup.card = card;
    }
    setup.recipes = recipes;
    // One component of 1000 thousandths: each sold product takes one piece from the card.
    setup.recipes.append(pos::PosRecipe {product.id, {pos::PosRecipeComponent {setup.card.id, 1000}}});
    return setup;
}

bool stockProductMatches(const pos::PosMenuProduct& product, const QString& query)
{
    const QString key = core::searchKey(query.trimmed());
    if (key.isEmpty())
        return true;
    return core::searchKey(product.name).contains(key) || core::searchKey(product.category).contains(key);
}

} // namespace features::stock
