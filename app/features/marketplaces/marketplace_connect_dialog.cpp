/*
 * Guides the connecting of one marketplace store in a few steps, or the editing of an existing
 * connection. The provider code picks one of three flows and builds its pages into a stack;
 * `m_step`, `m_current`, `m_busy` and `m_error` are the shared state, and `refresh` draws all of
 * it. A button starts an action through `run`, which locks the dialog, awaits the action, shows
 * its failure and refreshes. Actions change only the state and throw to refuse. Closing goes
 * through `closeWith`, whose result `showMarketplaceConnectDialog` hands to its awaiting caller.
 */
#include "features/marketplaces/marketplace_connect_dialog.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/preferences.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_connections.h"
#include "domain/order_facts.h"
#include "features/marketplaces/marketplace_frame.h"
#include "platform/desktop_launcher.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/keyed_rows.h"
#include "ui/launch_failure.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/restaurant_help_view.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace features::marketplaces {

namespace {

// The width of the content alone. The scroll area is 12 wider, 532, and the body keeps those 12 as
// its right margin, so a scroll bar has room beside the fields.
constexpr int kContentWidth = 520;
const QString kMigrosUrlKey = QStringLiteral("marketplace.migrosApplicationUrl");
const QString kMigrosUrlDefault = QStringLiteral("https://www.migrosyemek.com");

// Ends an action with a message for the user: `runAction` catches the exception and puts it on the
// error line. Call it only inside an action started by `run`. Since it does not return, the code
// after a check may read the optional that was checked.
[[noreturn]] void refuse(const QString& text)
{
    throw core::ApiException(text);
}

QLabel* wrapped(const QString& text, const QString& key, const QColor& colour = ui::palette::muted)
{
    QLabel* label = ui::plainLabel(text, ui::appFont(12.5, QFont::Normal), colour);
    label->setWordWrap(true);
    label->setObjectName(key);
    label->setAccessibleName(text);
    return label;
}

// The caption doubles as the accessible name, so a caller that passes an empty label has to set
// that name itself. The key names the field in its options, and the widget gets it with a suffix:
// "connect-supplier" gives "connect-supplier-field".
ui::AppTextField* textField(const QString& key, const QString& label, int maxLength, bool optional = false, const QString& helper = {},
                            bool hidden = false)
{
    ui::AppTextField::Options options;
    options.label = label;
    options.optional = optional;
    options.helper = helper;
    options.maxLength = maxLength;
    options.obscureText = hidden;
    options.fieldKey = key;
    auto* field = new ui::AppTextField(options);
    field->setObjectName(key + QStringLiteral("-field"));
    field->editor()->setAccessibleName(label);
    return field;
}

// The state of a connection as the dialog's last step shows it: the pill and its explanation.
QWidget* presentationBlock(const domain::MarketplaceConnectionPresentation& presentation)
{
    auto* block = new QWidget();
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(marketplaceStatePill(presentation, QStringLiteral("connect-state")), 0, Qt::AlignLeft);
    if (presentation.explanation)
        column->addWidget(wrapped(*presentation.explanation, QStringLiteral("connect-state-explanation")));
    return block;
}

// Joins all that `presentationBlock` shows into one row key. A change in label, tone or
// explanation therefore gives a new key and a new block, which is why the update step passed to
// `sync` can be empty.
QString presentationKey(const domain::MarketplaceConnectionPresentation& presentation)
{
    return presentation.label + QLatin1Char('|') + presentation.tone + QLatin1Char('|') + presentation.explanation.value_or(QString());
}

} // namespace

// One discovered store: a radio mark, the name in bold and, under it, the address and number.
class MarketplaceConnectDialog::StoreRow final : public QAbstractButton {
public:
    explicit StoreRow(const QString& id, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_id(id)
    {
        setObjectName(QStringLiteral("connect-store-") + id);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(52);
    }
    [[nodiscard]] QSize sizeHint() const override { return {kContentWidth, 52}; }

    void setStore(const Json& store, bool selected)
    {
        QStringList sub;
        const QString address = core::textAt(store, "address");
        if (!address.isEmpty())
            sub << address;
        // The number comes last and is there even without an address: "Main St 5 · number" with
        // one, the number text alone without.
        sub << domain::mpText(QStringLiteral("storeNumber"), Json {{"id", core::toStd(m_id)}});
        const QString name = core::textAt(store, "name");
        const QString subText = sub.join(QStringLiteral(" · "));
        // Set before the early return below on purpose. A checkable button flips itself on a
        // click, so pressing the selected row again unchecks it although nothing in the dialog
        // changed; this puts the state back, while the unchanged contents still save a repaint.
        setChecked(selected);
        if (name == m_name && subText == m_sub && selected == m_selected)
            return;
        m_name = name;
        m_sub = subText;
        m_selected = selected;
        setAccessibleName(m_name);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            // The tint leaves one pixel free at top and bottom, so two neighbouring rows do not
            // touch: 50 of the 52 pixels are filled.
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::palette::brandTint);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 8, 8);
        }
        // A 16 pixel ring, centred vertically: at height 52 it runs from 18 to 34. The dot of a
        // selected row is the same rectangle drawn in by 4 on each side, so 8 pixels wide.
        const QRectF mark(10, height() / 2.0 - 8, 16, 16);
        painter.setPen(QPen(m_selected ? ui::palette::brand : ui::palette::strongLine, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::palette::brand);
            painter.drawEllipse(mark.adjusted(4, 4, -4, -4));
        }
        const QRectF text(36, 6, width() - 44, height() - 12);
        painter.setPen(isEnabled() ? ui::palette::ink : ui::palette::faint);
        painter.setFont(ui::appFont(13, QFont::Bold));
        const QFontMetrics nameMetrics(painter.font());
        painter.drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(m_name, Qt::ElideRight, int(text.width())));
        painter.setPen(ui::palette::muted);
        painter.setFont(ui::appFont(12, QFont::Normal));
        const QFontMetrics subMetrics(painter.font());
        painter.drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                         subMetrics.elidedText(m_sub, Qt::ElideRight, int(text.width())));
    }

private:
    QString m_id;
    QString m_name;
    QString m_sub;
    bool m_selected = false;
};

// The address used when the caller passes none or a blank one. A value stored in the preferences
// wins over the built-in default.
QString migrosApplicationFallbackUrl()
{
    return core::Preferences::current().value(kMigrosUrlKey, kMigrosUrlDefault).toString();
}

