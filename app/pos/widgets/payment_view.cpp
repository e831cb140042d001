/*
 * Shows one check's payment screen, as a page or a dialog, and sends the commands that add a
 * payment, void one, close the check, or fire or remove its held lines. Every change goes the same
 * way: a tap or key alters the entry fields, refresh() rereads the check from the store and brings
 * the widgets up to date, and updateAmounts() sets figures, problem text and save button. The
 * coroutines hold the view by QPointer and test it after each wait, since it may be gone by then.
 * While m_busy is set, entry changes and further saves are refused. bind() must have found the
 * store before anything can be shown or sent.
 */
#include "pos/widgets/payment_view.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/money.h"
#include "base/preferences.h"
#include "base/reported_failure.h"
#include "pos/client/pos_store.h"
#include "pos/client/split_preview.h"
#include "pos/models/commands.h"
#include "pos/models/display_texts.h"
#include "pos/models/wire_enum.h"
#include "pos/widgets/account_picker.h"
#include "pos/widgets/check_sheets.h"
#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/hub_state_texts.h"
#include "pos/widgets/money_widgets.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/figures.h"
#include "ui/flow_layout.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"

#include <QCheckBox>

#include <algorithm>
#include <utility>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QScreen>
#include <QVBoxLayout>

namespace pos::kit {

using ui::AppButton;
using ui::ButtonTone;
using ui::Icon;
using P = core::RestaurantPermission;

namespace {

// The ticks' preference keys. bind() reads them with these fallbacks when nothing is stored:
// fiscal receipt off, automatic closing on, printing off. Changing a key's text therefore drops
// the stored choice back to its fallback.
const QString kFiscalKey = QStringLiteral("pos.payment.fiscalReceiptIssued");
const QString kAutoCloseKey = QStringLiteral("pos.payment.autoClose");
const QString kPrintKey = QStringLiteral("pos.payment.printReceipt");

// The settings of the store's config, or the defaults while there is no store or the store has no
// config yet. Payment methods, meal voucher brands and void reasons are all read through here, so
// the view can offer methods before the config arrives.
const PosSettings& settingsOf(const client::PosStore* store)
{
    if (store && store->config())
        return store->config()->settings;
    return PosSettings::defaults();
}

QLabel* textLabel(const QString& text, QWidget* parent, ui::TextStyle style = ui::TextStyle::bodyMedium)
{
    auto* label = new QLabel(text, parent);
    // Product names, account names and messages pass through this label. Qt's automatic format
    // detection would render text that looks like markup, so plain text is set to show it
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui::appFont(style));
    return label;
}

// Gives back the box and, through `layout`, its column, so the caller can fill it. The parent may
// be null when the box is handed on at once to a scroll area or layout that adopts it, as
// makeBody() does.
QWidget* vbox(QVBoxLayout** layout, QWidget* parent = nullptr, int spacing = 10)
{
    auto* box = new QWidget(parent);
    *layout = new QVBoxLayout(box);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return box;
}

// The scroll area takes ownership of `content`. The content is resized to the area's width and the
// horizontal bar is off, so it scrolls up and down only. Its layout has to be set before it comes
// here, which vbox() sees to.
QScrollArea* scrolling(QWidget* content, const QString& key = {})
{
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    if (!key.isEmpty())
        scroll->setObjectName(key);
    return scroll;
}

/// A bordered box with a label over an amount; a tap calls `onTap` when given.
class AmountBox final : public QFrame {
public:
    AmountBox(const QString& label, qint64 amount, bool highlighted, const QString& key, std::function<void()> onTap, QWidget* parent = nullptr)
        : QFrame(parent)
    {
        // The name must be set before applyHighlight() runs, because the style sheet selects the
        // box by its object name. The amount inside carries the plain key and the box the key with
        // "-box", so the two can be told apart by name.
        setObjectName(key + QStringLiteral("-box"));
        applyHighlight(highlighted);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(2);
        column->addWidget(textLabel(label, this, ui::TextStyle::labelMedium));
        MoneyText::Options options;
        options.large = true;
        m_money = new MoneyText(amount, options, this);
        m_money->setObjectName(key);
        column->addWidget(m_money);
        setOnTap(std::move(onTap));
    }
    [[nodiscard]] MoneyText* money() const { return m_money; }

    void setHighlighted(bool highlighted)
    {
        // showEntry() calls this on each refresh; the style sheet is set again only when the
        // highlight really changes.
        if (highlighted != m_highlighted)
            applyHighlight(highlighted);
    }

