/*
 * Lists the customer accounts with a search, a total and an archive switch, and opens one of them.
 * load() reads the accounts into m_accounts, and refresh() derives the widgets from that, from the
 * selection and from the staff rights, by way of refreshList() and refreshPanel(). A wide screen
 * shows the chosen account in a panel beside the list; a narrow one pushes a page for it. A change
 * made in the detail comes back as a reload() of the list, and in the wide layout the new list
 * then hands the account to the detail again. The first read starts when the page is first shown.
 */
#include "features/accounts/accounts_screen.h"

#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/workspace.h"
#include "features/accounts/account_detail.h"
#include "features/accounts/accounts_texts.h"
#include "pos/widgets/account_picker.h"
#include "pos/widgets/pos_cloud_of.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/icons.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::accounts {

namespace {

// The switch lies between 859 (narrow) and 860 (wide). At 860 the panel takes 440 and the divider
// 1, which leaves 419 for the list.
constexpr int kWideFrom = 860;
constexpr int kPanelWidth = 440;

// The content follows the width of the area, so long texts have to wrap or elide instead of
// scrolling sideways. The area takes ownership of the content.
QScrollArea* scrolling(QWidget* content, const QString& key)
{
    auto* area = new QScrollArea();
    area->setObjectName(key);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    return area;
}

// The full-screen page of one account on narrow layouts ("pos-account").
QWidget* accountPhonePage(pos::client::PosCloudApi cloud, const pos::PosAccountView& account, std::function<void()> onChanged)
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("account-page"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new ui::PageHeading(account.name, account.phone.value_or(QString()));
    layout->addWidget(heading);
    // The page's detail is not kept in m_detail, so a reloaded list does not reach it; it reads
    // its own statement and only reports changes back through onChanged.
    auto* detail = new AccountDetail(std::move(cloud), account, std::move(onChanged));
    detail->setObjectName(QStringLiteral("account-detail-") + account.id);
    layout->addWidget(scrolling(detail, QStringLiteral("account-page-body")), 1);
    return page;
}

} // namespace

// ----- AccountListItem

AccountListItem::AccountListItem(const QString& accountId, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("accounts-row-") + accountId);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_name = new ui::ElidedLabel();
    m_name->setFont(ui::appFont(14, QFont::Bold));
    m_name->setObjectName(QStringLiteral("accounts-row-name"));
    texts->addWidget(m_name);
    m_detail = new ui::ElidedLabel();
    m_detail->setFont(ui::appFont(ui::TextStyle::bodySmall));
    m_detail->setColour(ui::palette::muted);
    m_detail->setObjectName(QStringLiteral("accounts-row-detail"));
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    // The zero is a placeholder; setAccount() puts in the real balance, name and detail.
    m_balance = pos::kit::accountBalanceText(0);
    m_balance->setObjectName(QStringLiteral("accounts-row-balance"));
    row->addWidget(m_balance, 0, Qt::AlignVCenter);
    // Lets presses on the labels go through to the button, so the whole row can be clicked. It
    // covers only children that exist by now, so it has to come after the last one is made.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Gives a row its account, both when the row is new and when a reload or a new selection reaches
// an existing one.
void AccountListItem::setAccount(const pos::PosAccountView& account, bool selected)
{
    m_name->setText(account.name + (account.archived ? QStringLiteral(" (arşivde)") : QString()));
    const QString detail = accountRowDetail(account);
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
    // showAccountBalance() updates the balance label and also returns its text, so the label and
    // the accessible name say the same.
    setAccessibleName(account.name + QStringLiteral(", ") + pos::kit::showAccountBalance(*m_balance, account.balanceKurus));
    // The selection is painted by the row itself, so it needs a repaint of its own; the labels
    // take care of theirs.
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

QSize AccountListItem::sizeHint() const
{
    // The larger value wins in each direction: a layout that asks for 180 by 64 gives 200 by 64.
    return layout() ? layout()->sizeHint().expandedTo(QSize(200, 56)) : QSize(200, 56);
}

void AccountListItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Selected wins over hovered, and the line at the bottom is drawn last so that neither fill
    // covers it.
    if (m_selected)
        p.fillRect(rect(), ui::palette::brandTint);
    else if (underMouse())
        p.fillRect(rect(), ui::palette::hover);
    p.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
}

// ----- AccountsScreen

