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
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScreen>
#include <QVBoxLayout>

namespace pos {

using ui::AppButton;
using ui::ButtonTone;
using ui::Icon;
using P = core::RestaurantPermission;

namespace {

const QString kFiscalKey = QStringLiteral("pos.payment.fiscalReceiptIssued");
const QString kAutoCloseKey = QStringLiteral("pos.payment.autoClose");
const QString kPrintKey = QStringLiteral("pos.payment.printReceipt");

const PosSettings& settingsOf(const PosStore* store)
{
    if (store && store->config())
        return store->config()->settings;
    return PosSettings::defaults();
}

QLabel* textLabel(const QString& text, QWidget* parent, ui::TextStyle style = ui::TextStyle::bodyMedium)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui::appFont(style));
    return label;
}

QWidget* vbox(QVBoxLayout** layout, QWidget* parent = nullptr, int spacing = 10)
{
    auto* box = new QWidget(parent);
    *layout = new QVBoxLayout(box);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return box;
}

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
        , m_onTap(std::move(onTap))
    {
        setObjectName(key + QStringLiteral("-box"));
        setStyleSheet(QStringLiteral("QFrame#%1 { border: %2px solid %3; border-radius: 10px; background: %4; }")
                          .arg(objectName())
                          .arg(highlighted ? 2 : 1)
                          .arg(ui::css(highlighted ? ui::palette::brand : ui::palette::strongLine), ui::css(ui::palette::surface)));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(2);
        column->addWidget(textLabel(label, this, ui::TextStyle::labelMedium));
        MoneyText::Options options;
        options.large = true;
        m_money = new MoneyText(amount, options, this);
        m_money->setObjectName(key);
        column->addWidget(m_money);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    [[nodiscard]] MoneyText* money() const { return m_money; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
    MoneyText* m_money;
};

/// The payment mode selector: the segments share the whole width from 480 px of width; below
/// that each keeps the room of its label and the row scrolls sideways.
class ModeSelector final : public QWidget {
public:
    static constexpr int kFillFrom = 480;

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
    [[nodiscard]] QSize minimumSizeHint() const override { return {0, m_toggle ? m_toggle->sizeHint().height() : 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const bool fill = width() >= kFillFrom;
        if (fill != m_fill)
            place(fill);
    }

private:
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
    auto* close = new ui::AppIconButton(Icon::close, QStringLiteral("Kapat"), [this] {
        if (ui::Route* route = ui::enclosingRoute(this))
            route->close();
    }, header);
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
}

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
    if (m_preferredHeight > 0)
        return {760, m_preferredHeight};
    return QWidget::sizeHint();
}

void PaymentView::setPreferredHeight(int height)
{
    m_preferredHeight = height;
    updateGeometry();
}

void PaymentView::bind()
{
    PosStore* store = PosStoreScope::maybeOf(this);
    PosConnectionView* view = PosConnectionScope::maybeOf(this);
    auto* connection = qobject_cast<PosConnection*>(view);
    if (!store && connection)
        store = connection->store();
    if (store != m_store) {
        if (m_store)
            disconnect(m_store, nullptr, this, nullptr);
        m_store = store;
        if (m_store)
            connect(m_store, &PosStore::changed, this, &PaymentView::refresh);
        m_key.clear();
    }
    if (view != m_connection) {
        if (m_connection)
            disconnect(m_connection, nullptr, this, nullptr);
        m_connection = view;
        if (m_connection)
            connect(m_connection, &PosConnectionView::changed, this, [this] {
                // The connection may have brought another store or preference store.
                bind();
                refresh();
            });
        m_key.clear();
    }
    core::Preferences* preferences = connection ? &connection->preferences() : nullptr;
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

qint64 PaymentView::shownParts(const PosCheck& check) const
{
    if (m_parts)
        return *m_parts;
    if (check.equalSplit && check.equalSplit->parts >= 2)
        return check.equalSplit->parts;
    return 2;
}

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

std::optional<KeypadTarget> PaymentView::keypadTarget() const
{
    const bool cash = m_method == PosPaymentMethod::cash;
    if (m_mode == PaymentMode::amount)
        return cash ? m_target : KeypadTarget::amount;
    if (cash)
        return KeypadTarget::tendered;
    return std::nullopt;
}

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
        return posEqualSplitPreview(*c, shownParts(*c));
    case PaymentMode::items:
        return posItemsPaymentPreview(*c, m_items);
    }
    return std::nullopt;
}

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
    if (c && *value > c->totals.balanceKurus)
        return QStringLiteral("Tutar kalan tutardan fazla olamaz.");
    if (!m_method)
        return QStringLiteral("Ödeme yöntemini seçin.");
    // A brand is asked only when the settings list brands to choose from.
    if (*m_method == PosPaymentMethod::mealVoucher && !m_brand && !brands().isEmpty())
        return QStringLiteral("Yemek kartı markasını seçin.");
    if (*m_method == PosPaymentMethod::onAccount && !m_account)
        return QStringLiteral("Cari hesabı seçin.");
    if (*m_method == PosPaymentMethod::cash && m_tendered > 0 && m_tendered < *value)
        return QStringLiteral("Alınan tutar ödemeden az olamaz.");
    return std::nullopt;
}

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