    // An empty function makes the box a plain display again: the hand cursor goes and releases are
    // ignored. showEntry() uses that to let the tendered box be tapped only in the amount mode.
    void setOnTap(std::function<void()> onTap)
    {
        m_onTap = std::move(onTap);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A tap counts only when the button is released inside the box, so a press dragged off it
        // does nothing.
        if (m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    void applyHighlight(bool highlighted)
    {
        m_highlighted = highlighted;
        // The selector names this one frame. QLabel is itself a QFrame, so a rule for every QFrame
        // would also draw the border around the label and the amount inside.
        setStyleSheet(QStringLiteral("QFrame#%1 { border: %2px solid %3; border-radius: 10px; background: %4; }")
                          .arg(objectName())
                          .arg(highlighted ? 2 : 1)
                          .arg(ui::css(highlighted ? ui::palette::brand : ui::palette::strongLine), ui::css(ui::palette::surface)));
    }

    std::function<void()> m_onTap;
    bool m_highlighted = false;
    MoneyText* m_money;
};

/// The payment mode selector: the segments share the whole width from 480 px of width; below
/// that each keeps the room of its label and the row scrolls sideways.
class ModeSelector final : public QWidget {
public:
    static constexpr int kFillFrom = 480;

    // `make` builds the toggle for a given fill. It is kept because the toggle is built anew each
    // time the width crosses kFillFrom, and it has to start with the mode chosen at that moment.
    // The row layout must be installed before place(), which adds the toggle to it.
    ModeSelector(std::function<ui::SegmentedToggle*(bool fill)> make, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_make(std::move(make))
    {
        setObjectName(QStringLiteral("payment-mode"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        place(true);
    }
    // A minimum width of 0 lets the selector get narrower than its segments; without it their
    // joint width would hold the column open and the narrow form could not come into play. The
    // height follows the current toggle.
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, m_toggle ? m_toggle->sizeHint().height() : 0}; }
    void setValue(const QString& value)
    {
        if (m_toggle)
            m_toggle->setValue(value);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The toggle is rebuilt only when the threshold is crossed: going from 500 to 470 px
        // replaces it once, and going on to 400 px leaves it alone.
        const bool fill = width() >= kFillFrom;
        if (fill != m_fill)
            place(fill);
    }

private:
    // Replaces the toggle, since fill is given to it when it is made. In the narrow form each
    // chip's minimum width is set to its own size hint, so that labels are not squeezed and the
    // row scrolls instead.
    void place(bool fill)
    {
        delete m_toggle;
        m_fill = fill;
        m_toggle = m_make(fill);
        m_toggle->setParent(this);
        if (!fill) {
            for (ui::ChoiceChip* chip : m_toggle->findChildren<ui::ChoiceChip*>())
                chip->setMinimumWidth(chip->sizeHint().width());
        }
        layout()->addWidget(m_toggle);
        m_toggle->show();
    }

    std::function<ui::SegmentedToggle*(bool)> m_make;
    ui::SegmentedToggle* m_toggle = nullptr;
    bool m_fill = true;
};

} // namespace

// The name is the segment's value in the mode toggle. makeEntry() turns a pressed segment back
// into a mode by comparing these names, so they must differ from one another. A value outside the
// enum gives an empty string, which matches no mode.
QString paymentModeName(PaymentMode mode)
{
    switch (mode) {
    case PaymentMode::full:
        return QStringLiteral("full");
    case PaymentMode::amount:
        return QStringLiteral("amount");
    case PaymentMode::equal:
        return QStringLiteral("equal");
    case PaymentMode::items:
        return QStringLiteral("items");
    }
    return QString();
}

QString paymentModeLabel(PaymentMode mode)
{
    switch (mode) {
    case PaymentMode::full:
        return QStringLiteral("Tamamı");
    case PaymentMode::amount:
        return QStringLiteral("Tutar");
    case PaymentMode::equal:
        return QStringLiteral("Eşit böl");
    case PaymentMode::items:
        return QStringLiteral("Ürüne göre");
    }
    return QString();
}

// Names the share that is paid next. Paid shares count only when the check's split has the same
// number of parts: a split in 4 with 1 paid gives "4 kişiden 2. pay", while asking for 3 on that
// check starts over with "3 kişiden 1. pay". When no share is left the text says so instead.
QString equalSplitPartText(const PosCheck& check, qint64 parts)
{
    const qint64 paid = check.equalSplit && check.equalSplit->parts == parts ? check.equalSplit->paidParts : 0;
    if (paid >= parts)
        return QStringLiteral("Tüm paylar ödendi");
    return QString::number(parts) + QStringLiteral(" kişiden ") + QString::number(paid + 1) + QStringLiteral(". pay");
}

// ----- PaymentView --------------------------------------------------------------------------

PaymentView::PaymentView(QString checkId, bool page, QWidget* parent)
    : QWidget(parent)
    , m_checkId(std::move(checkId))
    , m_page(page)
{
    setObjectName(QStringLiteral("payment-view"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 12, 8, 8);
    m_title = new ui::ElidedLabel(QStringLiteral("Ödeme"), header);
    m_title->setObjectName(QStringLiteral("payment-title"));
    m_title->setFont(ui::appFont(ui::TextStyle::titleLarge));
    headerRow->addWidget(m_title, 1);
    auto* close = new ui::AppIconButton(
        Icon::close, QStringLiteral("Kapat"),
        [this] {
            if (ui::Route* route = ui::enclosingRoute(this))
                route->close();
        },
        header);
    close->setObjectName(QStringLiteral("payment-dismiss"));
    close->setAccessibleName(QStringLiteral("Kapat"));
    close->setMinimumSize(44, 44);
    headerRow->addWidget(close);
    outer->addWidget(header);
    m_message = textLabel(QString(), this, ui::TextStyle::bodyLarge);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setContentsMargins(16, 24, 16, 24);
    outer->addWidget(m_message);
    m_body = vbox(&m_bodyLayout, this, 0);
    outer->addWidget(m_body, 1);
    // m_shapes keeps the one body that is shown in this layout. The body is not made here but by
    // the first refresh() that finds an open check, because its shape depends on the connection
    // and the member's rights.
    m_shapes.emplace(m_bodyLayout);
}

// refresh() does nothing while the view is hidden, so changes of the store in that time are not
// drawn. Binding and refreshing here catches up on them and also finds the scopes of the place
// where the view ended up.
void PaymentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    bind();
    refresh();
}

bool PaymentView::event(QEvent* event)
{
    // The scopes are found up the parent chain: a new parent may bring another store,
    // connection or preference store, shown or not.
    if (event->type() == QEvent::ParentChange) {
        bind();
        if (isVisible())
            refresh();
    }
    return QWidget::event(event);
}

QSize PaymentView::sizeHint() const
{
    // Set by showPaymentView() for the dialog, where the modal layer fits the box to its size
    // hint. On a page the height stays 0 and the layout's own hint applies.
    if (m_preferredHeight > 0)
        return {760, m_preferredHeight};
    return QWidget::sizeHint();
}

void PaymentView::setPreferredHeight(int height)
{
    m_preferredHeight = height;
    updateGeometry();
}

// Finds store, connection and preferences up the parent chain and moves the signal connections
// when one of them changed. Calling it again with the same scopes changes nothing, so showEvent(),
// a new parent and the connection's own signal can all call it. The old object is disconnected
// before the new one is taken; otherwise its signals would go on refreshing this view.
void PaymentView::bind()
{
    client::PosStore* store = widgets::PosStoreScope::maybeOf(this);
    client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(this);
    auto* connection = qobject_cast<client::PosConnection*>(view);
    // A store scope comes first. Without one the store of the connection is used, provided the
    // connection is a PosConnection and not merely another kind of view of one.
    if (!store && connection)
        store = connection->store();
    if (store != m_store) {
        if (m_store)
            disconnect(m_store, nullptr, this, nullptr);
        m_store = store;
        if (m_store)
            connect(m_store, &client::PosStore::changed, this, &PaymentView::refresh);
    }
    if (view != m_connection) {
        if (m_connection)
            disconnect(m_connection, nullptr, this, nullptr);
        m_connection = view;
        if (m_connection)
            connect(m_connection, &client::PosConnectionView::changed, this, [this] {
                // The connection may have brought another store or preference store.
                bind();
                refresh();
            });
    }
    core::Preferences* preferences = connection ? &connection->preferences() : nullptr;
    // The ticks are read only when another preference store appears, not on each change signal of
    // the connection. Without a preference store the fields keep the values they have.
    if (preferences != m_preferences || !m_prefsRead) {
        m_preferences = preferences;
        m_prefsRead = true;
        if (m_preferences) {
            m_fiscal = m_preferences->value(kFiscalKey, false).toBool();
            m_autoClose = m_preferences->value(kAutoCloseKey, true).toBool();
            m_printReceipt = m_preferences->value(kPrintKey, false).toBool();
        }
    }
}

// The check is looked up by its id on each call and not kept in the view. What is shown and the
// version sent with a command therefore come from the store's state at that moment, also after a
// wait.
std::optional<PosCheck> PaymentView::check() const
{
    if (!m_store)
        return std::nullopt;
    return m_store->check(m_checkId);
}

bool PaymentView::can(core::RestaurantPermission permission) const
{
    // Either grant counts; without a scope and without the hub's user data nothing is granted.
    const std::optional<core::StaffAccess> access = ui::StaffAccessScope::maybeOf(this);
    if (access && access->can(permission))
        return true;
    return m_store && m_store->me() && m_store->me()->can(permission);
}

// The number of shares to split into: the number chosen in this view, else that of a split already
// begun on the check, else 2. A check already split in 4 thus opens with 4 and goes on with its
// next share, until the plus or minus button sets m_parts.
qint64 PaymentView::shownParts(const PosCheck& check) const
{
    if (m_parts)
        return *m_parts;
    if (check.equalSplit && check.equalSplit->parts >= 2)
        return check.equalSplit->parts;
    return 2;
}

// The methods in the order of the settings, each once. Unknown ones are left out, and so are
// transfer and on-account unless the hub supports accounts. With no such support, cash, transfer,
// cash becomes just cash. Each method gives one chip, keyed by its wire text in showEntry(), so a
// repeated method would repeat a key.
QList<PosPaymentMethod> PaymentView::offeredMethods() const
{
    const bool accounts = m_store && m_store->bootstrap() && m_store->bootstrap()->hub.supportsAccounts();
    QList<PosPaymentMethod> methods;
    for (PosPaymentMethod method : settingsOf(m_store).paymentMethods) {
        if (method == PosPaymentMethod::unknown || methods.contains(method))
            continue;
        if ((method == PosPaymentMethod::transfer || method == PosPaymentMethod::onAccount) && !accounts)
            continue;
        methods.append(method);
    }
    return methods;
}

QStringList PaymentView::brands() const
{
    return settingsOf(m_store).mealVoucherBrands;
}

// What typed digits go into. In the amount mode it is the payment's amount, or with cash whichever
// of amount and tendered is selected. In the other modes the amount is worked out, so the keypad
// serves only the tendered cash and there is no target for other methods; showKeypad() then hides
// the slot.
std::optional<KeypadTarget> PaymentView::keypadTarget() const
{
    const bool cash = m_method == PosPaymentMethod::cash;
    if (m_mode == PaymentMode::amount)
        return cash ? m_target : KeypadTarget::amount;
    if (cash)
        return KeypadTarget::tendered;
    return std::nullopt;
}

// The amount to be paid, in kuruş, as the mode decides: the whole balance, the typed figure, the
// next equal share or the price of the picked units. It is none without a check or when a preview
// gives none; problem() turns that into the text fitting the mode.
std::optional<qint64> PaymentView::amount() const
{
    const std::optional<PosCheck> c = check();
    if (!c)
        return std::nullopt;
    switch (m_mode) {
    case PaymentMode::full:
        return c->totals.balanceKurus;
    case PaymentMode::amount:
        return m_entered;
    case PaymentMode::equal:
        return client::posEqualSplitPreview(*c, shownParts(*c));
    case PaymentMode::items:
        return client::posItemsPaymentPreview(*c, m_items);
    }
    return std::nullopt;
}

// The first reason the payment can't be saved, or none when it can. It decides the save button,
// the text above it and runSave()'s own guard, so the three can't disagree. The order matters: the
// amount is judged before the method, and the method before the brand, account or cash that belong
// to it.
std::optional<QString> PaymentView::problem() const
{
    const std::optional<PosCheck> c = check();
    const std::optional<qint64> value = amount();
    if (!value) {
        if (m_mode == PaymentMode::equal)
            return QStringLiteral("Tüm paylar ödendi.");
        if (m_mode == PaymentMode::items)
            return QStringLiteral("Ödenecek ürünleri seçin.");
        return QStringLiteral("Tutar girin.");
    }
    if (*value <= 0)
        return QStringLiteral("Tutar girin.");
    // With 15000 kuruş left, a typed 20000 is refused here. A cash guest handing over more than
    // the balance is entered as tendered, not as amount, so the surplus becomes change.
    if (c && *value > c->totals.balanceKurus)
        return QStringLiteral("Tutar kalan tutardan fazla olamaz.");
    if (!m_method)
        return QStringLiteral("Ödeme yöntemini seçin.");
    // A brand is asked only when the settings list brands to choose from.
    if (*m_method == PosPaymentMethod::mealVoucher && !m_brand && !brands().isEmpty())
        return QStringLiteral("Yemek kartı markasını seçin.");
    if (*m_method == PosPaymentMethod::onAccount && !m_account)
        return QStringLiteral("Cari hesabı seçin.");
    // A tendered figure of 0 means that none was typed, and cash is then accepted without it. For
    // a payment of 15000 a typed 10000 is refused, while 15000 and 20000 pass.
    if (*m_method == PosPaymentMethod::cash && m_tendered > 0 && m_tendered < *value)
        return QStringLiteral("Alınan tutar ödemeden az olamaz.");
    return std::nullopt;
}

// Clears what was typed or picked but keeps the method, brand, account and number of shares.
// setMode() uses it so that figures from one mode don't slip into another, and runSave() uses it
// after a payment so that the next one starts empty.
void PaymentView::resetEntry()
{
    m_entered = 0;
    m_tendered = 0;
    m_items.clear();
    m_target = KeypadTarget::amount;
}

void PaymentView::setMode(PaymentMode mode)
{
    if (m_busy)
        return;
    m_mode = mode;
    resetEntry();
    refresh();
}

// Switching the method drops what belongs to the others. This has to stay so, because runSave()
// puts m_brand and m_account into the command as they stand, without looking at the method: a
// leftover account would travel along with a later payment by other means.
void PaymentView::chooseMethod(PosPaymentMethod method)
{
    if (m_busy)
        return;
    // The method doesn't change yet: runAccount() sets it together with the account once one is
    // picked. Dismissing the picker leaves the earlier method and its fields as they were. The
    // button for changing the chosen account comes through here too.
    if (method == PosPaymentMethod::onAccount) {
        core::fireAndForget(runAccount(QPointer<PaymentView>(this)), QStringLiteral("account picker"));
        return;
    }
    m_method = method;
    m_account.reset();
    if (method != PosPaymentMethod::mealVoucher)
        m_brand.reset();
    // Tendered cash has no meaning for other methods. The target must go back to the amount too,
    // so that a later switch to cash starts with the keypad on the amount.
    if (method != PosPaymentMethod::cash) {
        m_tendered = 0;
        m_target = KeypadTarget::amount;
    }
    refresh();
}

// A brand chip selects the method and the brand in one tap, so a brand is never held without the
// meal voucher method. The account and the tendered cash are dropped for the same reason as in
// chooseMethod().
void PaymentView::chooseBrand(const QString& brand)
{
    if (m_busy)
        return;
    m_method = PosPaymentMethod::mealVoucher;
    m_brand = brand;
    m_account.reset();
    m_tendered = 0;
    m_target = KeypadTarget::amount;
    refresh();
}

// Static, with the view held by QPointer, because the view may be destroyed while the picker is
// open. The cloud interface is passed only when the connection is a PosConnection; otherwise the
// picker gets none.
QCoro::Task<void> PaymentView::runAccount(QPointer<PaymentView> self)
{
    if (!self)
        co_return;
    std::optional<client::PosCloudApi> cloud;
    if (auto* connection = qobject_cast<client::PosConnection*>(self->m_connection.data()))
        cloud = connection->cloudApi();
    auto picking = showAccountPicker(self, cloud);
    const std::optional<PosAccountChoice> choice = co_await std::move(picking);
    // No choice means the picker was dismissed. Only past this point are method, account and the
    // related fields set, all together before the refresh, so that no half-made choice is drawn.
    if (!self || !choice)
        co_return;
    self->m_method = PosPaymentMethod::onAccount;
    self->m_account = *choice;
    self->m_brand.reset();
    self->m_tendered = 0;
    self->m_target = KeypadTarget::amount;
    self->refresh();
}

void PaymentView::setParts(qint64 parts)
{
    if (m_busy)
        return;
    // Keeps the split within 2 to 20 shares: 1 becomes 2 and 25 becomes 20. showEntry() takes the
    // callback off the minus button at 2 and off the plus button at 20, so the limits there must
    // change together with these.
    m_parts = std::clamp<qint64>(parts, 2, 20);
    refresh();
}

// Sets how many units of a line are picked. m_items holds a line at most once and only with a
// count above 0: a known line is changed in place or removed, an unknown one is added only for a
// positive count. The upper limit is not tested here; showLines() offers no more than the unpaid
// units.
void PaymentView::setItemCount(const QString& lineId, qint64 count)
{
    if (m_busy)
        return;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].first == lineId) {
            if (count <= 0)
                m_items.removeAt(i);
            else
                m_items[i].second = count;
            refresh();
            return;
        }
    }
    if (count > 0)
        m_items.append({lineId, count});
    refresh();
}