// The order matters: the pages are built first because they create the fields, then the fields are
// filled, then their texts are remembered as the clean state, and only then are the change signals
// connected. Filling the fields after connecting would call `refresh` on a half-filled dialog.
// Fields that the provider's flow does not have stay null, hence the checks.
MarketplaceConnectDialog::MarketplaceConnectDialog(cloud::Workspace* workspace, QString provider, std::optional<Json> connection,
                                                   MarketplaceConnectOptions options, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_provider(std::move(provider))
    , m_current(std::move(connection))
    , m_addNew(options.addNew && !m_current)
    , m_applicationUrl(options.applicationUrl)
{
    setObjectName(QStringLiteral("marketplace-connect-dialog"));
    const Json record = m_current.value_or(Json::object());
    const QString externalStoreId = core::textAt(record, "externalStoreId");
    if (!externalStoreId.isEmpty())
        m_selectedStore = externalStoreId;
    build();
    // The prefilled account counts only for a new connection; an existing one shows its own
    // account, even when that is empty.
    QString account = core::textAt(record, "providerAccountId");
    if (!m_current)
        account = options.accountPrefill.value_or(QString());
    if (m_account)
        m_account->setText(account);
    if (m_storeId)
        m_storeId->setText(externalStoreId);
    // Zero or a missing value shows as an empty field, so the optional field does not look filled
    // in: 25 gives "25", 0 gives nothing.
    const qint64 minutes = core::integerAt(record, "preparationMinutes");
    m_prep->setText(minutes >= 1 ? QString::number(minutes) : QString());
    if (m_vendorCode)
        m_vendorCode->setText(core::textAt(record, "vendorCode"));
    if (m_reference)
        m_reference->setText(externalStoreId);
    m_initialTexts = fieldTexts();
    // Every field is watched from the start (typed or set).
    for (ui::AppTextField* field : {m_account, m_apiKey, m_apiSecret, m_storeId, m_prep, m_vendorCode, m_reference}) {
        if (field && field->lineEdit()) {
            connect(field->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshDirty(); });
        }
    }
    // These two fields need a full refresh on each keystroke, not just when the dirty state flips.
    // The typed account decides whether the saved keys can be used, and with it which captions
    // show; an empty or filled key field changes the label of the primary button.
    for (ui::AppTextField* rebuilding : {m_account, m_apiKey}) {
        if (rebuilding && rebuilding->lineEdit())
            connect(rebuilding->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    }
    refresh();
}

MarketplaceConnectDialog::~MarketplaceConnectDialog() = default;

// The TGO flow belongs to the provider code `UBER_EATS`. A provider that is neither this nor
// `YEMEKSEPETI` gets the two-step reference flow, so a new provider code would land there without
// further changes.
bool MarketplaceConnectDialog::isTgo() const
{
    return m_provider == QLatin1String("UBER_EATS");
}

bool MarketplaceConnectDialog::isYemeksepeti() const
{
    return m_provider == QLatin1String("YEMEKSEPETI");
}

// Must equal the number of pages that `build` puts in the stack for the same provider, because
// `m_step` indexes the pages and the circles alike.
int MarketplaceConnectDialog::stepCount() const
{
    return (isTgo() || isYemeksepeti()) ? 3 : 2;
}

// The index has to be below `stepCount()`; the arrays are read without a check. In the two-step
// flow each index but 0 gives the second title.
QString MarketplaceConnectDialog::stepTitle(int index) const
{
    if (isTgo()) {
        const QString titles[] = {QStringLiteral("Hesap"), domain::mpText(QStringLiteral("store")), QStringLiteral("Kontrol")};
        return titles[index];
    }
    if (isYemeksepeti()) {
        const QString titles[] = {QStringLiteral("Bilgi"), domain::mpText(QStringLiteral("yemeksepetiSendTitle")),
                                  domain::mpText(QStringLiteral("waitingApproval"))};
        return titles[index];
    }
    return index == 0 ? QStringLiteral("Bilgi") : domain::mpText(QStringLiteral("waitingApproval"));
}

// Follows `m_current`, so the title changes from the provider's name to the connection's label
// once a first save has returned a record. `refresh` writes it again for that reason.
QString MarketplaceConnectDialog::title() const
{
    if (m_current)
        return domain::connectionLabel(*m_current);
    QString text = domain::providerName(Json(core::toStd(m_provider)));
    if (m_addNew)
        text += QStringLiteral(" · ") + domain::mpText(QStringLiteral("addStore"));
    return text;
}

// A field the flow lacks gives an empty string, so the list has seven entries for each provider
// and two snapshots can be compared place by place.
QStringList MarketplaceConnectDialog::fieldTexts() const
{
    QStringList texts;
    for (ui::AppTextField* field : {m_account, m_apiKey, m_apiSecret, m_storeId, m_prep, m_vendorCode, m_reference})
        texts << (field ? field->text() : QString());
    return texts;
}

// Compares with the remembered texts instead of noting that something was typed: changing "15" to
// "150" and back makes the dialog clean again, and closing asks nothing.
void MarketplaceConnectDialog::refreshDirty()
{
    const bool dirty = fieldTexts() != m_initialTexts;
    if (dirty == m_dirty)
        return;
    m_dirty = dirty;
    refresh();
}

// Creates the widgets once; later changes only show, hide, enable or relabel them in `refresh`.
// The constructor calls it before it touches a field.
void MarketplaceConnectDialog::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new ui::DialogFrame(title(), this);
    outer->addWidget(m_frame);
    m_frame->setTitleTrailing(
        new widgets::RestaurantHelpButton(isYemeksepeti() ? QStringLiteral("marketplaceYemeksepeti") : QStringLiteral("marketplace")));

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("connect-dialog"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kContentWidth + 12);
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 12, 0);
    column->setSpacing(16);
    m_stepRow = new QWidget(body);
    m_stepRow->setObjectName(QStringLiteral("connect-steps"));
    auto* stepLayout = new QHBoxLayout(m_stepRow);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    stepLayout->setSpacing(6);
    for (int i = 0; i < stepCount(); ++i) {
        if (i > 0) {
            auto* joint = new QFrame();
            joint->setFixedSize(16, 1);
            joint->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::strongLine)));
            stepLayout->addWidget(joint);
        }
        auto* circle = new QLabel(QString::number(i + 1));
        circle->setAlignment(Qt::AlignCenter);
        circle->setFixedSize(20, 20);
        circle->setFont(ui::appFont(11, QFont::Bold));
        stepLayout->addWidget(circle, 0, Qt::AlignTop);
        m_stepCircles.push_back(circle);
        // Captions wrap rather than cut: "Kodu Yemeksepeti'ne gönderin" is read whole in the
        // dialog's width.
        auto* caption = new ui::WrappedText(stepTitle(i));
        caption->setObjectName(QStringLiteral("connect-step-") + QString::number(i));
        caption->setAccessibleName(stepTitle(i));
        caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        stepLayout->addWidget(caption, 1, Qt::AlignTop);
        m_stepCaptions.push_back(caption);
    }
    column->addWidget(m_stepRow);
    m_stack = new QStackedWidget(body);
    column->addWidget(m_stack);
    // The error line sits below the stack and not inside a page, so one line serves all steps and
    // stays in place when the step changes.
    auto* errorSlot = new QVBoxLayout();
    errorSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(errorSlot);
    m_errorRow.emplace(errorSlot);
    column->addStretch(1);
    scroll->setWidget(body);
    m_frame->setContent(scroll);

    {
        // Made before the pages because `buildTgoStore` and `buildYsDetails` each put this same
        // field into their layout. Only one of them runs per dialog, so the field gets one place.
        ui::AppTextField::Options options;
        options.label = domain::mpText(QStringLiteral("preparation"));
        options.optional = true;
        options.helper = domain::mpText(QStringLiteral("preparationHelp"));
        options.maxLength = 3;
        options.numeric = true;
        options.fieldKey = QStringLiteral("connect-preparation");
        m_prep = new ui::AppTextField(options);
        m_prep->setObjectName(QStringLiteral("connect-preparation-field"));
        m_prep->editor()->setAccessibleName(options.label);
    }

    if (isTgo()) {
        m_stack->addWidget(buildTgoAccount());
        m_stack->addWidget(buildTgoStore());
        m_stack->addWidget(buildTgoCheck());
    } else if (isYemeksepeti()) {
        m_stack->addWidget(buildYsDetails());
        m_stack->addWidget(buildYsCode());
        m_stack->addWidget(buildPresentation(QStringLiteral("connect-presentation")));
    } else {
        m_stack->addWidget(buildMigrosReference());
        m_stack->addWidget(buildPresentation(QStringLiteral("connect-presentation")));
        // Migros asks for no preparation time: the field stays hidden in the dialog, which takes
        // it along when it goes.
        m_prep->setParent(this);
        m_prep->hide();
    }

    const QPointer<MarketplaceConnectDialog> self(this);
    // Makes a button with its key and label and adds it to the frame. The handlers hold the dialog
    // through a `QPointer` and test it first, so a late press on a dialog that is gone does
    // nothing.
    auto button = [this](const QString& key, const QString& label, std::function<void()> onPressed, ui::ButtonTone tone) {
        auto* b = new ui::AppButton(label, std::move(onPressed), tone);
        b->setObjectName(key);
        b->setAccessibleName(label);
        m_frame->addAction(b);
        return b;
    };
    m_cancel = button(
        QStringLiteral("connect-cancel"), domain::mpText(QStringLiteral("cancel")),
        [self] {
            if (self)
                self->leave();
        },
        ui::ButtonTone::secondary);
    // Goes back to the first step after a failed check. It changes the state directly instead of
    // through `run`, so it tests `m_busy` itself. The texts stay, apart from the keys, which
    // `save` has emptied.
    m_fix = button(
        QStringLiteral("connect-fix"), domain::mpText(QStringLiteral("fixDetails")),
        [self] {
            if (self && !self->m_busy) {
                self->m_step = 0;
                self->m_error.reset();
                self->refresh();
            }
        },
        ui::ButtonTone::secondary);
    m_retry = button(
        QStringLiteral("connect-retry"), domain::mpText(QStringLiteral("retry")),
        [self] {
            if (self)
                self->run(&MarketplaceConnectDialog::retest);
        },
        ui::ButtonTone::primary);
    m_reread = button(
        QStringLiteral("connect-reread"), domain::mpText(QStringLiteral("check")),
        [self] {
            if (self)
                self->run(&MarketplaceConnectDialog::reread);
        },
        ui::ButtonTone::secondary);
    // One button for the forward move of each flow; its label comes from `refresh`. The handler
    // reads provider and step at the moment of the press. On the second Yemeksepeti step it only
    // turns the page: the user confirms that the code was passed on, and nothing is sent to the
    // cloud.
    m_primary = button(
        QStringLiteral("connect-primary"), QString(),
        [self] {
            if (!self)
                return;
            if (self->isTgo())
                self->run(self->m_step == 0 ? Action(&MarketplaceConnectDialog::fetchStores) : Action(&MarketplaceConnectDialog::connectTgo));
            else if (self->isYemeksepeti() && self->m_step == 0)
                self->run(&MarketplaceConnectDialog::saveYemeksepeti);
            else if (self->isYemeksepeti() && self->m_step == 1 && !self->m_busy) {
                self->m_step = 2;
                self->refresh();
            } else if (!self->isYemeksepeti() && self->m_step == 0)
                self->run(&MarketplaceConnectDialog::saveMigros);
        },
        ui::ButtonTone::primary);
    // Answers `saved` even if this dialog wrote nothing, as when unchanged Yemeksepeti details are
    // just clicked through, so the caller gets the same answer from a finished run either way.
    m_done = button(
        QStringLiteral("connect-done-button"), domain::mpText(QStringLiteral("done")),
        [self] {
            if (self && !self->m_busy)
                self->closeWith(MarketplaceConnectResult::saved);
        },
        ui::ButtonTone::primary);
}

