/*
 * Shows the saved customers in one of two layouts: a table with a side panel for the chosen
 * customer, or a phone column of cards that each open a page. The query, the selected id and the
 * workspace's customers are the shared state; a change to any of them ends in redraw, which
 * refills m_shown and hands it to the table and the cards. The panel and the phone page use the
 * same detail widget, which reports presses through callbacks to the view. Forms and writes run as
 * coroutines that hold the view weakly, and the lists follow the workspace's signals, not the
 * result of a write.
 */
#include "features/customers/customers_view.h"

#include "base/async.h"
#include "base/reported_failure.h"
#include "base/staff_access.h"
#include "cloud/workspace.h"
#include "domain/manual_orders/customer_search.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/icons.h"
#include "ui/keyboard_scroll.h"
#include "ui/keyed_rows.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/shell_scopes.h"
#include "ui/side_panel.h"
#include "ui/status.h"
#include "ui/table.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/customers/customer_address_dialog.h"
#include "widgets/customers/customer_widgets_kit.h"
#include "widgets/customers/saved_customers_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::customers {

using namespace ui;

namespace {

// The width of this view, not of the window, from which the side panel is docked beside the table:
// at 1000 it is docked, at 999 it floats.
constexpr int kDockWidth = 1000;

/// The default address's text, or else the first active address's.
QString defaultAddressText(const cloud::Customer& customer)
{
    if (const cloud::CustomerAddress* address = customer.defaultAddress(); address && !address->fullText.isEmpty())
        return address->fullText;
    // Reached when there is no default address or its text is empty. The first active address ends
    // the search even if its own text is empty; the table then shows a dash.
    for (const cloud::CustomerAddress& address : customer.addresses) {
        if (!address.archived)
            return address.fullText;
    }
    return {};
}

QLabel* plain(const QString& text, TextStyle style = TextStyle::bodyMedium)
{
    auto* label = new QLabel(text);
    // Names, addresses and notes are typed by people, so text that looks like markup is shown as
    // it was typed and not rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(style));
    label->setWordWrap(true);
    return label;
}

/// "0532 111 22 33 · 2 adres", or "Adres yok" when the customer has no active address.
QString phoneSubtitle(const cloud::Customer& customer)
{
    const int count = domain::activeAddressCount(customer);
    QStringList parts;
    // An empty phone is left out instead of joined as an empty part, so a customer with one
    // address and no phone reads "1 adres" with no separator in front.
    if (!customer.phone.isEmpty())
        parts.append(customer.phone);
    parts.append(count == 0 ? QStringLiteral("Adres yok") : QString::number(count) + QStringLiteral(" adres"));
    return parts.join(QStringLiteral(" · "));
}

// Creates a customer with POST, or changes the given one with PATCH. The parameters are taken by
// value because the coroutine keeps them across its wait; the workspace is a plain pointer and
// must outlive the write.
QCoro::Task<std::optional<Json>> saveCustomer(cloud::Workspace* workspace, std::optional<cloud::Customer> customer, Json values)
{
    Json body = Json::object();
    body["fullName"] = core::field(values, "fullName");
    body["phone"] = core::field(values, "phone");
    QString path = workspace->root() + QStringLiteral("/customers");
    QString method = QStringLiteral("POST");
    if (customer) {
        // This is the stamp of the copy the form was opened with, not of the record as it stands
        // when saving, so the request names the version the edit was based on.
        body["expectedUpdatedAt"] = customer->updatedAt;
        path = widgets::customerPath(workspace->root(), customer->id);
        method = QStringLiteral("PATCH");
    }
    auto write = workspace->mutate(path, body, method);
    co_return co_await std::move(write);
}

} // namespace

/// A customer's card in the compact list: made once per customer, its texts updated in place.
class CustomerPhoneCard final : public QWidget {
public:
    CustomerPhoneCard(const QString& id, std::function<void()> onTap)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The tile starts without texts; setCustomer fills them in when the card is made and again
        // whenever the customer is shown anew. The tap handler is fixed for the card's life, so it
        // must not depend on the texts.
        m_tile = new PhoneListTile(QString(), QString(), std::move(onTap));
        m_tile->setObjectName(QStringLiteral("customer-") + id);
        column->addWidget(new PhoneListCard({m_tile}));
    }

    void setCustomer(const cloud::Customer& customer)
    {
        const QString name = customer.name();
        const QString subtitle = phoneSubtitle(customer);
        m_tile->setTexts(name, subtitle);
        // The accessible texts are set together with the visible ones, otherwise a screen reader
        // would go on reading the name or phone from before a change.
        m_tile->setAccessibleName(name);
        m_tile->setAccessibleDescription(subtitle);
    }

private:
    PhoneListTile* m_tile;
};

/// One address of a customer's detail: made once per address, its texts, marks and menu shown in
/// place as the address changes.
class CustomerAddressCard final : public QFrame {
public:
    /// `act(address, action)`: an action of the menu ("UPDATE" opens the address form).
    using Act = std::function<void(const cloud::CustomerAddress& address, const QString& action)>;