// Called for each value typed. It only brings the figures up to date through updateAmounts() and
// not the whole view, since typing changes neither the shape nor the lines or chips. There is no
// test of m_busy here; the keypad itself is disabled in that time.
void PaymentView::setKeypadValue(qint64 value)
{
    const std::optional<KeypadTarget> target = keypadTarget();
    if (!target)
        return;
    if (*target == KeypadTarget::tendered)
        m_tendered = value;
    else
        m_entered = value;
    updateAmounts();
}

void PaymentView::writePreference(const QString& key, bool value)
{
    // Without a preference store the choice still holds in this view, as the tick has set its
    // field before coming here; it is just not stored.
    if (m_preferences)
        m_preferences->setValue(key, value);
}

void PaymentView::showError(QStringView what, std::exception_ptr failure)
{
    // Reports the failure and shows the text that comes back from it. A version conflict gets the
    // milder warning tone. It can arise because each command here is sent with the version of the
    // check it was based on.
    ui::showToast(this, core::reportFailure(what, failure), isPosVersionConflict(failure) ? ui::StatusTone::warning : ui::StatusTone::danger);
}

// ----- the shown parts -----------------------------------------------------------------------
//
// The body is one of a few shapes (a message only, read-only, without the payment right, a page,
// a dialog), made when the shape changes. Inside it every part is made once and brought up to
// date on each change of the store or of the entry; lines and payments are kept by id, the
// method chips by method, so focus, hover and scroll positions survive every update.

/// Total, paid and balance.
class PaymentSummary final : public QWidget {
public:
    PaymentSummary()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Names the row after the key with "-row" and the amount inside after the key itself. The
        // rows start at 0 and are filled by showTotals().
        const auto add = [&](const QString& label, const QString& key, bool strong) {
            PosAmountRow::Options options;
            options.strong = strong;
            auto* row = new PosAmountRow(label, 0, options, this);
            row->setObjectName(key + QStringLiteral("-row"));
            row->amount()->setObjectName(key);
            column->addWidget(row);
            return row;
        };
        m_total = add(QStringLiteral("Toplam"), QStringLiteral("payment-total"), false);
        m_paid = add(QStringLiteral("Ödenen"), QStringLiteral("payment-paid"), false);
        m_balance = add(QStringLiteral("Kalan"), QStringLiteral("payment-balance"), true);
    }

    void showTotals(const PosCheck& check)
    {
        m_total->setAmount(check.totals.totalKurus);
        m_paid->setAmount(check.totals.paidKurus);
        m_balance->setAmount(check.totals.balanceKurus);
    }

private:
    PosAmountRow* m_total;
    PosAmountRow* m_paid;
    PosAmountRow* m_balance;
};

// One line of the check with its tick, text, unit counter and paid mark. The constructor builds
// all the parts, without callbacks on the buttons; showLines() decides on each update which are
// visible and what they do. The parts are public for that reason.
class PaymentLineRow final : public QWidget {
public:
    explicit PaymentLineRow(const QString& id)
    {
        auto* h = new QHBoxLayout(this);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(6);
        tick = new QCheckBox(this);
        tick->setObjectName(QStringLiteral("payment-line-") + id);
        // `clicked` comes only from the user, whereas `toggled` would also come from setChecked().
        // showLines() sets the tick on each update, and with `toggled` that would call
        // setItemCount() again and set off another refresh.
        connect(tick, &QCheckBox::clicked, this, [this](bool on) {
            if (onTick)
                onTick(on);
        });
        h->addWidget(tick);
        QVBoxLayout* texts = nullptr;
        QWidget* textBox = vbox(&texts, this, 0);
        name = new ui::WrappedText(QString(), 2, textBox);
        name->setObjectName(QStringLiteral("payment-line-text-") + id);
        name->setFont(ui::appFont(ui::TextStyle::bodyMedium));
        texts->addWidget(name);
        detail = textLabel(QString(), textBox, ui::TextStyle::bodySmall);
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::palette::muted)));
        texts->addWidget(detail);
        h->addWidget(textBox, 1);
        minus = new ui::AppIconButton(Icon::remove, QStringLiteral("Azalt"), {}, this);
        minus->setObjectName(QStringLiteral("payment-line-") + id + QStringLiteral("-minus"));
        minus->setAccessibleName(QStringLiteral("Azalt"));
        h->addWidget(minus);
        count = textLabel(QString(), this, ui::TextStyle::titleSmall);
        count->setObjectName(QStringLiteral("payment-line-") + id + QStringLiteral("-quantity"));
        h->addWidget(count);
        plus = new ui::AppIconButton(Icon::add, QStringLiteral("Artır"), {}, this);
        plus->setObjectName(QStringLiteral("payment-line-") + id + QStringLiteral("-plus"));
        plus->setAccessibleName(QStringLiteral("Artır"));
        h->addWidget(plus);
        paid = new StatusChip(QStringLiteral("Ödendi"), ui::StatusTone::success, Icon::check, this);
        h->addWidget(paid);
    }

    std::function<void(bool)> onTick;
    QCheckBox* tick;
    ui::WrappedText* name;
    QLabel* detail;
    ui::AppIconButton* minus;
    QLabel* count;
    ui::AppIconButton* plus;
    StatusChip* paid;
};

/// The check's lines; in the items mode each unpaid one can be picked, unit by unit.
class PaymentLines final : public QWidget {
public:
    PaymentLines()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(sheetLabel(QStringLiteral("Ürünler")));
        empty = textLabel(QStringLiteral("Ürün yok."), this);
        column->addWidget(empty);
        // The 2 matches the two widgets already in the column, the heading and the "no products"
        // text, so the rows come below them. PaymentList passes 1 for its single heading. A
        // further fixed widget above the rows has to be counted here as well.
        rows.emplace(column, 2);
    }

    QLabel* empty;
    std::optional<ui::KeyedRows<PaymentLineRow>> rows;
};

// One payment: its text, a smaller line of details and the amount. The row layout is kept in
// `line` because showPayments() adds the void button at its end later and may take it out again;
// `voidButton` is null whenever the row has none.
class PaymentRow final : public QWidget {
public:
    explicit PaymentRow(const QString& id)
    {
        setObjectName(QStringLiteral("payment-row-") + id);
        line = new QHBoxLayout(this);
        line->setContentsMargins(0, 2, 0, 2);
        QVBoxLayout* texts = nullptr;
        QWidget* textBox = vbox(&texts, this, 0);
        name = new ui::WrappedText(QString(), 2, textBox);
        name->setObjectName(QStringLiteral("payment-row-text-") + id);
        texts->addWidget(name);
        detail = textLabel(QString(), textBox, ui::TextStyle::bodySmall);
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::palette::muted)));
        texts->addWidget(detail);
        line->addWidget(textBox, 1);
        money = new MoneyText(0, this);
        line->addWidget(money);
    }

    QHBoxLayout* line;
    ui::WrappedText* name;
    QLabel* detail;
    MoneyText* money;
    AppButton* voidButton = nullptr;
};

/// The check's payments, voided ones struck through.
class PaymentList final : public QWidget {
public:
    PaymentList()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        heading = sheetLabel(QStringLiteral("Ödemeler"));
        column->addWidget(heading);
        rows.emplace(column, 1);
    }

    QWidget* heading;
    std::optional<ui::KeyedRows<PaymentRow>> rows;
};

/// Where the keypad goes. A keypad's presets and largest amount are fixed when it is made: it is
/// kept by what it types into (the tendered cash, or the amount up to that balance).
class PaymentKeypadSlot final : public QWidget {
public:
    explicit PaymentKeypadSlot(const QMargins& margins)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(margins);
        // The slot starts out hidden and empty. showKeypad() makes a keypad in it once there is
        // something to type into.
        keypads.emplace(column);
        hide();
    }

    std::optional<ui::KeyedRows<PosKeypad>> keypads;
};

