/*
 * Lets the user enter one stock movement, previews the level it leads to and sends it through the
 * store as a command. The pad and the physical keyboard both end in press(), which edits a single
 * input text; the quantity, the level after it and the permission to save are worked out from that
 * text and the store's current level each time. save() checks the entries and passes the sending
 * to startWrite(), while written() reports the new level and closes with true.
 * showStockMovementDialog() opens the dialog and turns that result into its own answer.
 */
#include "features/stock/stock_movement_dialog.h"

#include "base/async.h"
#include "base/money.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_store.h"
#include "pos/models/display_texts.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/keyboard_scroll.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace features::stock {

using pos::PosStockMovementKind;

namespace {

// Shared by the banner and by the error that save() sets, so both give the same reason.
const QString kReadOnlyText = QStringLiteral("Ana bilgisayara bağlı değilsiniz; stok hareketi girilemez.");

// Gives the symbol keys a spoken word, since the signs alone tell a screen reader user little.
// Digits are returned as they are.
QString keyAccessibleName(const QString& key)
{
    if (key == QStringLiteral("⌫"))
        return QStringLiteral("Sil");
    if (key == QStringLiteral("C"))
        return QStringLiteral("Temizle");
    if (key == QStringLiteral(","))
        return QStringLiteral("Virgül");
    return key;
}

} // namespace

// ----- the display