    CustomerAddressCard(const QString& id, Act act)
        : m_act(std::move(act))
    {
        // The name has to be set before setAddress runs, because the style sheet made there
        // selects the card by it.
        setObjectName(QStringLiteral("customer-address-") + id);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        m_top = new QHBoxLayout();
        m_label = plain(QString(), TextStyle::titleSmall);
        m_top->addWidget(m_label);
        m_default = new StatusPill(QStringLiteral("Varsayılan"), StatusTone::brand);
        m_top->addWidget(m_default);
        m_archived = new StatusPill(QStringLiteral("Arşivde"), StatusTone::neutral);
        m_top->addWidget(m_archived);
        m_top->addStretch();
        column->addLayout(m_top);
        m_text = plain(QString());
        column->addWidget(m_text);
        m_note = plain(QString(), TextStyle::bodySmall);
        column->addWidget(m_note);
    }

    void setAddress(const cloud::CustomerAddress& address, bool isDefault, bool online)
    {
        // The copy is stored before the menu is handled: makeMenu takes the id from it, and a kept
        // menu's entries pass it on when chosen, so they act on the newest record.
        m_address = address;
        const bool archived = address.archived;
        // The selector names this one frame. QLabel is a QFrame too, so a selector for the bare
        // type would also draw the border and background around the labels inside the card.
        const QString style = QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                                  .arg(objectName(), (archived ? palette::page : palette::surface).name(), palette::hairline.name());
        // Setting a style sheet makes Qt restyle the widget and its children even if the text is
        // the same, so it is set only when the archived state or the palette has changed it.
        if (styleSheet() != style)
            setStyleSheet(style);
        m_label->setText(address.label);
        m_default->setVisible(isDefault);
        m_archived->setVisible(archived);
        m_text->setText(address.fullText);
        const QString note = address.deliveryNote;
        m_note->setText(note);
        m_note->setVisible(!note.isEmpty());
        // The menu's entries follow what can be done to the address; its actions read the address
        // as it is when chosen, so only a change of those entries makes it again.
        const MenuState menuState {archived, isDefault, online};
        // The test of m_menu matters on the first call: a fresh MenuState has three false values,
        // which equals the state of an active address that is not the default and is shown
        // offline. Comparing the states alone would leave such a card without a menu.
        if (m_menu && m_menuState == menuState)
            return;
        m_menuState = menuState;
        if (m_menu) {
            m_top->removeWidget(m_menu);
            ui::dropWidget(m_menu);
        }
        // The new menu is added at the end of the row, after the stretch, which keeps it at the
        // far edge as the old one was.
        m_menu = makeMenu(menuState);
        m_top->addWidget(m_menu);
    }

private:
    struct MenuState {
        bool archived = false;
        bool isDefault = false;
        bool online = false;
        // The defaulted comparison covers each field, so a field added to this struct also takes
        // part in deciding when the menu is made again.
        bool operator==(const MenuState&) const = default;
    };

    // Builds the entries for one state: an archived address offers only RESTORE, an active default
    // offers UPDATE and ARCHIVE, and another active address also gets MAKE_DEFAULT between them.
    RowMenuButton* makeMenu(const MenuState& state)
    {
        const QString id = m_address.id;
        const QPointer<CustomerAddressCard> self(this);
        std::vector<RowAction> actions;
        const auto act = [&](const QString& labelText, const QString& action) {
            RowAction entry;
            entry.label = labelText;
            entry.key = QStringLiteral("address-action-") + action + QLatin1Char('-') + id;
            // Offline the entry is still listed but has no handler. The handler copies the action
            // and holds the card weakly, because it runs long after this function's locals are
            // gone.
            if (state.online)
                entry.onSelected = [self, action] {
                    if (self)
                        self->m_act(self->m_address, action);
                };
            actions.push_back(entry);
        };
        if (state.archived) {
            act(QStringLiteral("Arşivden çıkar"), QStringLiteral("RESTORE"));
        } else {
            act(QStringLiteral("Düzenle"), QStringLiteral("UPDATE"));
            if (!state.isDefault)
                act(QStringLiteral("Varsayılan yap"), QStringLiteral("MAKE_DEFAULT"));
            act(QStringLiteral("Arşivle"), QStringLiteral("ARCHIVE"));
        }
        auto* menu = new RowMenuButton(actions, QStringLiteral("Adres işlemleri"));
        menu->setObjectName(QStringLiteral("address-menu-") + id);
        return menu;
    }

    Act m_act;
    cloud::CustomerAddress m_address;
    QHBoxLayout* m_top;
    QLabel* m_label;
    StatusPill* m_default;
    StatusPill* m_archived;
    QLabel* m_text;
    QLabel* m_note;
    RowMenuButton* m_menu = nullptr;
    MenuState m_menuState;
};

