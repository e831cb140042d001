/*
 * Shows the page where a restaurant writes an order by hand and sends it as a courier request or,
 * when it may deliver itself, saves it as its own delivery. The entered values live in
 * `ManualOrderForm`; the widgets write into it through callbacks, and refresh() copies its state
 * back into them. The five sections are built once in the constructor, and placeSections() moves
 * those same widgets between the wide, narrow and touch arrangements, while the summary bar is
 * rebuilt when the page changes between desktop and touch. Dialogs run as coroutines that hold the
 * view weakly and look at it again after the wait. The form hooks and the sections must exist
 * before the form starts and the first refresh() runs.
 */
#include "features/manual_orders/manual_order_view.h"

#include "base/async.h"
#include "base/clock.h"
#include "base/day_input.h"
#include "base/format.h"
#include "base/money.h"
#include "base/staff_access.h"
#include "base/text.h"
#include "cloud/workspace.h"
#include "domain/address/address_draft.h"
#include "domain/manual_orders/customer_search.h"
#include "domain/manual_orders/manual_order_form.h"
#include "domain/menu/menu_catalog.h"
#include "domain/statement_words.h"
#include "features/manual_orders/product_picker.h"
#include "ui/buttons.h"
#include "ui/calendar_names.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/keyboard_scroll.h"
#include "ui/keyed_rows.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/shortcuts.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/customers/customer_widgets_kit.h"
#include "widgets/customers/saved_customers_dialog.h"
#include "widgets/model_switch.h"
#include "widgets/pin_picker_service.h"
#include "widgets/restaurant_help_view.h"
#include "widgets/structured_address_fields.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace features::manual_orders {

using namespace ui;

namespace {

// Each text is the chip's label, part of its object name and the value handed to
// chooseMealCardBrand(). Rewording one therefore changes what the form holds, not just what the
// page shows.
const QStringList kBrands = {QStringLiteral("Sodexo"),  QStringLiteral("Pluxee"),  QStringLiteral("Multinet"), QStringLiteral("Ticket"),
                             QStringLiteral("Edenred"), QStringLiteral("Setcard"), QStringLiteral("Metropol")};

// Plain text format matters because these labels also show customer names, addresses and notes:
// with Qt's automatic format, a name that contains markup would be rendered instead of shown as
// typed. Wrapping is on by default; callers that need one line turn it off.
QLabel* plain(const QString& text, TextStyle style = TextStyle::bodyMedium)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(style));
    label->setWordWrap(true);
    return label;
}

// Adding `child` to the column gives it to the new box, so the caller keeps only a pointer for
// updates and must not delete it.
QWidget* captionOver(const QString& caption, QWidget* child)
{
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* label = plain(caption, TextStyle::labelLarge);
    label->setForegroundRole(QPalette::WindowText);
    column->addWidget(label);
    column->addWidget(child);
    return box;
}

// The scroll area takes ownership of `content` and puts it inside its viewport. The area is thus
// the grandparent of `content`, which placeSections() relies on to hide the right column.
QScrollArea* scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

// The button is checkable so that its chosen state can be read as such and not just seen in its
// colour. A click toggles that state by itself; the form decides what is really chosen, and
// setChip() writes that back at the next refresh.
AppButton* chip(const QString& label, const QString& key, std::function<void()> onPressed)
{
    auto* button = new AppButton(label, std::move(onPressed), ButtonTone::secondary);
    button->setButtonSize(ButtonSize::small);
    button->setObjectName(key);
    button->setAccessibleName(label);
    button->setCheckable(true);
    return button;
}

// Tone and checked state are set together so that what is seen and what assistive tools read
// agree.
void setChip(AppButton* button, bool selected, bool enabled)
{
    button->setTone(selected ? ButtonTone::primary : ButtonTone::secondary);
    button->setChecked(selected);
    button->setEnabled(enabled);
}

QString collectionLabel(const QString& method)
{
    return core::label(method);
}

/// Keeps `host` at least as tall as its layout needs at its width (wrapped texts and wrapping
/// rows included), so the column around it makes room instead of laying it over its neighbours.
void holdHeightForWidth(QWidget* host, QLayout* layout)
{
    // A layout's minimum height does not cover wrapping at a given width. If the minimum is 40 but
    // the texts wrap to 86 at the present width, the host is held at 86; a layout without
    // height-for-width counts as 0 there and the plain minimum wins.
    const int needed = std::max(layout->totalMinimumSize().height(), layout->hasHeightForWidth() ? layout->totalHeightForWidth(host->width()) : 0);
    // This runs from resize events, and a new minimum height leads to another layout pass. Writing
    // it only when it differs lets that pass come to rest instead of starting the next one.
    if (host->minimumHeight() != needed) {
        host->setMinimumHeight(needed);
        host->updateGeometry();
    }
}

/// Two controls side by side with equal widths from 552 of width, else one above the other.
class PairOrStack final : public QWidget {
public:
    // Both widgets become children of this one, and the equal stretch of 1 gives them the same
    // share. At the limit of 552 each gets (552 - 12) / 2 = 270 beside the other; at 551 they are
    // stacked and each may use the full width.
    PairOrStack(QWidget* first, QWidget* second)
        : m_row(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(12);
        m_row->addWidget(first, 1);
        m_row->addWidget(second, 1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const auto direction = width() >= 552 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (direction != m_row->direction())
            m_row->setDirection(direction);
        // The direction has to be settled first, because stacked controls need the height of both
        // plus the spacing, while side by side the taller one decides.
        holdHeightForWidth(this, m_row);
    }

private:
    QBoxLayout* m_row;
};

/// The host of a wrapping row, as tall as its lines at its width.
class FlowHost final : public QWidget {
protected:
    // Needs a layout already installed on the host, since layout() is used without a check;
    // chipFlow() installs one right after it creates the host.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        holdHeightForWidth(this, layout());
    }
};

/// A row of choice chips that wraps onto further lines where the width runs out.
QWidget* chipFlow(const QList<QWidget*>& chips)
{
    // The host takes the buttons over, but the callers keep their own pointers in maps so that
    // refresh() can update them. The result is a `FlowHost`, not a plain widget, because a plain
    // one would not grow when the chips break onto a second line.
    auto* host = new FlowHost();
    auto* flow = new FlowLayout(host, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* chipButton : chips)
        flow->addWidget(chipButton);
    return host;
}

} // namespace