/// The entry: mode, parts, amounts, methods, the chosen account, the receipt choices, totals.
class PaymentEntry final : public QWidget {
public:
    ModeSelector* modes = nullptr;
    QWidget* equalRow = nullptr;
    ui::AppIconButton* partsMinus = nullptr;
    QLabel* parts = nullptr;
    ui::AppIconButton* partsPlus = nullptr;
    QLabel* partText = nullptr;
    AmountBox* amount = nullptr;
    QWidget* cashRow = nullptr;
    AmountBox* tendered = nullptr;
    AmountBox* change = nullptr;
    ui::SegmentedToggle* target = nullptr;
    ui::InlineBanner* shiftRequired = nullptr;
    PaymentKeypadSlot* keypad = nullptr;
    std::optional<ui::KeyedRows<AppButton>> chips;
    std::optional<ui::KeyedRows<QWidget>> account;
    QCheckBox* fiscal = nullptr;
    QCheckBox* autoClose = nullptr;
    QCheckBox* printReceipt = nullptr;
    PaymentSummary* summary = nullptr;
};

// The problem text and the two large buttons. showFooter() shows one button at a time: saving
// while a balance is left, closing the check when there is none.
class PaymentFooter final : public QWidget {
public:
    QLabel* problem = nullptr;
    AppButton* save = nullptr;
    AppButton* close = nullptr;
};

/// One shape of the body; the parts it has are set, the others null.
class PaymentBody final : public QWidget {
public:
    PaymentEntry* entry = nullptr;
    PaymentLines* lines = nullptr;
    PaymentList* payments = nullptr;
    PaymentSummary* summary = nullptr;
    PaymentKeypadSlot* keypad = nullptr;
    PaymentFooter* footer = nullptr;
};

// Brings the title, the message or body, and the figures up to date with the store. It can be
// called after any change and does nothing while the view is hidden. The steps depend on each
// other: first the message, then the shape, then the parts of the shape, and last the amounts,
// which need the pointers that the parts have set.
void PaymentView::refresh()
{
    if (!isVisible())
        return;
    const std::optional<PosCheck> c = check();
    if (!m_store) {
        m_title->setText(QStringLiteral("Ödeme"));
    } else if (c) {
        m_title->setText(QStringLiteral("Ödeme · ") + posCheckTitle(*c) + QStringLiteral(" · Adisyon ") + QString::number(c->number));
    } else {
        m_title->setText(QStringLiteral("Ödeme"));
    }

    // The name is set back on each refresh, because the branch for a check that is no longer open
    // gives the same label another name.
    m_message->setObjectName(QStringLiteral("payment-message"));
    std::optional<QString> message;
    if (!m_store || !c) {
        message = !m_store ? QStringLiteral("Ana bilgisayar bağlantısı yok.") : QStringLiteral("Adisyon bulunamadı.");
    } else if (c->status != PosCheckStatus::open) {
        m_message->setObjectName(QStringLiteral("payment-check-not-open"));
        message = c->status == PosCheckStatus::closed ? QStringLiteral("Adisyon kapandı.")
                                                      : QStringLiteral("Adisyon açık değil (") + labelOf(c->status) + QStringLiteral(").");
    }
    if (message)
        m_message->setText(*message);
    m_message->setVisible(message.has_value());

    // The shape, by key. The read-only banner names the hub's state: it is part of the key.
    std::vector<QString> shapes;
    // At most one shape is wanted, and none while a message stands in its place, which takes the
    // body away. A connection that can't write is looked at before the payment right, so a member
    // with neither sees the read-only banner.
    if (!message) {
        if (!posCanWrite(this))
            shapes.push_back(QStringLiteral("read-only\n") + posHubStateTitle(posStateOf(this)));
        else if (!can(P::posPayment))
            shapes.push_back(QStringLiteral("not-allowed"));
        else
            shapes.push_back(m_page ? QStringLiteral("page") : QStringLiteral("dialog"));
    }
    // The last callback runs for the body that is now shown, whether it was kept or just made, and
    // hands it out through `shown`. Under an unchanged key the same body comes back with its focus
    // and scroll positions.
    PaymentBody* shown = nullptr;
    m_shapes->sync(
        shapes, [](const QString& key) { return key; }, [this](const QString& key) { return makeBody(key); },
        [&shown](PaymentBody& body, const QString&) { shown = &body; });
    // The sync may just have removed the body these pointers led into, so they are all cleared
    // before anything uses them. showBody() sets those that the present shape and method have, and
    // updateAmounts() skips the rest.
    m_amountText = nullptr;
    m_tenderedText = nullptr;
    m_changeText = nullptr;
    m_problemText = nullptr;
    m_saveButton = nullptr;
    m_keypad = nullptr;
    if (shown && c)
        showBody(*shown, *c);
    updateAmounts();
}

// Builds the widgets of a shape without any data; showBody() fills them afterwards. Parts that a
// shape lacks stay null, and showBody() goes by that. Without the right to write or to take
// payments there are just the totals and the payments.
PaymentBody* PaymentView::makeBody(const QString& shape)
{
    auto* body = new PaymentBody();
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    const bool readOnly = shape.startsWith(QLatin1String("read-only\n"));
    if (readOnly || shape == QLatin1String("not-allowed")) {
        QVBoxLayout* column = nullptr;
        QWidget* content = vbox(&column);
        column->setContentsMargins(16, 8, 16, 16);
        // Read-only, the banner names the connection's state; a member who may not take payments
        // sees what was paid, without an entry column.
        if (readOnly) {
            // The banner's text is all that follows the first line break of the key: "read-only",
            // a line break and "X" give "X". Another hub state gives another key and so a new
            // body, which is why the banner never needs updating.
            auto* banner = new ui::InlineBanner(shape.section(QLatin1Char('\n'), 1), ui::StatusTone::warning, content);
            banner->setObjectName(QStringLiteral("payment-read-only"));
            column->addWidget(banner);
        }
        body->summary = new PaymentSummary();
        column->addWidget(body->summary);
        body->payments = new PaymentList();
        column->addWidget(body->payments);
        column->addStretch(1);
        outer->addWidget(scrolling(content), 1);
        return body;
    }
    if (m_page) {
        QVBoxLayout* column = nullptr;
        QWidget* content = vbox(&column);
        column->setContentsMargins(16, 8, 16, 16);
        // On a page the entry gets no keypad of its own. The keypad sits below the scroll area
        // together with the footer, so both stay in reach while the entry, lines and payments
        // scroll above them.
        body->entry = makeEntry(false);
        column->addWidget(body->entry);
        body->lines = new PaymentLines();
        column->addWidget(body->lines);
        body->payments = new PaymentList();
        column->addWidget(body->payments);
        column->addStretch(1);
        outer->addWidget(scrolling(content), 1);
        body->keypad = new PaymentKeypadSlot(QMargins(16, 4, 16, 4));
        outer->addWidget(body->keypad);
        body->footer = makeFooter();
        outer->addWidget(body->footer);
        return body;
    }
    // The dialog has two columns: on the left lines and payments at a fixed 300 px, on the right
    // the entry with its keypad, which takes the remaining width. Each scrolls by itself. The
    // footer lies outside the right scroll area, so the save button stays in sight.
    auto* row = new QWidget();
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    QVBoxLayout* left = nullptr;
    QWidget* leftContent = vbox(&left);
    left->setContentsMargins(16, 8, 12, 16);
    body->lines = new PaymentLines();
    left->addWidget(body->lines);
    body->payments = new PaymentList();
    left->addWidget(body->payments);
    left->addStretch(1);
    QScrollArea* leftScroll = scrolling(leftContent, QStringLiteral("payment-left"));
    leftScroll->setFixedWidth(300);
    rowLayout->addWidget(leftScroll);
    auto* rule = new QFrame(row);
    rule->setFixedWidth(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(ui::css(ui::palette::hairline)));
    rowLayout->addWidget(rule);
    QVBoxLayout* right = nullptr;
    QWidget* rightBox = vbox(&right, nullptr, 0);
    rightBox->setObjectName(QStringLiteral("payment-right"));
    QVBoxLayout* entry = nullptr;
    QWidget* entryContent = vbox(&entry);
    entry->setContentsMargins(16, 8, 16, 16);
    body->entry = makeEntry(true);
    entry->addWidget(body->entry);
    entry->addStretch(1);
    right->addWidget(scrolling(entryContent), 1);
    body->footer = makeFooter();
    right->addWidget(body->footer);
    rowLayout->addWidget(rightBox, 1);
    outer->addWidget(row, 1);
    return body;
}

void PaymentView::showBody(PaymentBody& body, const PosCheck& check)
{
    // Voiding needs its own right and a connection that can write, but not the right to take
    // payments. In the "not-allowed" shape a member who may only void therefore still gets the
    // void buttons.
    const bool canVoid = can(P::posVoid) && posCanWrite(this);
    if (body.summary)
        body.summary->showTotals(check);
    if (body.entry)
        showEntry(*body.entry, check);
    if (body.lines) {
        // The page lists the lines only for picking them; the dialog always, on its left.
        body.lines->setVisible(!m_page || m_mode == PaymentMode::items);
        showLines(*body.lines, check);
    }
    if (body.payments)
        showPayments(*body.payments, check, canVoid);
    if (body.keypad)
        showKeypad(*body.keypad, check);
    if (body.footer)
        showFooter(*body.footer, check);
}