/// A customer's detail (the side panel's child, or the body of the customer's phone page): made
/// once per customer and shown in place on every change of the record or of the online flag, so
/// its scroll position and an open address menu survive a reload.
class CustomerDetail final : public QScrollArea {
public:
    // Any of these may be left empty: the detail tests each one before calling it.
    struct Actions {
        std::function<void(const cloud::Customer& customer)> call;
        std::function<void(const cloud::Customer& customer)> edit;
        /// `address` as the cloud sent it; none for a new address.
        std::function<void(const cloud::Customer& customer, const std::optional<cloud::CustomerAddress>& address)> editAddress;
        std::function<void(const cloud::Customer& customer, const cloud::CustomerAddress& address, const QString& action)> addressAction;
        std::function<void(const cloud::Customer& customer)> remove;
        std::function<void()> close;
    };

    // Builds the widgets without a customer; setCustomer must follow to fill them. The title,
    // courier and edit buttons are made for the panel only, as the phone page has its own, so
    // m_header, m_call and m_change stay null there and are tested before use.
    CustomerDetail(bool panel, Actions actions)
        : m_actions(std::move(actions))
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(16, 8, 16, 16);
        column->setSpacing(10);
        const QPointer<CustomerDetail> self(this);
        if (panel) {
            m_header = new PanelHeader(QString(), {}, [self] {
                if (self && self->m_actions.close)
                    self->m_actions.close();
            });
            column->addWidget(m_header);
        }
        m_phone = new InfoLine(QStringLiteral("Telefon"), QString());
        column->addWidget(m_phone);
        if (panel) {
            auto* buttons = new QHBoxLayout();
            m_call = new AppButton(QStringLiteral("Kurye çağır"));
            m_call->setObjectName(QStringLiteral("customer-panel-call"));
            buttons->addWidget(m_call);
            m_change = new AppButton(QStringLiteral("Düzenle"), {}, ButtonTone::secondary);
            m_change->setObjectName(QStringLiteral("customer-panel-edit"));
            buttons->addWidget(m_change);
            buttons->addStretch();
            column->addLayout(buttons);
        }
        auto* addressHead = new QHBoxLayout();
        addressHead->addWidget(plain(QStringLiteral("ADRESLER"), TextStyle::labelMedium), 1);
        m_addAddress = new AppButton(QStringLiteral("Adres ekle"), {}, ButtonTone::ghost);
        m_addAddress->setButtonSize(ButtonSize::small);
        m_addAddress->setObjectName(QStringLiteral("customer-address-add"));
        addressHead->addWidget(m_addAddress);
        column->addLayout(addressHead);
        m_noAddresses = plain(QStringLiteral("Kayıtlı adres yok."));
        column->addWidget(m_noAddresses);
        // The count so far is the place where the address cards begin, directly below the empty
        // text: 5 in the panel (header, phone, buttons, address heading, empty text) and 3 on the
        // phone page. Widgets added above this line move it along; the divider and the delete
        // button are added after it and so stay below the cards.
        m_addresses.emplace(column, column->count());
        m_divider = new QFrame();
        m_divider->setFrameShape(QFrame::HLine);
        column->addWidget(m_divider);
        m_remove = new AppButton(QStringLiteral("Müşteriyi Sil"), {}, ButtonTone::dangerGhost);
        m_remove->setButtonSize(ButtonSize::small);
        column->addWidget(m_remove, 0, Qt::AlignLeft);
        column->addStretch();
        setWidget(body);
    }

    /// `inShell`: a courier can be called from here; `canDelete`: the staff member may delete.
    void setCustomer(const cloud::Customer& customer, bool online, bool inShell, bool canDelete)
    {
        // Stored first, since the button handlers and the cards' menus read m_customer when they
        // are used, not the argument of this call.
        m_customer = customer;
        const QPointer<CustomerDetail> self(this);
        // The buttons act on the record as it is when pressed, not as it was when they were made.
        const auto on = [self, online](std::function<void(const cloud::Customer&)> Actions::*action) {
            return online ? std::function<void()>([self, action] {
                if (self && self->m_actions.*action)
                    (self->m_actions.*action)(self->m_customer);
            })
                          : std::function<void()>();
        };
        if (m_header)
            m_header->setTitle(customer.name());
        m_phone->setValue(customer.phone);
        if (m_call) {
            m_call->setVisible(inShell);
            m_call->setOnPressed(on(&Actions::call));
        }
        if (m_change)
            m_change->setOnPressed(on(&Actions::edit));
        m_addAddress->setOnPressed(online ? std::function<void()>([self] {
            if (self && self->m_actions.editAddress)
                self->m_actions.editAddress(self->m_customer, std::nullopt);
        })
                                          : std::function<void()>());

        // Archived addresses count here, because they are listed as cards too. A customer with
        // only archived addresses therefore shows cards and no empty text, while the subtitle in
        // the phone list says "Adres yok".
        m_noAddresses->setVisible(customer.addresses.empty());
        m_addresses->sync(
            customer.addresses, [](const cloud::CustomerAddress& address) { return address.id; },
            [self](const cloud::CustomerAddress& address) {
                return new CustomerAddressCard(address.id, [self](const cloud::CustomerAddress& shown, const QString& action) {
                    if (!self)
                        return;
                    // Only UPDATE needs a form. The other actions carry all they need in their
                    // name and go on to be sent as they are.
                    if (action == QLatin1String("UPDATE")) {
                        if (self->m_actions.editAddress)
                            self->m_actions.editAddress(self->m_customer, shown);
                    } else if (self->m_actions.addressAction) {
                        self->m_actions.addressAction(self->m_customer, shown, action);
                    }
                });
            },
            [&](CustomerAddressCard& card, const cloud::CustomerAddress& address) {
                // An archived address is not marked as the default even if the record still names
                // it so.
                card.setAddress(address, !address.archived && customer.isDefault(address), online);
            });

        m_divider->setVisible(canDelete);
        m_remove->setVisible(canDelete);
        m_remove->setObjectName(QStringLiteral("anonymize-") + customer.id);
        m_remove->setOnPressed(on(&Actions::remove));
    }