void PaymentView::chooseMethod(PosPaymentMethod method)
{
    if (m_busy)
        return;
    if (method == PosPaymentMethod::onAccount) {
        core::fireAndForget(runAccount(QPointer<PaymentView>(this)), QStringLiteral("account picker"));
        return;
    }
    m_method = method;
    m_account.reset();
    if (method != PosPaymentMethod::mealVoucher)
        m_brand.reset();
    if (method != PosPaymentMethod::cash) {
        m_tendered = 0;
        m_target = KeypadTarget::amount;
    }
    refresh();
}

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

QCoro::Task<void> PaymentView::runAccount(QPointer<PaymentView> self)
{
    if (!self)
        co_return;
    std::optional<PosCloudApi> cloud;
    if (auto* connection = qobject_cast<PosConnection*>(self->m_connection.data()))
        cloud = connection->cloudApi();
    auto picking = showAccountPicker(self, cloud);
    const std::optional<PosAccountChoice> choice = co_await std::move(picking);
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
    m_parts = std::clamp<qint64>(parts, 2, 20);
    refresh();
}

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
    if (m_preferences)
        m_preferences->setValue(key, value);
}

void PaymentView::showError(QStringView what, std::exception_ptr failure)
{
    ui::showToast(this, core::reportFailure(what, failure), isPosVersionConflict(failure) ? ui::StatusTone::warning : ui::StatusTone::danger);
}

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
    QStringList key{m_store ? QStringLiteral("s") : QStringLiteral("-"), QString::number(int(posStateOf(this)))};
    if (c) {
        key << QString::number(c->version) << QString::number(int(c->status)) << QString::number(c->hubEpoch);
        key << QString::number(int(m_mode)) << (m_method ? QString::number(int(*m_method)) : QStringLiteral("-"));
        key << m_brand.value_or(QStringLiteral("-")) << (m_account ? m_account->accountId : QStringLiteral("-"));
        key << QString::number(int(keypadTarget().value_or(KeypadTarget(9)))) << QString::number(shownParts(*c));
        for (const auto& [id, count] : m_items)
            key << id + QLatin1Char(':') + QString::number(count);
        key << QString::number(m_busy) << QString::number(m_fiscal) << QString::number(m_autoClose) << QString::number(m_printReceipt);
        key << QString::number(can(P::posPayment)) << QString::number(can(P::posVoid));
        key << QString::number(m_store->openShift().has_value()) << QString::number(int(m_store->dataSource()));
    }
    const QString joined = key.join(QLatin1Char('|'));
    if (joined == m_key) {
        updateAmounts();
        return;
    }
    m_key = joined;
    rebuild(c ? &*c : nullptr);
}