// Makes the whole entry once, with parts for each mode and method; showEntry() later shows or
// hides them. The callbacks hold the view by QPointer. `withKeypad` is true for the dialog only,
// as the page has its keypad elsewhere.
PaymentEntry* PaymentView::makeEntry(bool withKeypad)
{
    auto* box = new PaymentEntry();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QPointer<PaymentView> self(this);

    std::vector<ui::SegmentedToggle::Segment> modes;
    for (PaymentMode mode : {PaymentMode::full, PaymentMode::amount, PaymentMode::equal, PaymentMode::items})
        modes.push_back({paymentModeName(mode), paymentModeLabel(mode), Icon::none});
    // The toggle is made again when the selector's width crosses its threshold, so the current
    // mode is read inside this function. With the mode taken once outside, a rebuilt toggle would
    // jump back to an earlier choice.
    box->modes = new ModeSelector(
        [self, modes](bool fill) {
            return new ui::SegmentedToggle(
                modes, self ? paymentModeName(self->m_mode) : QString(),
                [self](const QString& name) {
                    if (!self)
                        return;
                    for (PaymentMode mode : {PaymentMode::full, PaymentMode::amount, PaymentMode::equal, PaymentMode::items}) {
                        if (paymentModeName(mode) == name)
                            self->setMode(mode);
                    }
                },
                QStringLiteral("payment-mode-"), fill);
        },
        box);
    column->addWidget(box->modes);

    box->equalRow = new QWidget(box);
    auto* equal = new QHBoxLayout(box->equalRow);
    equal->setContentsMargins(0, 0, 0, 0);
    box->partsMinus = new ui::AppIconButton(Icon::remove, QStringLiteral("Azalt"), {}, box->equalRow);
    box->partsMinus->setObjectName(QStringLiteral("payment-parts-minus"));
    box->partsMinus->setAccessibleName(QStringLiteral("Azalt"));
    equal->addWidget(box->partsMinus);
    box->parts = textLabel(QString(), box->equalRow, ui::TextStyle::titleMedium);
    box->parts->setObjectName(QStringLiteral("payment-parts"));
    equal->addWidget(box->parts);
    box->partsPlus = new ui::AppIconButton(Icon::add, QStringLiteral("Artır"), {}, box->equalRow);
    box->partsPlus->setObjectName(QStringLiteral("payment-parts-plus"));
    box->partsPlus->setAccessibleName(QStringLiteral("Artır"));
    equal->addWidget(box->partsPlus);
    box->partText = textLabel(QString(), box->equalRow, ui::TextStyle::titleSmall);
    box->partText->setObjectName(QStringLiteral("payment-equal-part"));
    equal->addWidget(box->partText, 1);
    column->addWidget(box->equalRow);

    box->amount = new AmountBox(QStringLiteral("Ödenecek"), 0, false, QStringLiteral("payment-amount"), {}, box);
    column->addWidget(box->amount);

    box->cashRow = new QWidget(box);
    auto* cash = new QHBoxLayout(box->cashRow);
    cash->setContentsMargins(0, 0, 0, 0);
    cash->setSpacing(8);
    box->tendered = new AmountBox(QStringLiteral("Alınan"), 0, false, QStringLiteral("payment-tendered"), {}, box->cashRow);
    cash->addWidget(box->tendered, 1);
    box->change = new AmountBox(QStringLiteral("Para üstü"), 0, false, QStringLiteral("payment-change"), {}, box->cashRow);
    cash->addWidget(box->change, 1);
    column->addWidget(box->cashRow);
    std::vector<ui::SegmentedToggle::Segment> targets {{QStringLiteral("amount"), QStringLiteral("Tutar"), Icon::none},
                                                       {QStringLiteral("tendered"), QStringLiteral("Alınan"), Icon::none}};
    // Chooses whether the keypad types the amount or the tendered cash. showEntry() shows it only
    // for cash in the amount mode, the one case in which both can be typed.
    box->target = new ui::SegmentedToggle(
        targets, QStringLiteral("amount"),
        [self](const QString& value) {
            if (!self || self->m_busy)
                return;
            self->m_target = value == QLatin1String("tendered") ? KeypadTarget::tendered : KeypadTarget::amount;
            self->refresh();
        },
        QStringLiteral("payment-target-"), true, box);
    column->addWidget(box->target);
    box->shiftRequired = new ui::InlineBanner(QStringLiteral("Nakit ödeme için önce kasayı açın."), ui::StatusTone::warning, box);
    box->shiftRequired->setObjectName(QStringLiteral("payment-shift-required"));
    column->addWidget(box->shiftRequired);

    if (withKeypad) {
        box->keypad = new PaymentKeypadSlot(QMargins());
        column->addWidget(box->keypad);
    }

    auto* methods = new QWidget(box);
    auto* flow = new ui::FlowLayout(methods, 8, 8, ui::FlowLayout::SizeHint::widestItem);
    box->chips.emplace(flow);
    column->addWidget(methods);

    auto* account = new QWidget(box);
    auto* accountColumn = new QVBoxLayout(account);
    accountColumn->setContentsMargins(0, 0, 0, 0);
    box->account.emplace(accountColumn);
    column->addWidget(account);

    // Each choice is kept in the preferences and shown again from there.
    auto addBox = [&](const QString& label, const QString& key, bool PaymentView::*field, const QString& preference) {
        auto* tick = new QCheckBox(label, box);
        tick->setObjectName(key);
        tick->setAccessibleName(label);
        tick->setMinimumHeight(40);
        // `toggled` is also emitted by setChecked(). showEntry() therefore blocks the signals
        // while it sets the ticks; otherwise an update would write the preference and start a
        // refresh inside the refresh.
        connect(tick, &QCheckBox::toggled, this, [self, field, preference](bool on) {
            if (!self)
                return;
            self.data()->*field = on;
            self->writePreference(preference, on);
            self->refresh();
        });
        column->addWidget(tick);
        return tick;
    };
    box->fiscal = addBox(QStringLiteral("Yazarkasa fişi kesildi"), QStringLiteral("payment-fiscal"), &PaymentView::m_fiscal, kFiscalKey);
    box->autoClose = addBox(QStringLiteral("Ödeme tamamlanınca adisyonu kapat"), QStringLiteral("payment-auto-close"), &PaymentView::m_autoClose,
                            kAutoCloseKey);
    box->printReceipt = addBox(QStringLiteral("Bilgi fişi yazdır"), QStringLiteral("payment-print-receipt"), &PaymentView::m_printReceipt, kPrintKey);
    box->summary = new PaymentSummary();
    column->addWidget(box->summary);
    return box;
}

// Shows the entry for the present mode, method and fields, and points m_amountText and, for cash,
// m_tenderedText and m_changeText at the boxes. The figures themselves are set afterwards by
// updateAmounts(), so that typing can renew them without coming through here.
void PaymentView::showEntry(PaymentEntry& box, const PosCheck& check)
{
    const QPointer<PaymentView> self(this);
    box.modes->setValue(paymentModeName(m_mode));
    box.modes->setEnabled(!m_busy);

    box.equalRow->setVisible(m_mode == PaymentMode::equal);
    if (m_mode == PaymentMode::equal) {
        const qint64 parts = shownParts(check);
        // The callback carries the number now shown, and each refresh gives a new one: with 3
        // shares, minus sets 2 and plus sets 4. At the limits of 2 and 20 and while busy the
        // button gets an empty callback.
        box.partsMinus->setOnPressed(parts > 2 && !m_busy ? std::function<void()>([self, parts] {
            if (self)
                self->setParts(parts - 1);
        })
                                                          : std::function<void()>());
        box.parts->setText(QString::number(parts));
        box.partsPlus->setOnPressed(parts < 20 && !m_busy ? std::function<void()>([self, parts] {
            if (self)
                self->setParts(parts + 1);
        })
                                                          : std::function<void()>());
        box.partText->setText(equalSplitPartText(check, parts));
    }

    const std::optional<KeypadTarget> target = keypadTarget();
    box.amount->setHighlighted(target == KeypadTarget::amount);
    m_amountText = box.amount->money();

    const bool cash = m_method == PosPaymentMethod::cash;
    box.cashRow->setVisible(cash);
    box.target->setVisible(cash && m_mode == PaymentMode::amount);
    // Shown for cash when the data comes from the hub and no shift is open. It is a notice only:
    // problem() doesn't look at the shift, so the banner has no say in whether the save button is
    // enabled.
    box.shiftRequired->setVisible(cash && m_store && m_store->dataSource() == client::PosDataSource::hub && !m_store->openShift());
    if (cash) {
        // Tapping the tendered box matters only in the amount mode. In the other modes the keypad
        // already types the tendered cash, so the function stays empty and the box is a plain
        // display.
        std::function<void()> tapTendered;
        if (m_mode == PaymentMode::amount) {
            tapTendered = [self] {
                if (!self || self->m_busy)
                    return;
                self->m_target = KeypadTarget::tendered;
                self->refresh();
            };
        }
        box.tendered->setOnTap(std::move(tapTendered));
        box.tendered->setHighlighted(target == KeypadTarget::tendered);
        m_tenderedText = box.tendered->money();
        m_changeText = box.change->money();
        box.target->setValue(m_target == KeypadTarget::tendered ? QStringLiteral("tendered") : QStringLiteral("amount"));
    }

    if (box.keypad)
        showKeypad(*box.keypad, check);

    struct Chip {
        QString key;
        QString label;
        Icon icon;
        bool selected;
        std::function<void()> onTap;
    };
    std::vector<Chip> chips;
    const QStringList brandList = brands();
    for (PosPaymentMethod method : offeredMethods()) {
        // When the settings list brands, each gets a chip of its own in place of the method's
        // chip, so the brand is chosen in the same tap. Without a list the method has its single
        // chip, and problem() then asks for no brand.
        if (method == PosPaymentMethod::mealVoucher && !brandList.isEmpty()) {
            for (const QString& brand : brandList) {
                chips.push_back({QStringLiteral("payment-brand-") + brand, brand, Icon::restaurant,
                                 m_method == PosPaymentMethod::mealVoucher && m_brand == brand, [self, brand] {
                                     if (self)
                                         self->chooseBrand(brand);
                                 }});
            }
            continue;
        }
        chips.push_back({QStringLiteral("payment-method-") + QString::fromUtf8(wireText(method).data(), qsizetype(wireText(method).size())),
                         method == PosPaymentMethod::onAccount ? QStringLiteral("Cari hesaba yaz") : labelOf(method), posPaymentMethodIcon(method),
                         m_method == method, [self, method] {
                             if (self)
                                 self->chooseMethod(method);
                         }});
    }
    // A chip is kept by its key and only its label, icon, tone and callback are renewed, so a
    // button doesn't lose its focus when another method is chosen. While busy it gets an empty
    // callback.
    box.chips->sync(
        chips, [](const Chip& chip) { return chip.key; },
        [](const Chip& chip) {
            auto* button = new AppButton(chip.label, {}, ButtonTone::secondary);
            button->setFixedHeight(48);
            button->setObjectName(chip.key);
            return button;
        },
        [this](AppButton& button, const Chip& chip) {
            button.setLabel(chip.label);
            button.setAccessibleName(chip.label);
            button.setLeadingIcon(chip.icon);
            button.setTone(chip.selected ? ButtonTone::primary : ButtonTone::secondary);
            button.setOnPressed(m_busy ? std::function<void()>() : chip.onTap);
        });

    // The chosen account's line shows its name and balance as they were when it was chosen.
    std::vector<PosAccountChoice> accounts;
    // Zero or one entry: the line exists only while on-account is the method and an account has
    // been chosen.
    if (m_method == PosPaymentMethod::onAccount && m_account)
        accounts.push_back(*m_account);
    box.account->sync(
        accounts,
        [](const PosAccountChoice& chosen) {
            // Name and balance belong to the key because they are written only when the line is
            // made; the update just enables the button. Choosing the same account again with a
            // changed balance thus makes a new line. An account without a balance gives a key
            // ending in a line break, which differs from one with a balance of 0.
            return chosen.accountId + QLatin1Char('\n') + chosen.name + QLatin1Char('\n')
                   + (chosen.balanceKurus ? QString::number(*chosen.balanceKurus) : QString());
        },
        [self](const PosAccountChoice& chosen) {
            auto* line = new QWidget();
            line->setObjectName(QStringLiteral("payment-account"));
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(new ui::IconView(Icon::person, 20, ui::palette::muted, line));
            h->addWidget(textLabel(chosen.name, line, ui::TextStyle::titleSmall), 1);
            if (chosen.balanceKurus)
                h->addWidget(accountBalanceText(*chosen.balanceKurus, std::nullopt, line));
            auto* change = new AppButton(
                QStringLiteral("Değiştir"),
                [self] {
                    if (self)
                        self->chooseMethod(PosPaymentMethod::onAccount);
                },
                ButtonTone::ghost, line);
            change->setObjectName(QStringLiteral("payment-account-change"));
            h->addWidget(change);
            return line;
        },
        [this](QWidget& line, const PosAccountChoice&) {
            if (auto* change = line.findChild<AppButton*>(QStringLiteral("payment-account-change")))
                change->setEnabled(!m_busy);
        });

    const auto tick = [](QCheckBox* tickBox, bool value) {
        // Without the blocker, setChecked() would emit `toggled`, and the handler from makeEntry()
        // would store the value and call refresh() again.
        const QSignalBlocker quiet(tickBox);
        tickBox->setChecked(value);
    };
    tick(box.fiscal, m_fiscal);
    tick(box.autoClose, m_autoClose);
    tick(box.printReceipt, m_printReceipt);
    // The choice to print is sent along with closing the check. It is shown when closing is the
    // next step, either because nothing is left to pay or because closing may follow the payment
    // by itself.
    box.printReceipt->setVisible(check.totals.balanceKurus == 0 || m_autoClose);
    box.summary->showTotals(check);
}