ManualOrderView::ManualOrderView(cloud::Workspace& workspace, std::optional<QString> prefillCustomerId, int prefillRequest,
                                 std::function<void()> onSubmitted, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_form(new domain::ManualOrderForm(workspace, this))
    , m_onSubmitted(std::move(onSubmitted))
    , m_prefillRequest(prefillRequest)
{
    setObjectName(QStringLiteral("manual-order"));
    // The hooks below are stored in the form and may be called after a wait, so they capture a
    // weak pointer and look at it before they touch the view.
    const QPointer<ManualOrderView> self(this);
    // Without the view there are no fields to check, and the answer is false, so the form does not
    // take unchecked input as valid.
    m_form->validateFields = [self] { return self && self->m_fields.validate(); };
    m_form->confirmer = [self](QString title, QString body, QString action) -> QCoro::Task<bool> {
        // This hook is not a coroutine itself: it returns the task of confirm(), or here one that
        // is already finished with false. That way no suspended coroutine depends on the captures
        // of the stored lambda.
        if (!self)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return confirm(self, std::move(title), std::move(body), std::move(action));
    };
    m_form->onSubmitted = [self](QString message) {
        if (!self)
            return;
        // The notice is raised before the owner's callback, while the view is known to exist; what
        // that callback does with the page is up to the owner.
        notice(self, message);
        if (self->m_onSubmitted)
            self->m_onSubmitted();
    };
    m_form->pinPicker = [self](domain::ManualPinAsk ask) -> QCoro::Task<std::optional<Json>> {
        widgets::PinPickerService* picker = widgets::PinPickerService::current();
        // An empty result stands for "no pin chosen". It is also the answer when the view is gone
        // or no picker service is set up, so the form has one case to handle for all three.
        if (!self || !picker)
            return []() -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; }();
        widgets::PinRequest request;
        request.address = ask.address;
        request.startPoint = ask.startPoint;
        request.initialPin = ask.initialPin;
        return picker->pick(self, std::move(request));
    };

    // The outer column holds two alternatives, `m_desktop` and `m_touch`, of which placeSections()
    // shows one. The heading, delivery choice and error slot share `m_topBox`, so they move
    // between the two as one block.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_topBox = new QWidget();
    m_top = new QVBoxLayout(m_topBox);
    m_top->setContentsMargins(0, 0, 0, 0);
    m_top->setSpacing(10);
    auto* heading = new PageHeading(QStringLiteral("Kurye Çağır"), QString(), {}, new widgets::RestaurantHelpButton(QStringLiteral("callCourier")));
    m_top->addWidget(heading);
    m_delivery = new QWidget();
    m_deliveryColumn = new QVBoxLayout(m_delivery);
    m_deliveryColumn->setContentsMargins(0, 0, 0, 0);
    m_deliveryColumn->setSpacing(8);
    m_kontorBanner.emplace(m_deliveryColumn, 1); // under the delivery choice
    m_top->addWidget(m_delivery);
    m_errorSlot = new QWidget();
    auto* errorColumn = new QVBoxLayout(m_errorSlot);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_top->addWidget(m_errorSlot);
    // The slot stays in place even without an error, so a banner appears in the same spot above
    // the sections and nothing else has to be inserted or moved.
    m_errorBanner.emplace(errorColumn);
    m_desktop = new QWidget();
    m_desktopColumn = new QVBoxLayout(m_desktop);
    m_desktopColumn->setContentsMargins(0, 0, 0, 0);
    m_desktopColumn->setSpacing(12);
    m_desktopColumn->addWidget(m_topBox);
    outer->addWidget(m_desktop, 1);

    // The position in this array is the order on the page, and placeSections() puts index 2 and up
    // into the right column. Slot 2 is null until the basket card is made just below, which must
    // happen before the first placing walks the array. Braced initialisers are evaluated left to
    // right, so the builders also add their validators in this order.
    m_sections = {buildCustomerSection(), buildAddressSection(), nullptr, buildAmountsSection(), buildPreparationSection()};
    m_picker = new ProductPicker(*m_form);
    SectionCard::Options basket;
    basket.title = QStringLiteral("Sepet");
    m_sections[2] = new SectionCard(m_picker, basket);
    m_sections[2]->setObjectName(QStringLiteral("manual-basket"));

    m_left = new QWidget();
    m_leftColumn = new QVBoxLayout(m_left);
    m_leftColumn->setContentsMargins(0, 0, 8, 0);
    m_leftColumn->setSpacing(12);
    m_right = new QWidget();
    m_rightColumn = new QVBoxLayout(m_right);
    m_rightColumn->setContentsMargins(0, 0, 8, 0);
    m_rightColumn->setSpacing(12);
    m_columns = new QHBoxLayout();
    // The layout has no parent yet; it gets one when it is added to `m_desktopColumn` further
    // down, and the scroll areas added before that are reparented then.
    m_columns->setSpacing(16);
    auto* leftScroll = scrolling(m_left);
    leftScroll->setObjectName(QStringLiteral("manual-left-scroll"));
    auto* rightScroll = scrolling(m_right);
    rightScroll->setObjectName(QStringLiteral("manual-right-scroll"));
    m_columns->addWidget(leftScroll, 1);
    m_columns->addWidget(rightScroll, 1);
    m_desktopColumn->addLayout(m_columns, 1);
    // Starts with the desktop bar so that `m_submit` and the value labels exist for the first
    // refresh(). placeSummary() exchanges it if the page turns out to be on a touch frame.
    m_summary = buildSummary();
    m_desktopColumn->addWidget(m_summary);

    // Touch: one column that keeps the focused field above the on-screen keyboard (no tab bar
    // covers it), over a pinned bar with the summary and the send button.
    m_touch = new QWidget();
    auto* touchColumn = new QVBoxLayout(m_touch);
    touchColumn->setContentsMargins(0, 0, 0, 0);
    touchColumn->setSpacing(0);
    m_phoneContent = new QWidget();
    m_phoneColumn = new QVBoxLayout(m_phoneContent);
    m_phoneColumn->setContentsMargins(0, 0, 0, 0);
    m_phoneColumn->setSpacing(12);
    auto* phoneScroll = new KeyboardSafeScroll(m_phoneContent, QMargins(0, 0, 0, 12), 16);
    phoneScroll->setObjectName(QStringLiteral("manual-phone-scroll"));
    phoneScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* uncovered = new TabBarInset(false);
    uncovered->setChild(phoneScroll);
    touchColumn->addWidget(uncovered, 1);
    auto* pinned = new QFrame();
    pinned->setObjectName(QStringLiteral("manual-pinned-bar"));
    // The selector names this one frame. A bare `QFrame` rule would also reach the frames and
    // labels inside it, because QLabel is a QFrame, and each of them would get the line on top.
    pinned->setStyleSheet(QStringLiteral("QFrame#manual-pinned-bar { background: %1; border-top: 1px solid %2; }")
                              .arg(palette::surface.name(), palette::hairline.name()));
    m_pinnedBar = pinned;
    auto* pinnedColumn = new QVBoxLayout(m_pinnedBar);
    // The margins are left out here because placePinnedBar() sets them, depending on the on-screen
    // keyboard and the tab bar.
    pinnedColumn->setSpacing(0);
    touchColumn->addWidget(m_pinnedBar);
    outer->addWidget(m_touch, 1);
    m_touch->hide();
    // The keyboard can open or close without a resize of this page, so the room below the bar is
    // worked out again on its signal as well.
    connect(&KeyboardMetrics::instance(), &KeyboardMetrics::changed, this, [this] { placePinnedBar(); });

    connect(m_form, &domain::ManualOrderForm::changed, this, [this] { refresh(); });
    // Address parts are written into the draft and do not pass through field(), so an edit there
    // has to mark the form here. Changes that arrive while refresh() is running are not the
    // user's, and a form that is already dirty is not marked a second time.
    connect(&m_form->addressDraft(), &domain::AddressDraft::changed, this, [this] {
        if (m_form->addressDraft().edited && !m_updating && !m_form->dirty)
            m_form->markDirty();
    });
    // The menu has a signal of its own; refresh() passes it on to the product picker at its end.
    connect(&m_form->menu(), &domain::MenuCatalog::changed, this, [this] { refresh(); });
    // The saved customers, the self-delivery and courier-credit banners, and the online flag.
    cloud::connectParts(workspace,
                        {&cloud::Workspace::lookupsChanged, &cloud::Workspace::restaurantChanged, &cloud::Workspace::courierAvailabilityChanged,
                         &cloud::Workspace::onlineChanged},
                        this, [this] { workspaceChanged(); });

    // Ctrl+Enter anywhere in the page, also inside a multi-line field.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Return is the main key and Enter the one on the number pad, and Qt treats them as two
        // keys, so each gets its own shortcut.
        auto* shortcut = new QShortcut(keys, this);
        // Limits the shortcut to focus in this page or one of its children, so that the same keys
        // elsewhere in the window do not send this order.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { submit(); });
    }

    m_form->start();
    // Takes the starting values after start(), so that the refresh() runs below see no difference
    // and leave the delivery choice alone until refreshDelivery() is called for it explicitly.
    m_lastExhausted = m_form->creditsExhausted();
    m_lastSelfDelivery = m_workspace.selfDeliveryEnabled();
    // The customer is looked up among those the workspace holds now. With no id, or one that is
    // not in the list, the form stays as start() left it.
    if (const cloud::Customer* customer = savedCustomer(prefillCustomerId))
        m_form->chooseCustomer(*customer, false);
    // Placing comes first because it decides which summary bar exists. The final refresh() then
    // fills whichever labels that bar has.
    placeSections();
    refreshDelivery();
    refresh();
}

ManualOrderView::~ManualOrderView() = default;

// Ties a text field to a string of the form in both directions: typing writes `*text`, and
// refresh() writes `*text` back into the field. `text` must stay valid as long as the field does,
// which holds for members of `m_form`. `min` is checked on the trimmed text and `max` is the
// field's length limit; a `min` of 0 makes the field one that does not fail.
AppTextField* ManualOrderView::field(const QString& label, QString* text, int min, int max, std::function<void()> changed, QString hint, QString key,
                                     int lines, bool optional, bool numeric)
{
    AppTextField::Options options;
    options.label = label;
    options.optional = optional;
    options.hint = std::move(hint);
    options.maxLength = max;
    options.maxLines = lines;
    options.minLines = lines > 1 ? lines : 0;
    options.numeric = numeric;
    options.initialValue = *text;
    options.fieldKey = std::move(key);
    // Label and limit are captured by value because the validator runs long after this call. With
    // a `min` of 2, the input " A " trims to one character and gives the message, while "Al"
    // passes.
    options.validator = [label, min](const QString& value) -> std::optional<QString> {
        if (value.trimmed().size() < min)
            return label + QStringLiteral(" alanını doldurun.");
        return std::nullopt;
    };
    const QPointer<ManualOrderView> self(this);
    const auto typed = [self, text, changed](const QString& value) {
        // Two kinds of calls are dropped here: those caused by refresh() writing into the field,
        // which must not mark the form as edited, and repeats with a text that is already stored.
        if (!self || self->m_updating || *text == value)
            return;
        *text = value;
        // The flag is set directly instead of through markDirty(), and the page is brought up to
        // date by the call below. A given `changed` runs in place of refresh(), so it has to see
        // to the update itself.
        self->m_form->dirty = true;
        if (changed)
            changed();
        else
            self->refresh();
    };
    // Only multi-line fields use this callback. One-line fields are connected to their line edit's
    // signal below, so a keystroke reaches `typed` by one way and not by both.
    if (lines > 1)
        options.onChanged = typed;
    auto* f = new AppTextField(options);
    if (f->editor())
        f->editor()->setAccessibleName(label);
    // Every change of a one-line field counts, also one that assistive tools make.
    if (QLineEdit* line = f->lineEdit())
        connect(line, &QLineEdit::textChanged, this, typed);
    // refresh() walks this list to bring the texts and the enabled state up to date, so a field
    // made here needs no code of its own there.
    m_texts.emplace_back(f, text);
    return f;
}