void PaymentView::rebuild(const PosCheck* c)
{
    ui::clearLayout(m_bodyLayout);
    m_amountText = nullptr;
    m_tenderedText = nullptr;
    m_changeText = nullptr;
    m_problemText = nullptr;
    m_saveButton = nullptr;
    m_keypad = nullptr;
    m_message->setObjectName(QStringLiteral("payment-message"));
    if (!m_store || !c) {
        m_message->setText(!m_store ? QStringLiteral("Ana bilgisayar bağlantısı yok.") : QStringLiteral("Adisyon bulunamadı."));
        m_message->show();
        return;
    }
    const PosCheck& check = *c;
    if (check.status != PosCheckStatus::open) {
        m_message->setObjectName(QStringLiteral("payment-check-not-open"));
        m_message->setText(check.status == PosCheckStatus::closed
                               ? QStringLiteral("Adisyon kapandı.")
                               : QStringLiteral("Adisyon açık değil (") + labelOf(check.status) + QStringLiteral(")."));
        m_message->show();
        return;
    }
    m_message->hide();
    const bool canVoid = can(P::posVoid);
    if (!posCanWrite(this)) {
        QVBoxLayout* column = nullptr;
        QWidget* content = vbox(&column);
        column->setContentsMargins(16, 8, 16, 16);
        auto* banner = new ui::InlineBanner(posHubStateTitle(posStateOf(this)), ui::StatusTone::warning, content);
        banner->setObjectName(QStringLiteral("payment-read-only"));
        column->addWidget(banner);
        column->addWidget(buildSummary(check));
        column->addWidget(buildPayments(check, false));
        column->addStretch(1);
        m_bodyLayout->addWidget(scrolling(content), 1);
        return;
    }
    if (!can(P::posPayment)) {
        QVBoxLayout* column = nullptr;
        QWidget* content = vbox(&column);
        column->setContentsMargins(16, 8, 16, 16);
        // Say why there is no entry column rather than leaving it out without a word.
        auto* refusal = new ui::InlineBanner(QStringLiteral("Ödeme alma yetkiniz yok; ödemeyi kasiyer ya da yönetici alır."),
                                             ui::StatusTone::info, content);
        refusal->setObjectName(QStringLiteral("payment-not-allowed"));
        column->addWidget(refusal);
        column->addWidget(buildSummary(check));
        column->addWidget(buildPayments(check, canVoid));
        column->addStretch(1);
        m_bodyLayout->addWidget(scrolling(content), 1);
        return;
    }
    if (m_page) {
        QVBoxLayout* column = nullptr;
        QWidget* content = vbox(&column);
        column->setContentsMargins(16, 8, 16, 16);
        column->addWidget(buildEntry(check, false));
        if (m_mode == PaymentMode::items)
            column->addWidget(buildLines(check));
        column->addWidget(buildPayments(check, canVoid));
        column->addStretch(1);
        m_bodyLayout->addWidget(scrolling(content), 1);
        if (keypadTarget()) {
            QWidget* keypad = buildKeypad(check);
            keypad->setContentsMargins(16, 4, 16, 4);
            m_bodyLayout->addWidget(keypad);
        }
        m_bodyLayout->addWidget(buildFooter(check));
    } else {
        auto* row = new QWidget();
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        QVBoxLayout* left = nullptr;
        QWidget* leftContent = vbox(&left);
        left->setContentsMargins(16, 8, 12, 16);
        left->addWidget(buildLines(check));
        left->addWidget(buildPayments(check, canVoid));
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
        entry->addWidget(buildEntry(check, true));
        entry->addStretch(1);
        right->addWidget(scrolling(entryContent), 1);
        right->addWidget(buildFooter(check));
        rowLayout->addWidget(rightBox, 1);
        m_bodyLayout->addWidget(row, 1);
    }
    updateAmounts();
}

