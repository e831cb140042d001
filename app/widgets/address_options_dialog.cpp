/*
 * Lets the user pick one value of an address level from a searchable list, or use the typed text
 * where the level permits it. `pickAddressOption` opens the dialog in a modal route and awaits the
 * route's result, which `closeWith` supplies. Options arrive asynchronously through `load`,
 * `runLoad` and `finishLoad`, and a serial number discards outdated answers. Loading, errors, rows
 * and search text are all turned into visible widgets by `refresh`, so a change to any of them has
 * to be followed by a call to it.
 */
#include "widgets/address_options_dialog.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "base/text.h"
#include "domain/address/address_draft.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace widgets {

namespace {

constexpr int kRowHeight = 38;
constexpr int kContentWidth = 400;
constexpr int kListHeight = 320;

// Decides for the hint, the empty text and the typed-value button alike, so the wording promises
// typing only where `typedAddressValue` can accept it.
bool takesTypedValue(int level)
{
    return level == domain::kNeighborhoodLevel || level == domain::kStreetLevel || level == domain::kBuildingNumberLevel;
}

QString searchHint(int level)
{
    // Tested first because `takesTypedValue` is also true for building numbers and would choose
    // the general wording.
    if (level == domain::kBuildingNumberLevel)
        return QStringLiteral("Numara ara veya yaz");
    if (takesTypedValue(level))
        return QStringLiteral("Listede ara veya yaz");
    return QStringLiteral("Listede ara");
}

QString emptyText(int level)
{
    if (level == domain::kBuildingNumberLevel)
        return QStringLiteral("Kayıtlı numara yok. Numarayı yazabilirsiniz.");
    if (takesTypedValue(level))
        return QStringLiteral("Listede yok. Adı yazıp kullanabilirsiniz.");
    return QStringLiteral("Bu seçim için sonuç bulunamadı.");
}

/// One option of the list: its label and a chevron; a press chooses it.
class OptionRow final : public QAbstractButton {
public:
    OptionRow(const QString& label, QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setText(label);
        setObjectName(QStringLiteral("address-option-") + label);
        setAccessibleName(label);
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (underMouse() || hasFocus())
            painter.fillRect(rect(), ui::palette::hover);
        painter.setPen(ui::palette::hairline);
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
        painter.setFont(ui::appFont(13, QFont::Medium));
        painter.setPen(ui::palette::ink);
        // The 32 pixels kept free on the right hold the chevron, which is 18 wide and starts 26
        // from the edge; longer labels are elided before reaching it.
        const QRect textBox = rect().adjusted(8, 0, -32, 0);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
        ui::paintIcon(painter, ui::Icon::chevronRight, QRectF(width() - 26, (height() - 18) / 2.0, 18, 18), ui::palette::faint);
    }
};

} // namespace

// Returns the trimmed search text when it may stand in for a listed option, else nothing. For a
// street, " A " trims to one character and is refused; as a building number, " 7 " gives "7"
// unless an option already has that label.
std::optional<QString> typedAddressValue(int level, const QString& search, bool loading, const std::vector<Json>& options)
{
    // While loading, `options` may be empty or outdated, so whether the text is already listed
    // can't be decided yet.
    if (!takesTypedValue(level) || loading)
        return std::nullopt;
    const QString typed = search.trimmed();
    const bool building = level == domain::kBuildingNumberLevel;
    if (typed.isEmpty() || typed.size() < (building ? 1 : 2) || typed.size() > (building ? 30 : 120))
        return std::nullopt;
    // The whole folded label must match here, whereas the row filter in `refresh` accepts a part.
    // Typing "12" beside "112" and "120" keeps both rows and still offers "12" as a typed value.
    const QString folded = core::searchKey(typed);
    for (const Json& option : options) {
        if (core::searchKey(core::textAt(option, "label").trimmed()) == folded)
            return std::nullopt;
    }
    return typed;
}