private:
    Actions m_actions;
    cloud::Customer m_customer;
    PanelHeader* m_header = nullptr;
    InfoLine* m_phone;
    AppButton* m_call = nullptr;
    AppButton* m_change = nullptr;
    AppButton* m_addAddress;
    QLabel* m_noAddresses;
    std::optional<KeyedRows<CustomerAddressCard>> m_addresses;
    QFrame* m_divider;
    AppButton* m_remove;
};

/// What a customer's phone page shows: its page, made again only when the customer is found or
/// gone (or the page's courier button comes or goes); the detail inside it is kept.
struct CustomerPageParts {
    // The parts belong to the widget tree and can be deleted with the page, so they are held
    // weakly and tested before use.
    QPointer<PhonePage> page;
    QPointer<CustomerDetail> detail;
    QPointer<AppIconButton> change;
    QPointer<AppButton> call;
    std::optional<std::pair<bool, bool>> shown; // found, in the shell
};

CustomersView::CustomersView(cloud::Workspace& workspace, core::Preferences& preferences, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("customers-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_search = new AppSearchField(QStringLiteral("Ad veya telefon ara"), [this](const QString& text) { setQuery(text); });
    m_search->setObjectName(QStringLiteral("customers-search"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Ad veya telefon ara"));
    m_search->setFixedWidth(280);
    m_add = new AppButton(QStringLiteral("Müşteri ekle"), [this] { edit(std::nullopt); });
    m_add->setLeadingIcon(Icon::personAdd);
    m_add->setObjectName(QStringLiteral("customer-add"));
    m_heading = new PageHeading(QStringLiteral("Müşteriler"), QString(), {m_search, m_add});
    column->addWidget(m_heading);

    m_table = new DataTableLite({{QStringLiteral("Ad Soyad"), 3},
                                 {QStringLiteral("Telefon"), 2},
                                 {QStringLiteral("Varsayılan Adres"), 5},
                                 {QStringLiteral("Adres"), 1, 60, std::nullopt, true}});
    m_table->setObjectName(QStringLiteral("customers-table"));
    m_table->setRowHeight(40);
    // Row numbers are positions in m_shown, the list last handed to the table, so the two must be
    // kept in the same order. The range test covers a row number that no longer fits the list.
    m_table->setOnOpen([this](int row) {
        if (row >= 0 && row < int(m_shown.size()))
            select(m_shown[std::size_t(row)].id);
    });
    m_table->setSelected([this](int row) { return row >= 0 && row < int(m_shown.size()) && m_selected == m_shown[std::size_t(row)].id; });
    m_table->setHoverActions([this](int row) -> QWidget* {
        if (row < 0 || row >= int(m_shown.size()) || !ShellScope::maybeOf(this))
            return nullptr;
        // The record is copied, because redraw clears m_shown and a reference held by the button
        // would then dangle.
        const cloud::Customer customer = m_shown[std::size_t(row)];
        auto* button = new AppButton(QStringLiteral("Kurye çağır"), m_workspace.online()
                                                                        ? std::function<void()>([this, customer] { callCourier(customer); })
                                                                        : std::function<void()>());
        button->setButtonSize(ButtonSize::small);
        button->setObjectName(QStringLiteral("customer-call-") + customer.id);
        return button;
    });
    // Touch-density themes end each row in a menu of its actions.
    m_table->setTouchSlot([this](int row) -> QWidget* {
        if (row < 0 || row >= int(m_shown.size()))
            return nullptr;
        const cloud::Customer customer = m_shown[std::size_t(row)];
        const bool online = m_workspace.online();
        const QPointer<CustomersView> self(this);
        std::vector<RowAction> actions;
        // Calling a courier is an operation of the shell, so the entry is left out where the page
        // is not inside one. Offline the entries remain but have no handler.
        if (ShellScope::maybeOf(this)) {
            RowAction call;
            call.label = QStringLiteral("Kurye çağır");
            call.key = QStringLiteral("row-call-") + customer.id;
            if (online)
                call.onSelected = [self, customer] {
                    if (self)
                        self->callCourier(customer);
                };
            actions.push_back(call);
        }
        RowAction change;
        change.label = QStringLiteral("Düzenle");
        change.key = QStringLiteral("row-edit-") + customer.id;
        if (online)
            change.onSelected = [self, customer] {
                if (self)
                    self->edit(customer);
            };
        actions.push_back(change);
        auto* menu = new RowMenuButton(actions, QStringLiteral("İşlemler"));
        menu->setObjectName(QStringLiteral("row-menu-") + customer.id);
        menu->button()->setAccessibleName(QStringLiteral("İşlemler: ") + customer.name());
        return menu;
    });
    m_panelLayout = new PanelLayout(m_table);
    column->addWidget(m_panelLayout, 1);
    // The saved customers, and the online flag that enables the writes.
    cloud::connectParts(workspace, {&cloud::Workspace::lookupsChanged, &cloud::Workspace::onlineChanged}, this, [this] { redraw(); });
    // This comes last because it uses the heading, the panel layout and the table made above; it
    // also ends in the first redraw.
    applyLayout();
}

void CustomersView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The layout follows the window; the rows' actions follow the scopes the page now lies in.
    if (phoneLayout(this) != m_compact)
        applyLayout();
    else
        redraw();
}

// Switches between the two layouts. The wide widgets are only hidden and shown, while the phone
// column is built on entering the phone layout and dropped on leaving it, so its pointers are null
// in the wide one.
void CustomersView::applyLayout()
{
    m_compact = phoneLayout(this);
    m_heading->setVisible(!m_compact);
    m_panelLayout->setVisible(!m_compact);
    if (m_compact && !m_phone) {
        buildPhoneColumn();
    } else if (!m_compact && m_phone) {
        layout()->removeWidget(m_phone);
        ui::dropWidget(m_phone);
        // All pointers into the dropped column are cleared together, since redrawPhoneList tests
        // only m_phone before it uses the others.
        m_phone = nullptr;
        m_phoneSearch = nullptr;
        m_phoneAdd = nullptr;
        m_phoneCount = nullptr;
        m_phoneEmpty = nullptr;
        m_phoneCards.reset();
        // Carries a search typed in the phone column over to the wide field. In the other
        // direction buildPhoneColumn fills the new field from m_query, so the query survives a
        // change of layout.
        if (m_search->text() != m_query)
            m_search->setText(m_query);
    }
    redraw();
}

void CustomersView::buildPhoneColumn()
{
    auto* phone = new QWidget();
    phone->setObjectName(QStringLiteral("customers-phone"));
    auto* column = new QVBoxLayout(phone);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    m_phoneSearch = new AppSearchField(QStringLiteral("Ad veya telefon ara"), [this](const QString& text) {
        // Text equal to the query is ignored, so filling the field from m_query below cannot start
        // a redraw while the column is half built.
        if (text != m_query)
            setQuery(text);
    });
    m_phoneSearch->setObjectName(QStringLiteral("customers-search"));
    m_phoneSearch->lineEdit()->setAccessibleName(QStringLiteral("Ad veya telefon ara"));
    m_phoneSearch->setText(m_query);
    row->addWidget(m_phoneSearch, 1);
    m_phoneAdd = new AppButton(QStringLiteral("Ekle"), [this] { edit(std::nullopt); });
    m_phoneAdd->setLeadingIcon(Icon::personAdd);
    m_phoneAdd->setObjectName(QStringLiteral("customer-add"));
    row->addWidget(m_phoneAdd);
    column->addLayout(row);
    m_phoneCount = plain(QString(), TextStyle::bodySmall);
    m_phoneCount->setObjectName(QStringLiteral("customers-phone-count"));
    setTextColour(m_phoneCount, palette::muted);
    column->addWidget(m_phoneCount);
    auto* content = new QWidget();
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    m_phoneEmpty = new EmptyState(QStringLiteral("Müşteri yok."));
    m_phoneEmpty->setObjectName(QStringLiteral("customers-empty"));
    rows->addWidget(m_phoneEmpty);
    rows->addStretch();
    // Cards start at position 1, after the empty state at 0 and before the stretch, which
    // therefore stays last.
    m_phoneCards.emplace(rows, 1);
    // The last cards stay reachable above the shell's floating tab bar and the keyboard.
    auto* list = new KeyboardSafeScroll(content, QMargins(0, 0, 0, 16), 16);
    list->setObjectName(QStringLiteral("customers-phone-list"));
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list, 1);
    // The cast relies on the constructor having given this view a QVBoxLayout; another kind of
    // layout there would make it invalid.
    static_cast<QVBoxLayout*>(layout())->addWidget(phone, 1);
    m_phone = phone;
}

void CustomersView::redrawPhoneList()
{
    if (!m_phone)
        return;
    // The count is of all saved customers, not of the matches: with 40 saved and 3 found, the line
    // says 40 above three cards.
    m_phoneCount->setText(QString::number(m_workspace.customers().size()) + QStringLiteral(" kayıtlı müşteri"));
    m_phoneAdd->setEnabled(m_workspace.online());
    m_phoneEmpty->setVisible(m_shown.empty());
    m_phoneEmpty->setTitle(m_query.isEmpty() ? QStringLiteral("Müşteri yok.") : QStringLiteral("Müşteri bulunamadı."));
    // Cards are kept by customer: a search or a workspace change moves, adds and drops cards and
    // updates the texts of the kept ones, so the list under the finger does not flicker or jump.
    const QPointer<CustomersView> self(this);
    m_phoneCards->sync(
        m_shown, [](const cloud::Customer& customer) { return customer.id; },
        [self](const cloud::Customer& customer) {
            // The tap handler keeps only the id, so a card that has lived through many updates
            // still opens the record as it is at that moment.
            const QString id = customer.id;
            return new CustomerPhoneCard(id, [self, id] {
                if (self)
                    self->openPhonePage(id);
            });
        },
        [](CustomerPhoneCard& card, const cloud::Customer& customer) { card.setCustomer(customer); });
}

void CustomersView::openPhonePage(const QString& customerId)
{
    auto task = runPhonePage(QPointer<CustomersView>(this), customerId);
    core::fireAndForget(std::move(task), QStringLiteral("customer page"));
}

// Shows one customer's page and waits until it closes. The call runs at once up to its first wait,
// so the view is still there when the workspace is read. The outer widget is what the navigator
// holds; fillPhonePage swaps the real page inside it.
QCoro::Task<void> CustomersView::runPhonePage(QPointer<CustomersView> self, QString customerId)
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("customer-page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<QWidget> guard(page);
    auto parts = std::make_shared<CustomerPageParts>();
    const auto redrawPage = [self, guard, customerId, parts] {
        if (self && guard)
            self->fillPhonePage(guard, customerId, *parts);
    };
    // The connection is tied to the page, so it ends with the page. The parts are shared with the
    // handler because they must last as long as the connection does.
    cloud::connectParts(self->m_workspace, {&cloud::Workspace::lookupsChanged, &cloud::Workspace::onlineChanged}, page, redrawPage);
    redrawPage();
    auto push = pushPhonePage(self, page, QStringLiteral("customer"));
    const std::optional<QVariant> result = co_await std::move(push);
    // "Kurye çağır" closes the page first, then calls the courier.
    if (!self || !result || result->toString() != QLatin1String("call"))
        co_return;
    // Looked up again, as the record may have changed or gone while the page was open; if it has
    // gone, no courier is called.
    if (const std::optional<cloud::Customer> customer = self->customerById(customerId))
        self->callCourier(*customer);
}

// Brings an open page up to date. A new phone number leaves the pair at (true, true), so only
// texts change and the scroll position stays; when the customer is deleted it becomes (false,
// true) and the page is replaced by the empty state. The first call always builds, because
// parts.shown is still empty.
void CustomersView::fillPhonePage(QWidget* page, const QString& customerId, CustomerPageParts& parts)
{
    const std::optional<cloud::Customer> customer = customerById(customerId);
    const bool online = m_workspace.online();
    const bool inShell = ShellScope::maybeOf(this) != nullptr;
    const std::pair<bool, bool> shown {customer.has_value(), inShell};
    if (parts.shown != shown || !parts.page) {
        parts.shown = shown;
        if (parts.page) {
            page->layout()->removeWidget(parts.page);
            ui::dropWidget(parts.page);
        }
        // Cleared by hand so that nothing below can reach the old page's widgets, whichever branch
        // builds the new one.
        parts.detail = nullptr;
        parts.change = nullptr;
        parts.call = nullptr;
        PhonePage::Options options;
        if (!customer) {
            options.title = QStringLiteral("Müşteri");
            auto* empty = new EmptyState(QStringLiteral("Müşteri bulunamadı."));
            empty->setObjectName(QStringLiteral("customer-page-empty"));
            options.body = empty;
        } else {
            auto* change = new AppIconButton(Icon::edit, QStringLiteral("Düzenle"));
            change->setObjectName(QStringLiteral("customer-edit"));
            change->setAccessibleName(QStringLiteral("Düzenle"));
            options.actions = {change};
            parts.change = change;
            auto* detail = makeDetail(false);
            options.body = detail;
            parts.detail = detail;
            if (inShell) {
                auto* call = new AppButton(QStringLiteral("Kurye çağır"));
                parts.call = call;
                call->setObjectName(QStringLiteral("customer-call-courier"));
                call->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                options.actionBar = new PhoneActionBar({call});
            }
        }
        parts.page = new PhonePage(options);
        page->layout()->addWidget(parts.page);
    }
    // Without a customer the page made above is complete, and the lines below would have no record
    // to show.
    if (!customer)
        return;
    parts.page->setTitles(customer->name(), customer->phone);
    if (parts.change) {
        const QPointer<CustomersView> self(this);
        // The handler keeps the id and looks the record up when pressed, so the form opens with
        // the newest values and stamp. A customer gone by then opens nothing.
        parts.change->setOnPressed(online ? std::function<void()>([self, customerId] {
            if (!self)
                return;
            if (const std::optional<cloud::Customer> record = self->customerById(customerId))
                self->edit(record);
        })
                                          : std::function<void()>());
        parts.change->setEnabled(online);
    }
    if (parts.call) {
        const QPointer<QWidget> guard(page);
        // The button does not call the courier itself: it closes the route with "call", and
        // runPhonePage, waiting for that result, makes the call once the page has closed.
        parts.call->setOnPressed(online ? std::function<void()>([guard] {
            if (guard) {
                if (Route* route = enclosingRoute(guard))
                    route->close(QVariant(QStringLiteral("call")));
            }
        })
                                        : std::function<void()>());
    }
    if (parts.detail)
        parts.detail->setCustomer(*customer, online, inShell, StaffAccessScope::of(this).can(core::RestaurantPermission::settings));
}

// Returns a copy, so the caller's record stays valid when the workspace replaces its list. An
// unknown id gives none.
std::optional<cloud::Customer> CustomersView::customerById(const QString& id) const
{
    for (const cloud::Customer& customer : m_workspace.customers()) {
        if (customer.id == id)
            return customer;
    }
    return std::nullopt;
}

void CustomersView::setQuery(const QString& query)
{
    m_query = query;
    redraw();
}

// The id is taken by value on purpose of lifetime: the table passes one out of m_shown, which
// redraw clears. None closes the panel.
void CustomersView::select(std::optional<QString> customerId)
{
    m_selected = std::move(customerId);
    redraw();
}

void CustomersView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout is applied again only when the width crosses the phone limit, not at every step
    // of a resize; an open panel is docked or floated at each step.
    if (phoneLayout(this) != m_compact)
        applyLayout();
    if (m_panel)
        m_panelLayout->setDocked(width() >= kDockWidth);
}