// Serves the slot in the dialog's entry or the one under the page; a body has only one of them.
// The key stands for what a keypad can't change later: "tendered" stays the same, while the
// amount's key holds the balance. When 15000 falls to 10000 after a payment, a new keypad with the
// new limit replaces the old one.
void PaymentView::showKeypad(PaymentKeypadSlot& slot, const PosCheck& check)
{
    const std::optional<KeypadTarget> target = keypadTarget();
    std::vector<QString> keys;
    if (target)
        keys.push_back(target == KeypadTarget::tendered ? QStringLiteral("tendered")
                                                        : QStringLiteral("amount\n") + QString::number(check.totals.balanceKurus));
    const QPointer<PaymentView> self(this);
    slot.keypads->sync(
        keys, [](const QString& key) { return key; },
        [&](const QString&) {
            PosKeypad::Options options;
            options.showDisplay = false;
            options.enabled = !m_busy;
            // Amounts are in kuruş, 100 to the lira. The presets for tendered cash are thus 50,
            // 100, 200 and 500 TL, and up to 10 million TL can be typed. For the amount the limit
            // is the balance, which is also the one preset as long as it is above 0.
            if (target == KeypadTarget::tendered) {
                options.largest = 1'000'000'000;
                options.presets = {5000, 10000, 20000, 50000};
            } else {
                options.largest = check.totals.balanceKurus;
                if (check.totals.balanceKurus > 0)
                    options.presets = {check.totals.balanceKurus};
            }
            // Enter on the keyboard saves the payment as the footer's button does.
            options.onEnter = [self] {
                if (self)
                    self->save();
            };
            // The keypad starts with the figure already entered, so a replaced keypad goes on from
            // where the old one was. The callbacks kept by it capture `self` by value; the local
            // names of this function are gone when they run.
            auto* keypad = new PosKeypad(
                target == KeypadTarget::tendered ? m_tendered : m_entered,
                [self](qint64 value) {
                    if (self)
                        self->setKeypadValue(value);
                },
                options);
            keypad->setObjectName(QStringLiteral("payment-keypad"));
            return keypad;
        },
        [this](PosKeypad& keypad, const QString&) {
            keypad.setKeypadEnabled(!m_busy);
            m_keypad = &keypad;
        });
    slot.setVisible(target.has_value());
}

// Both buttons are made at once and showFooter() picks the one to show. Their callbacks only start
// save() or closeCheck(); the conditions are tested again there, since the check may have changed
// since the last refresh.
PaymentFooter* PaymentView::makeFooter()
{
    auto* footer = new PaymentFooter();
    footer->setObjectName(QStringLiteral("payment-footer"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 10, 16, 14);
    column->setSpacing(6);
    const QPointer<PaymentView> self(this);
    footer->problem = textLabel(QString(), footer, ui::TextStyle::bodySmall);
    footer->problem->setObjectName(QStringLiteral("payment-problem"));
    footer->problem->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::toneColours(ui::StatusTone::warning).foreground)));
    column->addWidget(footer->problem);
    footer->save = new AppButton(
        QStringLiteral("Ödemeyi kaydet"),
        [self] {
            if (self)
                self->save();
        },
        ButtonTone::primary, footer);
    footer->save->setObjectName(QStringLiteral("payment-save"));
    footer->save->setAccessibleName(QStringLiteral("Ödemeyi kaydet"));
    footer->save->setLeadingIcon(Icon::check);
    footer->save->setButtonSize(ui::ButtonSize::large);
    footer->save->setFullWidth(true);
    column->addWidget(footer->save);
    footer->close = new AppButton(
        QStringLiteral("Adisyonu kapat"),
        [self] {
            if (self)
                self->closeCheck();
        },
        ButtonTone::primary, footer);
    footer->close->setObjectName(QStringLiteral("payment-close"));
    footer->close->setAccessibleName(QStringLiteral("Adisyonu kapat"));
    footer->close->setLeadingIcon(Icon::checkCircle);
    footer->close->setButtonSize(ui::ButtonSize::large);
    footer->close->setFullWidth(true);
    column->addWidget(footer->close);
    return footer;
}

void PaymentView::showFooter(PaymentFooter& footer, const PosCheck& check)
{
    // With 15000 kuruş left the save button is shown; once that sum is paid and the balance is 0,
    // the close button takes its place.
    const bool paying = check.totals.balanceKurus != 0;
    footer.save->setVisible(paying);
    footer.close->setVisible(!paying);
    if (!paying)
        footer.problem->hide();
    AppButton* shown = paying ? footer.save : footer.close;
    // Only the button now in sight is given the busy state. The hidden one may keep an old state,
    // which is put right here when it is shown again.
    if (shown->isLoading() != m_busy)
        shown->setLoading(m_busy);
    if (paying) {
        // These two are set only while there is something to pay. With a balance of 0 they stay
        // null, and updateAmounts() then leaves the hidden problem text and save button alone.
        m_problemText = footer.problem;
        m_saveButton = footer.save;
    }
}

// Lists the lines that aren't voided and, in the items mode, lets the unpaid units be picked. The
// picked counts live in m_items and not in the rows: a tap goes to setItemCount(), whose refresh
// brings the new count back here.
void PaymentView::showLines(PaymentLines& box, const PosCheck& check)
{
    box.empty->setVisible(check.activeLines().isEmpty());
    QList<PosCheckLine> lines;
    for (const PosCheckLine& line : check.lines) {
        if (!line.isVoided())
            lines.append(line);
    }
    const QPointer<PaymentView> self(this);
    box.rows->sync(
        lines, [](const PosCheckLine& line) { return line.id; }, [](const PosCheckLine& line) { return new PaymentLineRow(line.id); },
        [&](PaymentLineRow& row, const PosCheckLine& line) {
            // Of 3 units with 1 paid, 2 can be picked. The tick takes both at once, minus goes
            // down to 1 and then to 0, which removes the pick, and plus has no callback at 2.
            const qint64 unpaid = line.quantity - line.paidQuantity;
            const bool fullyPaid = line.paidQuantity >= line.quantity;
            qint64 count = 0;
            for (const auto& [id, n] : m_items) {
                if (id == line.id)
                    count = n;
            }
            const bool picking = m_mode == PaymentMode::items && !fullyPaid;
            const QString id = line.id;
            row.tick->setVisible(picking);
            row.tick->setAccessibleName(line.name);
            row.tick->setChecked(count > 0);
            row.tick->setEnabled(!m_busy);
            row.onTick = [self, id, unpaid](bool on) {
                if (self)
                    self->setItemCount(id, on ? unpaid : 0);
            };
            const QString lineText = QString::number(line.quantity) + QStringLiteral(" × ") + line.name;
            row.name->setText(lineText);
            row.name->setToolTip(lineText);
            row.name->setAccessibleDescription(lineText);
            // The first fitting text wins: complimentary, fully paid, the price while nothing is
            // paid, else the number of paid units. A complimentary line is named as such even when
            // its units count as paid.
            QString detail;
            if (line.complimentary)
                detail = QStringLiteral("İkram");
            else if (fullyPaid)
                detail = QStringLiteral("Ödendi");
            else if (line.paidQuantity == 0)
                detail = core::formatKurus(line.netKurus);
            else
                detail = QString::number(line.paidQuantity) + QStringLiteral(" adet ödendi");
            row.detail->setText(detail);
            // The counter appears only after the tick has picked something. Before that the row
            // shows the tick alone, and on a fully paid line the paid mark instead.
            const bool counting = picking && count > 0;
            row.minus->setVisible(counting);
            row.count->setVisible(counting);
            row.plus->setVisible(counting);
            if (counting) {
                row.minus->setOnPressed(!m_busy ? std::function<void()>([self, id, count] {
                    if (self)
                        self->setItemCount(id, count - 1);
                })
                                                : std::function<void()>());
                row.count->setText(QString::number(count));
                row.plus->setOnPressed(!m_busy && count < unpaid ? std::function<void()>([self, id, count] {
                    if (self)
                        self->setItemCount(id, count + 1);
                })
                                                                 : std::function<void()>());
            }
            row.paid->setVisible(!counting && fullyPaid);
        });
}