QWidget* MarketplaceConnectDialog::buildTgoAccount()
{
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(wrapped(domain::mpText(QStringLiteral("tgoKeysHelp")), QStringLiteral("connect-tgo-keys-help")));
    m_account = textField(QStringLiteral("connect-supplier"), domain::mpText(QStringLiteral("supplierId")), 160);
    m_account->editor()->setProperty("autofocus", true);
    column->addWidget(m_account);
    // The key fields' captions change with `savedKeysUsable`: both forms are kept, one shown.
    const QString keyLabel = domain::mpText(QStringLiteral("apiKey"));
    m_apiKeyCaption = new ui::FieldLabel(keyLabel, false);
    m_apiKeyOptionalCaption = new ui::FieldLabel(keyLabel, true);
    // Built without a label because the two captions above take its place. `textField` would leave
    // the accessible name empty, so it is set in the next line. The secret field is made the same
    // way.
    m_apiKey = textField(QStringLiteral("connect-api-key"), QString(), 512, false, {}, true);
    m_apiKey->editor()->setAccessibleName(keyLabel);
    auto* keyBox = new QVBoxLayout();
    keyBox->setSpacing(0);
    keyBox->addWidget(m_apiKeyCaption);
    keyBox->addWidget(m_apiKeyOptionalCaption);
    keyBox->addWidget(m_apiKey);
    column->addLayout(keyBox);
    const QString secretLabel = domain::mpText(QStringLiteral("apiSecretKey"));
    m_apiSecretCaption = new ui::FieldLabel(secretLabel, false);
    m_apiSecretOptionalCaption = new ui::FieldLabel(secretLabel, true);
    m_apiSecret = textField(QStringLiteral("connect-api-secret"), QString(), 2048, false, {}, true);
    m_apiSecret->editor()->setAccessibleName(secretLabel);
    auto* secretBox = new QVBoxLayout();
    secretBox->setSpacing(0);
    secretBox->addWidget(m_apiSecretCaption);
    secretBox->addWidget(m_apiSecretOptionalCaption);
    secretBox->addWidget(m_apiSecret);
    column->addLayout(secretBox);
    return page;
}