void CustomersView::redraw()
{
    ++m_redraws;
    const std::size_t total = m_workspace.customers().size();
    m_heading->subtitleLabel()->setText(QString::number(total) + QStringLiteral(" kayıtlı müşteri"));
    m_add->setEnabled(m_workspace.online());
    // The list is refilled before the table gets its rows, because the table's callbacks index
    // m_shown. The search yields pointers to customers, and copying them here frees m_shown from
    // the workspace's own storage.
    m_shown.clear();
    for (const cloud::Customer* customer : domain::savedCustomers(m_workspace.customers(), m_query))
        m_shown.push_back(*customer);
    auto* empty = new EmptyState(m_query.isEmpty() ? QStringLiteral("Müşteri yok.") : QStringLiteral("Müşteri bulunamadı."));
    empty->setObjectName(QStringLiteral("customers-empty"));
    m_table->setEmpty(empty);
    m_table->setRowData<cloud::Customer>(
        m_shown,
        [](const cloud::Customer& customer) {
            TableCell name {customer.name()};
            name.strong = true;
            TableCell phone {customer.phone};
            const QString address = defaultAddressText(customer);
            TableCell def {address.isEmpty() ? QStringLiteral("—") : address};
            def.muted = true;
            TableCell count {QString::number(domain::activeAddressCount(customer))};
            count.tabular = true;
            return std::vector<TableCell> {name, phone, def, count};
        },
        [](const cloud::Customer& customer) { return QStringLiteral("customer-") + customer.id; });
    redrawPanel();
    redrawPhoneList();
}