QWidget* PaymentView::buildEntry(const PosCheck& check, bool withKeypad)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = vbox(&column);
    const QPointer<PaymentView> self(this);

    std::vector<ui::SegmentedToggle::Segment> modes;
    for (PaymentMode mode : {PaymentMode::full, PaymentMode::amount, PaymentMode::equal, PaymentMode::items})
        modes.push_back({paymentModeName(mode), paymentModeLabel(mode), Icon::none});
    const QString current = paymentModeName(m_mode);
    auto* modeToggle = new ModeSelector([self, modes, current](bool fill) {
        return new ui::SegmentedToggle(modes, current, [self](const QString& name) {
            if (!self)
                return;
            for (PaymentMode mode : {PaymentMode::full, PaymentMode::amount, PaymentMode::equal, PaymentMode::items}) {
                if (paymentModeName(mode) == name)
                    self->setMode(mode);
            }
        }, QStringLiteral("payment-mode-"), fill);
    }, box);
    modeToggle->setEnabled(!m_busy);
    column->addWidget(modeToggle);

    if (m_mode == PaymentMode::equal) {
        const qint64 parts = shownParts(check);
        auto* row = new QWidget(box);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* minus = new ui::AppIconButton(Icon::remove, QStringLiteral("Azalt"), [self, parts] {
            if (self)
                self->setParts(parts - 1);
        }, row);
        minus->setObjectName(QStringLiteral("payment-parts-minus"));
        minus->setAccessibleName(QStringLiteral("Azalt"));
        minus->setEnabled(parts > 2 && !m_busy);
        h->addWidget(minus);
        auto* number = textLabel(QString::number(parts), row, ui::TextStyle::titleMedium);
        number->setObjectName(QStringLiteral("payment-parts"));
        h->addWidget(number);
        auto* plus = new ui::AppIconButton(Icon::add, QStringLiteral("Artır"), [self, parts] {
            if (self)
                self->setParts(parts + 1);
        }, row);
        plus->setObjectName(QStringLiteral("payment-parts-plus"));
        plus->setAccessibleName(QStringLiteral("Artır"));
        plus->setEnabled(parts < 20 && !m_busy);
        h->addWidget(plus);
        auto* partText = textLabel(equalSplitPartText(check, parts), row, ui::TextStyle::titleSmall);
        partText->setObjectName(QStringLiteral("payment-equal-part"));
        h->addWidget(partText, 1);
        column->addWidget(row);
    }

    const std::optional<KeypadTarget> target = keypadTarget();
    auto* amountBox = new AmountBox(QStringLiteral("Ödenecek"), amount().value_or(0), target == KeypadTarget::amount,
                                    QStringLiteral("payment-amount"), {}, box);
    m_amountText = amountBox->money();
    column->addWidget(amountBox);

    if (m_method == PosPaymentMethod::cash) {
        auto* row = new QWidget(box);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        std::function<void()> tapTendered;
        if (m_mode == PaymentMode::amount) {
            tapTendered = [self] {
                if (!self || self->m_busy)
                    return;
                self->m_target = KeypadTarget::tendered;
                self->refresh();
            };
        }
        auto* tendered = new AmountBox(QStringLiteral("Alınan"), m_tendered, target == KeypadTarget::tendered, QStringLiteral("payment-tendered"),
                                       tapTendered, row);
        m_tenderedText = tendered->money();
        h->addWidget(tendered, 1);
        auto* change = new AmountBox(QStringLiteral("Para üstü"), 0, false, QStringLiteral("payment-change"), {}, row);
        m_changeText = change->money();
        h->addWidget(change, 1);
        column->addWidget(row);
        if (m_mode == PaymentMode::amount) {
            std::vector<ui::SegmentedToggle::Segment> targets{{QStringLiteral("amount"), QStringLiteral("Tutar"), Icon::none},
                                                              {QStringLiteral("tendered"), QStringLiteral("Alınan"), Icon::none}};
            auto* toggle = new ui::SegmentedToggle(targets, m_target == KeypadTarget::tendered ? QStringLiteral("tendered") : QStringLiteral("amount"),
                                                   [self](const QString& value) {
                                                       if (!self || self->m_busy)
                                                           return;
                                                       self->m_target = value == QLatin1String("tendered") ? KeypadTarget::tendered
                                                                                                           : KeypadTarget::amount;
                                                       self->refresh();
                                                   },
                                                   QStringLiteral("payment-target-"), true, box);
            column->addWidget(toggle);
        }
        if (m_store && m_store->dataSource() == PosDataSource::hub && !m_store->openShift()) {
            auto* banner = new ui::InlineBanner(QStringLiteral("Nakit ödeme için önce kasayı açın."), ui::StatusTone::warning, box);
            banner->setObjectName(QStringLiteral("payment-shift-required"));
            column->addWidget(banner);
        }
    }

    if (withKeypad && target)
        column->addWidget(buildKeypad(check));

    auto* methods = new QWidget(box);
    auto* flow = new ui::FlowLayout(methods, 8, 8, ui::FlowLayout::SizeHint::widestItem);
    auto addChip = [&](const QString& label, ui::Icon icon, bool selected, const QString& key, std::function<void()> onTap) {
        auto* chip = new AppButton(label, std::move(onTap), selected ? ButtonTone::primary : ButtonTone::secondary, methods);
        chip->setLeadingIcon(icon);
        chip->setFixedHeight(48);
        chip->setObjectName(key);
        chip->setAccessibleName(label);
        chip->setEnabled(!m_busy);
        flow->addWidget(chip);
    };
    const QStringList brandList = brands();
    for (PosPaymentMethod method : offeredMethods()) {
        if (method == PosPaymentMethod::mealVoucher && !brandList.isEmpty()) {
            for (const QString& brand : brandList) {
                addChip(brand, Icon::restaurant, m_method == PosPaymentMethod::mealVoucher && m_brand == brand,
                        QStringLiteral("payment-brand-") + brand, [self, brand] {
                            if (self)
                                self->chooseBrand(brand);
                        });
            }
            continue;
        }
        const QString label = method == PosPaymentMethod::onAccount ? QStringLiteral("Cari hesaba yaz") : labelOf(method);
        addChip(label, posPaymentMethodIcon(method), m_method == method,
                QStringLiteral("payment-method-") + QString::fromUtf8(wireText(method).data(), qsizetype(wireText(method).size())),
                [self, method] {
                    if (self)
                        self->chooseMethod(method);
                });
    }
    column->addWidget(methods);

    if (m_method == PosPaymentMethod::onAccount && m_account) {
        auto* line = new QWidget(box);
        line->setObjectName(QStringLiteral("payment-account"));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new ui::IconView(Icon::person, 20, ui::palette::muted, line));
        auto* name = textLabel(m_account->name, line, ui::TextStyle::titleSmall);
        h->addWidget(name, 1);
        if (m_account->balanceKurus)
            h->addWidget(accountBalanceText(*m_account->balanceKurus, std::nullopt, line));
        auto* change = new AppButton(QStringLiteral("Değiştir"), [self] {
            if (self)
                self->chooseMethod(PosPaymentMethod::onAccount);
        }, ButtonTone::ghost, line);
        change->setObjectName(QStringLiteral("payment-account-change"));
        change->setEnabled(!m_busy);
        h->addWidget(change);
        column->addWidget(line);
    }

    auto addBox = [&](const QString& label, bool value, const QString& key, std::function<void(bool)> onChange) {
        auto* tick = new QCheckBox(label, box);
        tick->setObjectName(key);
        tick->setAccessibleName(label);
        tick->setChecked(value);
        tick->setMinimumHeight(40);
        connect(tick, &QCheckBox::toggled, this, [onChange](bool on) { onChange(on); });
        column->addWidget(tick);
    };
    addBox(QStringLiteral("Yazarkasa fişi kesildi"), m_fiscal, QStringLiteral("payment-fiscal"), [self](bool on) {
        if (!self)
            return;
        self->m_fiscal = on;
        self->writePreference(kFiscalKey, on);
        self->refresh();
    });
    addBox(QStringLiteral("Ödeme tamamlanınca adisyonu kapat"), m_autoClose, QStringLiteral("payment-auto-close"), [self](bool on) {
        if (!self)
            return;
        self->m_autoClose = on;
        self->writePreference(kAutoCloseKey, on);
        self->refresh();
    });
    if (check.totals.balanceKurus == 0 || m_autoClose) {
        addBox(QStringLiteral("Bilgi fişi yazdır"), m_printReceipt, QStringLiteral("payment-print-receipt"), [self](bool on) {
            if (!self)
                return;
            self->m_printReceipt = on;
            self->writePreference(kPrintKey, on);
            self->refresh();
        });
    }
    column->addWidget(buildSummary(check));
    return box;
}