// Holds both ways to name a store: the searchable list of discovered stores, and a plain field for
// the number. `refreshStores` decides which is visible, and `connectTgo` reads the one that
// matches.
QWidget* MarketplaceConnectDialog::buildTgoStore()
{
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QPointer<MarketplaceConnectDialog> self(this);
    m_storeSearch = new ui::AppSearchField(domain::mpText(QStringLiteral("storeSearch")), [self](const QString& text) {
        if (!self)
            return;
        // The query filters what is shown and leaves `m_selectedStore` alone: a store that was
        // picked and then filtered out of view is still the one that gets connected.
        self->m_storeQuery = text;
        self->refreshStores();
    });
    m_storeSearch->lineEdit()->setObjectName(QStringLiteral("connect-store-search"));
    m_storeSearch->lineEdit()->setAccessibleName(domain::mpText(QStringLiteral("storeSearch")));
    column->addWidget(m_storeSearch);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("connect-store-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(240);
    auto* list = new QWidget();
    m_storeList = new QVBoxLayout(list);
    m_storeList->setContentsMargins(0, 0, 0, 0);
    m_storeList->setSpacing(2);
    m_storeList->addStretch(1);
    m_storeRows.emplace(m_storeList);
    scroll->setWidget(list);
    m_storeListArea = scroll;
    column->addWidget(scroll);
    m_storeNone = wrapped(domain::mpText(QStringLiteral("noMatchingStore")), QStringLiteral("connect-store-none"));
    column->addWidget(m_storeNone);
    m_storeId = textField(QStringLiteral("connect-store-id"), domain::mpText(QStringLiteral("store")), 160);
    column->addWidget(m_storeId);
    column->addWidget(m_prep);
    return page;
}

// Only an empty slot. `refresh` fills it with one banner that tells whether the connection passed,
// failed or has not been checked yet.
QWidget* MarketplaceConnectDialog::buildTgoCheck()
{
    auto* page = new QWidget();
    auto* slot = new QVBoxLayout(page);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->addStretch(1);
    m_checkBanner.emplace(slot);
    return page;
}

QWidget* MarketplaceConnectDialog::buildYsDetails()
{
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_vendorCode = textField(QStringLiteral("connect-vendor-code"), domain::mpText(QStringLiteral("yemeksepetiVendorCode")), 40, true);
    m_vendorCode->editor()->setProperty("autofocus", true);
    column->addWidget(m_vendorCode);
    column->addWidget(m_prep);
    auto* warning = new ui::InlineBanner(domain::mpText(QStringLiteral("yemeksepetiWarningOneProgram")) + QLatin1Char('\n')
                                             + domain::mpText(QStringLiteral("yemeksepetiWarningCourier")),
                                         ui::StatusTone::warning);
    warning->setObjectName(QStringLiteral("connect-ys-warning"));
    column->addWidget(warning);
    return page;
}

// The code is the record's `externalStoreId`, which may not be there yet right after the save. The
// page therefore carries two parts that exclude each other: the forwarding text for a code that
// exists, and a line with a button that rereads the connection for one that does not.
QWidget* MarketplaceConnectDialog::buildYsCode()
{
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("connect-ys-code"));
    box->setStyleSheet(QStringLiteral("QFrame#connect-ys-code{background:%1;border:1px solid %2;border-radius:10px;}")
                           .arg(ui::css(ui::palette::hover), ui::css(ui::palette::hairline)));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 14, 12);
    boxColumn->setSpacing(6);
    boxColumn->addWidget(ui::plainLabel(domain::mpText(QStringLiteral("yemeksepetiCode")), ui::appFont(12, QFont::DemiBold), ui::palette::muted));
    auto* codeRow = new QHBoxLayout();
    m_code = ui::plainLabel(QString(), ui::appFont(22, QFont::Bold), ui::palette::ink);
    m_code->setObjectName(QStringLiteral("connect-ys-code-text"));
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeRow->addWidget(m_code, 1);
    const QPointer<MarketplaceConnectDialog> self(this);
    m_copyCode = new ui::AppButton(
        domain::mpText(QStringLiteral("copy")),
        [self] {
            if (self && self->m_current)
                copyMarketplaceText(self, core::textAt(*self->m_current, "externalStoreId"));
        },
        ui::ButtonTone::secondary);
    m_copyCode->setObjectName(QStringLiteral("connect-copy-code"));
    m_copyCode->setLeadingIcon(ui::Icon::copy);
    m_copyCode->setAccessibleName(domain::mpText(QStringLiteral("copy")));
    m_copyCode->setButtonSize(ui::ButtonSize::small);
    codeRow->addWidget(m_copyCode);
    boxColumn->addLayout(codeRow);
    column->addWidget(box);
    m_forwarded = wrapped(domain::mpText(QStringLiteral("yemeksepetiForwarded")), QStringLiteral("connect-ys-forwarded"));
    column->addWidget(m_forwarded);
    auto* notReady = new QWidget();
    auto* notReadyRow = new QHBoxLayout(notReady);
    notReadyRow->setContentsMargins(0, 0, 0, 0);
    notReadyRow->addWidget(wrapped(domain::mpText(QStringLiteral("codeNotReady")), QStringLiteral("connect-code-not-ready")), 1);
    m_codeReread = new ui::AppButton(
        domain::mpText(QStringLiteral("check")),
        [self] {
            if (self)
                self->run(&MarketplaceConnectDialog::reread);
        },
        ui::ButtonTone::secondary);
    m_codeReread->setObjectName(QStringLiteral("connect-code-reread"));
    m_codeReread->setAccessibleName(domain::mpText(QStringLiteral("check")));
    m_codeReread->setButtonSize(ui::ButtonSize::small);
    notReadyRow->addWidget(m_codeReread);
    m_codeNotReady = notReady;
    column->addWidget(notReady);
    return page;
}

// The last page of the Yemeksepeti and the reference flow. Binding `m_presentation` here also
// tells `refresh` that this dialog has such a page; the TGO flow leaves it unset. One dialog may
// call this once, as a second call would bind the rows to another page.
QWidget* MarketplaceConnectDialog::buildPresentation(const QString& key)
{
    auto* page = new QWidget();
    page->setObjectName(key);
    auto* slot = new QVBoxLayout(page);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->addStretch(1);
    m_presentation.emplace(slot);
    return page;
}