AccountsScreen::AccountsScreen(cloud::Workspace* workspace, CloudSource cloud, QWidget* parent)
    : QWidget(parent)
    , m_cloudSource(std::move(cloud))
{
    setObjectName(QStringLiteral("accounts-page"));
    // A source handed in takes precedence; the workspace is used only without one. The lambda
    // holds the workspace by QPointer and gives none once it is gone.
    if (!m_cloudSource && workspace) {
        const QPointer<QWidget> self(this);
        const QPointer<cloud::Workspace> space(workspace);
        m_cloudSource = [self, space]() -> std::optional<pos::client::PosCloudApi> {
            if (!space)
                return std::nullopt;
            return pos::kit::posCloudApiOf(self, *space);
        };
    }

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_listColumn = new QWidget();
    auto* column = new QVBoxLayout(m_listColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QPointer<AccountsScreen> self(this);
    auto* searchRow = new QHBoxLayout();
    searchRow->setSpacing(8);
    m_search = new ui::AppSearchField(QStringLiteral("Müşteri ara"), [self](const QString&) {
        if (self)
            self->refreshList();
    });
    m_search->setObjectName(QStringLiteral("accounts-search"));
    m_search->lineEdit()->setObjectName(QStringLiteral("accounts-search-input"));
    searchRow->addWidget(m_search, 1);
    auto* reloadButton = new ui::AppIconButton(ui::Icon::refresh, QStringLiteral("Yenile"), [self] {
        if (self)
            self->reload();
    });
    reloadButton->setObjectName(QStringLiteral("accounts-reload"));
    searchRow->addWidget(reloadButton);
    // A fixed place at the end of the search row, so that refresh() can add and drop the new
    // button without touching the rest of the row.
    m_newSlot = new QWidget();
    new QHBoxLayout(m_newSlot);
    m_newSlot->layout()->setContentsMargins(0, 0, 0, 0);
    searchRow->addWidget(m_newSlot);
    column->addLayout(searchRow);

    m_summaryRow = new QWidget();
    auto* summary = new QHBoxLayout(m_summaryRow);
    summary->setContentsMargins(0, 0, 0, 0);
    m_total = new QLabel();
    m_total->setObjectName(QStringLiteral("accounts-total"));
    m_total->setTextFormat(Qt::PlainText);
    m_total->setFont(ui::appFont(ui::TextStyle::bodyMedium));
    summary->addWidget(m_total, 1);
    m_archiveToggle = new ui::AppButton(QStringLiteral("Arşivi göster"), [self] {
        if (!self)
            return;
        // Only the view changes here: the archived accounts are already in m_accounts, so no new
        // read is needed.
        self->m_showArchived = !self->m_showArchived;
        self->refresh();
    });
    m_archiveToggle->setTone(ui::ButtonTone::ghost);
    m_archiveToggle->setObjectName(QStringLiteral("accounts-archive"));
    summary->addWidget(m_archiveToggle);
    column->addWidget(m_summaryRow);

    // The notice and the list sit in the same column with the same stretch; refreshList() shows
    // exactly one of them.
    m_notice = new QWidget();
    auto* notices = new QVBoxLayout(m_notice);
    notices->setContentsMargins(0, 0, 0, 0);
    notices->addStretch(1);
    m_notices.emplace(notices);
    column->addWidget(m_notice, 1);
    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addStretch(1);
    m_rows.emplace(rows);
    m_list = scrolling(list, QStringLiteral("accounts-list"));
    column->addWidget(m_list, 1);
    outer->addWidget(m_listColumn, 1);

    m_divider = new QFrame();
    m_divider->setFixedWidth(1);
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(ui::palette::hairline)));
    outer->addWidget(m_divider);
    m_panel = new QWidget();
    m_panel->setObjectName(QStringLiteral("accounts-panel"));
    m_panel->setFixedWidth(kPanelWidth);
    m_panelSlot = new QVBoxLayout(m_panel);
    m_panelSlot->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_panel);
    // Starts out narrow with the panel hidden to match. relayout() acts only on a difference from
    // m_wide, so the flag and the visibility of the panel have to agree from the start.
    m_wide = false;
    m_divider->hide();
    m_panel->hide();
    refresh();
}

// Makes the client on first use and keeps it. The fallback fills m_cloud in any case, so the
// dereference at the end has a value.
pos::client::PosCloudApi AccountsScreen::cloud()
{
    if (!m_cloud && m_cloudSource)
        m_cloud = m_cloudSource();
    if (!m_cloud)
        m_cloud = pos::client::PosCloudApi(nullptr, QString());
    return *m_cloud;
}

void AccountsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The layout is settled first, so that the refresh below already works for the right width.
    relayout();
    // m_started lets only the first show start a read, also when the page is hidden and shown
    // again while that read is waiting. Later shows just refresh, which picks up changed staff
    // rights.
    if (!m_started && !m_accounts && !m_error) {
        m_started = true;
        reload();
    }
    refresh();
}

void AccountsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Runs on every resize but acts only when the width crosses the limit: 900 to 870 does nothing,
// 870 to 850 hides the panel. m_selectedId survives, so widening again brings back the same
// account.
void AccountsScreen::relayout()
{
    const bool wide = width() >= kWideFrom;
    if (wide == m_wide)
        return;
    m_wide = wide;
    m_divider->setVisible(wide);
    m_panel->setVisible(wide);
    m_panelAccountId.reset(); // the panel is made afresh for the other layout
    refresh();
}

void AccountsScreen::reload()
{
    core::fireAndForget(load(QPointer<AccountsScreen>(this)), QStringLiteral("accounts"));
}

// Takes a QPointer because the page can be gone when the answer comes. m_loadNumber counts reads
// started and m_loadCount reads that succeeded; the first finds outdated answers, the second tells
// the panel that the list is new.
QCoro::Task<void> AccountsScreen::load(QPointer<AccountsScreen> self)
{
    const qint64 number = ++self->m_loadNumber;
    std::optional<QList<pos::PosAccountView>> accounts;
    QString failure;
    try {
        const pos::client::PosCloudApi client = self->cloud();
        // Thrown inside the try block, so a missing client takes the same way as a failed read and
        // ends in the notice with the retry button.
        if (!client.api())
            throw std::runtime_error("no cloud client");
        auto reading = client.accounts();
        accounts = co_await std::move(reading);
    } catch (...) {
        failure = core::reportFailure(u"accounts read");
    }
    if (!self || number != self->m_loadNumber)
        co_return; // the page is gone, or a later load answers
    if (accounts) {
        // Only a success replaces the accounts and clears the error. After a failed reload the old
        // list stays usable, since the failure notice needs m_accounts to be empty.
        self->m_accounts = std::move(accounts);
        self->m_error.reset();
        ++self->m_loadCount;
    } else {
        self->m_error = failure;
    }
    self->refresh();
}

QCoro::Task<void> AccountsScreen::create(QPointer<AccountsScreen> self)
{
    auto editing = editAccount(self, self->cloud(), std::nullopt);
    const std::optional<pos::PosAccountView> saved = co_await std::move(editing);
    if (!self || !saved)
        co_return;
    // The list is read again before open(), because the narrow layout finds the account by its id
    // in m_accounts and the new one is not in there yet.
    auto loading = load(self);
    co_await std::move(loading);
    if (self)
        self->open(saved->id);
}

// In the wide layout this only sets the selection and lets refresh() mark the row and fill the
// panel. In the narrow one it pushes a page, and does nothing if the list is not loaded or lacks
// the id.
void AccountsScreen::open(const QString& accountId)
{
    if (m_wide) {
        m_selectedId = accountId;
        refresh();
        return;
    }
    if (!m_accounts)
        return;
    for (const pos::PosAccountView& account : *m_accounts) {
        if (account.id != accountId)
            continue;
        const QPointer<AccountsScreen> self(this);
        // The page makes its own copy of the account, so a reload that replaces m_accounts while
        // the page is open does not affect it.
        pos::kit::pushPosPage(this,
                              accountPhonePage(cloud(), account,
                                               [self] {
                                                   if (self)
                                                       self->reload();
                                               }),
                              QStringLiteral("pos-account"));
        return;
    }
}