void CustomersView::redrawPanel()
{
    // The selection is kept as an id and looked up at each redraw, so a customer who has left the
    // list yields none and the panel is closed. With A open and B selected, A's panel is dropped
    // and B's is built in the same call.
    const std::optional<cloud::Customer> customer = m_selected ? customerById(*m_selected) : std::nullopt;
    // Another customer chosen (or none) makes the panel again; the same customer's panel is kept
    // and shows the record as it is now.
    if (m_panel && (!customer || m_panelCustomer != *m_selected)) {
        // The layout lets go of the panel before it is dropped, so it does not keep a pointer to a
        // widget on its way out.
        m_panelLayout->setPanel(nullptr);
        ui::dropWidget(m_panel);
        m_panel = nullptr;
        m_panelDetail = nullptr;
    }
    if (!customer)
        return;
    if (!m_panel) {
        // Remembers whom the panel was made for; the next redraw compares this with the selection
        // to decide whether to keep it.
        m_panelCustomer = *m_selected;
        auto* detail = makeDetail(true);
        m_panelDetail = detail;
        SidePanel::Options options;
        options.child = detail;
        options.onClose = [this] { select(std::nullopt); };
        options.widthKey = QStringLiteral("customers.panel.width");
        options.defaultWidth = 380;
        options.minWidth = 320;
        options.maxWidth = 520;
        options.floating = width() < kDockWidth;
        auto* panel = new SidePanel(options);
        panel->setObjectName(QStringLiteral("customer-panel"));
        m_panel = panel;
        m_panelLayout->setDocked(width() >= kDockWidth);
        m_panelLayout->setPanel(panel);
    }
    if (m_panelDetail)
        m_panelDetail->setCustomer(*customer, m_workspace.online(), ShellScope::maybeOf(this) != nullptr,
                                   StaffAccessScope::of(this).can(core::RestaurantPermission::settings));
}