StockQuantityDisplay::StockQuantityDisplay(StockMovementDialog* dialog, QWidget* parent)
    : QFrame(parent)
    , m_dialog(dialog)
{
    setObjectName(QStringLiteral("stock-qty-display"));
    setAccessibleName(QStringLiteral("Miktar"));
    // A frame takes no keyboard focus by default. With this policy it can be reached by Tab and by
    // click, and so receives the typed digits.
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(56);
    setFrameShape(QFrame::StyledPanel);
    // The selectors use the object name set above, so the two must be changed together. The
    // thicker border on focus shows where typing goes.
    setStyleSheet(QStringLiteral("QFrame#stock-qty-display{background:%1;border:1px solid %2;border-radius:8px;}"
                                 "QFrame#stock-qty-display:focus{border:2px solid %3;}")
                      .arg(ui::css(ui::palette::surface), ui::css(ui::palette::strongLine), ui::css(ui::palette::brand)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("stock-qty-text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(ui::appFont(24, QFont::DemiBold));
    m_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_text, 1);
}

// The dialog decides first. Keys it does not want go to the base class, whose default is to ignore
// them, so that they travel on to the parent.
void StockQuantityDisplay::keyPressEvent(QKeyEvent* event)
{
    if (m_dialog && m_dialog->handleKey(event)) {
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// A click brings the focus back from the cost or note field, so that typed digits change the
// quantity again.
void StockQuantityDisplay::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QFrame::mousePressEvent(event);
}

// ----- the dialog

StockMovementDialog::StockMovementDialog(pos::client::PosStore* store, pos::PosStockItem card, PosStockMovementKind kind,
                                         pos::client::PosConnectionView* view, QWidget* parent)
    : ui::EditorDialog(parent)
    , m_store(store)
    , m_card(std::move(card))
    , m_kind(kind)
    , m_view(view)
{
    // Kind and card are fixed for the life of the dialog, so the title, the unit texts and the
    // presence of the cost field are settled here. What can change later is filled in by
    // refreshForm().
    setObjectName(QStringLiteral("stock-movement-dialog"));
    setMaximumWidth(420);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    outer->addWidget(new ui::KeyboardSafeScroll(content));

    // Title line.
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    titleRow->addWidget(new ui::IconView(stockKindIcon(kind), 22, ui::palette::brand), 0, Qt::AlignTop);
    auto* title = new ui::WrappedText(stockKindTitle(kind) + QStringLiteral(" · ") + m_card.name, 2);
    title->setObjectName(QStringLiteral("stock-movement-title"));
    title->setFont(ui::appFont(18, QFont::Bold));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    m_current = ui::plainLabel(QString(), ui::appFont(13, QFont::Medium), ui::palette::muted);
    m_current->setObjectName(QStringLiteral("stock-movement-current"));
    column->addWidget(m_current);

    m_notStarted = new ui::WrappedText();
    m_notStarted->setObjectName(QStringLiteral("stock-movement-not-started"));
    m_notStarted->setColour(ui::toneColours(ui::StatusTone::warning).foreground);
    column->addWidget(m_notStarted);

    const QString unit = pos::labelOf(m_card.unit);
    column->addWidget(ui::plainLabel((kind == PosStockMovementKind::count ? QStringLiteral("Sayılan miktar (") : QStringLiteral("Miktar (")) + unit
                                         + QLatin1Char(')'),
                                     ui::appFont(12, QFont::DemiBold), ui::palette::muted));
    m_display = new StockQuantityDisplay(this);
    column->addWidget(m_display);

    // Keypad.
    auto* pad = new QGridLayout();
    pad->setSpacing(8);
    // The bottom left key depends on the unit: a comma where decimals are allowed, otherwise a key
    // that clears the input.
    const QString left = stockUnitAllowsDecimals(m_card.unit) ? QStringLiteral(",") : QStringLiteral("C");
    const QStringList keys {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                            QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), left,
                            QStringLiteral("0"), QStringLiteral("⌫")};
    const QPointer<StockMovementDialog> self(this);
    // Three keys to a row: index 9, the unit-dependent key, lands in row 3, column 0, and index
    // 10, the zero, in row 3, column 1.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString key = keys[i];
        // The backspace key shows an icon instead of text, but still passes its sign to press().
        const bool back = key == QStringLiteral("⌫");
        auto* button = new ui::AppButton(
            back ? QString() : key,
            [self, key] {
                if (self)
                    self->press(key);
            },
            ui::ButtonTone::secondary);
        if (back)
            button->setLeadingIcon(ui::Icon::backspace);
        button->setObjectName(QStringLiteral("stock-key-") + key);
        button->setAccessibleName(keyAccessibleName(key));
        // Pad keys must not take the focus. If they did, a tap would move it off the display and
        // the physical keyboard would stop editing the quantity.
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumHeight(56);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pad->addWidget(button, int(i / 3), int(i % 3));
        m_keys.append(button);
    }
    column->addLayout(pad);

    // Only incoming stock has a cost. The other kinds get no such field, which is why later code
    // tests m_cost before using it.
    if (kind == PosStockMovementKind::stockIn) {
        ui::AppTextField::Options cost;
        cost.label = QStringLiteral("Birim maliyet (TL / ") + unit + QLatin1Char(')');
        cost.optional = true;
        cost.hint = QStringLiteral("örn. 45,50");
        cost.fieldKey = QStringLiteral("stock-cost");
        cost.maxLength = 20;
        m_cost = new ui::AppTextField(std::move(cost));
        column->addWidget(m_cost);
    }
    ui::AppTextField::Options note;
    note.label = QStringLiteral("Not");
    note.optional = true;
    note.maxLength = 80;
    note.fieldKey = QStringLiteral("stock-note");
    // Enter in the note saves directly, without the save button, so save() has to check everything
    // itself.
    note.onSubmitted = [self](const QString&) {
        if (self)
            self->save();
    };
    m_note = new ui::AppTextField(std::move(note));
    column->addWidget(m_note);

    m_preview = new QFrame();
    m_preview->setObjectName(QStringLiteral("stock-preview"));
    auto* previewRow = new QHBoxLayout(m_preview);
    previewRow->setContentsMargins(12, 10, 12, 10);
    m_previewText = new QLabel();
    m_previewText->setObjectName(QStringLiteral("stock-preview-text"));
    m_previewText->setTextFormat(Qt::PlainText);
    m_previewText->setFont(ui::appFont(14, QFont::DemiBold));
    previewRow->addWidget(m_previewText, 1);
    column->addWidget(m_preview);

    m_readOnly = new ui::InlineBanner(kReadOnlyText, ui::StatusTone::warning);
    m_readOnly->setObjectName(QStringLiteral("stock-movement-read-only"));
    column->addWidget(m_readOnly);

    addFooter(column, QStringLiteral("stock-movement"), {}, FooterLayout::halves);

    // The level can move while the dialog is open, through a sale for instance; the current level
    // and the preview then follow.
    if (m_store)
        connect(m_store, &pos::client::PosStore::changed, this, [this] { refresh(); });
    if (m_view)
        connect(m_view, &pos::client::PosConnectionView::changed, this, [this] { refresh(); });
    refresh();
}

// Without a connection view the store alone decides. With one, its state must be hub too.
bool StockMovementDialog::canWrite() const
{
    if (!m_store || !m_store->hubApi() || m_store->dataSource() != pos::client::PosDataSource::hub)
        return false;
    return !m_view || m_view->state() == pos::client::PosConnectionState::hub;
}

// Read from the store on each call and never kept, so the preview works with the latest level.
// Without a store it is 0.
qint64 StockMovementDialog::currentLevel() const
{
    return m_store ? m_store->stockLevelMilli(m_card.id) : 0;
}

std::optional<qint64> StockMovementDialog::quantity() const
{
    return parseStockInput(m_input, m_card.unit);
}

// A count may be zero, because an empty shelf is a valid finding. The other kinds need more than
// zero: an input of 0 passes for a count and is refused for waste.
bool StockMovementDialog::quantityOk() const
{
    const std::optional<qint64> q = quantity();
    if (!q)
        return false;
    return m_kind == PosStockMovementKind::count ? *q >= 0 : *q > 0;
}

// Empty until the quantity is acceptable; past that check quantity() is known to hold a value and
// can be dereferenced.
std::optional<qint64> StockMovementDialog::levelAfter() const
{
    if (!quantityOk())
        return std::nullopt;
    return stockLevelAfter(currentLevel(), m_kind, *quantity());
}

// The one place where the input text changes. stockInputPress() returns the new text under the
// unit's rules, and an unchanged text means the key had no effect, so an error on show stays. A
// real change clears it.
void StockMovementDialog::press(const QString& key)
{
    if (busy())
        return;
    const QString next = stockInputPress(m_input, key, m_card.unit);
    if (next == m_input)
        return;
    m_input = next;
    setError(std::nullopt);
}

// Returns whether the key was used up. During a write it claims each key press, so that nothing
// typed then changes the input or travels on to the parent.
bool StockMovementDialog::handleKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    if (busy())
        return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
        press(QStringLiteral("⌫"));
        return true;
    case Qt::Key_Delete:
        // Delete clears the whole input for any unit, also where the pad offers a comma in place
        // of the clear key.
        press(QStringLiteral("C"));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        save();
        return true;
    default:
        break;
    }
    const QString text = event->text();
    // Both comma and point are let through and press() applies the unit's rules. The length test
    // keeps out keys without text, such as the arrows.
    if (text.size() == 1 && QStringLiteral("0123456789,.").contains(text[0])) {
        press(text);
        return true;
    }
    return false;
}