QWidget* PaymentView::buildKeypad(const PosCheck& check)
{
    const std::optional<KeypadTarget> target = keypadTarget();
    PosKeypad::Options options;
    options.showDisplay = false;
    options.enabled = !m_busy;
    if (target == KeypadTarget::tendered) {
        options.largest = 1'000'000'000;
        options.presets = {5000, 10000, 20000, 50000};
    } else {
        options.largest = check.totals.balanceKurus;
        if (check.totals.balanceKurus > 0)
            options.presets = {check.totals.balanceKurus};
    }
    const QPointer<PaymentView> self(this);
    // Enter on the keyboard saves the payment as the footer's button does.
    options.onEnter = [self] {
        if (self)
            self->save();
    };
    auto* keypad = new PosKeypad(target == KeypadTarget::tendered ? m_tendered : m_entered, [self](qint64 value) {
        if (self)
            self->setKeypadValue(value);
    }, options);
    keypad->setObjectName(QStringLiteral("payment-keypad"));
    m_keypad = keypad;
    return keypad;
}

QWidget* PaymentView::buildFooter(const PosCheck& check)
{
    auto* footer = new QWidget();
    footer->setObjectName(QStringLiteral("payment-footer"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 10, 16, 14);
    column->setSpacing(6);
    const QPointer<PaymentView> self(this);
    if (check.totals.balanceKurus != 0) {
        auto* problemText = textLabel(QString(), footer, ui::TextStyle::bodySmall);
        problemText->setObjectName(QStringLiteral("payment-problem"));
        problemText->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::toneColours(ui::StatusTone::warning).foreground)));
        m_problemText = problemText;
        column->addWidget(problemText);
        auto* save = new AppButton(QStringLiteral("Ödemeyi kaydet"), [self] {
            if (self)
                self->save();
        }, ButtonTone::primary, footer);
        save->setObjectName(QStringLiteral("payment-save"));
        save->setAccessibleName(QStringLiteral("Ödemeyi kaydet"));
        save->setLeadingIcon(Icon::check);
        save->setButtonSize(ui::ButtonSize::large);
        save->setFullWidth(true);
        save->setLoading(m_busy);
        m_saveButton = save;
        column->addWidget(save);
    } else {
        auto* close = new AppButton(QStringLiteral("Adisyonu kapat"), [self] {
            if (self)
                self->closeCheck();
        }, ButtonTone::primary, footer);
        close->setObjectName(QStringLiteral("payment-close"));
        close->setAccessibleName(QStringLiteral("Adisyonu kapat"));
        close->setLeadingIcon(Icon::checkCircle);
        close->setButtonSize(ui::ButtonSize::large);
        close->setFullWidth(true);
        close->setLoading(m_busy);
        close->setEnabled(!m_busy);
        column->addWidget(close);
    }
    return footer;
}