// Makes the detail for both the panel and the phone page and wires its buttons to this view. The
// close action is reached only through the panel's header, which the phone page does not have.
CustomerDetail* CustomersView::makeDetail(bool panel)
{
    // The customer page lives on the navigator, beside this view: its controls hold it weakly.
    const QPointer<CustomersView> self(this);
    CustomerDetail::Actions actions;
    actions.call = [self](const cloud::Customer& customer) {
        if (self)
            self->callCourier(customer);
    };
    actions.edit = [self](const cloud::Customer& customer) {
        if (self)
            self->edit(customer);
    };
    actions.editAddress = [self](const cloud::Customer& customer, const std::optional<cloud::CustomerAddress>& address) {
        if (!self)
            return;
        auto task = runAddressEditor(self, customer, address);
        core::fireAndForget(std::move(task), QStringLiteral("customer address"));
    };
    actions.addressAction = [self](const cloud::Customer& customer, const cloud::CustomerAddress& address, const QString& action) {
        if (self)
            self->addressAction(customer, address, action);
    };
    actions.remove = [self](const cloud::Customer& customer) {
        if (!self)
            return;
        auto task = runAnonymize(self, customer);
        core::fireAndForget(std::move(task), QStringLiteral("delete customer"));
    };
    actions.close = [self] {
        if (self)
            self->select(std::nullopt);
    };
    return new CustomerDetail(panel, std::move(actions));
}