// Rebuilds nothing that still fits, so it can follow any change of state: a load, a selection, the
// archive switch, the layout or a show.
void AccountsScreen::refresh()
{
    // "Yeni müşteri" / "Yeni" for a user who takes payments.
    const bool canPay = pos::kit::posActorOf(this, pos::kit::posStoreOf(this)).canPay();
    const QString newLabel = m_wide ? QStringLiteral("Yeni müşteri") : QStringLiteral("Yeni");
    if (!canPay) {
        if (m_newButton) {
            ui::dropWidget(m_newButton);
            m_newButton = nullptr;
        }
    } else if (!m_newButton) {
        const QPointer<AccountsScreen> self(this);
        m_newButton = new ui::AppButton(newLabel, [self] {
            if (self)
                core::fireAndForget(create(self), QStringLiteral("new account"));
        });
        m_newButton->setLeadingIcon(ui::Icon::personAdd);
        m_newButton->setObjectName(QStringLiteral("accounts-new"));
        m_newSlot->layout()->addWidget(m_newButton);
    } else {
        // The label depends on the layout, so an existing button gets the longer or shorter text
        // after a switch.
        m_newButton->setLabel(newLabel);
    }

    // There is nothing to sum up before the first successful read, so the whole row is hidden
    // until then.
    m_summaryRow->setVisible(m_accounts.has_value());
    if (m_accounts) {
        // The total is handed all accounts, not just those that pass the search, so typing does
        // not change it.
        m_total->setText(accountsTotalText(*m_accounts));
        // Without an archived account the switch would change nothing, so it is hidden.
        const bool anyArchived = std::any_of(m_accounts->begin(), m_accounts->end(), [](const pos::PosAccountView& a) { return a.archived; });
        m_archiveToggle->setVisible(anyArchived);
        m_archiveToggle->setLabel(m_showArchived ? QStringLiteral("Arşivi gizle") : QStringLiteral("Arşivi göster"));
    }
    refreshList();
    refreshPanel();
}

// Also called alone on each change of the search text. The panel is not touched then, so an
// account stays open beside the list even when the search hides its row.
void AccountsScreen::refreshList()
{
    QStringList ids;
    if (m_accounts) {
        for (const pos::PosAccountView& account : *m_accounts) {
            // Both conditions must hold: an archived account that matches the search still stays
            // out until the archive is switched on.
            if ((m_showArchived || !account.archived) && pos::posAccountMatches(account, m_search->text()))
                ids.append(account.id);
        }
    }
    m_shownIds = ids;

    // One notice at most, made again only when what it says changes.
    enum class Notice { failed, loading, none, noMatch };
    std::optional<Notice> notice;
    QString noticeKey;
    // Tested in order: an error counts only without a list, a missing list without an error means
    // the read is still to come or under way, and only a loaded list can be empty or have no
    // match.
    if (m_error && !m_accounts) {
        notice = Notice::failed;
        // The message is part of the key, so a retry that fails with different words makes the
        // notice again, while the same words keep it as it is.
        noticeKey = QStringLiteral("failed\n") + *m_error;
    } else if (!m_accounts) {
        notice = Notice::loading;
        noticeKey = QStringLiteral("loading");
    } else if (ids.isEmpty()) {
        notice = m_accounts->isEmpty() ? Notice::none : Notice::noMatch;
        noticeKey = m_accounts->isEmpty() ? QStringLiteral("none") : QStringLiteral("no-match");
    }
    std::vector<Notice> notices;
    if (notice)
        notices.push_back(*notice);
    const QPointer<AccountsScreen> self(this);
    const std::optional<QString> error = m_error;
    // The list holds no more than one notice, so the key function can ignore its argument. The
    // update step is empty because changed content means a changed key, and with it a new widget.
    m_notices->sync(
        notices, [&noticeKey](Notice) { return noticeKey; },
        [self, error](Notice kind) -> QWidget* {
            switch (kind) {
            case Notice::failed: {
                auto* retry = new ui::AppButton(QStringLiteral("Tekrar dene"), [self] {
                    if (self)
                        self->reload();
                });
                retry->setTone(ui::ButtonTone::secondary);
                retry->setObjectName(QStringLiteral("accounts-retry"));
                auto* empty = new ui::EmptyState(QStringLiteral("Cari hesaplar okunamadı."),
                                                 error.value_or(QString()) + QStringLiteral(" İnternet bağlantısını kontrol edin."), retry);
                empty->setObjectName(QStringLiteral("accounts-error"));
                return empty;
            }
            case Notice::loading:
                return new ui::VelmoraLoadingView(48);
            case Notice::none:
            case Notice::noMatch: {
                auto* empty = kind == Notice::none
                                  ? new ui::EmptyState(QStringLiteral("Henüz cari müşteri yok."),
                                                       QStringLiteral("Ödeme ekranında \"Cari hesaba yaz\" ile ya da \"Yeni müşteri\" ile ekleyin."))
                                  : new ui::EmptyState(QStringLiteral("Bu aramaya uyan müşteri yok."));
                empty->setObjectName(QStringLiteral("accounts-empty"));
                return empty;
            }
            }
            return nullptr;
        },
        [](QWidget&, Notice) {});
    m_notice->setVisible(notice.has_value());
    m_list->setVisible(!notice.has_value());

    std::vector<pos::PosAccountView> shown;
    if (m_accounts) {
        // Walks the accounts and not the ids, so the rows keep the order in which the list was
        // read.
        for (const pos::PosAccountView& account : *m_accounts) {
            if (ids.contains(account.id))
                shown.push_back(account);
        }
    }
    // Rows are keyed by account id, so they survive reloads and searches that still include them
    // and are only given new data.
    m_rows->sync(
        shown, [](const pos::PosAccountView& account) { return account.id; },
        [this, self](const pos::PosAccountView& account) {
            auto* row = new AccountListItem(account.id);
            // The click keeps the id and not the account, whose data may be replaced by a later
            // load; open() looks it up afresh.
            const QString id = account.id;
            connect(row, &QAbstractButton::clicked, this, [self, id] {
                if (!self)
                    return;
                // Queued so that open() runs after the click has been dealt with: it refreshes the
                // rows or pushes a page, which should not happen inside the row's own signal. The
                // page can go in between, hence the second test of self.
                QMetaObject::invokeMethod(
                    self,
                    [self, id] {
                        if (self)
                            self->open(id);
                    },
                    Qt::QueuedConnection);
            });
            return row;
        },
        [this](AccountListItem& row, const pos::PosAccountView& account) { row.setAccount(account, m_wide && m_selectedId == account.id); });
}