QWidget* PaymentView::buildLines(const PosCheck& check)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = vbox(&column, nullptr, 4);
    column->addWidget(sheetLabel(QStringLiteral("Ürünler")));
    if (check.activeLines().isEmpty())
        column->addWidget(textLabel(QStringLiteral("Ürün yok."), box));
    const QPointer<PaymentView> self(this);
    for (const PosCheckLine& line : check.lines) {
        if (line.isVoided())
            continue;
        const qint64 unpaid = line.quantity - line.paidQuantity;
        const bool fullyPaid = line.paidQuantity >= line.quantity;
        qint64 count = 0;
        for (const auto& [id, n] : m_items) {
            if (id == line.id)
                count = n;
        }
        auto* row = new QWidget(box);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        h->setSpacing(6);
        const bool picking = m_mode == PaymentMode::items && !fullyPaid;
        const QString id = line.id;
        if (picking) {
            auto* tick = new QCheckBox(row);
            tick->setObjectName(QStringLiteral("payment-line-") + line.id);
            tick->setAccessibleName(line.name);
            tick->setChecked(count > 0);
            tick->setEnabled(!m_busy);
            connect(tick, &QCheckBox::clicked, this, [self, id, unpaid](bool on) {
                if (self)
                    self->setItemCount(id, on ? unpaid : 0);
            });
            h->addWidget(tick);
        }
        QVBoxLayout* texts = nullptr;
        QWidget* textBox = vbox(&texts, row, 0);
        const QString lineText = QString::number(line.quantity) + QStringLiteral(" × ") + line.name;
        auto* lineName = new ui::WrappedText(lineText, 2, textBox);
        lineName->setObjectName(QStringLiteral("payment-line-text-") + line.id);
        lineName->setFont(ui::appFont(ui::TextStyle::bodyMedium));
        lineName->setToolTip(lineText);
        lineName->setAccessibleDescription(lineText);
        texts->addWidget(lineName);
        QString detail;
        if (line.complimentary)
            detail = QStringLiteral("İkram");
        else if (fullyPaid)
            detail = QStringLiteral("Ödendi");
        else if (line.paidQuantity == 0)
            detail = core::formatKurus(line.netKurus);
        else
            detail = QString::number(line.paidQuantity) + QStringLiteral(" adet ödendi");
        auto* muted = textLabel(detail, textBox, ui::TextStyle::bodySmall);
        muted->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::palette::muted)));
        texts->addWidget(muted);
        h->addWidget(textBox, 1);
        if (picking && count > 0) {
            auto* minus = new ui::AppIconButton(Icon::remove, QStringLiteral("Azalt"), [self, id, count] {
                if (self)
                    self->setItemCount(id, count - 1);
            }, row);
            minus->setObjectName(QStringLiteral("payment-line-") + line.id + QStringLiteral("-minus"));
            minus->setAccessibleName(QStringLiteral("Azalt"));
            minus->setEnabled(!m_busy);
            h->addWidget(minus);
            auto* number = textLabel(QString::number(count), row, ui::TextStyle::titleSmall);
            number->setObjectName(QStringLiteral("payment-line-") + line.id + QStringLiteral("-quantity"));
            h->addWidget(number);
            auto* plus = new ui::AppIconButton(Icon::add, QStringLiteral("Artır"), [self, id, count] {
                if (self)
                    self->setItemCount(id, count + 1);
            }, row);
            plus->setObjectName(QStringLiteral("payment-line-") + line.id + QStringLiteral("-plus"));
            plus->setAccessibleName(QStringLiteral("Artır"));
            plus->setEnabled(!m_busy && count < unpaid);
            h->addWidget(plus);
        } else if (fullyPaid) {
            h->addWidget(new StatusChip(QStringLiteral("Ödendi"), ui::StatusTone::success, Icon::check, row));
        }
        column->addWidget(row);
    }
    return box;
}