// Updates the payments in place by their id. Voided payments stay in the list, struck through in
// both text and amount and marked as cancelled, so the list shows more than what adds up to the
// paid total.
void PaymentView::showPayments(PaymentList& box, const PosCheck& check, bool canVoid)
{
    box.heading->setVisible(!check.payments.isEmpty());
    const QPointer<PaymentView> self(this);
    box.rows->sync(
        check.payments, [](const PosPayment& payment) { return payment.id; }, [](const PosPayment& payment) { return new PaymentRow(payment.id); },
        [&](PaymentRow& row, const PosPayment& payment) {
            const QString paymentText = posPaymentText(payment);
            row.name->setText(paymentText);
            QFont font = ui::appFont(ui::TextStyle::bodyMedium);
            font.setStrikeOut(payment.isVoided());
            row.name->setFont(font);
            row.name->setToolTip(paymentText);
            row.name->setAccessibleDescription(paymentText);
            // The second line holds the time and the name of the member who took the payment. A
            // general word stands in for the name when there is no store or it doesn't know the
            // user.
            QStringList parts {posClockText(payment.createdAt), m_store
                                                                    ? m_store->staffName(payment.createdByUserId).value_or(QStringLiteral("Personel"))
                                                                    : QStringLiteral("Personel")};
            if (payment.isVoided())
                parts.append(QStringLiteral("İptal edildi"));
            row.detail->setText(parts.join(QStringLiteral(" · ")));
            row.money->setAmount(payment.amountKurus);
            QFont moneyFont = ui::tabularFigures(ui::appFont(13, QFont::Bold));
            moneyFont.setStrikeOut(payment.isVoided());
            row.money->label()->setFont(moneyFont);
            // All three must hold: the right to void, a payment not voided yet and an open check.
            // The button is made when they first do and then reused, with only its callback
            // renewed.
            if (canVoid && !payment.isVoided() && check.status == PosCheckStatus::open) {
                if (!row.voidButton) {
                    row.voidButton = new AppButton(QStringLiteral("İptal"), {}, ButtonTone::ghost, &row);
                    row.voidButton->setButtonSize(ui::ButtonSize::small);
                    row.voidButton->setObjectName(QStringLiteral("payment-void-") + payment.id);
                    row.voidButton->setAccessibleName(QStringLiteral("İptal"));
                    row.line->addWidget(row.voidButton);
                }
                // The callback outlives this loop, while `payment` is a reference into the check
                // being shown, so the callback gets a copy of its own.
                const PosPayment copy = payment;
                row.voidButton->setOnPressed(m_busy ? std::function<void()>() : std::function<void()>([self, copy] {
                    if (self)
                        core::fireAndForget(runVoid(self, copy), QStringLiteral("payment void"));
                }));
            } else if (row.voidButton) {
                // Dropped, not hidden: without the right there is no void button at all.
                row.line->removeWidget(row.voidButton);
                // The pointer is cleared in the same step, so a later refresh that allows voiding
                // again makes a new button and doesn't touch the dropped one.
                ui::dropWidget(std::exchange(row.voidButton, nullptr));
            }
        });
}

// Renews what depends on the typed figures. It runs at the end of refresh() and alone after each
// key on the keypad. Each pointer may be null, depending on shape, method and balance, and is
// tested before use.
void PaymentView::updateAmounts()
{
    const std::optional<qint64> value = amount();
    if (m_amountText)
        m_amountText->setAmount(value.value_or(0));
    if (m_tenderedText)
        m_tenderedText->setAmount(m_tendered);
    // Change is shown only when more was tendered than is to be paid: 20000 for 12500 gives 7500.
    // With nothing typed, or with less than the amount, it shows 0 and not a negative figure.
    if (m_changeText)
        m_changeText->setAmount(value && *value < m_tendered ? m_tendered - *value : 0);
    const std::optional<QString> issue = problem();
    if (m_problemText) {
        // The reason is shown only once a method has been chosen, so a freshly opened view doesn't
        // greet the user with a complaint. The save button is disabled by it in either case.
        m_problemText->setText(issue && m_method ? *issue : QString());
        m_problemText->setVisible(issue && m_method);
    }
    if (m_saveButton)
        m_saveButton->setEnabled(!m_busy && !issue);
    if (m_keypad) {
        const std::optional<KeypadTarget> target = keypadTarget();
        // The keypad gets the figure of the present target, so its next digit adds to what is
        // shown, also after resetEntry() has set the figure to 0.
        m_keypad->setValue(target == KeypadTarget::tendered ? m_tendered : m_entered);
    }
}

// ----- saving, closing, voiding -------------------------------------------------------------

void PaymentView::save()
{
    core::fireAndForget(runSave(QPointer<PaymentView>(this)), QStringLiteral("payment save"));
}