void AccountsScreen::refreshPanel()
{
    if (!m_wide)
        return;
    // Points into m_accounts and is good only during this call; the detail is given a copy. It
    // stays null when nothing is chosen or the chosen id is not in the list, and the panel then
    // asks for a choice.
    const pos::PosAccountView* chosen = nullptr;
    if (m_selectedId && m_accounts) {
        for (const pos::PosAccountView& account : *m_accounts) {
            if (account.id == *m_selectedId)
                chosen = &account;
        }
    }
    // The detail is kept while its account stays chosen: a reloaded list hands it the account
    // again (it reads its statement anew); another account is another detail.
    const QString shownId = chosen ? chosen->id : QString();
    // The count of successful loads is part of the object name: account "a1" after the third one
    // is "account-detail-a1-3".
    const QString name = chosen ? QStringLiteral("account-detail-") + chosen->id + u'-' + QString::number(m_loadCount) : QString();
    // An unset m_panelAccountId equals no id, so after relayout() has reset it the panel is always
    // made again.
    if (m_panelAccountId == shownId) {
        // Only a successful load changes m_loadCount, so a refresh for other reasons does not make
        // the detail read its statement again. m_detail is null while the panel asks for a choice,
        // so chosen is set here.
        if (m_detail && m_panelLoad != m_loadCount) {
            m_panelLoad = m_loadCount;
            m_detail->setObjectName(name);
            m_detail->showAccount(*chosen);
        }
        return;
    }
    m_panelAccountId = shownId;
    // The new detail reads its statement when it is made, so this load counts as handed over;
    // otherwise the next refresh would start a second read.
    m_panelLoad = m_loadCount;
    ui::clearLayout(m_panelSlot);
    // The old detail was cleared from the slot, and the branch without a choice leaves early, so
    // the pointer has to be reset before it.
    m_detail = nullptr;
    if (!chosen) {
        auto* empty = new ui::EmptyState(QStringLiteral("Bir müşteri seçin."));
        empty->setObjectName(QStringLiteral("accounts-panel-empty"));
        m_panelSlot->addWidget(empty);
        m_panelSlot->addStretch(1);
        return;
    }
    const QPointer<AccountsScreen> self(this);
    // A change in the detail reloads the list; when that succeeds, m_loadCount goes up and the
    // refresh that follows passes the new account back through showAccount().
    m_detail = new AccountDetail(cloud(), *chosen, [self] {
        if (self)
            self->reload();
    });
    m_detail->setObjectName(name);
    m_panelSlot->addWidget(scrolling(m_detail, QStringLiteral("accounts-panel-body")), 1);
}

} // namespace features::accounts