QWidget* PaymentView::buildPayments(const PosCheck& check, bool canVoid)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = vbox(&column, nullptr, 4);
    if (check.payments.isEmpty())
        return box;
    column->addWidget(sheetLabel(QStringLiteral("Ödemeler")));
    const QPointer<PaymentView> self(this);
    for (const PosPayment& payment : check.payments) {
        auto* row = new QWidget(box);
        row->setObjectName(QStringLiteral("payment-row-") + payment.id);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        QVBoxLayout* texts = nullptr;
        QWidget* textBox = vbox(&texts, row, 0);
        const QString paymentText = posPaymentText(payment);
        auto* name = new ui::WrappedText(paymentText, 2, textBox);
        name->setObjectName(QStringLiteral("payment-row-text-") + payment.id);
        QFont font = ui::appFont(ui::TextStyle::bodyMedium);
        font.setStrikeOut(payment.isVoided());
        name->setFont(font);
        name->setToolTip(paymentText);
        name->setAccessibleDescription(paymentText);
        texts->addWidget(name);
        QStringList parts{posClockText(payment.createdAt),
                          m_store ? m_store->staffName(payment.createdByUserId).value_or(QStringLiteral("Personel")) : QStringLiteral("Personel")};
        if (payment.isVoided())
            parts.append(QStringLiteral("İptal edildi"));
        auto* muted = textLabel(parts.join(QStringLiteral(" · ")), textBox, ui::TextStyle::bodySmall);
        muted->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(ui::palette::muted)));
        texts->addWidget(muted);
        h->addWidget(textBox, 1);
        auto* money = new MoneyText(payment.amountKurus, row);
        QFont moneyFont = ui::tabularFigures(ui::appFont(13, QFont::Bold));
        moneyFont.setStrikeOut(payment.isVoided());
        money->label()->setFont(moneyFont);
        h->addWidget(money);
        if (canVoid && !payment.isVoided() && check.status == PosCheckStatus::open) {
            const PosPayment copy = payment;
            auto* voidButton = new AppButton(QStringLiteral("İptal"), [self, copy] {
                if (self)
                    core::fireAndForget(runVoid(self, copy), QStringLiteral("payment void"));
            }, ButtonTone::ghost, row);
            voidButton->setButtonSize(ui::ButtonSize::small);
            voidButton->setObjectName(QStringLiteral("payment-void-") + payment.id);
            voidButton->setAccessibleName(QStringLiteral("İptal"));
            voidButton->setEnabled(!m_busy);
            h->addWidget(voidButton);
        }
        column->addWidget(row);
    }
    return box;
}

QWidget* PaymentView::buildSummary(const PosCheck& check)
{
    QVBoxLayout* column = nullptr;
    QWidget* box = vbox(&column, nullptr, 0);
    auto add = [&](const QString& label, qint64 value, const QString& key, bool strong) {
        PosAmountRow::Options options;
        options.strong = strong;
        auto* row = new PosAmountRow(label, value, options, box);
        row->setObjectName(key + QStringLiteral("-row"));
        row->amount()->setObjectName(key);
        column->addWidget(row);
    };
    add(QStringLiteral("Toplam"), check.totals.totalKurus, QStringLiteral("payment-total"), false);
    add(QStringLiteral("Ödenen"), check.totals.paidKurus, QStringLiteral("payment-paid"), false);
    add(QStringLiteral("Kalan"), check.totals.balanceKurus, QStringLiteral("payment-balance"), true);
    return box;
}

void PaymentView::updateAmounts()
{
    const std::optional<qint64> value = amount();
    if (m_amountText)
        m_amountText->setAmount(value.value_or(0));
    if (m_tenderedText)
        m_tenderedText->setAmount(m_tendered);
    if (m_changeText)
        m_changeText->setAmount(value && *value < m_tendered ? m_tendered - *value : 0);
    const std::optional<QString> issue = problem();
    if (m_problemText) {
        m_problemText->setText(issue && m_method ? *issue : QString());
        m_problemText->setVisible(issue && m_method);
    }
    if (m_saveButton)
        m_saveButton->setEnabled(!m_busy && !issue);
    if (m_keypad) {
        const std::optional<KeypadTarget> target = keypadTarget();
        m_keypad->setValue(target == KeypadTarget::tendered ? m_tendered : m_entered);
    }
}

// ----- saving, closing, voiding -------------------------------------------------------------

void PaymentView::save()
{
    core::fireAndForget(runSave(QPointer<PaymentView>(this)), QStringLiteral("payment save"));
}

QCoro::Task<void> PaymentView::runSave(QPointer<PaymentView> self)
{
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
    case PaymentMode::items: {
        QList<PosItemAllocation> items;
        for (const PosCheckLine& line : check->lines) {
            for (const auto& [id, count] : self->m_items) {
                if (id == line.id && count >= 1)
                    items.append(PosItemAllocation{line.id, count});
            }
        }
        allocation = PosPaymentAllocation::byItems(items);
        break;
    }
    }
    const PosPaymentMethod method = *self->m_method;
    const std::optional<qint64> tendered =
        method == PosPaymentMethod::cash && self->m_tendered > 0 ? std::optional<qint64>(self->m_tendered) : std::nullopt;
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
    const std::optional<PosAccountChoice> account = self->m_account;
    QPointer<PosStore> store = self->m_store;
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
    if (failure) {
        self->showError(u"adding a payment", failure);
        self->m_busy = false;
        self->refresh();
        co_return;
    }
    const qint64 change = tendered ? *tendered - *value : 0;
    self->resetEntry();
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
    if (now && now->status == PosCheckStatus::open && now->totals.balanceKurus == 0 && self->m_autoClose && !now->hasUnsentLines()
        && !now->hasHeldLines()) {
        auto closing = runClose(self, false);
        co_await std::move(closing);
    }
    if (self) {
        self->m_busy = false;
        self->refresh();
    }
}