void CustomersView::callCourier(const cloud::Customer& customer)
{
    // Outside the shell there is nobody to take the call, and the press does nothing.
    if (ShellOperations* shell = ShellScope::maybeOf(this))
        shell->callCourier(customer.id);
}

// None opens an empty form for a new customer; a record opens the form with its name and phone
// filled in.
void CustomersView::edit(std::optional<cloud::Customer> customer)
{
    auto task = runEdit(QPointer<CustomersView>(this), std::move(customer));
    core::fireAndForget(std::move(task), QStringLiteral("customer form"));
}

QCoro::Task<void> CustomersView::runEdit(QPointer<CustomersView> self, std::optional<cloud::Customer> customer)
{
    // The save handler gets the workspace and not the view, so it does not need the view to still
    // exist when the form is saved. The workspace itself must outlive the dialog.
    cloud::Workspace* workspace = &self->m_workspace;
    FieldsRequest request;
    request.title = customer ? QStringLiteral("Müşteriyi Düzenle") : QStringLiteral("Müşteri Ekle");
    EntryField name;
    name.key = QStringLiteral("fullName");
    name.label = QStringLiteral("Ad Soyad");
    name.minLength = 2;
    name.maxLength = 120;
    name.initial = customer ? customer->name() : QString();
    EntryField phone;
    phone.key = QStringLiteral("phone");
    phone.label = QStringLiteral("Telefon");
    phone.minLength = 7;
    phone.maxLength = 24;
    phone.initial = customer ? customer->phone : QString();
    request.fields = {name, phone};
    // Holds its own copy of the customer, which keeps the stamp from the time the form was opened
    // even if the record changes behind it.
    request.onSave = [workspace, customer](Json values) { return saveCustomer(workspace, customer, std::move(values)); };
    auto dialog = DialogService::current().editFields(self, std::move(request));
    co_await std::move(dialog);
}

void CustomersView::addressAction(const cloud::Customer& customer, const cloud::CustomerAddress& address, const QString& action)
{
    auto task = runAddressAction(QPointer<CustomersView>(this), customer, address, action);
    core::fireAndForget(std::move(task), QStringLiteral("address action"));
}

// Sends one menu action for an address and reports a failure. The records are taken by value,
// because the card and the detail they came from can change or go during the write.
QCoro::Task<void> CustomersView::runAddressAction(QPointer<CustomersView> self, cloud::Customer customer, cloud::CustomerAddress address,
                                                  QString action)
{
    cloud::Workspace* workspace = &self->m_workspace;
    std::optional<QString> failure;
    try {
        Json body = Json::object();
        body["action"] = core::toStd(action);
        // The stamp is the customer's, not the address's: addresses are changed as a part of the
        // customer record.
        body["expectedUpdatedAt"] = customer.updatedAt;
        auto write = workspace->mutate(widgets::customerAddressPath(workspace->root(), customer.id, address.id), body, QStringLiteral("PATCH"));
        co_await std::move(write);
    } catch (...) {
        failure = core::reportFailure(u"customer address action");
    }
    // The failure is recorded in any case, but the notice needs a view to appear on and is left
    // out when the page has gone. Success shows nothing here.
    if (self && failure)
        notice(self, *failure, true);
}

QCoro::Task<void> CustomersView::runAddressEditor(QPointer<CustomersView> self, cloud::Customer customer,
                                                  std::optional<cloud::CustomerAddress> address)
{
    // With an address the dialog edits it, with none it adds a new one. Both records are moved in,
    // so they must not be used after this line.
    auto dialog = widgets::showCustomerAddressDialog(self, self->m_workspace, std::move(customer), std::move(address));
    co_await std::move(dialog);
}

QCoro::Task<void> CustomersView::runAnonymize(QPointer<CustomersView> self, cloud::Customer customer)
{
    auto task = widgets::deleteCustomer(self, self->m_workspace, customer);
    const bool deleted = co_await std::move(task);
    // Closes the panel only after a deletion took place; otherwise the customer stays selected and
    // the panel open.
    if (deleted && self)
        self->select(std::nullopt);
}

} // namespace features::customers
