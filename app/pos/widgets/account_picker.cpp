/*
 * Lets the cashier pick a customer account or add a new one, and formats account balances for
 * display. The picker reads the accounts once, then filters them locally as the search text
 * changes. Its two modes, search and create, are both built up front; refresh() derives what is
 * visible and enabled from the state members, so it has to follow a change to them. Loading and
 * saving run as coroutines that outlive the widget and check a guarded pointer before touching it.
 * showAccountPicker wraps the picker in a sheet or dialog and turns its callbacks into one awaited
 * result.
 */
#include "pos/widgets/account_picker.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "pos/models/ids.h"
#include "pos/models/wire.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/figures.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>

namespace pos::kit {

// The sign picks the wording: above zero the customer owes money, below zero the customer is in
// credit, and zero has a text without an amount. The minus sign is never shown, since the word
// already carries it.
AccountBalanceLook accountBalanceLook(qint64 balanceKurus)
{
    if (balanceKurus > 0)
        return {QStringLiteral("Borç ") + core::formatKurus(balanceKurus), ui::palette::danger};
    if (balanceKurus < 0) {
        // Subtracting in unsigned arithmetic avoids signed overflow: -1500 gives 1500, and the
        // lowest qint64 gives 9223372036854775808, one more than the signed maximum.
        const quint64 magnitude = quint64(0) - quint64(balanceKurus);
        // The magnitude of the most negative amount does not fit a signed value: format the text.
        const QString amount = magnitude > quint64(std::numeric_limits<qint64>::max()) ? core::formatKurus(balanceKurus).mid(1)
                                                                                       : core::formatKurus(qint64(magnitude));
        return {QStringLiteral("Alacak ") + amount, ui::toneColours(ui::StatusTone::success).foreground};
    }
    return {QStringLiteral("Borcu yok"), ui::palette::muted};
}

// Without a font of the caller's own, a medium 13 is used; either way the digits are set in
// tabular figures, so amounts in a column line up.
QLabel* accountBalanceText(qint64 balanceKurus, std::optional<QFont> font, QWidget* parent)
{
    const AccountBalanceLook look = accountBalanceLook(balanceKurus);
    return ui::plainLabel(look.text, ui::tabularFigures(font.value_or(ui::appFont(13, QFont::Medium))), look.colour, parent);
}

// Updates a label in place, text and colour together, because a new balance can change sign.
// Returns the text so that the caller can reuse it, as AccountRow does for its accessible name.
QString showAccountBalance(QLabel& label, qint64 balanceKurus)
{
    const AccountBalanceLook look = accountBalanceLook(balanceKurus);
    label.setText(look.text);
    ui::setTextColour(&label, look.colour);
    return look.text;
}

QString accountPickerText::loadFailed(const QString& why)
{
    return QStringLiteral("Müşteri listesi okunamadı (") + why + QStringLiteral("). Yeni müşteri yine de eklenebilir.");
}

/// One account of the list: name, phone and balance; made once per account.
class AccountRow final : public QAbstractButton {
public:
    // Builds an empty row; setAccount has to fill it before it is shown. Only the id is fixed
    // here, as part of the object name.
    AccountRow(const QString& id, std::function<void(const PosAccountView&)> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("account-row-") + id);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        m_name = new ui::ElidedLabel(QString(), this);
        m_name->setFont(ui::appFont(14, QFont::Bold));
        texts->addWidget(m_name);
        m_phone = new ui::ElidedLabel(QString(), this);
        m_phone->setFont(ui::appFont(ui::TextStyle::bodySmall));
        m_phone->setColour(ui::palette::muted);
        texts->addWidget(m_phone);
        row->addLayout(texts, 1);
        // The zero is a placeholder that setAccount overwrites.
        m_balance = accountBalanceText(0, std::nullopt, this);
        row->addWidget(m_balance);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_onTap) {
                // Both the callback and the account are copied to the stack: the tap can close the
                // picker and destroy this row while the callback is still running.
                auto tap = m_onTap;
                const PosAccountView account = m_account;
                tap(account);
            }
        });
    }

    /// Shows `account` in place: the list keeps a row per account while the search narrows it.
    void setAccount(const PosAccountView& account)
    {
        m_account = account;
        m_name->setText(account.name);
        const QString phone = account.phone.value_or(QString());
        m_phone->setText(phone);
        // An empty phone line is hidden rather than left blank, so it takes no height in the row.
        m_phone->setVisible(!phone.isEmpty());
        // A screen reader gets name and balance in one phrase; showAccountBalance updates the
        // label on the way.
        setAccessibleName(account.name + QStringLiteral(", ") + showAccountBalance(*m_balance, account.balanceKurus));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Keyboard focus is painted like hover, so tabbing through the list shows which row Enter
        // or Space would act on.
        if (underMouse() || hasFocus())
            p.fillRect(rect(), ui::palette::hover);
        p.setPen(ui::palette::hairline);
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }

private:
    std::function<void(const PosAccountView&)> m_onTap;
    // The account last passed to setAccount. A tap hands out this one, so it carries the balance
    // currently on screen.
    PosAccountView m_account;
    ui::ElidedLabel* m_name;
    ui::ElidedLabel* m_phone;
    QLabel* m_balance;
};

// Builds both modes and then starts the first read. The two modes are sibling widgets in one
// column, and refresh() shows one of them at a time.
AccountPicker::AccountPicker(std::optional<client::PosCloudApi> cloud, std::function<void(const PosAccountChoice&)> onChoose,
                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_cloud(std::move(cloud))
    , m_onChoose(std::move(onChoose))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("account-picker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(ui::plainLabel(QStringLiteral("Cari hesap"), ui::appFont(18, QFont::Bold), ui::palette::ink, this), 1);
    auto* close = new ui::AppIconButton(
        ui::Icon::close, QStringLiteral("Kapat"),
        [this] {
            // Copied before the call, because closing can destroy the picker and with it
            // m_onClose.
            if (m_onClose) {
                auto closing = m_onClose;
                closing();
            }
        },
        this);
    close->setObjectName(QStringLiteral("account-picker-close"));
    close->setAccessibleName(QStringLiteral("Kapat"));
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    auto* intro = ui::plainLabel(QStringLiteral("Hesap müşteriye yazılır; müşteri sonra toplu öder."), ui::appFont(ui::TextStyle::bodySmall),
                                 ui::palette::muted, this);
    intro->setWordWrap(true);
    column->addWidget(intro);

    // Search mode.
    m_searchMode = new QWidget(this);
    auto* searchColumn = new QVBoxLayout(m_searchMode);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(8);
    auto* searchRow = new QHBoxLayout();
    m_search = new ui::AppSearchField(QStringLiteral("Ad ya da telefon"), {}, m_searchMode);
    // Typing changes only the list, so the full refresh() is not needed here. The signal is
    // connected before the list widgets exist, which works because nothing sets the search text
    // during construction.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshList(); });
    m_search->setObjectName(QStringLiteral("account-search"));
    m_search->lineEdit()->setAccessibleName(QStringLiteral("Ad ya da telefon"));
    searchRow->addWidget(m_search, 1);
    auto* add = new ui::AppButton(
        QStringLiteral("Yeni müşteri"), [this] { startCreating(); }, ui::ButtonTone::primary, m_searchMode);
    add->setObjectName(QStringLiteral("account-new"));
    add->setLeadingIcon(ui::Icon::personAdd);
    searchRow->addWidget(add);
    searchColumn->addLayout(searchRow);
    // Made with an empty text to hold the place in the layout; refresh() swaps in a banner with
    // the real message.
    m_banner = new ui::InlineBanner(QString(), ui::StatusTone::warning, m_searchMode);
    m_banner->setObjectName(QStringLiteral("account-load-error"));
    searchColumn->addWidget(m_banner);
    auto* loaderBox = new QWidget(m_searchMode);
    auto* loaderLayout = new QVBoxLayout(loaderBox);
    loaderLayout->setContentsMargins(16, 16, 16, 16);
    loaderLayout->addWidget(new ui::VelmoraLoadingView(40, loaderBox), 0, Qt::AlignCenter);
    m_loader = loaderBox;
    searchColumn->addWidget(m_loader);
    auto* scroll = new QScrollArea(m_searchMode);
    scroll->setObjectName(QStringLiteral("account-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBox = scroll;
    auto* listWidget = new QWidget(scroll);
    auto* list = new QVBoxLayout(listWidget);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Takes the spare height when there are few rows.
    list->addStretch();
    m_rows.emplace(list);
    scroll->setWidget(listWidget);
    searchColumn->addWidget(scroll);
    m_emptyLine = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::bodyMedium), ui::palette::muted, m_searchMode);
    m_emptyLine->setObjectName(QStringLiteral("account-empty"));
    m_emptyLine->setAlignment(Qt::AlignCenter);
    m_emptyLine->setWordWrap(true);
    searchColumn->addWidget(m_emptyLine);
    column->addWidget(m_searchMode);

    // Create mode.
    m_createMode = new QWidget(this);
    auto* createColumn = new QVBoxLayout(m_createMode);
    createColumn->setContentsMargins(0, 0, 0, 0);
    createColumn->setSpacing(10);
    ui::AppTextField::Options name;
    name.label = QStringLiteral("Müşteri adı");
    name.maxLength = 60;
    name.fieldKey = QStringLiteral("account-new-name");
    // Enter reaches addCustomer even while the save button is disabled, so the checks are repeated
    // there.
    name.onSubmitted = [this](const QString&) { addCustomer(); };
    m_newName = new ui::AppTextField(name, m_createMode);
    // Typed or set by code: every change of the name refreshes the buttons.
    if (QLineEdit* line = m_newName->lineEdit())
        connect(line, &QLineEdit::textChanged, this, [this] { refresh(); });
    createColumn->addWidget(m_newName);
    ui::AppTextField::Options phone;
    phone.label = QStringLiteral("Telefon");
    phone.optional = true;
    phone.maxLength = 20;
    phone.fieldKey = QStringLiteral("account-new-phone");
    m_newPhone = new ui::AppTextField(phone, m_createMode);
    if (QLineEdit* line = m_newPhone->lineEdit())
        line->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    createColumn->addWidget(m_newPhone);
    auto* buttons = new QHBoxLayout();
    m_cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [this] {
            m_creating = false;
            refresh();
        },
        ui::ButtonTone::secondary, m_createMode);
    m_cancel->setObjectName(QStringLiteral("account-new-cancel"));
    m_cancel->setFullWidth(true);
    buttons->addWidget(m_cancel, 1);
    m_saveButton = new ui::AppButton(
        QStringLiteral("Ekle ve seç"), [this] { addCustomer(); }, ui::ButtonTone::primary, m_createMode);
    m_saveButton->setObjectName(QStringLiteral("account-new-save"));
    m_saveButton->setFullWidth(true);
    buttons->addWidget(m_saveButton, 1);
    createColumn->addLayout(buttons);
    column->addWidget(m_createMode);
    column->addStretch();

    // Without a cloud there is nothing to read: the message stands in for the list, while the
    // button for a new customer stays usable.
    if (!m_cloud) {
        m_loadError = accountPickerText::noCloud;
    } else {
        m_loading = true;
        // Started only after every widget has been made, since load() ends in refresh(), which
        // touches them all.
        core::fireAndForget(load(QPointer<AccountPicker>(this), *m_cloud), QStringLiteral("account picker load"));
    }
    refresh();
}