void PaymentView::closeCheck()
{
    core::fireAndForget(runClose(QPointer<PaymentView>(this), true), QStringLiteral("check close"));
}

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
    QPointer<PosStore> store = self->m_store;
    const PosFeedback feedback(self);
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
    if (const auto error = core::failureAs<core::ApiException>(failure); error && error->code() == QLatin1String("CHECK_HAS_HELD_LINES"))
        held = error->message();
    if (!self)
        co_return;
    if (!held)
        self->showError(u"closing the check", failure);
    if (touchBusy) {
        self->m_busy = false;
        self->refresh();
    }
    if (held) {
        auto offering = offerHeldLines(self, *held);
        co_await std::move(offering);
    }
}

QCoro::Task<void> PaymentView::offerHeldLines(QPointer<PaymentView> self, QString message)
{
    if (!self)
        co_return;
    auto* frame = new ui::DialogFrame(QStringLiteral("Bekletilen ürünler var"));
    frame->setObjectName(QStringLiteral("payment-held-lines"));
    frame->setContent(textLabel(message, frame));
    auto closeWith = [frame](const QString& value) {
        if (ui::Route* route = ui::enclosingRoute(frame))
            route->close(QVariant(value));
    };
    auto* cancel = new AppButton(QStringLiteral("Vazgeç"), [frame] {
        if (ui::Route* route = ui::enclosingRoute(frame))
            route->close();
    }, ButtonTone::secondary);
    auto* remove = new AppButton(QStringLiteral("Ürünleri sil"), [closeWith] { closeWith(QStringLiteral("remove")); }, ButtonTone::danger);
    remove->setObjectName(QStringLiteral("payment-held-remove"));
    auto* fire = new AppButton(QStringLiteral("Bekletilenleri gönder"), [closeWith] { closeWith(QStringLiteral("fire")); }, ButtonTone::primary);
    fire->setObjectName(QStringLiteral("payment-held-fire"));
    frame->addAction(cancel);
    frame->addAction(remove);
    frame->addAction(fire);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("payment-held-lines");
    ui::Route* route = ui::openModal(self, frame, options);
    const std::optional<QVariant> chosen = co_await route->result();
    if (!self || !chosen || !self->m_store)
        co_return;
    const std::optional<PosCheck> check = self->check();
    if (!check)
        co_return;
    QStringList held;
    QStringList removable;
    for (const PosCheckLine& line : check->lines) {
        if (line.isVoided() || line.sendState != PosSendState::held)
            continue;
        held.append(line.id);
        if (line.paidQuantity == 0)
            removable.append(line.id);
    }
    if (held.isEmpty())
        co_return;
    const bool fireThem = chosen->toString() == QLatin1String("fire");
    if (!fireThem && removable.isEmpty())
        co_return;
    QPointer<PosStore> store = self->m_store;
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

QCoro::Task<void> PaymentView::runVoid(QPointer<PaymentView> self, PosPayment payment)
{
    if (!self || !self->m_store)
        co_return;
    const QString question =
        posPaymentText(payment) + QStringLiteral(" ") + core::formatKurus(payment.amountKurus) + QStringLiteral(" ödemesi iptal edilsin mi?");
    auto asking = askPaymentVoidReason(self, question, settingsOf(self->m_store).voidReasons);
    const std::optional<QString> reason = co_await std::move(asking);
    if (!self || !reason || !self->m_store)
        co_return;
    const std::optional<PosCheck> check = self->check();
    if (!check)
        co_return;
    QPointer<PosStore> store = self->m_store;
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
        view->setMaximumSize(760, std::clamp(screenHeight - 32, 320, 780));
        view->setPreferredHeight(std::clamp(screenHeight - 32, 320, 780));
        ui::RouteOptions options;
        options.kind = ui::RouteKind::dialog;
        options.name = QStringLiteral("pos-payment");
        options.maxWidth = 760;
        route = ui::openModal(context, rescopePos(context, view), options);
    }
    if (!route)
        co_return;
    co_await route->result();
}

} // namespace pos