QWidget* MarketplaceConnectDialog::buildMigrosReference()
{
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_reference = textField(QStringLiteral("connect-migros-reference"), domain::mpText(QStringLiteral("migrosReference")), 160, false,
                            domain::mpText(QStringLiteral("migrosReferenceHelp")));
    m_reference->editor()->setProperty("autofocus", true);
    column->addWidget(m_reference);
    const QPointer<MarketplaceConnectDialog> self(this);
    const QString label = QStringLiteral("Migros Yemek başvurusunu aç");
    auto* open = new ui::AppButton(
        label,
        [self] {
            if (!self)
                return;
            // A given address that is missing or only blanks falls back to the preference; the
            // scheme check below applies to both.
            QString address = self->m_applicationUrl.value_or(QString()).trimmed();
            if (address.isEmpty())
                address = migrosApplicationFallbackUrl();
            // Only web addresses leave the program: a cloud-given address of another scheme
            // (file:, javascript:, a custom handler) is not opened.
            const QUrl url(address);
            const QString scheme = url.scheme().toLower();
            if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
                return;
            ui::openOrShowAddress(self, url, QStringLiteral("Başvuru sayfası açılamadı."));
        },
        ui::ButtonTone::ghost);
    open->setObjectName(QStringLiteral("connect-migros-application"));
    open->setAccessibleName(label);
    open->setLeadingIcon(ui::Icon::openInNew);
    column->addWidget(open, 0, Qt::AlignLeft);
    return page;
}

// Brings the store page in line with `m_stores`, the query, the selection and `m_busy`. Rows are
// matched by store id, so typing in the search or picking a store updates the existing rows
// instead of building new ones. It returns at once in the flows that have no store page.
void MarketplaceConnectDialog::refreshStores()
{
    if (!m_storeList)
        return;
    const std::vector<Json> shown = domain::shownMarketplaceStores(m_stores, m_storeQuery);
    const QPointer<MarketplaceConnectDialog> self(this);
    m_storeRows->sync(
        shown, [](const Json& store) { return core::textAt(store, "id"); },
        [this, self](const Json& store) {
            const QString id = core::textAt(store, "id");
            auto* row = new StoreRow(id);
            // The click stores the id and syncs the whole list, so the previously selected row
            // loses its mark in the same pass. Without that, two rows could look selected, as the
            // buttons are not exclusive among themselves.
            connect(row, &QAbstractButton::clicked, this, [self, id] {
                if (!self || self->m_busy)
                    return;
                self->m_selectedStore = id;
                self->refreshStores();
            });
            return row;
        },
        [this](StoreRow& row, const Json& store) {
            row.setStore(store, m_selectedStore && *m_selectedStore == core::textAt(store, "id"));
            row.setEnabled(!m_busy);
        });
    // Three cases. Nothing discovered: only the number field. Twelve stores and a query that
    // matches three: the search and the list. Twelve stores and no match: the search and the
    // notice, so the query can still be changed.
    const bool discovered = !m_stores.empty();
    m_storeSearch->setVisible(discovered);
    m_storeListArea->setVisible(discovered && !shown.empty());
    m_storeNone->setVisible(discovered && shown.empty());
    m_storeId->setVisible(!discovered);
}

// Reached steps have filled circles, while only the current caption is bold. With `m_step` 1 of
// three, circles 1 and 2 are filled, caption 2 is bold and circle 3 stays hollow.
void MarketplaceConnectDialog::refreshSteps()
{
    for (int i = 0; i < int(m_stepCircles.size()); ++i) {
        const bool reached = i <= m_step;
        const QString sheet = QStringLiteral("QLabel{border-radius:10px;border:1px solid %1;background:%2;color:%3;}")
                                  .arg(ui::css(reached ? ui::palette::brand : ui::palette::strongLine),
                                       ui::css(reached ? ui::palette::brand : ui::palette::surface),
                                       ui::css(reached ? ui::palette::surface : ui::palette::muted));
        // Setting a style sheet makes Qt restyle the widget, and `refresh` runs on keystrokes, so
        // an unchanged sheet is not set again.
        if (m_stepCircles[size_t(i)]->styleSheet() != sheet)
            m_stepCircles[size_t(i)]->setStyleSheet(sheet);
        ui::WrappedText* caption = m_stepCaptions[size_t(i)];
        caption->setFont(ui::appFont(12, i == m_step ? QFont::Bold : QFont::Normal));
        caption->setColour(i == m_step ? ui::palette::ink : ui::palette::muted);
    }
}

