// The delivery section ("Teslimat ve ödeme") and the discount section ("İndirim").

#include "base/async.h"
#include "cloud/workspace.h"
#include "domain/order_site.h"
#include "domain/order_site/order_site_model.h"
#include "domain/order_site/order_site_record.h"
#include "features/order_site/order_site_page.h"
#include "features/order_site/order_site_sections.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/layout.h"
#include "ui/phone.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/model_switch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

namespace features::order_site {

namespace {

// Builds a numeric text field whose label doubles as its accessible name. The three callbacks
// passed in return early while m_syncing is set, so text that takeForm writes into the field is
// not handled as typing.
ui::AppTextField* moneyField(const QString& label, const QString& key, bool optional, std::function<void(const QString&)> onChanged, QWidget* parent)
{
    ui::AppTextField::Options options;
    options.label = label;
    options.optional = optional;
    options.numeric = true;
    options.fieldKey = key;
    options.onChanged = std::move(onChanged);
    auto* field = new ui::AppTextField(options, parent);
    field->editor()->setAccessibleName(label);
    return field;
}

// The cast is needed because the two branches of the conditional are otherwise unrelated pointer
// types with no common type to deduce. Passing owner to the constructor installs the layout on
// that widget, which then owns it, so owner must not have a layout yet. refreshAutoAccept relies
// on the result being a QBoxLayout.
QBoxLayout* stackOrRow(bool phone, QWidget* owner)
{
    QBoxLayout* layout = phone ? static_cast<QBoxLayout*>(new QVBoxLayout(owner)) : new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    return layout;
}

// Keeps only ASCII 0 to 9, so "1a5 " becomes "15" and text without digits becomes empty.
// QChar::isDigit would also let through digits of other scripts.
QString digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

} // namespace

// ----- delivery ------------------------------------------------------------------------------------

OrderSiteDeliverySection::OrderSiteDeliverySection(OrderSitePage& page, QWidget* parent)
    : OrderSiteSection(page, parent)
{
    // The constructor only builds widgets and copies nothing from the site record. The fields get
    // their values on the first refresh, when m_sync has no timestamp yet and so asks for the
    // record to be taken.
    setObjectName(QStringLiteral("order-site-delivery"));
    // The callbacks capture this guarded pointer instead of a raw one. It turns null when the
    // section is destroyed, which is why each of them tests it before touching a member.
    const QPointer<OrderSiteDeliverySection> self(this);
    const bool phone = ui::phoneLayout(&page);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* money = new QWidget(this);
    QBoxLayout* moneyRow = stackOrRow(phone, money);
    m_minOrder = moneyField(
        QStringLiteral("Min sipariş"), QStringLiteral("order-site-min-order"), false,
        [self](const QString& text) {
            if (!self || self->m_syncing)
                return;
            // The form keeps the text exactly as typed. It is checked only when submit calls
            // m_form.problem(), so a half-typed amount raises no message, and passing true to
            // formChanged removes the message of an earlier attempt.
            self->m_form.minOrder = text;
            self->formChanged(true);
        },
        money);
    m_fee = moneyField(
        QStringLiteral("Teslimat ücreti (müşteri)"), QStringLiteral("order-site-fee"), false,
        [self](const QString& text) {
            if (!self || self->m_syncing)
                return;
            self->m_form.fee = text;
            self->formChanged(true);
        },
        money);
    m_freeOver = moneyField(
        QStringLiteral("Ücretsiz teslimat üstü"), QStringLiteral("order-site-free-over"), true,
        [self](const QString& text) {
            if (!self || self->m_syncing)
                return;
            self->m_form.freeOver = text;
            self->formChanged(true);
        },
        money);
    moneyRow->addWidget(m_minOrder, 1);
    moneyRow->addWidget(m_fee, 1);
    moneyRow->addWidget(m_freeOver, 1);
    column->addWidget(money);

    m_distanceCaption = ui::plainLabel(QString(), ui::appFont(13, QFont::DemiBold), ui::palette::ink, this);
    m_distanceCaption->setObjectName(QStringLiteral("order-site-distance-caption"));
    column->addWidget(m_distanceCaption);
    auto* sliderLine = new QHBoxLayout();
    m_distance = new QSlider(Qt::Horizontal, this);
    m_distance->setObjectName(QStringLiteral("order-site-distance"));
    m_distance->setAccessibleName(QStringLiteral("Teslimat mesafesi"));
    const int minMeters = int(domain::OrderSiteContracts::minDeliveryMeters());
    // Taking the larger of the two limits keeps the range ordered even if the contract's maximum
    // is below its minimum. With a minimum of 1000 and a maximum of 0, both ends become 1000.
    // refreshDistance clamps to these ends, and std::clamp requires them in order.
    const int maxMeters = int(std::max(domain::OrderSiteContracts::maxDeliveryMeters(), domain::OrderSiteContracts::minDeliveryMeters()));
    m_distance->setRange(minMeters, maxMeters);
    // The steps govern keys and page clicks only. Dragging can stop on a metre in between, so the
    // handler below passes the value through orderSiteSnapMeters, and the refresh that follows
    // moves the handle to the radius the form holds.
    m_distance->setSingleStep(500);
    m_distance->setPageStep(500);
    m_distance->setTickInterval(500);
    connect(m_distance, &QSlider::valueChanged, this, [self](int value) {
        if (!self || self->m_syncing)
            return;
        self->m_form.radius = domain::orderSiteSnapMeters(value);
        // Passing false leaves a message from the last submit on screen: moving the slider does
        // not clear it, unlike editing a money field or a payment box.
        self->formChanged(false);
    });
    sliderLine->addWidget(m_distance, 1);
    m_distanceValue = ui::plainLabel(QString(), ui::appFont(13), ui::palette::muted, this);
    m_distanceValue->setMinimumWidth(56);
    sliderLine->addWidget(m_distanceValue);
    column->addLayout(sliderLine);

    auto* payments = new QWidget(this);
    QBoxLayout* paymentRow = stackOrRow(phone, payments);
    m_cash = new QCheckBox(QStringLiteral("Kapıda nakit"), payments);
    m_cash->setObjectName(QStringLiteral("order-site-pay-cash"));
    m_card = new QCheckBox(QStringLiteral("Kapıda kart"), payments);
    m_card->setObjectName(QStringLiteral("order-site-pay-card"));
    // clicked is emitted for user actions and not by setChecked, so the setChecked calls in
    // refresh cannot come back here. That is why these two handlers need no m_syncing test;
    // switching to toggled would require one.
    connect(m_cash, &QCheckBox::clicked, this, [self](bool on) {
        if (!self)
            return;
        self->m_form.cash = on;
        self->formChanged(true);
    });
    connect(m_card, &QCheckBox::clicked, this, [self](bool on) {
        if (!self)
            return;
        self->m_form.card = on;
        self->formChanged(true);
    });
    paymentRow->addWidget(m_cash);
    paymentRow->addWidget(m_card);
    ui::AppTextField::Options preparation;
    preparation.label = QStringLiteral("Hazırlık süresi (dk)");
    preparation.numeric = true;
    preparation.maxLength = 4;
    preparation.fieldKey = QStringLiteral("order-site-preparation");
    preparation.onChanged = [self](const QString& text) {
        if (!self || self->m_syncing)
            return;
        const QString digits = digitsOf(text);
        // Rewrites the field when something other than a digit was entered: "1a5" is replaced by
        // "15". m_syncing is raised around setText so that a change callback caused by the rewrite
        // returns at once, and the form is updated a single time below.
        if (digits != text) {
            self->m_syncing = true;
            self->m_preparation->setText(digits);
            self->m_syncing = false;
        }
        self->m_form.preparation = digits;
        self->formChanged(true);
    };
    m_preparation = new ui::AppTextField(preparation, payments);
    m_preparation->editor()->setAccessibleName(preparation.label);
    if (!phone)
        m_preparation->setFixedWidth(150);
    paymentRow->addWidget(m_preparation);
    // refreshAutoAccept reads this pointer to choose between creating and replacing, so it must be
    // null before the first call. That call finds no old select to take a place from, and the new
    // one enters the row through addWidget below, which also gives it its parent.
    m_autoAccept = nullptr;
    refreshAutoAccept();
    paymentRow->addWidget(m_autoAccept);
    if (!phone)
        paymentRow->addStretch(1);
    column->addWidget(payments);

    m_problemText = new ui::WrappedText(QString(), 3, this);
    m_problemText->setColour(ui::palette::danger);
    m_problemText->setObjectName(QStringLiteral("order-site-delivery-problem"));
    m_problemText->hide();
    column->addWidget(m_problemText);
    m_saveRow = new OrderSiteSaveRow(
        domain::orderSiteSection::delivery,
        [self] {
            if (self)
                self->submit();
        },
        this);
    column->addWidget(m_saveRow);
}

// The FOLLOW option spells out the restaurant's own setting, "Açık" or "Kapalı", so its text goes
// stale when that setting changes. The select is then replaced as a whole. With an unchanged label
// the call returns early, which makes it cheap enough to run on every refresh.
void OrderSiteDeliverySection::refreshAutoAccept()
{
    const bool own = m_page.workspace().restaurant().marketplaceAutoAccept;
    const QString followLabel = QStringLiteral("Divavuda ayarını kullan (") + (own ? QStringLiteral("Açık") : QStringLiteral("Kapalı")) + u')';
    if (m_autoAccept && followLabel == m_autoAcceptFollowLabel)
        return;
    m_autoAcceptFollowLabel = followLabel;
    const QPointer<OrderSiteDeliverySection> self(this);
    ui::AppSelect::Options options;
    options.label = QStringLiteral("Oto Onay");
    options.key = QStringLiteral("order-site-auto-accept");
    // Starting from the form's value keeps the member's choice, saved or not, when the select is
    // replaced.
    options.value = m_form.autoAccept;
    options.options = {
        {QStringLiteral("FOLLOW"), followLabel}, {QStringLiteral("ON"), QStringLiteral("Açık")}, {QStringLiteral("OFF"), QStringLiteral("Kapalı")}};
    options.onChanged = [self](const std::optional<QString>& value) {
        if (!self || self->m_syncing)
            return;
        // A cleared selection counts as FOLLOW, so the form always receives one of the option keys
        // from here.
        self->m_form.autoAccept = value.value_or(QStringLiteral("FOLLOW"));
        self->formChanged(false);
    };
    auto* select = new ui::AppSelect(options);
    select->comboBox()->setAccessibleName(QStringLiteral("Oto Onay"));
    if (!ui::phoneLayout(&m_page))
        select->setFixedWidth(300);
    if (m_autoAccept) {
        // The new select goes in at the old one's index before the old one is dropped, because the
        // index can't be found afterwards. Cash, card and preparation hold 0 to 2, so it enters at
        // 3 and stays ahead of the trailing stretch on wide layouts. The cast holds because
        // stackOrRow made this layout; moving the select into another kind of layout would break
        // it.
        if (QLayout* layout = m_autoAccept->parentWidget() ? m_autoAccept->parentWidget()->layout() : nullptr) {
            auto* box = static_cast<QBoxLayout*>(layout);
            box->insertWidget(box->indexOf(m_autoAccept), select);
        }
        ui::dropWidget(m_autoAccept);
    }
    m_autoAccept = select;
}

// Replaces the whole form with the record's values, unsaved edits included, so the caller decides
// whether that is allowed. Only the text fields are written here; the slider, check boxes and
// select follow in refresh, which must therefore run afterwards.
void OrderSiteDeliverySection::takeForm(const Json& site)
{
    m_form = domain::OrderSiteDeliveryForm::fromSite(site);
    // Must go together with the form assignment: later change checks compare m_form with the
    // record held here, and a mismatched pair would show unsaved changes nobody made.
    m_sync.took(site);
    m_problem.reset();
    m_syncing = true;
    m_minOrder->setText(m_form.minOrder);
    m_fee->setText(m_form.fee);
    m_freeOver->setText(m_form.freeOver);
    m_preparation->setText(m_form.preparation);
    m_syncing = false;
}

void OrderSiteDeliverySection::formChanged(bool clearProblem)
{
    if (clearProblem)
        m_problem.reset();
    refresh();
}

// The labels show the form's radius as it is, while the handle is limited to the slider's range.
// With a range of 500 to 5000 and a radius of 7000, the handle rests at 5000 and the text still
// gives the distance for 7000. The m_syncing guard keeps that 5000 from being written into the
// form.
void OrderSiteDeliverySection::refreshDistance()
{
    const QString km = domain::orderSiteKilometres(m_form.radius);
    m_distanceCaption->setText(QStringLiteral("Teslimat mesafesi: ") + km + QStringLiteral(" km"));
    m_distanceValue->setText(km + QStringLiteral(" km"));
    m_syncing = true;
    // Clamping happens in 64 bits, before the conversion to int, so a very large radius ends at
    // the maximum and does not wrap around.
    m_distance->setValue(int(std::clamp<qint64>(m_form.radius, m_distance->minimum(), m_distance->maximum())));
    m_syncing = false;
}

// Brings the widgets in line with the form, the model and the page. It runs after each edit, so it
// leaves the text fields alone unless a record is taken; rewriting them here would disturb the
// member's typing.
void OrderSiteDeliverySection::refresh()
{
    const Json& s = site();
    const bool wasSyncing = m_syncing;
    // An edit in progress outranks a changed record. If the fee was edited and the site then
    // arrives with another updatedAt, the form stays and is still compared with the older held
    // record. Once the edit is undone or saved, the next refresh can take the new one.
    if (!wasSyncing && m_sync.shouldTake(s, !m_form.changes(m_sync.held()).empty()))
        takeForm(s);
    refreshAutoAccept();
    const bool enabled = controlsEnabled();
    refreshDistance();
    m_distance->setEnabled(enabled);
    // refreshDistance has just lowered the flag, so it is raised again for the select. The value
    // found on entry is put back at the end, so a refresh made during an outer sync does not end
    // that sync early.
    m_syncing = true;
    m_cash->setChecked(m_form.cash);
    m_card->setChecked(m_form.card);
    m_autoAccept->setValue(m_form.autoAccept);
    m_syncing = wasSyncing;
    m_cash->setEnabled(enabled);
    m_card->setEnabled(enabled);
    m_autoAccept->comboBox()->setEnabled(enabled);
    m_problemText->setText(m_problem.value_or(QString()));
    m_problemText->setVisible(m_problem.has_value());
    m_saveRow->refresh(model(), !m_form.changes(m_sync.held()).empty());
}

// A problem stops the save and is shown through refresh. Otherwise the changes are worked out here
// against the held record, before the task starts, so what is sent is the form as it stood at the
// click.
void OrderSiteDeliverySection::submit()
{
    m_problem = m_form.problem();
    if (m_problem) {
        refresh();
        return;
    }
    core::fireAndForget(runSubmit(QPointer<OrderSiteDeliverySection>(this), m_form.changes(m_sync.held())), QStringLiteral("order-site delivery"));
}

// Static, with a guarded pointer, because the section may be destroyed while the save is awaited;
// nothing of it may be touched after co_await until self has been tested.
QCoro::Task<> OrderSiteDeliverySection::runSubmit(QPointer<OrderSiteDeliverySection> self, Json changes)
{
    const bool saved = co_await self->model().save(domain::orderSiteSection::delivery, std::move(changes));
    if (!self)
        co_return;
    // Takes the saved record directly, because shouldTake would refuse it while the form still
    // differs from the previously held one. After a failed save the form is left as it is, so the
    // member's input survives for another try.
    if (saved && self->model().site())
        self->takeForm(*self->model().site());
    self->refresh();
}

// ----- discount ------------------------------------------------------------------------------------

OrderSiteDiscountSection::OrderSiteDiscountSection(OrderSitePage& page, QWidget* parent)
    : OrderSiteSection(page, parent)
{
    setObjectName(QStringLiteral("order-site-discount"));
    const QPointer<OrderSiteDiscountSection> self(this);
    const bool phone = ui::phoneLayout(&page);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_active = new widgets::ModelSwitch(
        QStringLiteral("order-site-discount-active"), QStringLiteral("İndirim açık"),
        [self](bool on) {
            if (!self)
                return;
            self->m_form.active = on;
            self->m_error.reset();
            self->formChanged();
        },
        this);
    auto* activeLine = new QWidget(this);
    auto* activeRow = new QHBoxLayout(activeLine);
    activeRow->setContentsMargins(0, 0, 0, 0);
    activeRow->addWidget(ui::plainLabel(QStringLiteral("İndirim açık"), ui::appFont(14, QFont::DemiBold), ui::palette::ink, activeLine), 1);
    activeRow->addWidget(m_active);
    column->addWidget(activeLine);

    auto* fields = new QWidget(this);
    QBoxLayout* fieldRow = stackOrRow(phone, fields);
    // The type toggle and value field get a container of their own, so rebuildTypeControls can
    // empty and refill its layout without disturbing the basket and label fields beside it.
    m_typeSlot = new QWidget(fields);
    m_typeRow = new QHBoxLayout(m_typeSlot);
    m_typeRow->setContentsMargins(0, 0, 0, 0);
    m_typeRow->setSpacing(12);
    fieldRow->addWidget(m_typeSlot);
    ui::AppTextField::Options minBasket;
    minBasket.label = QStringLiteral("En az sepet (₺)");
    minBasket.optional = true;
    minBasket.numeric = true;
    minBasket.fieldKey = QStringLiteral("order-site-discount-min");
    minBasket.onChanged = [self](const QString& text) {
        if (!self || self->m_syncing)
            return;
        self->m_form.minBasket = text;
        self->m_error.reset();
        self->formChanged();
    };
    m_minBasket = new ui::AppTextField(minBasket, fields);
    m_minBasket->editor()->setAccessibleName(minBasket.label);
    if (!phone)
        m_minBasket->setFixedWidth(210);
    fieldRow->addWidget(m_minBasket);
    ui::AppTextField::Options label;
    label.label = QStringLiteral("Etiket");
    label.optional = true;
    label.maxLength = 40;
    label.hint = domain::OrderSiteContracts::defaultDiscountLabel();
    label.fieldKey = QStringLiteral("order-site-discount-label");
    label.onChanged = [self](const QString& text) {
        if (!self || self->m_syncing)
            return;
        self->m_form.label = text;
        self->m_error.reset();
        self->formChanged();
    };
    m_label = new ui::AppTextField(label, fields);
    m_label->editor()->setAccessibleName(label.label);
    fieldRow->addWidget(m_label, 1);
    column->addWidget(fields);

    m_example = new ui::WrappedText(QString(), 2, this);
    m_example->setObjectName(QStringLiteral("order-site-discount-example"));
    m_example->setColour(ui::palette::muted);
    column->addWidget(m_example);
    m_errorText = new ui::WrappedText(QString(), 2, this);
    m_errorText->setColour(ui::palette::danger);
    m_errorText->setObjectName(QStringLiteral("order-site-discount-problem"));
    column->addWidget(m_errorText);
    m_saveRow = new OrderSiteSaveRow(
        domain::orderSiteSection::discount,
        [self] {
            if (self)
                self->submit();
        },
        this);
    column->addWidget(m_saveRow);
    // Runs last because it fills m_typeRow, which has to exist by now. There is no value field
    // yet, so this first call builds both the toggle and the field.
    rebuildTypeControls();
}

// Makes the toggle and value field match the form's type and the enabled state. If only the
// enabled state changed, the toggle alone is replaced and the value field keeps its text and
// focus. A new type replaces both, since the field's label carries the unit. If neither changed,
// nothing is touched.
void OrderSiteDiscountSection::rebuildTypeControls()
{
    const bool enabled = controlsEnabled();
    if (m_value && m_typeShown == m_form.type && m_typeEnabled == enabled)
        return;
    // Has to be computed before m_typeShown is overwritten on the next line, or the comparison
    // would always find the types equal.
    const bool typeChanged = m_typeShown != m_form.type || !m_value;
    m_typeShown = m_form.type;
    m_typeEnabled = enabled;
    const QPointer<OrderSiteDiscountSection> self(this);
    // The toggle is rebuilt for a new choice or enabling; the value field only for a new type.
    for (int i = m_typeRow->count() - 1; i >= 0; --i) {
        QLayoutItem* item = m_typeRow->itemAt(i);
        QWidget* widget = item ? item->widget() : nullptr;
        if (!widget || (widget == m_value && !typeChanged))
            continue;
        // takeAt shifts the later items down, which is why the loop counts backwards. It also
        // hands over the layout item, so the item is deleted here separately from the widget.
        m_typeRow->takeAt(i);
        ui::dropWidget(widget);
        delete item;
        if (widget == m_value)
            m_value = nullptr;
    }
    auto* toggle = new ui::SegmentedToggle(
        {{QStringLiteral("PERCENT"), QStringLiteral("Yüzde")}, {QStringLiteral("AMOUNT"), QStringLiteral("Tutar")}}, m_form.type,
        enabled ? std::function<void(const QString&)>([self](const QString& type) {
            if (!self || self->m_form.type == type)
                return;
            self->m_form.type = type;
            // A number does not carry over between types: 10 as a percentage is not the same
            // discount as 10 lira. The field starts empty after a switch.
            self->m_form.value.clear();
            self->m_error.reset();
            // Keep this call last. It leads through refresh to rebuildTypeControls, which drops
            // the very toggle whose callback is running.
            self->formChanged();
        })
                : std::function<void(const QString&)>(),
        QStringLiteral("order-site-discount-type-"));
    toggle->setEnabled(enabled);
    toggle->setAccessibleName(QStringLiteral("İndirim türü"));
    // Position 0 keeps the toggle to the left of a value field that survived the loop.
    m_typeRow->insertWidget(0, toggle);
    if (typeChanged) {
        ui::AppTextField::Options value;
        value.label = m_form.type == QLatin1String("AMOUNT") ? QStringLiteral("Değer (₺)") : QStringLiteral("Değer (%)");
        value.numeric = true;
        value.fieldKey = QStringLiteral("order-site-discount-value");
        value.initialValue = m_form.value;
        value.onChanged = [self](const QString& text) {
            if (!self || self->m_syncing)
                return;
            self->m_form.value = text;
            self->m_error.reset();
            self->formChanged();
        };
        m_value = new ui::AppTextField(value, m_typeSlot);
        m_value->editor()->setAccessibleName(value.label);
        if (!ui::phoneLayout(&m_page))
            m_value->setFixedWidth(120);
        m_typeRow->addWidget(m_value);
    }
}

void OrderSiteDiscountSection::takeForm(const Json& site)
{
    m_form = domain::OrderSiteDiscountForm::fromSite(site);
    m_sync.took(site);
    m_error.reset();
    // The flag goes up before the rebuild, so neither creating the value field nor the setText
    // calls below can write back into the form. The rebuild must precede m_value->setText, because
    // a record with another type replaces that field.
    m_syncing = true;
    rebuildTypeControls();
    m_value->setText(m_form.value);
    m_minBasket->setText(m_form.minBasket);
    m_label->setText(m_form.label);
    m_syncing = false;
}

void OrderSiteDiscountSection::formChanged()
{
    refresh();
}

// Takes a changed record only when nothing is unsaved, then redraws from the form. The form is
// built on each pass to decide about the example, which appears only for an active discount
// without a problem.
void OrderSiteDiscountSection::refresh()
{
    const Json& s = site();
    if (!m_syncing && m_sync.shouldTake(s, m_form.hasChanges(m_sync.held())))
        takeForm(s);
    rebuildTypeControls();
    m_active->setValue(m_form.active);
    m_active->setEnabled(controlsEnabled());
    const domain::OrderSiteDiscountForm::Built built = m_form.build();
    const bool showExample = !built.problem && m_form.active;
    m_example->setText(showExample ? domain::orderSiteDiscountExample(built.discount) : QString());
    m_example->setVisible(showExample);
    // Shows the error stored by submit, not built.problem. While a value is half typed the example
    // simply disappears, and the message waits until the member presses save.
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
    m_saveRow->refresh(model(), m_form.hasChanges(m_sync.held()));
}

// Assigning built.problem also clears an older error when the form is now valid. Unlike the
// delivery section, which sends its changes, this one sends the complete built discount.
void OrderSiteDiscountSection::submit()
{
    const domain::OrderSiteDiscountForm::Built built = m_form.build();
    m_error = built.problem;
    if (m_error) {
        refresh();
        return;
    }
    core::fireAndForget(runSubmit(QPointer<OrderSiteDiscountSection>(this), built.discount), QStringLiteral("order-site discount"));
}

QCoro::Task<> OrderSiteDiscountSection::runSubmit(QPointer<OrderSiteDiscountSection> self, Json discount)
{
    Json changes = Json::object();
    // The discount travels as one object under a single key, so save receives {"discount": {...}}
    // and not loose fields.
    changes["discount"] = std::move(discount);
    const bool saved = co_await self->model().save(domain::orderSiteSection::discount, std::move(changes));
    if (!self)
        co_return;
    // As in the delivery section, the record is taken without asking shouldTake, since the form
    // still differs from the one held before the save.
    if (saved && self->model().site())
        self->takeForm(*self->model().site());
    self->refresh();
}

} // namespace features::order_site