// Enter in the display or the note comes here even when saving is not possible, so the conditions
// are tested again. The order sets which message appears: connection first, then quantity, then
// cost.
void StockMovementDialog::save()
{
    if (busy())
        return;
    if (!canWrite()) {
        setError(kReadOnlyText);
        return;
    }
    if (!quantityOk()) {
        setError(m_kind == PosStockMovementKind::count ? QStringLiteral("Sayılan miktarı yazın.") : QStringLiteral("Miktarı yazın."));
        return;
    }
    // A blank cost is sent as none, while text that cannot be read stops the save instead of being
    // dropped. The bounds are in kurus, 100 to the lira: 45,50 TL is 4550, and the upper limit of
    // 1000000000 is 10 million lira.
    std::optional<qint64> cost;
    if (m_kind == PosStockMovementKind::stockIn && m_cost && !m_cost->text().trimmed().isEmpty()) {
        cost = core::parseKurus(m_cost->text().trimmed());
        if (!cost || *cost < 0 || *cost > 1000000000LL) {
            setError(QStringLiteral("Birim maliyeti TL olarak yazın (örn. 45,50)."));
            return;
        }
    }
    // The command is complete before the write starts and the lambda holds its own copy, so
    // nothing read from the fields later can alter what is sent.
    pos::PosCommand command = pos::stockMovementRecorded(m_card.id, m_kind, *quantity(), m_note->text(), cost);
    const QPointer<pos::client::PosStore> store = m_store;
    startWrite([store, command] { return send(store, command); }, QStringLiteral("stock movement"));
}

// Uses no member of the dialog, only its arguments, and so does not depend on the dialog while it
// waits.
QCoro::Task<bool> StockMovementDialog::send(QPointer<pos::client::PosStore> store, pos::PosCommand command)
{
    // A store that has gone away ends as a failure, not as a false result.
    if (!store)
        throw std::runtime_error("no store");
    auto sending = store->sendCommand(std::move(command));
    // A failed sending throws out of this wait, so true is returned only once the command has gone
    // through.
    co_await std::move(sending);
    co_return true;
}