// Draws the whole dialog from its state and may be called at any time before closing. Code that
// changes `m_step`, `m_current`, `m_busy` or `m_error` has to see that it runs afterwards; actions
// leave that to `runAction`. Once `m_closed` is set it does nothing.
void MarketplaceConnectDialog::refresh()
{
    if (m_closed)
        return;
    const std::optional<Json>& record = m_current;
    if (auto* titleLabel = m_frame->findChild<QLabel*>(QStringLiteral("dialog-title")))
        titleLabel->setText(title());

    refreshSteps();
    m_stack->setCurrentIndex(m_step);

    // Fields.
    const bool usable = domain::tgoSavedKeysUsable(record, m_account ? m_account->text() : QString());
    for (ui::AppTextField* field : {m_account, m_apiKey, m_apiSecret, m_storeId, m_prep, m_vendorCode, m_reference}) {
        if (field)
            field->setFieldEnabled(!m_busy);
    }
    if (isTgo()) {
        m_apiKeyCaption->setVisible(!usable);
        m_apiKeyOptionalCaption->setVisible(usable);
        m_apiSecretCaption->setVisible(!usable);
        m_apiSecretOptionalCaption->setVisible(usable);
        m_apiKey->decoration()->setHelper(usable ? domain::mpText(QStringLiteral("tgoSavedAccount")) : QString());
        refreshStores();
        // The banner is made again only when what it says changes.
        struct Check {
            QString key;
            QString text;
            ui::StatusTone tone;
        };
        // Holds exactly one entry. It is a list only because `sync` works on lists, and the key of
        // that entry, name plus text, decides whether the present banner stays.
        std::vector<Check> check;
        if (domain::tgoPassed(record)) {
            check.push_back({QStringLiteral("connect-done"), domain::mpText(QStringLiteral("connected")), ui::StatusTone::success});
        } else {
            const auto presentation = domain::marketplaceConnectionPresentation(m_provider, record);
            // Only the status "FAILED" counts as a failure. A record with no status, or with one
            // not known here, shows the neutral banner that asks for a check.
            const bool failed = record && core::textAt(*record, "testStatus") == QLatin1String("FAILED");
            QString text = presentation.explanation.value_or(QString());
            if (text.isEmpty())
                text = failed ? QStringLiteral("Bağlantı kontrolü başarısız oldu.") : QStringLiteral("Bağlantının çalıştığını doğrulayın.");
            check.push_back({failed ? QStringLiteral("connect-failed") : QStringLiteral("connect-not-checked"), text,
                             failed ? ui::StatusTone::danger : ui::StatusTone::info});
        }
        m_checkBanner->sync(
            check, [](const Check& c) { return c.key + QLatin1Char('|') + c.text; },
            [](const Check& c) {
                auto* banner = new ui::InlineBanner(c.text, c.tone);
                banner->setObjectName(c.key);
                return banner;
            },
            [](ui::InlineBanner&, const Check&) {});
    }
    if (m_code) {
        const QString code = record ? core::textAt(*record, "externalStoreId") : QString();
        m_code->setText(code.isEmpty() ? QStringLiteral("—") : code);
        m_code->setAccessibleName(m_code->text());
        // The handler is replaced on each refresh so that it copies the code now on display.
        // Without a code it becomes an empty function, so the dash shown in its place is not
        // copied. Capturing `this` is fine here because the button is a child of the dialog.
        m_copyCode->setOnPressed(code.isEmpty() ? std::function<void()>() : std::function<void()>([this, code] { copyMarketplaceText(this, code); }));
        m_forwarded->setVisible(!code.isEmpty());
        m_codeNotReady->setVisible(code.isEmpty());
        m_codeReread->setLoading(m_busy);
    }
    if (m_presentation) {
        const std::vector<domain::MarketplaceConnectionPresentation> presentation {domain::marketplaceConnectionPresentation(m_provider, record)};
        m_presentation->sync(presentation, presentationKey, presentationBlock, [](QWidget&, const auto&) {});
    }

    // Error line.
    m_errorRow->syncText(m_error, [](const QString& message) {
        auto* text = new ui::ErrorText(message);
        text->setObjectName(QStringLiteral("connect-error"));
        text->setAccessibleName(message);
        return text;
    });

    // Buttons.
    for (ui::AppButton* b : {m_cancel, m_fix, m_retry, m_primary, m_reread, m_done})
        b->hide();
    const bool passed = domain::tgoPassed(record);
    if (isTgo()) {
        if (m_step == 0) {
            m_cancel->show();
            m_primary->show();
            // With usable saved keys and no key typed there is nothing to ask the marketplace
            // with. The button then says "next", which matches `fetchStores` moving on to the
            // typed store number when it gets no credentials.
            const bool noKey = m_apiKey->text().trimmed().isEmpty();
            m_primary->setLabel(noKey && usable ? domain::mpText(QStringLiteral("next")) : domain::mpText(QStringLiteral("fetchStores")));
        } else if (m_step == 1) {
            m_cancel->show();
            m_primary->show();
            m_primary->setLabel(record ? domain::mpText(QStringLiteral("save")) : domain::mpText(QStringLiteral("connect")));
        } else if (passed) {
            // The last TGO step offers an end only after a passed check. Until then the user can
            // correct the details or test again; Escape still leads out through `requestClose`.
            m_done->show();
        } else {
            m_fix->show();
            m_retry->show();
        }
    } else if (isYemeksepeti()) {
        if (m_step == 0) {
            m_cancel->show();
            m_primary->show();
            m_primary->setLabel(domain::mpText(QStringLiteral("next")));
        } else if (m_step == 1) {
            m_primary->show();
            m_primary->setLabel(domain::mpText(QStringLiteral("sent")));
        } else {
            m_reread->show();
            m_done->show();
        }
    } else {
        if (m_step == 0) {
            m_cancel->show();
            m_primary->show();
            m_primary->setLabel(domain::mpText(QStringLiteral("send")));
        } else {
            m_reread->show();
            m_done->show();
        }
    }
    m_primary->setAccessibleName(m_primary->label());
    // While an action runs, the buttons that would leave or change the step are disabled, and
    // those that start work show it as loading. The handlers check `m_busy` as well, so the lock
    // does not depend on the look.
    m_cancel->setEnabled(!m_busy);
    m_fix->setEnabled(!m_busy);
    m_done->setEnabled(!m_busy);
    m_primary->setLoading(m_busy);
    m_retry->setLoading(m_busy);
    m_reread->setLoading(m_busy);
}

// The single way out. The route is looked up before `m_closed` is set, so a dialog without a route
// stays usable instead of going dead. Once set, the flag stops later refreshes, actions and a
// second close. `none` closes without a value, which the opener turns back into `none`.
void MarketplaceConnectDialog::closeWith(MarketplaceConnectResult result)
{
    if (m_closed)
        return;
    ui::Route* route = ui::enclosingRoute(this);
    if (!route)
        return;
    m_closed = true;
    if (result == MarketplaceConnectResult::none)
        route->close(std::nullopt);
    else
        route->close(QVariant(static_cast<int>(result)));
}

// Answers Escape and the system back. An action in progress holds the dialog open; with unsaved
// edits it goes on to `leave`, which asks first.
void MarketplaceConnectDialog::requestClose()
{
    if (m_busy || m_closed)
        return;
    if (!m_dirty) {
        // After a save the caller must hear of it (and reload), whichever way the dialog closes.
        closeWith(m_saved ? MarketplaceConnectResult::saved : MarketplaceConnectResult::none);
        return;
    }
    leave();
}

void MarketplaceConnectDialog::leave()
{
    if (m_busy || m_closed)
        return;
    core::fireAndForget(leaveSteps(this), QStringLiteral("marketplace connect leave"));
}

// Asks only when there are edits, and a refusal leaves the dialog as it was. The dialog can vanish
// while the question is open, so `self` is tested again after the wait. Edits made after a
// successful save and then discarded still give `saved`, because the earlier save stands.
QCoro::Task<void> MarketplaceConnectDialog::leaveSteps(QPointer<MarketplaceConnectDialog> self)
{
    if (self->m_dirty) {
        ui::ConfirmRequest ask {domain::mpText(QStringLiteral("discardChanges")), QString(), domain::mpText(QStringLiteral("discardAndContinue")),
                                true};
        auto asking = ui::DialogService::current().confirm(self, ask);
        const bool discard = co_await std::move(asking);
        if (!self || !discard)
            co_return;
    }
    self->closeWith(self->m_saved ? MarketplaceConnectResult::saved : MarketplaceConnectResult::none);
}

// Starts an action unless one is running. A QCoro task runs at once up to its first suspension, so
// `runAction` has set `m_busy` before this returns and a double click cannot start the action
// twice.
void MarketplaceConnectDialog::run(Action action)
{
    if (m_busy || m_closed)
        return;
    core::fireAndForget(runAction(this, std::move(action)), QStringLiteral("marketplace connect action"));
}