// Sends the payment with the version of the check it is based on, then shows any change and may
// close the check. The fields go into `args` before the wait, so the command holds the entry as it
// was when saving began.
QCoro::Task<void> PaymentView::runSave(QPointer<PaymentView> self)
{
    // The conditions of the save button are tested again, because Enter on the keypad also leads
    // here and doesn't pass through the button. m_busy keeps a second Enter from sending the
    // payment twice.
    if (!self || !self->m_store || !self->m_method || self->m_busy || self->problem())
        co_return;
    const std::optional<PosCheck> check = self->check();
    const std::optional<qint64> value = self->amount();
    if (!check || !value)
        co_return;
    PosPaymentAllocation allocation = PosPaymentAllocation::full();
    switch (self->m_mode) {
    case PaymentMode::full:
        break;
    case PaymentMode::amount:
        allocation = PosPaymentAllocation::amount();
        break;
    case PaymentMode::equal:
        allocation = PosPaymentAllocation::equal(self->shownParts(*check));
        break;
    // Goes through the check's lines and not through m_items. The items are thus sent in the order
    // of the check, and a pick whose line is no longer on the check is left out.
    case PaymentMode::items: {
        QList<PosItemAllocation> items;
        for (const PosCheckLine& line : check->lines) {
            for (const auto& [id, count] : self->m_items) {
                if (id == line.id && count >= 1)
                    items.append(PosItemAllocation {line.id, count});
            }
        }
        allocation = PosPaymentAllocation::byItems(items);
        break;
    }
    }
    const PosPaymentMethod method = *self->m_method;
    // The tendered cash is sent only when some was typed. None then stands for "not entered",
    // which the receiver can tell apart from an entered sum of 0.
    const std::optional<qint64> tendered = method == PosPaymentMethod::cash && self->m_tendered > 0 ? std::optional<qint64>(self->m_tendered)
                                                                                                    : std::nullopt;
    CheckPaymentArgs args;
    args.checkId = check->id;
    args.method = method;
    args.amountKurus = *value;
    args.allocation = allocation;
    args.fiscalReceiptIssued = self->m_fiscal;
    args.tenderedKurus = tendered;
    args.mealVoucherBrand = self->m_brand;
    if (self->m_account) {
        args.accountId = self->m_account->accountId;
        args.accountName = self->m_account->name;
    }
    // A copy for the message after sending, since m_account is cleared before that message is
    // shown.
    const std::optional<PosAccountChoice> account = self->m_account;
    QPointer<client::PosStore> store = self->m_store;
    // Set before the refresh, so that the refresh draws buttons, chips and keypad as busy. From
    // here on each way out that still has the view must clear it again, or the entry stays locked.
    self->m_busy = true;
    self->refresh();
    std::exception_ptr failure;
    try {
        auto sending = store->sendCommand(checkPaymentAdded(args), check->version);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The entry, method and account are left as they were, so after a failure the user can try
    // again without typing anything anew.
    if (failure) {
        self->showError(u"adding a payment", failure);
        self->m_busy = false;
        self->refresh();
        co_return;
    }
    // Worked out from the copies taken before sending, because resetEntry() sets m_tendered to 0
    // on the next line: 20000 tendered for 12500 gives 7500.
    const qint64 change = tendered ? *tendered - *value : 0;
    self->resetEntry();
    // Cash stays selected for the next payment. Other methods are cleared together with their
    // brand or account, so those are chosen afresh each time and not carried over to another
    // guest's share.
    if (method != PosPaymentMethod::cash) {
        self->m_method.reset();
        self->m_brand.reset();
        self->m_account.reset();
    }
    if (method == PosPaymentMethod::onAccount && account)
        ui::showToast(self, core::formatKurus(*value) + QStringLiteral(" ") + account->name + QStringLiteral(" hesabına yazıldı."),
                      ui::StatusTone::success);
    if (change > 0)
        ui::showToast(self, QStringLiteral("Para üstü: ") + core::formatKurus(change), ui::StatusTone::info);
    const std::optional<PosCheck> now = self->check();
    // The check is read again after the payment and closed by itself only when it is still open,
    // nothing is left to pay and the tick is set. Unsent or held lines keep it open, so the user
    // decides about them with the close button.
    if (now && now->status == PosCheckStatus::open && now->totals.balanceKurus == 0 && self->m_autoClose && !now->hasUnsentLines()
        && !now->hasHeldLines()) {
        // `false` because this coroutine has already set m_busy and clears it below. With `true`,
        // runClose() would find the flag set and return without closing.
        auto closing = runClose(self, false);
        co_await std::move(closing);
    }
    // A successful close also closes the route, so the view may no longer exist at this point.
    if (self) {
        self->m_busy = false;
        self->refresh();
    }
}

void PaymentView::closeCheck()
{
    core::fireAndForget(runClose(QPointer<PaymentView>(this), true), QStringLiteral("check close"));
}

// Closes the check and then the route showing this view. `touchBusy` tells who owns m_busy: with
// true it is tested, set and cleared here, as for the close button; with false the caller holds it
// the whole time, as runSave() and offerHeldLines() do.
QCoro::Task<void> PaymentView::runClose(QPointer<PaymentView> self, bool touchBusy)
{
    if (!self || !self->m_store)
        co_return;
    const std::optional<PosCheck> check = self->check();
    if (!check)
        co_return;
    if (touchBusy) {
        if (self->m_busy)
            co_return;
        self->m_busy = true;
        self->refresh();
    }
    QPointer<client::PosStore> store = self->m_store;
    // Made before sending, while the view still exists. The message about the closed check is
    // shown through it even when the view has gone by the time the answer arrives.
    const PosFeedback feedback(self);
    // The exception is kept and dealt with after the handler, since co_await isn't allowed inside
    // a catch block and the case of held lines below has to wait for a dialog.
    std::exception_ptr failure;
    try {
        auto sending = store->sendCommand(checkClosed(check->id, self->m_printReceipt), check->version);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<QString> held;
    if (!failure) {
        feedback.show(posCheckTitle(*check) + QStringLiteral(" kapatıldı."), ui::StatusTone::success);
        if (self) {
            if (touchBusy)
                self->m_busy = false;
            if (ui::Route* route = ui::enclosingRoute(self))
                route->close();
        }
        co_return;
    }
    // The refusal for held lines isn't shown as an error. Its message becomes the text of a dialog
    // that offers ways out, while any other failure goes to showError().
    if (const auto error = core::failureAs<core::ApiException>(failure); error && error->code() == QLatin1String("CHECK_HAS_HELD_LINES"))
        held = error->message();
    if (!self)
        co_return;
    if (!held)
        self->showError(u"closing the check", failure);
    // An own m_busy is released before the dialog opens, and offerHeldLines() sets it again for
    // its command. When the caller owns the flag, it stays set while the dialog is open.
    if (touchBusy) {
        self->m_busy = false;
        self->refresh();
    }
    if (held) {
        auto offering = offerHeldLines(self, *held);
        co_await std::move(offering);
    }
}

// Asks whether to fire or remove the held lines, sends that command and tries to close the check
// again. Dismissing the dialog leaves the check as it is. A renewed refusal leads back here
// through runClose().
QCoro::Task<void> PaymentView::offerHeldLines(QPointer<PaymentView> self, QString message)
{
    if (!self)
        co_return;
    auto* frame = new ui::DialogFrame(QStringLiteral("Bekletilen ürünler var"));
    frame->setObjectName(QStringLiteral("payment-held-lines"));
    frame->setContent(textLabel(message, frame));
    // The route's result carries the answer: "fire", "remove", or nothing when the dialog is
    // cancelled. The route is looked up at the time of the tap, since the frame is not in one yet
    // when this is made.
    auto closeWith = [frame](const QString& value) {
        if (ui::Route* route = ui::enclosingRoute(frame))
            route->close(QVariant(value));
    };
    auto* cancel = new AppButton(
        QStringLiteral("Vazgeç"),
        [frame] {
            if (ui::Route* route = ui::enclosingRoute(frame))
                route->close();
        },
        ButtonTone::secondary);
    auto* remove = new AppButton(
        QStringLiteral("Ürünleri sil"), [closeWith] { closeWith(QStringLiteral("remove")); }, ButtonTone::danger);
    remove->setObjectName(QStringLiteral("payment-held-remove"));
    auto* fire = new AppButton(
        QStringLiteral("Bekletilenleri gönder"), [closeWith] { closeWith(QStringLiteral("fire")); }, ButtonTone::primary);
    fire->setObjectName(QStringLiteral("payment-held-fire"));
    frame->addAction(cancel);
    frame->addAction(remove);
    frame->addAction(fire);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("payment-held-lines");
    options.fitContent = true;
    ui::Route* route = ui::openModal(self, frame, options);
    const std::optional<QVariant> chosen = co_await route->result();
    if (!self || !chosen || !self->m_store)
        co_return;
    // The check is read again because it may have changed while the dialog was open. The lines
    // gathered below and the version sent with the command thus belong together.
    const std::optional<PosCheck> check = self->check();
    if (!check)
        co_return;
    QStringList held;
    QStringList removable;
    qint64 removedKurus = 0;
    for (const PosCheckLine& line : check->lines) {
        if (line.isVoided() || line.sendState != PosSendState::held)
            continue;
        held.append(line.id);
        // Each held line can be fired, but only one without paid units can be removed. Of two held
        // lines, one of them with 1 of 2 units paid, firing sends both and removing takes just the
        // other. The net price of the removable lines is added up for the test below.
        if (line.paidQuantity == 0) {
            removable.append(line.id);
            removedKurus += posLineNetOf(line, line.quantity);
        }
    }
    if (held.isEmpty())
        co_return;
    // Only "fire" and "remove" come back from the dialog's buttons, so whatever isn't "fire" is
    // treated as removing. With nothing removable no command is sent.
    const bool fireThem = chosen->toString() == QLatin1String("fire");
    if (!fireThem && removable.isEmpty())
        co_return;
    // Removing paid-for lines would leave money taken above what the check is worth, and closing
    // would then drop it: the payment is voided first.
    if (!fireThem && posPaymentsWouldExceedTotal(*check, removedKurus)) {
        ui::showToast(self, kPaymentsExceedTotalText, ui::StatusTone::danger);
        co_return;
    }
    QPointer<client::PosStore> store = self->m_store;
    self->m_busy = true;
    self->refresh();
    std::exception_ptr failure;
    try {
        auto sending = store->sendCommand(fireThem ? checkLinesFired(check->id, held) : checkLinesRemoved(check->id, removable), check->version);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        self->showError(u"firing or removing held lines", failure);
    } else {
        const std::optional<PosCheck> now = self->check();
        // The check is closed only if it is still open with nothing left to pay; firing or
        // removing may have changed that. `false` because m_busy is already set here.
        if (now && now->status == PosCheckStatus::open && now->totals.balanceKurus == 0) {
            auto closing = runClose(self, false);
            co_await std::move(closing);
        }
    }
    if (self) {
        self->m_busy = false;
        self->refresh();
    }
}

// Asks for a reason and then voids the payment. `payment` is taken by value because the coroutine
// outlives the button's callback that started it, and the list may be redrawn while the dialog is
// open.
QCoro::Task<void> PaymentView::runVoid(QPointer<PaymentView> self, PosPayment payment)
{
    if (!self || !self->m_store)
        co_return;
    const QString question = posPaymentText(payment) + QStringLiteral(" ") + core::formatKurus(payment.amountKurus)
                             + QStringLiteral(" ödemesi iptal edilsin mi?");
    auto asking = askPaymentVoidReason(self, question, settingsOf(self->m_store).voidReasons);
    const std::optional<QString> reason = co_await std::move(asking);
    // No reason means that the question was dismissed, and nothing is sent. The store is tested
    // again too, since the view may have been bound anew in the meantime.
    if (!self || !reason || !self->m_store)
        co_return;
    // Read after the question, not before it, so that the command carries the check's version at
    // the time of the answer. A change made while the dialog was open then causes no conflict by
    // itself.
    const std::optional<PosCheck> check = self->check();
    if (!check)
        co_return;
    QPointer<client::PosStore> store = self->m_store;
    self->m_busy = true;
    self->refresh();
    std::exception_ptr failure;
    try {
        auto sending = store->sendCommand(checkPaymentVoided(check->id, payment.id, *reason), check->version);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->showError(u"voiding a payment", failure);
    else
        ui::showToast(self, QStringLiteral("Ödeme iptal edildi."), ui::StatusTone::success);
    self->m_busy = false;
    self->refresh();
}

// ----- opening ------------------------------------------------------------------------------

QCoro::Task<void> showPaymentView(QWidget* context, QString checkId)
{
    const bool compact = ui::layoutClassOf(context) == ui::LayoutClass::compact;
    auto* view = new PaymentView(checkId, compact);
    ui::Route* route = nullptr;
    if (compact) {
        route = pushPosPage(context, view, QStringLiteral("pos-payment"));
    } else {
        int screenHeight = 800;
        if (const QWidget* window = context ? context->window() : nullptr)
            screenHeight = window->height();
        // The box is 760 wide and as high as the screen less 32, within 320..780; the modal
        // layer narrows or lowers it to the room it has, so the footer never runs off the
        // bottom (the lines, payments and entry columns scroll instead).
        view->setMinimumSize(0, 0);
        // A window 600 high gives 568, one of 1080 gives 780 and one of 300 gives 320. Without a
        // window, 800 is assumed, giving 768. The preferred height is set to the same figure, as
        // sizeHint() would otherwise follow the layout and the box would change its height with
        // its content.
        view->setMaximumSize(760, std::clamp(screenHeight - 32, 320, 780));
        view->setPreferredHeight(std::clamp(screenHeight - 32, 320, 780));
        ui::RouteOptions options;
        options.kind = ui::RouteKind::dialog;
        options.name = QStringLiteral("pos-payment");
        options.maxWidth = 760;
        route = ui::openModal(context, rescopePos(context, view), options);
    }
    // Without a route there is nothing to wait for.
    if (!route)
        co_return;
    co_await route->result();
}

} // namespace pos::kit
