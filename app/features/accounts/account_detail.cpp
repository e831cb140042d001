/*
 * Shows one customer account: a head with name, balance and sums, and a body that holds a notice
 * or the entries of its statement. load() reads the statement from the cloud into m_statement or
 * m_error, and refresh() brings the widgets in line with that state and with the rights of the
 * current staff member. Collecting, editing and voiding each open a dialog first; once it has
 * saved, changed() reads the statement again and then tells the owner through m_onChanged. These
 * steps are coroutines that can outlive the widget, so they hold it by QPointer and test it after
 * each wait. editAccount() is the account form, for new and known accounts alike.
 */
#include "features/accounts/account_detail.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "features/accounts/accounts_texts.h"
#include "features/accounts/collection_dialog.h"
#include "pos/models/ids.h"
#include "pos/widgets/account_picker.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields_dialog.h"
#include "ui/icons.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace features::accounts {

namespace {

// Labels here carry text typed by users, such as names and notes. Plain text format makes a name
// like "<b>A</b>" appear as typed instead of being read as rich text.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Gives none both for a missing key and for a value that is not a string, so callers need no check
// of their own before they read a form value. An empty string is still a value and comes back as
// one.
std::optional<QString> textValue(const Json& values, const char* key)
{
    const auto it = values.find(key);
    if (it == values.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

// The form's fields and its save step both depend on whether an account was passed: a known one
// keeps its id and gets the extra status field, a new one gets a fresh id and no status. The
// coroutine ends when the form closes.
QCoro::Task<std::optional<pos::PosAccountView>> editAccount(QWidget* context, pos::client::PosCloudApi cloud,
                                                            std::optional<pos::PosAccountView> account)
{
    ui::FieldsRequest request;
    request.title = account ? QStringLiteral("Cari müşteri") : QStringLiteral("Yeni cari müşteri");
    request.action = QStringLiteral("Kaydet");
    ui::EntryField name;
    name.key = QStringLiteral("name");
    name.label = QStringLiteral("Ad soyad / firma");
    name.initial = account ? account->name : QString();
    // A name of 1 to 60 characters is required; phone and note below are marked optional and have
    // only an upper limit.
    name.minLength = 1;
    name.maxLength = 60;
    request.fields.push_back(name);
    ui::EntryField phone;
    phone.key = QStringLiteral("phone");
    phone.label = QStringLiteral("Telefon");
    phone.initial = account ? account->phone.value_or(QString()) : QString();
    phone.optional = true;
    phone.maxLength = 20;
    request.fields.push_back(phone);
    ui::EntryField note;
    note.key = QStringLiteral("note");
    note.label = QStringLiteral("Not");
    note.initial = account ? account->note.value_or(QString()) : QString();
    note.optional = true;
    note.maxLength = 200;
    request.fields.push_back(note);
    // Only a known account can be archived or brought back, so a new one is not asked. The option
    // keys "yes" and "no" are what onSave compares with; the Turkish texts are only shown.
    if (account) {
        ui::EntryField archived;
        archived.key = QStringLiteral("archived");
        archived.label = QStringLiteral("Durum");
        archived.initial = account->archived ? QStringLiteral("yes") : QStringLiteral("no");
        archived.options = std::vector<std::pair<QString, QString>> {{QStringLiteral("no"), QStringLiteral("Açık")},
                                                                     {QStringLiteral("yes"), QStringLiteral("Arşivde (ödemede görünmez)")}};
        request.fields.push_back(archived);
    }
    // The id is settled before the form opens, not at save time, so every save from this form goes
    // to the same account.
    const QString id = account ? account->id : pos::newPosId();
    const bool existing = account.has_value();
    // The outer lambda is no coroutine: it hands everything to an inner lambda without captures. A
    // coroutine's parameters are copied or moved into its frame, while the captures of a lambda
    // stay in the lambda object, which may be gone when the coroutine resumes.
    request.onSave = [cloud, id, existing](Json values) -> QCoro::Task<std::optional<Json>> {
        return [](pos::client::PosCloudApi api, QString accountId, bool known, Json given) -> QCoro::Task<std::optional<Json>> {
            // Stays unset for a new account, so no archive state is sent for it. For a known one
            // "yes" gives true, and "no" or a missing value gives false, because an empty optional
            // does not equal "yes".
            std::optional<bool> archived;
            if (known)
                archived = textValue(given, "archived") == QStringLiteral("yes");
            auto putting = api.putAccount(accountId, textValue(given, "name").value_or(QString()), textValue(given, "phone"),
                                          textValue(given, "note"), archived);
            const pos::PosAccountView saved = co_await std::move(putting);
            // The form passes results on as Json, so the account the cloud returned travels in
            // that shape and is turned back into a PosAccountView after the form closes.
            co_return std::optional<Json>(saved.toJson());
        }(cloud, id, existing, std::move(values));
    };
    auto editing = ui::editFields(context, std::move(request));
    const std::optional<Json> result = co_await std::move(editing);
    // No result means the form was left without saving. The object check keeps fromJson() away
    // from any other kind of value.
    if (!result || !result->is_object())
        co_return std::nullopt;
    co_return pos::PosAccountView::fromJson(*result);
}

// ----- AccountEntryRow

AccountEntryRow::AccountEntryRow(const pos::PosAccountEntry& entry, bool canVoid, std::function<void(const pos::PosAccountEntry&)> onVoid,
                                 QWidget* parent)
    : QWidget(parent)
    , m_onVoid(std::move(onVoid))
{
    // The labels are made empty and setEntry() fills them at the end, so a new row and a reused
    // one take the same path. That call has to stay last: it uses the icon, the labels and m_row,
    // which are set only in this body.
    setMinimumHeight(52);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 6, 12, 6);
    m_row->setSpacing(12);
    m_icon = new ui::IconView(ui::Icon::receipt, 20, ui::palette::muted);
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = plainLabel(QString(), ui::appFont(13, QFont::DemiBold), ui::palette::ink);
    m_title->setObjectName(QStringLiteral("account-entry-title"));
    texts->addWidget(m_title);
    m_detail = plainLabel(QString(), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    m_detail->setObjectName(QStringLiteral("account-entry-detail"));
    texts->addWidget(m_detail);
    m_row->addLayout(texts, 1);
    m_amount = plainLabel(QString(), ui::appFont(13, QFont::Bold), ui::palette::ink);
    // plainLabel() turns word wrap on; an amount must stay on one line, and the texts beside it
    // take the remaining width.
    m_amount->setWordWrap(false);
    m_amount->setObjectName(QStringLiteral("account-entry-amount"));
    m_row->addWidget(m_amount, 0, Qt::AlignVCenter);
    setEntry(entry, canVoid);
}

// Runs for a new row and again for each later statement that still holds the entry, so it must
// undo whatever the previous entry left behind: strike-out, colours and the void button. Texts,
// font and names are compared first, so an unchanged entry leaves them untouched.
void AccountEntryRow::setEntry(const pos::PosAccountEntry& entry, bool canVoid)
{
    m_entry = entry;
    const QString key = accountEntryKey(entry);
    // The object name is the plain entry key. Two entries alike therefore share a name, even
    // though refresh() tells their rows apart with a "#1" suffix.
    if (objectName() != key)
        setObjectName(key);
    const bool charge = entry.kind == pos::PosAccountEntryKind::charge;
    m_icon->setIcon(charge ? ui::Icon::receipt : ui::Icon::payments);
    QFont titleFont = ui::appFont(13, QFont::DemiBold);
    titleFont.setStrikeOut(entry.voided);
    if (m_title->font() != titleFont)
        m_title->setFont(titleFont);
    ui::setTextColour(m_title, entry.voided ? ui::palette::muted : ui::palette::ink);
    const QString title = accountEntryTitle(entry);
    if (m_title->text() != title)
        m_title->setText(title);
    const QString detail = accountEntryDetail(entry);
    if (m_detail->text() != detail)
        m_detail->setText(detail);
    // Voided is tested first, so a voided entry is muted whatever its kind. Otherwise a charge
    // gets the danger colour and a collection the success colour.
    const QColor amountColour = entry.voided ? ui::palette::muted
                                : charge     ? ui::toneColours(ui::StatusTone::danger).foreground
                                             : ui::toneColours(ui::StatusTone::success).foreground;
    ui::setTextColour(m_amount, amountColour);
    const QString amount = accountEntryAmount(entry);
    if (m_amount->text() != amount)
        m_amount->setText(amount);
    // Only a live collection can be voided, by someone allowed to.
    const bool voidable = !charge && !entry.voided && canVoid;
    // The button is made or dropped only when the answer changes. A collection voided since the
    // last read loses its button here, and so does every row when the user in scope may not void.
    if (voidable && !m_void) {
        const QPointer<AccountEntryRow> self(this);
        m_void = new ui::AppIconButton(ui::Icon::cancel, QStringLiteral("Tahsilatı iptal et"), [self] {
            // m_entry is read at the press, not captured when the button is made, because the row
            // may have been given a newer entry since then.
            if (self && self->m_onVoid)
                self->m_onVoid(self->m_entry);
        });
        m_void->setObjectName(QStringLiteral("account-entry-void"));
        m_row->addWidget(m_void, 0, Qt::AlignVCenter);
    } else if (!voidable && m_void) {
        ui::dropWidget(m_void);
        // The pointer has to be cleared with the widget: it is also the sign that a button exists,
        // and a later setEntry() would otherwise not make a new one.
        m_void = nullptr;
    }
    const QString accessible = title + QStringLiteral(", ") + amount;
    if (accessibleName() != accessible)
        setAccessibleName(accessible);
}

void AccountEntryRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The line takes the last pixel row inside the widget: in a row 52 high it is drawn at y 51.
    p.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
}

// ----- AccountDetail

AccountDetail::AccountDetail(pos::client::PosCloudApi cloud, pos::PosAccountView account, std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_cloud(std::move(cloud))
    , m_account(std::move(account))
    , m_onChanged(std::move(onChanged))
{
    // Builds the fixed parts only; the action buttons and the contents of the body belong to
    // refresh(). The first refresh() finds neither statement nor error and so shows the loading
    // mark, then reload() starts the read that replaces it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* head = new QWidget();
    m_head = new QVBoxLayout(head);
    m_head->setContentsMargins(12, 12, 12, 12);
    m_head->setSpacing(6);
    m_name = plainLabel(QString(), ui::appFont(ui::TextStyle::titleLarge), ui::palette::ink);
    m_name->setObjectName(QStringLiteral("account-name"));
    m_head->addWidget(m_name);
    m_extra = plainLabel(QString(), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    m_extra->hide();
    m_head->addWidget(m_extra);
    m_balance = pos::kit::accountBalanceText(m_account.balanceKurus, ui::appFont(15, QFont::Bold));
    m_balance->setObjectName(QStringLiteral("account-balance"));
    m_head->addWidget(m_balance);
    m_sums = plainLabel(QString(), ui::appFont(ui::TextStyle::bodyMedium), ui::palette::muted);
    m_sums->setObjectName(QStringLiteral("account-sums"));
    m_head->addWidget(m_sums);
    layout->addWidget(head);
    auto* divider = new QFrame();
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(ui::palette::hairline)));
    layout->addWidget(divider);
    auto* body = new QWidget();
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    layout->addWidget(body, 1);
    refresh();
    reload();
}

const pos::PosAccountView& AccountDetail::account() const
{
    // The reference points into m_statement or m_account and is good only until the next load or
    // showAccount() replaces them. Code that waits must copy what it needs first, as
    // voidCollection() does with the id.
    return m_statement ? m_statement->account : m_account;
}

void AccountDetail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh(); // the staff access in scope may differ from when it was last shown
}

void AccountDetail::showAccount(const pos::PosAccountView& account)
{
    // load() asks for the statement by m_account.id, so the account has to be set before reload().
    m_account = account;
    refresh();
    reload();
}

void AccountDetail::reload()
{
    core::fireAndForget(load(QPointer<AccountDetail>(this)), QStringLiteral("account statement"));
}

// Static and given a QPointer because the widget can be destroyed while the read is waiting; after
// the co_await nothing is touched before self is tested. Failures end up in m_error and are not
// thrown on, so changed() carries on after a failed read too.
QCoro::Task<void> AccountDetail::load(QPointer<AccountDetail> self)
{
    // Numbers the reads so that only the latest one counts. If read 1 is still waiting when read 2
    // starts, m_loads is 2, and the answer to read 1 is dropped whenever it comes.
    const qint64 number = ++self->m_loads;
    std::optional<pos::PosAccountStatement> statement;
    std::exception_ptr failure;
    try {
        auto reading = self->m_cloud.accountStatement(self->m_account.id);
        statement = co_await std::move(reading);
    } catch (...) {
        // The exception is kept and reported only after the check below, so the failure of an
        // outdated read is neither reported nor shown.
        failure = std::current_exception();
    }
    if (!self || self->m_loads != number)
        co_return;
    if (statement) {
        self->m_statement = std::move(statement);
        self->m_error.reset();
    } else {
        // m_statement is left alone, so a failed second read keeps the entries of the last good
        // one on screen.
        self->m_error = core::reportFailure(u"account statement read", failure);
    }
    self->refresh();
}

// The statement is read first and the owner told afterwards. The owner is told even if that read
// failed, since the change itself has already been saved.
QCoro::Task<void> AccountDetail::changed()
{
    const QPointer<AccountDetail> self(this);
    auto loading = load(self);
    co_await std::move(loading);
    if (self && self->m_onChanged) {
        // Called through a local copy because the callback may lead to this widget being removed,
        // and m_onChanged would then be destroyed while it is still running.
        auto onChanged = self->m_onChanged;
        onChanged();
    }
}

QCoro::Task<void> AccountDetail::collect(QPointer<AccountDetail> self)
{
    // The dialog answers whether a collection was saved; a cancelled one ends here without a new
    // read.
    auto showing = showCollectionDialog(self, self->account(), self->m_cloud);
    const bool saved = co_await std::move(showing);
    if (self && saved) {
        auto step = self->changed();
        co_await std::move(step);
    }
}

QCoro::Task<void> AccountDetail::edit(QPointer<AccountDetail> self)
{
    // Passes the account as it is now shown, so the form opens as the one for a known account,
    // with the status field, also when that account is not yet registered.
    auto editing = editAccount(self, self->m_cloud, self->account());
    const std::optional<pos::PosAccountView> saved = co_await std::move(editing);
    if (self && saved) {
        auto step = self->changed();
        co_await std::move(step);
    }
}

// The entry is taken by value: the row that was pressed may be updated or removed while the form
// is open.
QCoro::Task<void> AccountDetail::voidCollection(QPointer<AccountDetail> self, pos::PosAccountEntry entry)
{
    // The cloud call needs the collection's id, so an entry without one ends here before any form
    // opens.
    if (!entry.collectionId)
        co_return;
    ui::FieldsRequest request;
    request.title = QStringLiteral("Tahsilatı iptal et");
    request.detail = core::formatKurus(entry.amountKurus)
                     + QStringLiteral(" tahsilat iptal edilir; borç geri yazılır. Nakit tahsilatın kasa girişi ayrıca düzeltilmez.");
    request.action = QStringLiteral("İptal et");
    ui::EntryField reason;
    reason.key = QStringLiteral("reason");
    reason.label = QStringLiteral("Gerekçe");
    reason.minLength = 2;
    reason.maxLength = 120;
    request.fields.push_back(reason);
    // Copied out of the widget before the form opens, so that the save step does not depend on the
    // detail still being there.
    const pos::client::PosCloudApi cloud = self->m_cloud;
    const QString accountId = self->account().id;
    const QString collectionId = *entry.collectionId;
    request.onSave = [cloud, accountId, collectionId](Json values) -> QCoro::Task<std::optional<Json>> {
        return [](pos::client::PosCloudApi api, QString account, QString collection, QString why) -> QCoro::Task<std::optional<Json>> {
            auto posting = api.voidAccountCollection(account, collection, why);
            co_await std::move(posting);
            // Voiding has no data to return; the true value only marks success, because an empty
            // result would read as a cancelled form below.
            co_return std::optional<Json>(Json(true));
        }(cloud, accountId, collectionId, textValue(values, "reason").value_or(QString()));
    };
    auto editing = ui::editFields(self, std::move(request));
    const std::optional<Json> result = co_await std::move(editing);
    // Only a saved void reaches the toast and the new read. The widget is tested as well, since
    // the toast is shown on it.
    if (!self || !result)
        co_return;
    ui::showToast(self, QStringLiteral("Tahsilat iptal edildi."), ui::StatusTone::success);
    auto step = self->changed();
    co_await std::move(step);
}

// Can be called at any time and any number of times: it derives everything from the account, the
// statement, the error and the staff rights, and keeps widgets that still fit. The reference in
// shown stays good throughout, as nothing here replaces the statement.
void AccountDetail::refresh()
{
    const pos::PosAccountView& shown = account();
    const pos::client::PosActor actor = pos::kit::posActorOf(this, pos::kit::posStoreOf(this));
    const bool canPay = actor.canPay();
    const bool canVoid = actor.canVoid();

    if (m_name->text() != shown.name)
        m_name->setText(shown.name);
    // Joins what there is: phone and note give "phone · note", one alone gives no separator, and
    // with neither the line is hidden so that it leaves no gap.
    QStringList extra;
    if (shown.phone && !shown.phone->isEmpty())
        extra << *shown.phone;
    if (shown.note && !shown.note->isEmpty())
        extra << *shown.note;
    const QString extraText = extra.join(QStringLiteral(" · "));
    if (m_extra->text() != extraText)
        m_extra->setText(extraText);
    m_extra->setVisible(!extra.isEmpty());
    pos::kit::showAccountBalance(*m_balance, shown.balanceKurus);
    const QString sums = QStringLiteral("Yazılan ") + core::formatKurus(shown.chargedKurus) + QStringLiteral(" · Ödenen ")
                         + core::formatKurus(shown.collectedKurus);
    if (m_sums->text() != sums)
        m_sums->setText(sums);
    // The pair of buttons follows canPay in both directions, so a change of staff adds or removes
    // them on the next refresh.
    if (canPay && !m_buttons) {
        const QPointer<AccountDetail> self(this);
        m_buttons = new QWidget();
        auto* buttons = new QHBoxLayout(m_buttons);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(8);
        auto* collectButton = new ui::AppButton(QStringLiteral("Tahsilat al"), [self] {
            if (self)
                core::fireAndForget(collect(self), QStringLiteral("collection"));
        });
        collectButton->setLeadingIcon(ui::Icon::payments);
        collectButton->setObjectName(QStringLiteral("account-collect"));
        buttons->addWidget(collectButton);
        // Made without a label, because the text depends on the account and is set below on every
        // refresh.
        m_editButton = new ui::AppButton(QString(), [self] {
            if (self)
                core::fireAndForget(edit(self), QStringLiteral("account edit"));
        });
        m_editButton->setTone(ui::ButtonTone::secondary);
        m_editButton->setLeadingIcon(ui::Icon::edit);
        m_editButton->setObjectName(QStringLiteral("account-edit"));
        buttons->addWidget(m_editButton);
        buttons->addStretch(1);
        m_head->addWidget(m_buttons);
    } else if (!canPay && m_buttons) {
        ui::dropWidget(m_buttons);
        m_buttons = nullptr;
        // The edit button is a child of m_buttons and goes with it, so both pointers are cleared
        // before the label is set below.
        m_editButton = nullptr;
    }
    if (m_editButton)
        m_editButton->setLabel(shown.registered ? QStringLiteral("Düzenle") : QStringLiteral("Kaydet"));

    // A statement outranks an error: with one loaded, a failed read still gives empty or entries.
    // Without one, an error shows the error state, which also stays up during a retry, because
    // load() clears m_error only on success.
    const Body kind = m_error && !m_statement          ? Body::error
                      : !m_statement                   ? Body::loading
                      : m_statement->entries.isEmpty() ? Body::empty
                                                       : Body::entries;
    // The error counts only while it is the thing shown. An error that comes up behind visible
    // entries is left out here, so it does not cause the body to be made again and the rows to be
    // lost.
    const std::optional<QString> error = kind == Body::error ? m_error : std::nullopt;
    // The error text is compared too, so a retry that fails with another message replaces the old
    // one. The first call always gets in, because kind is never none.
    if (kind != m_bodyKind || error != m_shownError) {
        m_bodyKind = kind;
        m_shownError = error;
        ui::clearLayout(m_body);
        // The rows and the truncation label lived in the list that was just cleared from the body,
        // so both are let go before anything new is made.
        m_entries.reset();
        m_truncated = nullptr;
        switch (kind) {
        case Body::error: {
            const QPointer<AccountDetail> self(this);
            auto* retry = new ui::AppButton(QStringLiteral("Tekrar dene"), [self] {
                if (self)
                    self->reload();
            });
            retry->setTone(ui::ButtonTone::secondary);
            auto* empty = new ui::EmptyState(QStringLiteral("Hesap dökümü okunamadı."), *m_error, retry);
            empty->setObjectName(QStringLiteral("account-statement-error"));
            m_body->addWidget(empty);
            break;
        }
        case Body::loading:
            m_body->addWidget(new ui::VelmoraLoadingView(48));
            break;
        case Body::empty: {
            auto* empty = new ui::EmptyState(QStringLiteral("Bu hesapta hareket yok."));
            empty->setObjectName(QStringLiteral("account-no-entries"));
            m_body->addWidget(empty);
            break;
        }
        case Body::entries: {
            auto* list = new QWidget();
            list->setObjectName(QStringLiteral("account-entries"));
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            m_entries.emplace(rows);
            m_truncated = plainLabel(QStringLiteral("Yalnız son 500 hareket gösteriliyor."), ui::appFont(ui::TextStyle::bodySmall),
                                     ui::palette::muted);
            m_truncated->setObjectName(QStringLiteral("account-truncated"));
            m_truncated->setContentsMargins(12, 8, 12, 8);
            rows->addWidget(m_truncated);
            m_body->addWidget(list);
            break;
        }
        case Body::none:
            break;
        }
        m_body->addStretch(1);
    }
    // m_entries and m_truncated exist only in the entries state; any other state has to leave
    // before they are used.
    if (kind != Body::entries)
        return;
    const QPointer<AccountDetail> self(this);
    QHash<QString, int> seen; // two entries alike still get a row each
    m_entries->sync(
        m_statement->entries,
        [&seen](const pos::PosAccountEntry& entry) {
            const QString key = accountEntryKey(entry);
            // A missing key starts at 0, so the first entry keeps its plain key and only repeats
            // get a number: three entries with key "k" become "k", "k#1" and "k#2".
            const int before = seen[key]++;
            return before == 0 ? key : key + u'#' + QString::number(before);
        },
        [self, canVoid](const pos::PosAccountEntry& entry) {
            // canVoid is fixed here only for the start; the update step below passes the current
            // value to rows that already exist, so a change of rights reaches them too.
            return new AccountEntryRow(entry, canVoid, [self](const pos::PosAccountEntry& pressed) {
                if (self)
                    core::fireAndForget(voidCollection(self, pressed), QStringLiteral("collection void"));
            });
        },
        [canVoid](AccountEntryRow& row, const pos::PosAccountEntry& entry) { row.setEntry(entry, canVoid); });
    // The hint follows the flag in the statement, not a count of the rows.
    m_truncated->setVisible(m_statement->truncated);
}

} // namespace features::accounts