// The frame around each action: lock, clear the old error, run, unlock, report. An action can thus
// stop at any point, by `co_return` or by throwing, without cleaning up the shared state itself.
QCoro::Task<void> MarketplaceConnectDialog::runAction(QPointer<MarketplaceConnectDialog> self, Action action)
{
    self->m_busy = true;
    self->m_error.reset();
    self->refresh();
    // The exception is carried out of the handler so that success and failure share the check for
    // a vanished dialog and the unlocking. A failure that arrives after the dialog is gone is
    // dropped.
    std::exception_ptr error;
    try {
        auto task = action(self);
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_busy = false;
    if (error) {
        // A conflict ends the dialog instead of filling the error line: its fields rest on a
        // record that no longer matches, so the caller is told with a result of its own.
        if (domain::isConnectionConflict(error)) {
            self->closeWith(MarketplaceConnectResult::conflict);
            co_return;
        }
        self->m_error = core::reportFailure(u"marketplace connection", error);
    }
    self->refresh();
}

// The write shared by all three flows. The caller gives the provider's fields, this adds which
// connection is meant, and afterwards the answer becomes the new `m_current`. It throws on
// failure, so the lines of the caller that advance the step are then not reached.
QCoro::Task<void> MarketplaceConnectDialog::save(QPointer<MarketplaceConnectDialog> self, Json body)
{
    if (self->m_current)
        body["connectionId"] = core::toStd(core::textAt(*self->m_current, "id"));
    else if (self->m_addNew)
        body["addNew"] = true;
    // Gets the record last received from the cloud. This is why `save`, `retest` and `reread` each
    // replace `m_current` with what they get back.
    body = domain::connectionMutationBody(self->m_current, std::move(body));
    QPointer<cloud::Workspace> workspace = self->m_workspace;
    if (!workspace)
        refuse(core::apiText::somethingWrong);
    auto write = workspace->mutate(domain::marketplaceConnectionsPath(*workspace), std::move(body), QStringLiteral("PUT"));
    const Json answer = co_await std::move(write);
    if (!self)
        co_return;
    self->m_saved = true;
    // The keys were handed over: they are not kept in the dialog any longer.
    if (self->m_apiKey) {
        self->m_apiKey->setText(QString());
        self->m_apiSecret->setText(QString());
    }
    // The snapshot is taken after the key fields were emptied. Taken before, the emptied fields
    // would differ from it and the dialog would count as edited right after a save.
    self->m_initialTexts = self->fieldTexts();
    self->m_dirty = false;
    // An answer without an id leaves the old record in place. With one, the dialog goes over to
    // editing: `m_addNew` is dropped, and a second save after "fix details" sends `connectionId`
    // and does not add another store.
    if (!core::textAt(answer, "id").isEmpty()) {
        self->m_current = answer;
        self->m_addNew = false;
    }
}

// Gives false also when the dialog vanished during the question, so a caller that gets true may go
// on using `self` without a check of its own.
QCoro::Task<bool> MarketplaceConnectDialog::confirmChange(QPointer<MarketplaceConnectDialog> self)
{
    ui::ConfirmRequest ask {domain::mpText(QStringLiteral("save")), domain::mpText(QStringLiteral("detailsChanged")),
                            domain::mpText(QStringLiteral("save")), false};
    auto asking = ui::DialogService::current().confirm(self, ask);
    const bool yes = co_await std::move(asking);
    co_return yes&& self;
}

// Leads from the account to the store step. Checks run from cheap to costly: the account number,
// then the keys, then the request. A refusal leaves the step at 0, as `m_step` is set only at the
// end of a path that succeeded.
QCoro::Task<void> MarketplaceConnectDialog::fetchStores(QPointer<MarketplaceConnectDialog> self)
{
    const QString supplier = self->m_account->text().trimmed();
    if (supplier.isEmpty())
        refuse(domain::mpText(QStringLiteral("supplierId")) + QStringLiteral(" girin."));
    if (const auto problem = domain::tgoKeysProblem(self->m_current, supplier, self->m_apiKey->text(), self->m_apiSecret->text()))
        refuse(*problem);
    const auto credentials = domain::tgoCredentials(self->m_apiKey->text(), self->m_apiSecret->text());
    if (!credentials) {
        // No new keys were typed, so there is nothing to discover stores with. Clearing the list
        // makes the number field appear, and makes `connectTgo` read that field; an old list would
        // keep it hidden.
        self->m_stores.clear();
        self->m_step = 1;
        co_return;
    }
    QPointer<cloud::Workspace> workspace = self->m_workspace;
    if (!workspace)
        refuse(core::apiText::somethingWrong);
    Json answer;
    try {
        Json body {{"providerAccountId", core::toStd(supplier)}, {"credentials", *credentials}};
        auto request = workspace->api().request(domain::marketplaceConnectionsPath(*workspace) + QStringLiteral("/UBER_EATS/stores"),
                                                QStringLiteral("POST"), std::move(body));
        answer = co_await std::move(request);
    } catch (const core::ApiException& failure) {
        // Only this code gets a text of its own, made from the details of the answer. Status and
        // code are passed along so that handling further up sees the same failure; all other
        // exceptions go on unchanged.
        if (failure.code() == QLatin1String("TGO_STORE_DISCOVERY_RATE_LIMITED"))
            throw core::ApiException(domain::storeDiscoveryWaitMessage(failure.details()), failure.statusCode(), failure.code());
        throw;
    }
    if (!self)
        co_return;
    std::vector<Json> stores = core::rows(answer);
    if (stores.empty())
        refuse(domain::mpText(QStringLiteral("noStores")));
    self->m_stores = std::move(stores);
    // A selection survives only if the new list contains it. With store 12 saved and only 10 and
    // 11 found, it is cleared and the user has to pick; otherwise `connectTgo` would send a store
    // that no row shows as selected.
    bool found = false;
    for (const Json& store : self->m_stores)
        found = found || (self->m_selectedStore && core::textAt(store, "id") == *self->m_selectedStore);
    if (!found)
        self->m_selectedStore.reset();
    self->m_step = 1;
}

QCoro::Task<void> MarketplaceConnectDialog::connectTgo(QPointer<MarketplaceConnectDialog> self)
{
    // The same condition that `refreshStores` uses for visibility: without a discovered list the
    // typed number counts, with one the selected row.
    QString store = self->m_stores.empty() ? self->m_storeId->text().trimmed() : self->m_selectedStore.value_or(QString());
    if (store.isEmpty())
        refuse(domain::mpText(QStringLiteral("store")) + QStringLiteral(" seçin."));
    const auto minutes = domain::marketplacePreparationMinutes(self->m_prep->text());
    if (!minutes)
        refuse(domain::mpText(QStringLiteral("preparationInvalid")));
    const QString supplier = self->m_account->text().trimmed();
    const auto credentials = domain::tgoCredentials(self->m_apiKey->text(), self->m_apiSecret->text());
    if (self->m_current) {
        // A question is asked only when an existing connection would get new keys, another account
        // or another store. Changing just the preparation time from 15 to 20 is saved without it.
        const bool changed = credentials || supplier != core::textAt(*self->m_current, "providerAccountId")
                             || store != core::textAt(*self->m_current, "externalStoreId");
        if (changed) {
            auto asking = confirmChange(self);
            const bool confirmed = co_await std::move(asking);
            if (!confirmed)
                co_return;
        }
    }
    Json body {{"provider", core::toStd(self->m_provider)}, {"providerAccountId", core::toStd(supplier)}};
    // Left out when no new keys were typed, so the body does not carry empty credentials.
    if (credentials)
        body["credentials"] = *credentials;
    // The cloud names the store from its own catalogue: the save carries the store's number only.
    body["externalStoreId"] = core::toStd(store);
    body["preparationMinutes"] = *minutes;
    auto saving = save(self, std::move(body));
    co_await std::move(saving);
    // Not reached when the save throws: the dialog then stays on the store step with the error
    // below it. After a save, the last page shows what the returned record says about the check.
    if (self)
        self->m_step = 2;
}

// Asks the cloud to test the saved connection again. The answer wraps the record in `connection`;
// if that is missing or empty, the old record stays and the banner does not change. Before a first
// save there is nothing to test and it ends quietly.
QCoro::Task<void> MarketplaceConnectDialog::retest(QPointer<MarketplaceConnectDialog> self)
{
    if (!self->m_current)
        co_return;
    QPointer<cloud::Workspace> workspace = self->m_workspace;
    if (!workspace)
        refuse(core::apiText::somethingWrong);
    const QString path = domain::marketplaceConnectionPath(*workspace, *self->m_current, QStringLiteral("test"));
    auto write = workspace->mutate(path, domain::connectionMutationBody(self->m_current, Json::object()));
    const Json answer = co_await std::move(write);
    if (!self)
        co_return;
    const Json& updated = core::field(answer, "connection");
    if (updated.is_object() && !updated.empty())
        self->m_current = updated;
}

// Writes only when something differs from the record, then moves on either way, so a user who
// reopens the dialog to see the code again does not cause a write. For a connection without a
// record it always saves, since that creates it.
QCoro::Task<void> MarketplaceConnectDialog::saveYemeksepeti(QPointer<MarketplaceConnectDialog> self)
{
    const auto minutes = domain::marketplacePreparationMinutes(self->m_prep->text());
    if (!minutes)
        refuse(domain::mpText(QStringLiteral("preparationInvalid")));
    const QString code = self->m_vendorCode->text().trimmed();
    // A reference into the dialog. It is read only before the wait for `save`, which may replace
    // the record or outlive the dialog; do not use it after that.
    const std::optional<Json>& record = self->m_current;
    const bool changed = !record || code != core::textAt(*record, "vendorCode").trimmed()
                         || *minutes != core::integerAt(*record, "preparationMinutes");
    if (changed) {
        Json body {{"provider", core::toStd(self->m_provider)}};
        // An empty code is left out for a new connection but sent for an existing one, because
        // there it can mean that the user has removed the old code.
        if (!code.isEmpty() || record)
            body["vendorCode"] = core::toStd(code);
        body["preparationMinutes"] = *minutes;
        auto saving = save(self, std::move(body));
        co_await std::move(saving);
    }
    if (self)
        self->m_step = 1;
}

// Sends the reference, asking first if an existing one would be replaced. The same reference as
// before goes to the last step without a question or a write.
QCoro::Task<void> MarketplaceConnectDialog::saveMigros(QPointer<MarketplaceConnectDialog> self)
{
    const QString reference = self->m_reference->text().trimmed();
    if (reference.isEmpty())
        refuse(domain::mpText(QStringLiteral("migrosReference")) + QStringLiteral(" girin."));
    // A copy and not a reference, because it is read again after the wait for the question.
    const std::optional<Json> record = self->m_current;
    if (!record || reference != core::textAt(*record, "externalStoreId").trimmed()) {
        if (record) {
            auto asking = confirmChange(self);
            const bool confirmed = co_await std::move(asking);
            if (!confirmed)
                co_return;
        }
        Json body {{"provider", core::toStd(self->m_provider)},
                   {"externalStoreId", core::toStd(reference)},
                   {"preparationMinutes", record ? core::integerAt(*record, "preparationMinutes") : 0}};
        auto saving = save(self, std::move(body));
        co_await std::move(saving);
    }
    if (self)
        self->m_step = 1;
}

// Fetches the whole list of connections and takes the row with the same id. If the row is no
// longer in the list, the known record stays. The fields are not refilled; only what `refresh`
// reads from the record changes, such as the code and the state.
QCoro::Task<void> MarketplaceConnectDialog::reread(QPointer<MarketplaceConnectDialog> self)
{
    if (!self->m_current)
        co_return;
    QPointer<cloud::Workspace> workspace = self->m_workspace;
    if (!workspace)
        refuse(core::apiText::somethingWrong);
    const QString id = core::textAt(*self->m_current, "id");
    auto request = workspace->api().request(domain::marketplaceConnectionsPath(*workspace));
    const Json answer = co_await std::move(request);
    if (!self)
        co_return;
    for (const Json& row : core::rows(answer)) {
        if (core::textAt(row, "id") == id) {
            self->m_current = row;
            break;
        }
    }
}

// Opens the dialog as a modal route and completes when that route closes. The result travels as an
// integer in a `QVariant`, the counterpart of the cast in `closeWith`; a route closed without a
// value reads as `none`.
QCoro::Task<MarketplaceConnectResult> showMarketplaceConnectDialog(QWidget* context, cloud::Workspace* workspace, QString provider,
                                                                   std::optional<Json> connection, MarketplaceConnectOptions options)
{
    auto* dialog = new MarketplaceConnectDialog(workspace, std::move(provider), std::move(connection), std::move(options));
    ui::RouteOptions routeOptions;
    routeOptions.kind = ui::RouteKind::dialog;
    routeOptions.name = QStringLiteral("marketplace-connect");
    routeOptions.barrierDismissible = false;
    routeOptions.maxWidth = kContentWidth + 12 + 2 * ui::currentTheme().dialogInset;
    const QPointer<MarketplaceConnectDialog> guard(dialog);
    // Escape and the system back never close the dialog themselves: it decides (held back while
    // busy, asked about while edited, and answering the saved result after a save).
    routeOptions.canPop = [guard] {
        if (guard)
            QTimer::singleShot(0, guard, [guard] {
                if (guard)
                    guard->requestClose();
            });
        return false;
    };
    ui::Route* route = ui::openModal(context, dialog, std::move(routeOptions));
    const std::optional<QVariant> result = co_await route->result();
    if (!result)
        co_return MarketplaceConnectResult::none;
    co_return static_cast<MarketplaceConnectResult>(result->toInt());
}

} // namespace features::marketplaces