// Reads the accounts and stores the ones to show. It works on its own copy of the API object and
// on `self`, never on `this`, because the picker may be closed while the read is under way.
QCoro::Task<void> AccountPicker::load(QPointer<AccountPicker> self, client::PosCloudApi cloud)
{
    std::optional<QList<PosAccountView>> loaded;
    std::exception_ptr failure;
    try {
        auto reading = cloud.accounts();
        loaded = co_await std::move(reading);
    } catch (...) {
        // Kept instead of handled here, so that the check of `self` comes first and a picker that
        // is already gone ends quietly.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_loading = false;
    if (loaded) {
        // Archived accounts are dropped once, here, so the search never sees them. If all accounts
        // are archived the kept list is empty, and the picker says there are none yet rather than
        // that nothing matched.
        QList<PosAccountView> kept;
        for (const PosAccountView& account : *loaded) {
            if (!account.archived)
                kept.append(account);
        }
        self->m_accounts = kept;
        self->m_loadError.reset();
    } else {
        self->m_loadError = accountPickerText::loadFailed(core::reportFailure(u"accounts read", failure));
    }
    self->refresh();
}

// Brings every widget in line with m_creating, m_loading, m_saving, m_loadError and m_accounts. It
// can be called repeatedly, as it only reads that state.
void AccountPicker::refresh()
{
    m_searchMode->setVisible(!m_creating);
    m_createMode->setVisible(m_creating);
    const bool failed = m_loadError.has_value();
    m_banner->setVisible(!m_creating && failed);
    // Compared by text, so an unchanged error keeps its banner through later refreshes.
    if (failed && m_banner->text() != *m_loadError) {
        // The banner's text is fixed when made: replace it.
        auto* banner = new ui::InlineBanner(*m_loadError, ui::StatusTone::warning, m_searchMode);
        banner->setObjectName(QStringLiteral("account-load-error"));
        // replaceWidget returns the layout item of the old banner and leaves it to the caller to
        // delete; the banner widget itself is released separately.
        delete static_cast<QVBoxLayout*>(m_searchMode->layout())->replaceWidget(m_banner, banner);
        m_banner->deleteLater();
        m_banner = banner;
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_banner->setVisible(!m_creating);
    }
    m_loader->setVisible(!m_creating && !failed && m_loading);
    refreshList();
    m_cancel->setEnabled(!m_saving);
    m_saveButton->setLoading(m_saving);
    // The same trimmed-name test as in addCustomer: a name of spaces only leaves the button
    // disabled.
    m_saveButton->setEnabled(!m_saving && !jsTrim(m_newName->text()).isEmpty());
}

// Filters the accounts by the search text, updates the rows and sizes the list. The list and the
// empty line are never visible together, and both stay hidden while loading, after a failed read
// and in create mode.
void AccountPicker::refreshList()
{
    const bool showList = !m_creating && !m_loadError && !m_loading && m_accounts;
    QList<PosAccountView> matching;
    if (m_accounts) {
        for (const PosAccountView& account : *m_accounts) {
            if (posAccountMatches(account, m_search->text()))
                matching.append(account);
        }
    }
    QStringList ids;
    for (const PosAccountView& account : matching)
        ids.append(account.id);
    // Rows are matched by account id: a known id has its row updated through setAccount, and a new
    // id gets a row from the factory.
    m_rows->sync(
        matching, [](const PosAccountView& account) { return account.id; },
        [this](const PosAccountView& account) {
            // The handler uses the account passed at the tap, not the one the row was made with,
            // so a later update of the row is what gets chosen.
            return new AccountRow(account.id, [this](const PosAccountView& tapped) { choose({tapped.id, tapped.name, tapped.balanceKurus}); });
        },
        [](AccountRow& row, const PosAccountView& account) { row.setAccount(account); });
    // The ids of the filtered accounts, in the order of the list.
    m_shownIds = ids;
    // Measured on the screen, not the window: a short window still lists as many accounts.
    const QScreen* shownOn = screen();
    const int screenHeight = shownOn ? shownOn->geometry().height() : 800;
    // 45% of the screen height, kept between 160 and 420: a height of 800 gives 360, 1080 gives
    // 486 and is cut to 420, and 300 gives 135 and is raised to 160.
    const int limit = std::clamp(int(0.45 * screenHeight), 160, 420);
    m_listBox->setMaximumHeight(limit);
    // Reserves 56 pixels per account up to the limit, so a short list stays small: with a limit of
    // 360, three accounts ask for 168, and ten ask for 560 and get 360, with the rest reached by
    // scrolling.
    m_listBox->setMinimumHeight(std::min(limit, int(matching.size()) * 56));
    m_listBox->setVisible(showList && !matching.isEmpty());
    const bool empty = showList && matching.isEmpty();
    m_emptyLine->setVisible(empty);
    // Reading m_accounts is valid here, because `empty` implies showList, which requires the
    // accounts to be present.
    if (empty)
        m_emptyLine->setText(m_accounts->isEmpty() ? accountPickerText::noneYet : accountPickerText::noMatch);
}

// Switches to create mode with the search text as the proposed name, so a name that was searched
// for in vain need not be typed again.
void AccountPicker::startCreating()
{
    m_creating = true;
    m_newName->setText(m_search->text().trimmed());
    // Needed besides the textChanged handler, which does not fire when the name field already held
    // the same text.
    refresh();
    if (QWidget* editor = m_newName->editor())
        editor->setFocus();
}

// Starts saving the customer typed in create mode. An empty name or a save under way makes it do
// nothing, so pressing Enter twice creates one customer.
void AccountPicker::addCustomer()
{
    const QString name = jsTrim(m_newName->text());
    if (name.isEmpty() || m_saving)
        return;
    const QString phone = jsTrim(m_newPhone->text());
    // Made here, before the write, so the cloud and the caller's choice get the same id.
    const QString id = newPosId();
    // Set before refresh(), which disables both buttons on the strength of it.
    m_saving = true;
    refresh();
    core::fireAndForget(save(QPointer<AccountPicker>(this), m_cloud, id, name, phone), QStringLiteral("account picker save"));
}

// Writes the new account and then chooses it, whether or not the write succeeded. If the picker is
// closed meanwhile, the write still runs to its end but no choice is reported.
QCoro::Task<void> AccountPicker::save(QPointer<AccountPicker> self, std::optional<client::PosCloudApi> cloud, QString id, QString name, QString phone)
{
    bool failed = false;
    if (cloud) {
        try {
            // An empty phone is passed as no value, not as an empty string.
            auto writing = cloud->putAccount(id, name, phone.isEmpty() ? std::nullopt : std::optional<QString>(phone));
            co_await std::move(writing);
        } catch (...) {
            // The failure is logged and goes no further, so the sale can continue with the new
            // customer.
            core::logDroppedFailure(u"account save");
            failed = true;
        }
    }
    if (!self)
        co_return;
    self->m_saving = false;
    self->refresh();
    // Shown before choose(), while the picker still exists to serve as the toast's context.
    if (failed)
        ui::showToast(self, accountPickerText::savedLater, ui::StatusTone::info);
    // A new account starts at 0; after a failed write the balance is left without a value. This
    // stays the last step, because the callback may close the picker.
    self->choose({id, name, failed ? std::nullopt : std::optional<qint64>(0)});
}

// The callback is copied first for the same reason as in the close button: it may destroy the
// picker while it runs.
void AccountPicker::choose(const PosAccountChoice& choice)
{
    if (m_onChoose) {
        auto chosen = m_onChoose;
        chosen(choice);
    }
}

// Opens the picker and waits for its route to close. Returns the chosen account, or nothing when
// the user closes it without choosing.
QCoro::Task<std::optional<PosAccountChoice>> showAccountPicker(QWidget* context, std::optional<client::PosCloudApi> cloud)
{
    auto chosen = std::make_shared<std::optional<PosAccountChoice>>();
    // Filled only once the picker exists, while its callbacks are made before that. They share
    // this holder and look up the enclosing route at the moment of the tap, when the picker has
    // been placed in one.
    auto holder = std::make_shared<QPointer<AccountPicker>>();
    auto makePicker = [cloud, chosen, holder]() -> AccountPicker* {
        auto* picker = new AccountPicker(
            cloud,
            [chosen, holder](const PosAccountChoice& choice) {
                *chosen = choice;
                // The choice is stored before this, because closing the route completes the result
                // awaited below. The value passed marks the close as a choice.
                if (ui::Route* route = *holder ? ui::enclosingRoute(*holder) : nullptr)
                    route->close(QVariant(true));
            },
            [holder] {
                // Closes without a value, in contrast to a choice.
                if (ui::Route* route = *holder ? ui::enclosingRoute(*holder) : nullptr)
                    route->close();
            });
        *holder = picker;
        return picker;
    };
    std::optional<QVariant> closed;
    // Compact layouts get a sheet that keeps clear of the on-screen keyboard; others get a dialog
    // 480 wide.
    if (ui::layoutClassOf(context) == ui::LayoutClass::compact) {
        auto opening = ui::showKeyboardSafeSheet(context, [makePicker]() -> QWidget* { return makePicker(); });
        closed = co_await std::move(opening);
    } else {
        auto* box = new QWidget();
        box->setObjectName(QStringLiteral("account-picker-dialog"));
        box->setMinimumWidth(480);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(makePicker());
        ui::RouteOptions options;
        options.kind = ui::RouteKind::dialog;
        options.name = QStringLiteral("account-picker");
        options.maxWidth = 480;
        ui::Route* route = ui::openModal(context, rescopePos(context, box), std::move(options));
        closed = co_await route->result();
    }
    // Both are checked: a route closed without a value was dismissed, and the account itself
    // travels in `chosen`, not in the route's result.
    if (!closed || !*chosen)
        co_return std::nullopt;
    co_return **chosen;
}

} // namespace pos::kit