void StockMovementDialog::written()
{
    // Read again after the write, so the message gives the level the store now holds rather than
    // the one previewed.
    const qint64 level = m_store ? m_store->stockLevelMilli(m_card.id) : 0;
    // Shown before close(), while the dialog can still serve as its context.
    pos::kit::PosFeedback(this).show(stockSavedText(m_kind, m_card.format(level)), ui::StatusTone::success);
    close(QVariant(true));
}

QString StockMovementDialog::failureMessage(QStringView what, std::exception_ptr failure) const
{
    return pos::reportPosFailure(what, failure);
}

void StockMovementDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const QPointer<StockQuantityDisplay> display(m_display);
    // Runs on the next turn of the event loop, once the showing is done, so that the display ends
    // up with the focus and digits can be typed at once. With the display as context the call is
    // dropped if the display is destroyed first.
    QTimer::singleShot(0, m_display, [display] {
        if (display)
            display->setFocus(Qt::OtherFocusReason);
    });
}

// Leaves out the cost, which save() checks. A cost that cannot be read therefore brings up a
// message instead of a disabled button.
bool StockMovementDialog::canSave() const
{
    return canWrite() && quantityOk();
}

void StockMovementDialog::refreshForm()
{
    const qint64 level = currentLevel();
    const QString unit = pos::labelOf(m_card.unit);
    m_current->setText(QStringLiteral("Şu an: ") + m_card.format(level));

    const std::optional<pos::PosStockLevel> stored = m_store ? m_store->stockLevel(m_card.id) : std::nullopt;
    // Applies to incoming stock when the level is already below zero and no start is recorded, as
    // when sales took 3 from a card that never had an entry. The text then explains the negative
    // figure.
    const bool notStarted = m_kind == PosStockMovementKind::stockIn && level < 0 && (!stored || !stored->startedAt);
    m_notStarted->setVisible(notStarted);
    if (notStarted)
        m_notStarted->setText(stockSoldBeforeEntryText(m_card, level));

    // With nothing typed a faint zero stands in; m_input itself stays empty, so the first digit
    // does not follow a zero.
    if (m_input.isEmpty()) {
        m_display->textLabel()->setText(QStringLiteral("0 ") + unit);
        m_display->textLabel()->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::palette::faint)));
    } else {
        m_display->textLabel()->setText(m_input + QLatin1Char(' ') + unit);
        m_display->textLabel()->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::palette::ink)));
    }

    const bool writable = canWrite();
    // Entries are locked during a write as well as without a connection. What was typed is kept in
    // both cases.
    const bool editable = writable && !busy();
    for (ui::AppButton* key : std::as_const(m_keys))
        key->setEnabled(editable);
    if (m_cost)
        m_cost->setFieldEnabled(editable);
    m_note->setFieldEnabled(editable);

    const std::optional<qint64> after = levelAfter();
    // A level below zero does not stop the save, since quantityOk() does not look at it. It only
    // turns the preview to the danger colours and adds a remark. Without a quantity the preview
    // shows a dash and keeps the normal colours.
    const bool negative = after && *after < 0;
    QString preview = QStringLiteral("Yeni stok: ") + (after ? m_card.format(*after) : QStringLiteral("—"));
    if (negative)
        preview += QStringLiteral(" (eksiye düşer)");
    m_previewText->setText(preview);
    const ui::ToneColours colours = ui::toneColours(negative ? ui::StatusTone::danger : ui::StatusTone::success);
    m_preview->setStyleSheet(QStringLiteral("QFrame#stock-preview{background:%1;border-radius:8px;}").arg(ui::css(colours.background)));
    m_previewText->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(colours.foreground)));

    m_readOnly->setVisible(!writable);
}

QCoro::Task<bool> showStockMovementDialog(QWidget* context, pos::client::PosConnectionView* view, pos::PosStockItem card,
                                          pos::PosStockMovementKind kind, pos::client::PosStore* store)
{
    auto* dialog = new StockMovementDialog(store, std::move(card), kind, view);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("stock-movement-dialog");
    options.maxWidth = 420;
    ui::Route* route = ui::openModal(context, pos::kit::rescopePos(context, dialog), std::move(options));
    // Waits until the route is finished. A route that ends without a value counts as false, so
    // callers get true only for a result that says so, such as the one written() gives.
    const std::optional<QVariant> result = co_await route->result();
    co_return result && result->toBool();
}

} // namespace features::stock