// ----- sections ---------------------------------------------------------------------------------

QWidget* ManualOrderView::buildCustomerSection()
{
    // Builds two blocks for the same place: the search with name and phone for a new customer, and
    // a card for a chosen one. refreshCustomer() shows one of them, depending on whether the form
    // has a selected customer.
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_searchBlock = new QWidget();
    auto* search = new QVBoxLayout(m_searchBlock);
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(8);
    search->addWidget(plain(QStringLiteral("Müşteri Ara"), TextStyle::labelLarge));
    const auto searched = [this](const QString& text) {
        // `searched` is connected twice, to the search field's own callback and to its line edit,
        // so the second call with the same text ends here. Choosing a match also uses this check
        // to empty the field without a new search.
        if (text == m_customerQuery)
            return;
        m_customerQuery = text;
        refreshSuggestions();
    };
    m_customerSearch = new AppSearchField(QStringLiteral("Ad veya telefon"), searched);
    // Also a text that assistive tools put in offers the matches.
    connect(m_customerSearch->lineEdit(), &QLineEdit::textChanged, this, searched);
    m_customerSearch->setObjectName(QStringLiteral("customer-search-field"));
    m_customerSearch->lineEdit()->setObjectName(QStringLiteral("customer-search"));
    m_customerSearch->lineEdit()->setAccessibleName(QStringLiteral("Müşteri Ara"));
    // The matches open below the field as wide as it is: both at most 420.
    m_customerSearch->setMaximumWidth(420);
    search->addWidget(m_customerSearch);
    m_suggestions = new QFrame();
    m_suggestions->setObjectName(QStringLiteral("customer-matches"));
    m_suggestions->setMaximumWidth(420);
    m_suggestions->setStyleSheet(QStringLiteral("QFrame#customer-matches { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                     .arg(palette::surface.name(), palette::hairline.name()));
    auto* suggestionRows = new QVBoxLayout(m_suggestions);
    suggestionRows->setContentsMargins(4, 4, 4, 4);
    suggestionRows->setSpacing(0);
    // Rows are kept by customer id, so a longer query updates the rows that still match instead of
    // making them again.
    m_suggestionRows.emplace(suggestionRows);
    m_suggestions->hide();
    search->addWidget(m_suggestions);
    auto* pair = new QHBoxLayout();
    pair->setSpacing(12);
    m_name = field(QStringLiteral("Ad Soyad"), &m_form->nameText, 2, 120);
    m_phone = field(QStringLiteral("Telefon"), &m_form->phoneText, 7, 24);
    pair->addWidget(m_name, 1);
    pair->addWidget(m_phone, 1);
    search->addLayout(pair);
    // The name and phone fields are hidden while a saved customer is chosen, and an error in them
    // could not be seen or corrected. The form is asked at the time of the check, so the answer
    // follows the latest choice.
    m_fields.add([this] { return m_form->selectedCustomer.has_value() || m_name->validate(); });
    m_fields.add([this] { return m_form->selectedCustomer.has_value() || m_phone->validate(); });
    column->addWidget(m_searchBlock);

    m_customerCard = new QFrame();
    m_customerCard->setObjectName(QStringLiteral("selected-customer"));
    auto* card = new QHBoxLayout(m_customerCard);
    card->setContentsMargins(0, 0, 0, 0);
    card->addWidget(new IconView(Icon::person, 24, palette::brand));
    auto* texts = new QVBoxLayout();
    m_customerName = plain(QString(), TextStyle::titleSmall);
    m_customerName->setObjectName(QStringLiteral("selected-customer-name"));
    m_customerPhone = plain(QString());
    texts->addWidget(m_customerName);
    texts->addWidget(m_customerPhone);
    card->addLayout(texts, 1);
    m_changeCustomer = new AppButton(
        QStringLiteral("Değiştir"), [this] { m_form->clearCustomer(); }, ButtonTone::secondary);
    m_changeCustomer->setObjectName(QStringLiteral("selected-customer-change"));
    card->addWidget(m_changeCustomer);
    column->addWidget(m_customerCard);

    m_savedOpen = new AppButton(
        QStringLiteral("Kayıtlı Müşteriler"), [this] { openSavedCustomers(); }, ButtonTone::ghost);
    m_savedOpen->setLeadingIcon(Icon::people);
    m_savedOpen->setObjectName(QStringLiteral("saved-customers-open"));
    SectionCard::Options options;
    options.title = QStringLiteral("Müşteri");
    options.actions = {m_savedOpen};
    auto* section = new SectionCard(body, options);
    section->setObjectName(QStringLiteral("manual-customer"));
    return section;
}

QWidget* ManualOrderView::buildAddressSection()
{
    // Stacks the saved-address choices, the input for a new address, the card of a chosen address,
    // the block for one without a location, and a result note. refreshAddress() decides which of
    // them are visible.
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_choices = new QWidget();
    auto* choiceRows = new QVBoxLayout(m_choices);
    choiceRows->setContentsMargins(0, 0, 0, 0);
    choiceRows->setSpacing(4);
    m_choicesHeading = plain(QString(), TextStyle::labelLarge);
    choiceRows->addWidget(m_choicesHeading);
    // Counting starts at 1 because the heading holds index 0 of this column and must stay above
    // the rows.
    m_choiceRows.emplace(choiceRows, 1);
    column->addWidget(m_choices);

    m_newAddress = new QWidget();
    m_newAddressColumn = new QVBoxLayout(m_newAddress);
    m_newAddressColumn->setContentsMargins(0, 0, 0, 0);
    m_newAddressColumn->setSpacing(10);
    // The minimum of 0 matches the optional mark: an empty note passes the check, and at most 500
    // characters fit.
    m_deliveryNote = field(QStringLiteral("Teslimat Notu"), &m_form->deliveryNoteText, 0, 500, {}, QStringLiteral("Kapı kodu, tarif…"), {}, 2, true);
    m_newAddressColumn->addWidget(m_deliveryNote);
    // The structured fields do not exist until a new address is first needed, and
    // rebuildAddressFields() may replace them. Reading the member at check time covers both; a
    // captured pointer would go on naming the replaced widget.
    m_fields.add([this] { return m_form->selectedAddress.has_value() || !m_addressFields || m_addressFields->validate(); });
    column->addWidget(m_newAddress);

    m_savedCard = new QFrame();
    m_savedCard->setObjectName(QStringLiteral("saved-address"));
    auto* card = new QVBoxLayout(m_savedCard);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(6);
    auto* line = new QHBoxLayout();
    line->addWidget(new IconView(Icon::place, 22, palette::brand), 0, Qt::AlignTop);
    m_savedText = plain(QString(), TextStyle::titleSmall);
    line->addWidget(m_savedText, 1);
    card->addLayout(line);
    m_savedDetails = plain(QString(), TextStyle::bodySmall);
    m_savedDetails->setObjectName(QStringLiteral("saved-address-details"));
    card->addWidget(m_savedDetails);
    auto* buttons = new QHBoxLayout();
    m_editSaved = new AppButton(
        QStringLiteral("Düzenleyerek kullan"),
        [this] {
            // The optional must hold a value before it is dereferenced. The card with this button
            // is shown only for a chosen address, but the press itself does not prove that one is
            // still chosen.
            if (m_form->selectedAddress)
                m_form->editSavedAddress(*m_form->selectedAddress);
        },
        ButtonTone::secondary);
    m_editSaved->setObjectName(QStringLiteral("edit-saved-address"));
    m_editSaved->setButtonSize(ButtonSize::small);
    buttons->addWidget(m_editSaved);
    // Shared by three buttons: true lets the user set the spot by hand, for correcting or marking
    // on the map, and false looks it up. The buttons copy this lambda, since it is a local that is
    // gone when the builder returns.
    const auto resolve = [this](bool byHand) {
        auto task = m_form->resolveSelected(byHand);
        core::fireAndForget(std::move(task), QStringLiteral("resolve address"));
    };
    m_fixPin = new AppButton(
        QStringLiteral("Konumu düzelt"), [resolve] { resolve(true); }, ButtonTone::ghost);
    m_fixPin->setObjectName(QStringLiteral("fix-saved-address"));
    m_fixPin->setButtonSize(ButtonSize::small);
    buttons->addWidget(m_fixPin);
    buttons->addStretch();
    card->addLayout(buttons);
    column->addWidget(m_savedCard);

    // Belongs to a chosen address that has no location. refreshAddress() hides it first and shows
    // it again only in that case, so it does not linger from the previous address.
    m_pending = new QFrame();
    m_pending->setObjectName(QStringLiteral("saved-address-pending"));
    auto* pending = new QVBoxLayout(m_pending);
    pending->setContentsMargins(0, 0, 0, 0);
    m_pendingText = plain(QString());
    pending->addWidget(m_pendingText);
    auto* pendingButtons = new QHBoxLayout();
    m_findPin = new AppButton(
        QStringLiteral("Konumu bul"), [resolve] { resolve(false); }, ButtonTone::secondary);
    m_findPin->setObjectName(QStringLiteral("resolve-address-catalog"));
    m_findPin->setButtonSize(ButtonSize::small);
    m_mapPin = new AppButton(
        QStringLiteral("Haritada işaretle"), [resolve] { resolve(true); }, ButtonTone::secondary);
    m_mapPin->setObjectName(QStringLiteral("resolve-address-map"));
    m_mapPin->setButtonSize(ButtonSize::small);
    pendingButtons->addWidget(m_findPin);
    pendingButtons->addWidget(m_mapPin);
    pendingButtons->addStretch();
    pending->addLayout(pendingButtons);
    m_resolvingLoader = new VelmoraLoader(24);
    pending->addWidget(m_resolvingLoader, 0, Qt::AlignLeft);
    column->addWidget(m_pending);
    m_resolved = plain(QString());
    m_resolved->setObjectName(QStringLiteral("saved-address-resolved"));
    setTextColour(m_resolved, toneColours(StatusTone::success).foreground);
    column->addWidget(m_resolved);

    SectionCard::Options options;
    options.title = QStringLiteral("Teslimat Adresi");
    options.help = new widgets::RestaurantHelpButton(QStringLiteral("addressPin"));
    auto* section = new SectionCard(body, options);
    section->setObjectName(QStringLiteral("manual-address"));
    return section;
}

QWidget* ManualOrderView::buildAmountsSection()
{
    // Puts the order amount beside the amount the courier has to collect, then how the customer
    // paid, and last the order note. Several parts depend on a choice above them and are hidden by
    // refresh() when it does not call for them.
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // `typed` has stored the new text before this hook runs, so the form receives the current
    // value. The hook replaces the plain refresh() because the form has work of its own to do when
    // this amount changes.
    m_orderAmount = field(
        QStringLiteral("Sipariş Tutarı (TL)"), &m_form->orderAmountText, 1, 500, [this] { m_form->orderAmountTyped(m_form->orderAmountText); }, {},
        QStringLiteral("manual-order-amount"), 1, false, true);
    // Stays empty until refresh() makes the toggle, which needs the form's collection method as
    // its first value.
    m_collectionToggle = new QWidget();
    m_collectionColumn = new QVBoxLayout(m_collectionToggle);
    m_collectionColumn->setContentsMargins(0, 0, 0, 0);
    auto* pairHost = new PairOrStack(m_orderAmount, captionOver(QStringLiteral("Kuryenin tahsil edeceği"), m_collectionToggle));
    pairHost->setObjectName(QStringLiteral("manual-amount-pair"));
    column->addWidget(pairHost);

    auto* payment = new QWidget();
    payment->setObjectName(QStringLiteral("customer-payment"));
    auto* paymentColumn = new QVBoxLayout(payment);
    paymentColumn->setContentsMargins(0, 0, 0, 0);
    paymentColumn->addWidget(plain(QStringLiteral("Müşteri nasıl ödedi?"), TextStyle::labelLarge));
    QList<QWidget*> chips;
    const Json labels = domain::StatementWords::customerPaymentLabels();
    // The list of methods sets the order of the chips and the label table only their texts. A
    // method without a text label is shown by its own key, so it can still be chosen.
    for (const QString& method : domain::StatementWords::customerPaymentMethods()) {
        const Json& labelValue = core::field(labels, core::toStd(method));
        const QString text = labelValue.is_string() ? core::fromStd(labelValue.get<std::string>()) : method;
        auto* button = chip(text, QStringLiteral("customer-payment-") + method, [this, method] {
            // Pressing the chosen chip again clears the choice: if the form already holds this
            // method, the press passes an empty optional, otherwise the method itself. A customer
            // payment can thus be left open.
            m_form->chooseCustomerPayment(m_form->customerPaymentMethod == method ? std::nullopt : std::optional<QString>(method));
        });
        m_paymentChips[method] = button;
        chips.append(button);
    }
    paymentColumn->addWidget(chipFlow(chips));
    QList<QWidget*> brands;
    for (const QString& brand : kBrands) {
        auto* button = chip(brand, QStringLiteral("meal-card-brand-") + brand, [this, brand] {
            // Works as a switch like the payment chips: a second press on the same brand takes the
            // choice back.
            m_form->chooseMealCardBrand(m_form->mealCardBrand == brand ? std::nullopt : std::optional<QString>(brand));
        });
        m_brandChips[brand] = button;
        brands.append(button);
    }
    m_brandRow = chipFlow(brands);
    paymentColumn->addWidget(m_brandRow);
    column->addWidget(payment);

    m_collectionAmount = field(QStringLiteral("Tahsil Edilecek Tutar (TL)"), &m_form->collectionAmountText, 1, 500, {}, {},
                               QStringLiteral("manual-collection-amount"), 1, false, true);
    // With "NONE" there is nothing to collect and the amount field is hidden, so its required text
    // must not hold up the order.
    m_fields.add([this] { return m_form->collectionMethod == QLatin1String("NONE") || m_collectionAmount->validate(); });
    m_fields.add([this] { return m_orderAmount->validate(); });
    column->addWidget(m_collectionAmount);
    m_orderNote = field(QStringLiteral("Sipariş Notu"), &m_form->orderNoteText, 0, 500, {}, {}, QStringLiteral("manual-order-note"), 2, true);
    column->addWidget(m_orderNote);

    SectionCard::Options options;
    options.title = QStringLiteral("Tutar ve Tahsilat");
    auto* section = new SectionCard(body, options);
    section->setObjectName(QStringLiteral("manual-amounts"));
    return section;
}

QWidget* ManualOrderView::buildPreparationSection()
{
    // Puts typed minutes and the quick choices in one row, followed by the switch for a planned
    // order with its date and time. Both ways of setting the minutes end in the form's
    // `minutesText`.
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* minutesRow = new QHBoxLayout();
    minutesRow->setSpacing(12);
    m_minutes = field(
        QStringLiteral("Süre (Dakika)"), &m_form->minutesText, 1, 3,
        [this] {
            // Records that the minutes were typed by the user. The refresh() after it is needed
            // because a given hook replaces the usual one; it updates the chips and the summary.
            m_form->minutesEdited = true;
            refresh();
        },
        {}, QStringLiteral("manual-minutes"), 1, false, true);
    m_minutes->setMaximumWidth(160);
    m_fields.add([this] { return m_minutes->validate(); });
    minutesRow->addWidget(m_minutes, 0, Qt::AlignTop);
    QList<QWidget*> prepChips;
    // refresh() lights a chip by comparing texts, so typing "20" lights the chip for 20 as if it
    // had been pressed, while "020" or 22 leaves the chips unlit.
    for (int minutes : {10, 15, 20, 25, 30, 45}) {
        auto* button = chip(QString::number(minutes) + QStringLiteral(" dk"), QStringLiteral("prep-") + QString::number(minutes),
                            [this, minutes] { m_form->chooseMinutes(minutes); });
        m_prepChips[minutes] = button;
        prepChips.append(button);
    }
    auto* prepFlow = chipFlow(prepChips);
    prepFlow->setContentsMargins(0, 22, 0, 0); // level with the field's box, below its label
    minutesRow->addWidget(prepFlow, 1);
    column->addLayout(minutesRow);
    m_scheduled = new widgets::ModelSwitch(QStringLiteral("scheduled"), QStringLiteral("Planlı Sipariş"),
                                           [this](bool on) { m_form->setScheduled(on); });
    column->addWidget(new SettingRow(QStringLiteral("Planlı Sipariş"), m_scheduled));
    m_scheduleRow = new QWidget();
    auto* schedule = new QHBoxLayout(m_scheduleRow);
    schedule->setContentsMargins(0, 0, 0, 0);
    schedule->setSpacing(12);
    m_calendar = new AppButton(
        QString(), [this] { pickDate(); }, ButtonTone::ghost);
    m_calendar->setLeadingIcon(Icon::calendar);
    m_calendar->setToolTip(QStringLiteral("Takvimden seç"));
    m_calendar->setAccessibleName(QStringLiteral("Takvimden seç"));
    m_calendar->setObjectName(QStringLiteral("manual-date-pick"));
    // The limits equal the length of the hinted patterns: "gg.aa.yyyy" has 10 characters and
    // "ss:dd" has 5.
    m_date = field(QStringLiteral("Tarih"), &m_form->readyDateText, 1, 10, {}, QStringLiteral("gg.aa.yyyy"), QStringLiteral("manual-date"));
    m_time = field(QStringLiteral("Saat (Türkiye)"), &m_form->readyTimeText, 1, 5, {}, QStringLiteral("ss:dd"), QStringLiteral("manual-time"));
    // Date and time count only for a planned order; otherwise their row is hidden and whatever
    // they hold must not stop the sending.
    m_fields.add([this] { return !m_form->scheduled || m_date->validate(); });
    m_fields.add([this] { return !m_form->scheduled || m_time->validate(); });
    schedule->addWidget(m_date, 1);
    schedule->addWidget(m_calendar, 0, Qt::AlignBottom);
    schedule->addWidget(m_time, 1);
    column->addWidget(m_scheduleRow);

    SectionCard::Options options;
    options.title = QStringLiteral("Hazırlık");
    auto* section = new SectionCard(body, options);
    section->setObjectName(QStringLiteral("manual-preparation"));
    return section;
}

QWidget* ManualOrderView::buildSummary()
{
    // Sets the bar's label members and `m_submit` anew, so it must be called only when the bar
    // before it is being dropped. The pointers of the other variant are cleared for refresh(),
    // which tests them before use.
    auto* bar = new QFrame();
    bar->setObjectName(QStringLiteral("manual-summary"));
    bar->setStyleSheet(
        QStringLiteral("QFrame#manual-summary { background: %1; border-top: 1px solid %2; }").arg(palette::surface.name(), palette::hairline.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(24);
    // Takes the two label pointers by reference so that the labels made here land in the caller's
    // variables. Wrapping is turned off for the value, which keeps a total on one line.
    const auto item = [&](QLabel*& caption, QLabel*& value, const QString& captionText, const QString& key) {
        auto* box = new QVBoxLayout();
        box->setSpacing(2);
        caption = plain(captionText, TextStyle::labelSmall);
        setTextColour(caption, palette::muted);
        value = plain(QString(), TextStyle::titleMedium);
        value->setWordWrap(false);
        value->setObjectName(key);
        box->addWidget(caption);
        box->addWidget(value);
        row->addLayout(box);
    };
    // These two captions keep their text, so locals are enough. The caption of the total is a
    // member because refresh() adds the number of items to it.
    QLabel* collectionCaption = nullptr;
    QLabel* prepCaption = nullptr;
    item(m_totalCaption, m_totalValue, core::trUpper(QStringLiteral("Toplam")), QStringLiteral("manual-summary-total"));
    item(collectionCaption, m_collectionValue, core::trUpper(QStringLiteral("Tahsilat")), QStringLiteral("manual-summary-collection"));
    item(prepCaption, m_prepValue, core::trUpper(QStringLiteral("Hazırlık")), QStringLiteral("manual-summary-preparation"));
    // Only the touch bar has this line. Left as it was, the pointer would name a label of the bar
    // that is about to be deleted.
    m_summaryCaption = nullptr;
    row->addStretch();
    m_submit = new AppButton(QStringLiteral("Talebi gönder"), [this] { submit(); });
    m_submit->setObjectName(QStringLiteral("manual-submit"));
    m_submit->setButtonSize(ButtonSize::large);
    m_submit->setShortcutText(shortcutLabel(QStringLiteral("Enter")));
    row->addWidget(m_submit);
    return bar;
}

QWidget* ManualOrderView::buildPhoneSummary()
{
    // Folds collection and preparation into one caption line to save room. It uses the same object
    // names as the desktop bar, which works because only one of the two bars is kept at a time.
    auto* bar = new QFrame();
    bar->setObjectName(QStringLiteral("manual-summary"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_totalCaption = plain(core::trUpper(QStringLiteral("Toplam")), TextStyle::labelSmall);
    setTextColour(m_totalCaption, palette::muted);
    m_totalValue = plain(QString(), TextStyle::titleMedium);
    m_totalValue->setObjectName(QStringLiteral("manual-summary-total"));
    m_summaryCaption = plain(QString(), TextStyle::bodySmall);
    m_summaryCaption->setObjectName(QStringLiteral("manual-summary-caption"));
    setTextColour(m_summaryCaption, palette::muted);
    // The touch bar has no labels for these values. Null tells refresh() to skip them and to fill
    // the caption line instead.
    m_collectionValue = nullptr;
    m_prepValue = nullptr;
    texts->addWidget(m_totalCaption);
    texts->addWidget(m_totalValue);
    texts->addWidget(m_summaryCaption);
    row->addLayout(texts, 1);
    m_submit = new AppButton(QStringLiteral("Talebi gönder"), [this] { submit(); });
    m_submit->setObjectName(QStringLiteral("manual-submit"));
    m_submit->setButtonSize(ButtonSize::large);
    row->addWidget(m_submit, 0, Qt::AlignVCenter);
    return bar;
}

// ----- layout -----------------------------------------------------------------------------------

void ManualOrderView::placeSections()
{
    // A tab bar inset above 0 marks the touch frame, whatever the width. Otherwise the width
    // decides: 760 gives two columns and 759 one.
    const bool touch = TabBarInset::of(this) > 0;
    const Layout next = touch ? Layout::touch : (width() >= 760 ? Layout::wide : Layout::narrow);
    // Resizes within the same arrangement stop here, so dragging a window edge does not take the
    // sections apart each time. On touch the bar's margins are still updated, since the inset can
    // change without a change of arrangement.
    if (m_placed && next == m_layout) {
        if (touch)
            placePinnedBar();
        return;
    }
    m_placed = true;
    m_layout = next;
    // It is not recorded which column holds a section. Removing it from all three is simple and
    // harmless, because a layout ignores a widget it does not contain.
    for (QWidget* section : m_sections) {
        m_leftColumn->removeWidget(section);
        m_rightColumn->removeWidget(section);
        m_phoneColumn->removeWidget(section);
    }
    m_desktopColumn->removeWidget(m_topBox);
    m_phoneColumn->removeWidget(m_topBox);
    for (QVBoxLayout* column : {m_leftColumn, m_rightColumn, m_phoneColumn}) {
        // The sections and the top block are out by now, so what remains are the stretches added
        // at the last placing. Left in, they would pile up with each change and end up between the
        // sections.
        ui::detachItems(column);
    }
    if (touch) {
        // On touch the top block scrolls along with the sections, while on the desktop it stays
        // fixed above the two scrolling columns.
        m_phoneColumn->addWidget(m_topBox);
        for (QWidget* section : m_sections)
            m_phoneColumn->addWidget(section);
        m_phoneColumn->addStretch();
    } else {
        const bool wide = next == Layout::wide;
        m_desktopColumn->insertWidget(0, m_topBox);
        // In the wide arrangement customer and address stay on the left, and basket, amounts and
        // preparation go to the right. In the narrow one all five go to the left in array order.
        for (std::size_t i = 0; i < m_sections.size(); ++i)
            (wide && i >= 2 ? m_rightColumn : m_leftColumn)->addWidget(m_sections[i]);
        m_leftColumn->addStretch();
        m_rightColumn->addStretch();
        // The parent of `m_right` is the viewport and the parent of that is the scroll area. The
        // area itself has to be hidden, or an empty right column would go on taking half of the
        // width.
        m_right->parentWidget()->parentWidget()->setVisible(wide);
    }
    m_desktop->setVisible(!touch);
    m_touch->setVisible(touch);
    // The summary must be inside the pinned bar before the bar's margins are set for it, so this
    // comes before placePinnedBar().
    placeSummary(touch);
    if (touch)
        placePinnedBar();
}

void ManualOrderView::placeSummary(bool phone)
{
    // Keeps the bar, and with it the pointers into it, when the variant already fits, for example
    // on a change between wide and narrow.
    if (m_summary && m_phoneSummary == phone)
        return;
    if (m_summary) {
        m_summary->hide();
        // Taking the old bar out of its parent at once frees its place and its object names for
        // the new one. The deletion itself is put off, as this code can run while events are still
        // being delivered.
        m_summary->setParent(nullptr);
        m_summary->deleteLater();
    }
    m_phoneSummary = phone;
    m_summary = phone ? buildPhoneSummary() : buildSummary();
    if (phone)
        m_pinnedBar->layout()->addWidget(m_summary);
    else
        m_desktopColumn->addWidget(m_summary);
    // The new bar starts with empty values, so it is filled from the form right away instead of
    // waiting for the next change.
    refresh();
}

void ManualOrderView::placePinnedBar()
{
    // 8 above the summary; below it 8 while the on-screen keyboard is open, else the room the
    // shell's floating tab bar needs.
    const int below = keyboardOpen(this) ? 8 : TabBarInset::of(m_pinnedBar);
    m_pinnedBar->layout()->setContentsMargins(0, 8, 0, below);
}

void ManualOrderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSections();
}

bool ManualOrderView::event(QEvent* event)
{
    // The base class handles the event first, so visibility and parent are already up to date when
    // the arrangement is chosen.
    const bool handled = QWidget::event(event);
    // The shell moves its pages between its desktop and compact frames: the layout follows.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
        placeSections();
    return handled;
}

// ----- behaviour ----------------------------------------------------------------------------------

void ManualOrderView::submit()
{
    // The button is disabled in both of these cases, but the keyboard shortcut comes here without
    // passing through it. The check prevents a second order while the first is on its way, and an
    // attempt without a connection.
    if (m_form->submitting || !m_workspace.online())
        return;
    auto task = m_form->submit();
    core::fireAndForget(std::move(task), QStringLiteral("manual order"));
}

QCoro::Task<bool> ManualOrderView::canLeave()
{
    // Hands a weak pointer to a static function, because the question may stay open for long and
    // the coroutine must not use `this` after the page is gone.
    return runCanLeave(QPointer<ManualOrderView>(this));
}

QCoro::Task<bool> ManualOrderView::runCanLeave(QPointer<ManualOrderView> self)
{
    // The order of the checks matters: a page that is gone holds nobody back, a running submission
    // blocks leaving without a question, and an untouched form leaves at once. Only unsaved input
    // leads to the dialog, whose answer is the result.
    if (!self)
        co_return true;
    if (self->m_form->submitting)
        co_return false;
    if (!self->m_form->dirty)
        co_return true;
    auto ask = confirm(self, QStringLiteral("Formdan Ayrıl"), QStringLiteral("Kaydedilmemiş kurye talebi silinecek."), QStringLiteral("Ayrıl"));
    co_return co_await std::move(ask);
}

void ManualOrderView::prefill(const std::optional<QString>& customerId, int request)
{
    // The number tells a new request from the same one passed again. Without it, a repeated call
    // would choose the customer anew and undo what the user has entered since.
    if (request == m_prefillRequest)
        return;
    // Recorded before the lookup, so a request counts as handled even when its customer is not in
    // the workspace's list.
    m_prefillRequest = request;
    if (const cloud::Customer* customer = savedCustomer(customerId))
        m_form->chooseCustomer(*customer, true);
}

void ManualOrderView::workspaceChanged()
{
    refresh();
}

const cloud::Customer* ManualOrderView::savedCustomer(const std::optional<QString>& id) const
{
    // The returned pointer leads into the workspace's own list and is good only until that list
    // changes. Callers use it at once or copy the customer first; null means no id or no match.
    if (!id)
        return nullptr;
    for (const cloud::Customer& customer : m_workspace.customers()) {
        if (customer.id == *id)
            return &customer;
    }
    return nullptr;
}

void ManualOrderView::openSavedCustomers()
{
    auto task = runSavedCustomers(QPointer<ManualOrderView>(this));
    core::fireAndForget(std::move(task), QStringLiteral("saved customers"));
}

QCoro::Task<void> ManualOrderView::runSavedCustomers(QPointer<ManualOrderView> self)
{
    // The dialog's callbacks keep the form, not the view, and test it at each call, because
    // customers may be edited or removed in the dialog after this page has gone.
    const QPointer<domain::ManualOrderForm> form(self->m_form);
    const bool mayDelete = StaffAccessScope::of(self).can(core::RestaurantPermission::settings);
    auto dialog = widgets::showSavedCustomers(
        self, self->m_workspace,
        [form](const cloud::Customer& customer) {
            if (form)
                form->customerUpdated(customer);
        },
        [form](const QString& id) {
            if (form)
                form->customerRemoved(id);
        },
        mayDelete);
    const std::optional<cloud::Customer> chosen = co_await std::move(dialog);
    // The view may have been destroyed during the wait, so it is tested again before use. An empty
    // result means that no customer was chosen, and the form stays as it is.
    if (!self || !chosen)
        co_return;
    self->m_form->chooseCustomer(*chosen, true);
}

void ManualOrderView::pickDate()
{
    auto task = runPickDate(QPointer<ManualOrderView>(this));
    core::fireAndForget(std::move(task), QStringLiteral("date picker"));
}

QCoro::Task<void> ManualOrderView::runPickDate(QPointer<ManualOrderView> self)
{
    // The day is taken in Turkish time, whatever zone the computer is set to. At 22:30 UTC it is
    // already 01:30 of the next day there, and the UTC date would offer a day that has passed.
    const QDate today = core::Clock::current().now().toTimeZone(core::istanbulZone()).date();
    // An empty or unreadable date text falls back to today. A past date is raised to today below,
    // because it would lie outside the range the calendar allows.
    QDate initial = core::parseDayInput(self->m_form->readyDateText).value_or(today);
    if (initial < today)
        initial = today;
    auto* frame = new DialogFrame(QStringLiteral("Tarih seçin"));
    auto* calendar = new QCalendarWidget();
    calendar->setObjectName(QStringLiteral("manual-calendar"));
    calendar->setMinimumDate(today);
    // The range includes both ends: today and the day 365 days after it.
    calendar->setMaximumDate(today.addDays(365));
    calendar->setSelectedDate(initial);
    calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    ui::nameCalendarControls(calendar, QStringLiteral("Tarih"));
    frame->setContent(calendar);
    auto* cancel = new AppButton(
        QStringLiteral("Vazgeç"),
        [calendar] {
            // The route is looked up at the time of the press, since the calendar is not yet
            // inside one while the dialog is being put together. Closing without a value tells the
            // waiting code that no date was picked.
            if (Route* route = enclosingRoute(calendar))
                route->close();
        },
        ButtonTone::secondary);
    frame->addAction(cancel);
    auto* ok = new AppButton(QStringLiteral("Seç"), [calendar] {
        if (Route* route = enclosingRoute(calendar))
            route->close(QVariant(calendar->selectedDate()));
    });
    ok->setObjectName(QStringLiteral("manual-calendar-ok"));
    frame->addAction(ok);
    // Activating a day, by a double click or the Enter key, picks it directly without the need for
    // the confirm button.
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, [calendar](QDate date) {
        if (Route* route = enclosingRoute(calendar))
            route->close(QVariant(date));
    });
    RouteOptions options;
    options.kind = RouteKind::dialog;
    options.name = QStringLiteral("manual-date");
    options.fitContent = true;
    Route* route = openModal(self, frame, std::move(options));
    const std::optional<QVariant> picked = co_await route->result();
    // Covers three ways to end without a date: the page is gone, the dialog gave no result, or the
    // result is not a date. The text in the form is then left alone.
    if (!self || !picked || !picked->canConvert<QDate>())
        co_return;
    self->m_form->readyDateText = core::formatDayInput(picked->toDate());
    // Must be called here: the field gets the new text through refresh(), and changes that
    // refresh() makes are not counted as edits by the field's own handler.
    self->m_form->markDirty();
}

// ----- refresh ----------------------------------------------------------------------------------

void ManualOrderView::refreshDelivery()
{
    // The delivery choice is made once; the choice, the credits' mark on "Kurye çağır" and the
    // credits banner are shown in place.
    const bool offered = m_form->offersSelfDelivery();
    // Exhausted credits matter here only when self-delivery is offered, because both the blocked
    // icon and the banner point to that way out.
    const bool exhausted = offered && m_form->creditsExhausted();
    // The toggle is made the first time self-delivery is offered and then kept. If the offer ends
    // later, its row is hidden, and the same toggle comes back with a new offer.
    if (!m_deliveryToggle && offered) {
        auto* row = new QWidget();
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(plain(QStringLiteral("Teslimat"), TextStyle::labelLarge));
        m_deliveryToggle = new SegmentedToggle(
            {{domain::kFulfillmentCourier, QStringLiteral("Kurye çağır"), Icon::rider},
             {domain::kFulfillmentSelf, QStringLiteral("Kendim götüreceğim"), Icon::storefront}},
            m_form->fulfillment(),
            [this](const QString& value) {
                // refresh() does not come to this function just because a submission has started,
                // so the toggle may still be enabled then. This check keeps the delivery type from
                // changing while the order is being sent.
                if (m_form->submitting)
                    return;
                m_form->chooseFulfillment(value);
                // Called directly because refresh() updates this part only when the credits or the
                // restaurant's own delivery change, and not when another way of delivery is
                // chosen.
                refreshDelivery();
            },
            QStringLiteral("delivery-"));
        m_deliveryToggle->setObjectName(QStringLiteral("manual-delivery"));
        line->addWidget(m_deliveryToggle, 1);
        m_deliveryRow = row;
        // Index 0 puts the choice above the credits banner, which was given the place after it.
        m_deliveryColumn->insertWidget(0, row);
    }
    if (m_deliveryRow)
        m_deliveryRow->setVisible(offered);
    if (m_deliveryToggle && offered) {
        m_deliveryToggle->setValue(m_form->fulfillment());
        m_deliveryToggle->setEnabled(!m_form->submitting);
        if (ChoiceChip* courier = m_deliveryToggle->segment(domain::kFulfillmentCourier))
            courier->setIcon(exhausted ? Icon::block : Icon::rider);
    }
    std::optional<QString> banner;
    if (exhausted)
        banner = QStringLiteral("Kontör bittiği için kurye çağrılamıyor. Siparişi kendiniz götürebilirsiniz.");
    m_kontorBanner->syncText(banner, [](const QString& text) {
        auto* line = new InlineBanner(text, StatusTone::warning);
        line->setObjectName(QStringLiteral("manual-kontor-banner"));
        return line;
    });
}

void ManualOrderView::refreshSuggestions()
{
    // With a customer already chosen the list is empty on purpose, since there is nothing left to
    // look for. Otherwise at most 8 matches are offered.
    const std::vector<const cloud::Customer*> matches = m_form->selectedCustomer
                                                            ? std::vector<const cloud::Customer*>()
                                                            : domain::matchCustomers(m_workspace.customers(), m_customerQuery, 8);
    m_suggestionRows->sync(
        matches, [](const cloud::Customer* customer) { return customer->id; },
        [this](const cloud::Customer* match) {
            // The row may outlive the present list of customers, so it keeps a copy of the id and
            // not the pointer it was made from.
            const QString id = match->id;
            // The customer is read when tapped, as the workspace holds it then.
            auto* row = new widgets::TapRow([this, id] {
                if (const cloud::Customer* customer = savedCustomer(id)) {
                    // The form keeps a copy: clearing the search may change the workspace's list.
                    const cloud::Customer chosen = *customer;
                    // Emptying the stored query before the field makes `searched` see no change
                    // and return. The rows are therefore not rebuilt while the press on one of
                    // them is still being handled; refreshCustomer() hides them once the customer
                    // is chosen.
                    m_customerQuery.clear();
                    m_customerSearch->setText(QString());
                    m_form->chooseCustomer(chosen, true);
                }
            });
            row->setObjectName(QStringLiteral("customer-match-") + id);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(8, 6, 8, 6);
            auto* name = plain(QString(), TextStyle::titleSmall);
            name->setObjectName(QStringLiteral("customer-match-name"));
            name->setWordWrap(false);
            line->addWidget(name, 1);
            auto* sub = plain(QString());
            sub->setObjectName(QStringLiteral("customer-match-details"));
            sub->setWordWrap(false);
            setTextColour(sub, palette::muted);
            line->addWidget(sub);
            return row;
        },
        [](widgets::TapRow& row, const cloud::Customer* customer) {
            // Rows are created with empty labels and get their texts here, both when new and when
            // reused. The details read as phone, " · " and the number of active addresses, for
            // example "2 adres".
            row.setAccessibleName(customer->name());
            row.findChild<QLabel*>(QStringLiteral("customer-match-name"))->setText(customer->name());
            row.findChild<QLabel*>(QStringLiteral("customer-match-details"))
                ->setText(customer->phone + QStringLiteral(" · ") + QString::number(domain::activeAddressCount(*customer))
                          + QStringLiteral(" adres"));
        });
    m_suggestions->setVisible(!matches.empty());
}

void ManualOrderView::rebuildAddressFields()
{
    // The form raises its generation number when the address input has to start afresh. As long as
    // the number is unchanged the same fields stay, which keeps focus and cursor where the user is
    // typing.
    if (m_builtGeneration == m_form->addressFieldsGeneration && m_addressFields)
        return;
    m_builtGeneration = m_form->addressFieldsGeneration;
    if (m_addressFields) {
        m_addressFields->hide();
        // Unparented at once so that the layout and a search by object name find only the new
        // fields; the old ones are deleted later, after the current event.
        m_addressFields->setParent(nullptr);
        m_addressFields->deleteLater();
    }
    m_addressFields = new widgets::StructuredAddressFields(&m_form->addressDraft(), false);
    m_addressFields->setObjectName(QStringLiteral("manual-address-fields"));
    // The fields go to index 0 so that the delivery note, already in this column, stays below them
    // after a rebuild.
    m_newAddressColumn->insertWidget(0, m_addressFields);
}

void ManualOrderView::refreshCustomer()
{
    const bool selected = m_form->selectedCustomer.has_value();
    m_searchBlock->setVisible(!selected);
    m_customerCard->setVisible(selected);
    if (selected) {
        m_customerName->setText(m_form->selectedCustomer->name());
        m_customerPhone->setText(m_form->selectedCustomer->phone);
        // The matches are hidden here because refreshSuggestions() runs only when the search text
        // changes, not when a customer is chosen.
        m_suggestions->hide();
    }
}

void ManualOrderView::refreshAddress()
{
    const auto& form = *m_form;
    const std::vector<cloud::CustomerAddress> active = domain::ManualOrderForm::activeAddresses(form.selectedCustomer);
    // "new" stands for the extra choice at the end of the list, so that row is the marked one
    // while no saved address is selected.
    const QString selectedId = form.selectedAddress ? form.selectedAddress->id : QStringLiteral("new");
    struct Choice {
        QString id;
        QString title;
        QString text;
    };
    std::vector<Choice> choices;
    // Without active addresses there is nothing to choose between, and the whole block is hidden.
    // Otherwise the new-address entry is added: 2 addresses give 3 rows, while the heading still
    // counts 2.
    if (!active.empty()) {
        for (const cloud::CustomerAddress& address : active) {
            QStringList parts;
            if (!address.label.isEmpty())
                parts << address.label;
            // The title joins only what is present: a labelled default address shows its label, "
            // · " and "varsayılan", an unlabelled one just "varsayılan". An address that is
            // neither gets an empty title and is told apart by its text.
            if (form.selectedCustomer->isDefault(address))
                parts << QStringLiteral("varsayılan");
            choices.push_back({address.id, parts.join(QStringLiteral(" · ")), address.fullText});
        }
        choices.push_back({QStringLiteral("new"), QStringLiteral("Yeni adres"), QString()});
    }
    m_choicesHeading->setText(QStringLiteral("Kayıtlı Adresler (") + QString::number(active.size()) + QLatin1Char(')'));
    m_choiceRows->sync(
        choices, [](const Choice& choice) { return choice.id; },
        [this](const Choice& choice) {
            const QString id = choice.id;
            auto* row = new widgets::TapRow([this, id] { m_form->chooseAddress(id); });
            // A long address wraps on a narrow page instead of widening it.
            row->setSizePolicy(QSizePolicy::Preferred, row->sizePolicy().verticalPolicy());
            row->setObjectName(QStringLiteral("address-choice-") + id);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(6, 6, 6, 6);
            // Created without an icon; the update step below sets the tick on the chosen row and
            // takes it from the others, so the choice can move without new rows.
            auto* mark = new IconView(Icon::none, 18, palette::brand);
            mark->setObjectName(QStringLiteral("address-choice-mark-") + id);
            line->addWidget(mark, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            auto* head = plain(QString(), TextStyle::titleSmall);
            head->setObjectName(QStringLiteral("address-choice-title-") + id);
            texts->addWidget(head);
            auto* sub = new WrappedText(QString(), 2);
            sub->setObjectName(QStringLiteral("address-choice-text-") + id);
            sub->setColour(palette::muted);
            texts->addWidget(sub);
            line->addLayout(texts, 1);
            return row;
        },
        [&](widgets::TapRow& row, const Choice& choice) {
            row.setAccessibleName(choice.title);
            row.setEnabled(!form.submitting);
            row.findChild<IconView*>(QStringLiteral("address-choice-mark-") + choice.id)
                ->setIcon(choice.id == selectedId ? Icon::checkCircle : Icon::none);
            row.findChild<QLabel*>(QStringLiteral("address-choice-title-") + choice.id)->setText(choice.title);
            auto* sub = row.findChild<WrappedText*>(QStringLiteral("address-choice-text-") + choice.id);
            sub->setText(choice.text);
            // The new-address entry has no text of its own, and an empty second line would only
            // add height to its row.
            sub->setVisible(!choice.text.isEmpty());
        });
    m_choices->setVisible(!active.empty());

    const bool saved = form.selectedAddress.has_value();
    m_newAddress->setVisible(!saved);
    if (!saved) {
        // The structured fields are made on the first need for a new address, so an order to a
        // saved address does not build them.
        rebuildAddressFields();
        if (m_addressFields)
            m_addressFields->setFieldsEnabled(!form.submitting);
    }
    m_savedCard->setVisible(saved);
    m_pending->setVisible(false);
    if (saved) {
        const cloud::CustomerAddress& address = *form.selectedAddress;
        m_savedText->setText(address.fullText);
        const cloud::AddressParts& parts = address.parts;
        QStringList lines;
        // Parts without a value are left out, so the card shows no captions with nothing behind
        // them.
        const auto add = [&](const QString& labelText, const QString& value) {
            if (!value.isEmpty())
                lines << labelText + QStringLiteral(": ") + value;
        };
        QStringList place;
        for (const QString& value : {parts.district.trimmed(), parts.province.trimmed()}) {
            if (!value.isEmpty())
                place << value;
        }
        add(QStringLiteral("İl / İlçe"), place.join(QStringLiteral(" / ")));
        add(QStringLiteral("Mahalle"), parts.neighborhood.trimmed());
        add(QStringLiteral("Cadde / Sokak"), parts.street.trimmed());
        add(QStringLiteral("Apartman / Bina Adı"), parts.buildingName.trimmed());
        add(QStringLiteral("Bina No"), parts.buildingNumber.trimmed());
        add(QStringLiteral("Daire No"), parts.apartmentNumber.trimmed());
        add(QStringLiteral("Kat ve Ek Bilgi"), parts.additionalText.trimmed());
        add(QStringLiteral("Teslimat Notu"), address.deliveryNote.trimmed());
        m_savedDetails->setText(lines.join(QLatin1Char('\n')));
        m_savedDetails->setVisible(!lines.isEmpty());
        const bool hasPoint = address.point.has_value();
        // Finding a location needs a connection and must not overlap with another search or with
        // the sending of the order.
        const bool mayResolve = !form.resolving && !form.submitting && m_workspace.online();
        m_editSaved->setEnabled(!form.submitting);
        m_fixPin->setVisible(hasPoint);
        m_fixPin->setEnabled(mayResolve);
        if (!hasPoint) {
            m_pending->setVisible(true);
            // With address parts the location can be looked up or marked on the map, so both
            // buttons show. Without them the text says that details are missing, and the edit
            // button on the card above is the way on.
            const bool hasComponents = address.hasParts;
            m_pendingText->setText(hasComponents ? QStringLiteral("Bu adresin konumu yok.") : QStringLiteral("Bu adresin bilgileri eksik."));
            m_findPin->setVisible(hasComponents);
            m_mapPin->setVisible(hasComponents);
            m_findPin->setEnabled(mayResolve);
            m_mapPin->setEnabled(mayResolve);
            m_resolvingLoader->setVisible(hasComponents && form.resolving);
        }
    }
    m_resolved->setVisible(form.resolvedNote.has_value());
    m_resolved->setText(form.resolvedNote.value_or(QString()));
}

void ManualOrderView::refresh()
{
    // Writing into widgets below can raise signals that lead back here. Such a nested call is
    // dropped and not repeated later, so code called from here must not change the form and count
    // on another pass.
    if (m_updating)
        return;
    m_updating = true;
    // Resets the flag on leaving the function by whatever way; if it stayed set, the page would
    // ignore typing and further refreshes.
    const auto done = qScopeGuard([this] { m_updating = false; });
    domain::ManualOrderForm& form = *m_form;
    const bool enabled = !form.submitting;

    // The delivery choice is rebuilt only when the credits or the restaurant's own delivery
    // change (a credits refusal of the cloud counts too).
    const bool exhausted = form.creditsExhausted();
    const bool self = m_workspace.selfDeliveryEnabled();
    if (exhausted != m_lastExhausted || self != m_lastSelfDelivery) {
        m_lastExhausted = exhausted;
        m_lastSelfDelivery = self;
        refreshDelivery();
    }

    // A text is written only if it differs. Setting the same text again would move the cursor to
    // the end while the user types in the middle of a word.
    for (auto& [text, value] : m_texts) {
        if (text->text() != *value)
            text->setText(*value);
        text->setFieldEnabled(enabled);
    }
    m_savedOpen->setEnabled(enabled);
    m_customerSearch->setEnabled(enabled);
    m_changeCustomer->setEnabled(enabled);
    refreshCustomer();
    refreshAddress();

    // error banner
    const QPointer<domain::ManualOrderForm> guard(m_form);
    m_errorBanner->syncText(form.error, [guard](const QString& message) {
        auto* banner = new InlineBanner(message, StatusTone::danger);
        banner->setObjectName(QStringLiteral("manual-error"));
        banner->setOnClose([guard] {
            if (guard) {
                // `error` is a plain member, so clearing it does not tell the page. notify() does,
                // and the refresh that follows removes the banner.
                guard->error.reset();
                guard->notify();
            }
        });
        return banner;
    });

    // amounts and payment
    if (!m_collectionChoice) {
        // Made on the first refresh() and kept from then on; later runs only set its value and
        // enabled state.
        m_collectionChoice = new SegmentedToggle(
            {{QStringLiteral("NONE"), QStringLiteral("Yok")},
             {QStringLiteral("CASH"), QStringLiteral("Nakit")},
             {QStringLiteral("POS"), QStringLiteral("POS")}},
            form.collectionMethod,
            [this](const QString& value) {
                if (!m_form->submitting)
                    m_form->chooseCollection(value);
            },
            QStringLiteral("collection-"), true);
        m_collectionColumn->addWidget(m_collectionChoice);
    }
    m_collectionChoice->setValue(form.collectionMethod);
    m_collectionChoice->setEnabled(enabled);
    for (auto& [method, button] : m_paymentChips)
        setChip(button, form.customerPaymentMethod == method, enabled);
    // The brand matters only for a meal card payment, so the row of brands stays hidden for the
    // other methods and when none is chosen.
    m_brandRow->setVisible(form.customerPaymentMethod == QStringLiteral("MEAL_CARD"));
    for (auto& [brand, button] : m_brandChips)
        setChip(button, form.mealCardBrand == brand, enabled);
    m_collectionAmount->setVisible(form.collectionMethod != QLatin1String("NONE"));

    // preparation
    for (auto& [minutes, button] : m_prepChips)
        setChip(button, form.minutesText == QString::number(minutes), enabled);
    m_scheduled->setValue(form.scheduled);
    m_scheduled->setEnabled(enabled);
    m_scheduleRow->setVisible(form.scheduled);
    m_calendar->setEnabled(enabled);

    // summary
    const int items = form.itemCount();
    // The number of items appears only when there are some: 3 items give "Toplam · 3 ürün", an
    // empty basket just "Toplam". The text is turned to capitals by the Turkish rules, where "i"
    // becomes "İ".
    m_totalCaption->setText(core::trUpper(items > 0 ? QStringLiteral("Toplam · %1 ürün").arg(items) : QStringLiteral("Toplam")));
    const auto amount = core::parseMoney(form.orderAmountText);
    // An amount that cannot be read, also an empty one, is shown as a dash, so that a half-typed
    // text does not pass for a total of zero.
    m_totalValue->setText(amount ? core::moneyOf(*amount) : QStringLiteral("—"));
    QString collectionText;
    if (form.collectionMethod != QLatin1String("NONE")) {
        const auto collection = core::parseMoney(form.collectionAmountText);
        // Stays empty for "NONE", which the bars then word in their own way: "Yok" in the desktop
        // value, "Tahsilat yok" in the touch caption.
        collectionText = collectionLabel(form.collectionMethod) + QLatin1Char(' ') + (collection ? core::moneyOf(*collection) : QStringLiteral("—"));
    }
    // A planned order shows its date and time as typed, any other its minutes, so "20" becomes "20
    // dk".
    const QString prepText = form.scheduled ? form.readyDateText + QLatin1Char(' ') + form.readyTimeText : form.minutesText + QStringLiteral(" dk");
    if (m_collectionValue)
        m_collectionValue->setText(collectionText.isEmpty() ? QStringLiteral("Yok") : collectionText);
    if (m_prepValue)
        m_prepValue->setText(prepText);
    // Present only in the touch bar, where it stands in for the two separate values. Without
    // collection and with 20 minutes it reads "Tahsilat yok · 20 dk".
    if (m_summaryCaption)
        m_summaryCaption->setText((collectionText.isEmpty() ? QStringLiteral("Tahsilat yok") : collectionText) + QStringLiteral(" · ") + prepText);
    const bool own = form.selfDelivery();
    // With self-delivery no courier is called, so the button speaks of saving the order. The
    // accessible name is set again after it, to follow the label.
    m_submit->setLabel(own ? QStringLiteral("Siparişi kaydet") : QStringLiteral("Talebi gönder"));
    m_submit->setAccessibleName(m_submit->label());
    m_submit->setLeadingIcon(own ? Icon::storefront : Icon::rider);
    m_submit->setLoading(form.submitting);
    // The same two conditions as in submit(), so the button cannot be pressed when submit() would
    // do nothing.
    m_submit->setEnabled(enabled && m_workspace.online());
    m_picker->refresh();
}

} // namespace features::manual_orders