AddressOptionsDialog::AddressOptionsDialog(domain::AddressDraft* draft, int level, QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
    , m_level(level)
{
    setObjectName(QStringLiteral("address-options"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_search = new ui::AppSearchField(searchHint(level), [this](const QString& text) { setSearch(text); });
    m_search->setObjectName(QStringLiteral("address-search"));
    m_search->lineEdit()->setObjectName(QStringLiteral("address-search-input"));
    m_search->lineEdit()->setAccessibleName(searchHint(level));
    // The same upper limits as in `typedAddressValue`; change them together, or the field would
    // accept text that is never offered.
    if (level == domain::kNeighborhoodLevel || level == domain::kStreetLevel)
        m_search->lineEdit()->setMaxLength(120);
    else if (level == domain::kBuildingNumberLevel)
        m_search->lineEdit()->setMaxLength(30);
    column->addWidget(m_search);

    m_errorSlot = new QWidget();
    auto* errorColumn = new QVBoxLayout(m_errorSlot);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    m_errorLine.emplace(errorColumn);
    column->addWidget(m_errorSlot);

    m_loader = new ui::VelmoraLoader(28);
    m_loader->setObjectName(QStringLiteral("address-options-loading"));
    column->addWidget(m_loader, 0, Qt::AlignHCenter);

    m_list = new QWidget();
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The stretch stays last because `rebuildRows` inserts rows by index in front of it, which
    // keeps a short list at the top.
    m_rows->addStretch();
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("address-options-list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_list);
    scroll->setFixedHeight(kListHeight);
    m_scroll = scroll;
    column->addWidget(m_scroll);

    m_empty = ui::plainLabel(emptyText(level), ui::appFont(13, QFont::Medium), ui::palette::muted);
    m_empty->setObjectName(QStringLiteral("address-options-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setMinimumHeight(kListHeight / 2);
    column->addWidget(m_empty);

    m_useTyped = new ui::AppButton(QString(), {}, ui::ButtonTone::ghost);
    m_useTyped->setObjectName(QStringLiteral("use-typed-address"));
    m_useTyped->setLeadingIcon(ui::Icon::edit);
    column->addWidget(m_useTyped, 0, Qt::AlignLeft);

    refresh();
    load(false);
    // Runs when control is back in the event loop, after the constructor has returned. With `this`
    // as context the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, this, [this] { m_search->lineEdit()->setFocus(); });
}

AddressOptionsDialog::~AddressOptionsDialog() = default;

QSize AddressOptionsDialog::sizeHint() const
{
    return {kContentWidth, QWidget::sizeHint().height()};
}

// Starts a fetch and shows the loading state at once. The parameter hides the method of the same
// name, hence `this->refresh()` below; its value is handed on to the draft's `options`.
void AddressOptionsDialog::load(bool refresh)
{
    m_loading = true;
    m_error.reset();
    // Each load takes a new number, which makes the answers of earlier loads outdated.
    const quint64 serial = ++m_loadSerial;
    this->refresh();
    if (!m_draft) {
        finishLoad(serial, std::nullopt, core::apiText::somethingWrong);
        return;
    }
    core::fireAndForget(runLoad(QPointer<AddressOptionsDialog>(this), m_draft->options(m_level, refresh), serial), QStringLiteral("address options"));
}

// Awaits the options and passes on either the list or an error text. The dialog may be destroyed
// during the wait, so it is reached only through `self`, and only after the check at the end.
QCoro::Task<void> AddressOptionsDialog::runLoad(QPointer<AddressOptionsDialog> self, QCoro::Task<std::vector<Json>> task, quint64 serial)
{
    // Stays empty when the task throws, which tells `finishLoad` to leave the present rows alone.
    std::optional<std::vector<Json>> options;
    std::optional<QString> error;
    try {
        options = co_await std::move(task);
    } catch (const core::ApiException& failure) {
        error = failure.message();
    } catch (...) {
        error = core::reportFailure(u"address options");
    }
    if (self)
        self->finishLoad(serial, std::move(options), std::move(error));
}

void AddressOptionsDialog::finishLoad(quint64 serial, std::optional<std::vector<Json>> options, std::optional<QString> error)
{
    // If load 2 starts before load 1 answers, the answer numbered 1 is dropped here and loading
    // stays on until 2 arrives.
    if (serial != m_loadSerial)
        return;
    m_loading = false;
    m_error = std::move(error);
    // A failed retry keeps the list that was shown.
    if (options) {
        m_options = std::move(*options);
        rebuildRows();
    }
    refresh();
}

// Replaces all rows with one per option, in the order of `m_options`. New rows ignore the search
// text until `refresh` runs, as `finishLoad` does right afterwards.
void AddressOptionsDialog::rebuildRows()
{
    for (QWidget* row : m_rowViews) {
        m_rows->removeWidget(row);
        ui::dropWidget(row);
    }
    m_rowViews.clear();
    int index = 0;
    for (const Json& option : m_options) {
        auto* row = new OptionRow(core::textAt(option, "label"), m_list);
        // The click handler keeps its own copy, so it doesn't depend on `m_options`, which a later
        // load replaces.
        const Json chosen = option;
        QObject::connect(row, &QAbstractButton::clicked, this, [this, chosen] { closeWith(chosen); });
        m_rows->insertWidget(index++, row);
        m_rowViews.push_back(row);
    }
}

void AddressOptionsDialog::setSearch(const QString& text)
{
    m_searchText = text;
    refresh();
}

QStringList AddressOptionsDialog::visibleLabels() const
{
    QStringList labels;
    for (QWidget* row : m_rowViews) {
        // `isHidden` reports the row's own flag set by `refresh`, so the answer holds even while
        // the dialog or the list around it is not on screen.
        if (!row->isHidden())
            labels << static_cast<QAbstractButton*>(row)->text();
    }
    return labels;
}

void AddressOptionsDialog::refresh()
{
    const QString folded = core::searchKey(m_searchText);
    int visible = 0;
    for (QWidget* row : m_rowViews) {
        // Both sides are folded with the same key function before comparing; an empty search shows
        // every row.
        const bool shown = folded.isEmpty() || core::searchKey(static_cast<QAbstractButton*>(row)->text()).contains(folded);
        row->setHidden(!shown);
        visible += shown ? 1 : 0;
    }

    m_errorLine->syncText(m_error, [this](const QString& text) {
        // Retrying passes true to the draft, unlike the first load in the constructor.
        auto* line = new ui::ErrorLine(text, [this] { load(true); });
        line->setObjectName(QStringLiteral("address-options-error"));
        return line;
    });
    m_errorSlot->setVisible(m_error.has_value());

    // Exactly one of spinner, list and empty text shows. Loading with no visible row gives the
    // spinner; a finished load without error and without a visible row gives the empty text. After
    // an error the list area stays, even with no rows, so a failure is not presented as "no
    // results".
    const bool spinner = m_loading && visible == 0;
    const bool rows = !spinner && (m_loading || m_error || visible > 0);
    m_loader->setVisible(spinner);
    m_scroll->setVisible(rows);
    m_empty->setVisible(!spinner && !rows);

    const std::optional<QString> typed = typedAddressValue(m_level, m_searchText, m_loading, m_options);
    m_useTyped->setVisible(typed.has_value());
    if (typed) {
        m_useTyped->setLabel(
            (m_level == domain::kBuildingNumberLevel ? QStringLiteral("Bina no olarak kullan: ") : QStringLiteral("Listede yok, yazdığımı kullan: "))
            + *typed);
        // The handler holds the text as of this refresh, and each change of the search replaces
        // it. The result carries only a "label", so callers can't count on the other fields a
        // listed option may have.
        const QString value = *typed;
        m_useTyped->setOnPressed([this, value] { closeWith(Json {{"label", core::toStd(value)}}); });
    } else {
        m_useTyped->setOnPressed({});
    }
}

// Closes the surrounding route with the option wrapped in a `QVariant`, or with no value; outside
// a route it does nothing.
void AddressOptionsDialog::closeWith(std::optional<Json> option)
{
    if (ui::Route* route = ui::enclosingRoute(this))
        route->close(option ? std::optional<QVariant>(QVariant::fromValue(*option)) : std::nullopt);
}

QCoro::Task<std::optional<Json>> pickAddressOption(QWidget* context, domain::AddressDraft* draft, int level)
{
    // `level` is used directly as an index, so it must be a valid position in `addressLevels()`.
    const domain::AddressLevel& info = domain::addressLevels()[static_cast<std::size_t>(level)];
    auto* frame = new ui::DialogFrame(info.label + QStringLiteral(" Seçin"));
    frame->setObjectName(QStringLiteral("address-options-dialog"));
    auto* dialog = new AddressOptionsDialog(draft, level);
    frame->setContent(dialog);
    // The cancel handler may outlive the dialog, so it looks for the route through this guard.
    QPointer<AddressOptionsDialog> guard(dialog);
    auto* cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [guard] {
            if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
                route->close();
        },
        ui::ButtonTone::secondary);
    cancel->setObjectName(QStringLiteral("address-options-cancel"));
    frame->addAction(cancel);

    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("address-options");
    options.barrierDismissible = true;
    // The frame's inset on both sides is added so that the content itself keeps its full 400.
    options.maxWidth = kContentWidth + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    // Closing without a choice leaves no value, and the caller gets an empty result just as for a
    // value that isn't `Json`.
    if (!result || !result->canConvert<Json>())
        co_return std::nullopt;
    co_return result->value<Json>();
}

} // namespace widgets
