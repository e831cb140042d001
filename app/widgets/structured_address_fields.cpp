/*
 * Edits a delivery address held in a domain::AddressDraft: selectable levels, three free text
 * fields and a row telling whether the map position is known. The draft is the single source of
 * truth: choices, typed text and pins are written to it, and its changed signal brings refresh,
 * which copies the state back into the widgets. Dialogs for levels and pins run as coroutines that
 * remember the draft's generation and drop their answer if it has moved on. The draft isn't owned
 * and may be missing or destroyed first. The extra texts are the exception to refresh: they are
 * reloaded only by reloadFromDraft.
 */
#include "widgets/structured_address_fields.h"

#include "base/async.h"
#include "domain/address/address_draft.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/icons.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/address_options_dialog.h"
#include "widgets/pin_picker_service.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace widgets {

namespace {

// The limit itself counts as wide: 380 pixels give two columns and 379 give one.
constexpr int kTwoColumnWidth = 380;

// One free text field. The key names the value in the draft and also builds the widget's names; it
// is read as Latin-1, while the caption holds Turkish letters and is read as UTF-8.
struct ExtraField {
    const char* key;
    const char* caption;
    int maxLength;
};

// The order is shared: an index here is the same index in m_extras, and placeFields lays the
// fields out by it. Moving an entry moves its field in the grid.
const std::array<ExtraField, 3>& extraFields()
{
    static const std::array<ExtraField, 3> fields {{
        {"apartmentNumber", "Daire No", 30},
        {"buildingName", "Apartman / Bina Adı", 120},
        {"additionalText", "Kat ve Ek Adres Bilgisi", 300},
    }};
    return fields;
}

// The level is used as an index without a check, so it must be a valid one. The building number
// has its own text because it may also be typed; the others get their label followed by "seçin".
QString placeholderOf(int level)
{
    if (level == domain::kBuildingNumberLevel)
        return QStringLiteral("Seçin veya yazın");
    return domain::addressLevels()[static_cast<std::size_t>(level)].label + QStringLiteral(" seçin");
}

/// The tap target of a level: the value (or its placeholder) and an expand mark.
class SelectorBox final : public QAbstractButton {
public:
    explicit SelectorBox(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The box takes the width it is given but keeps the height from sizeHint.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // setText does nothing when the text is unchanged, so the explicit update is needed for a
    // change of the placeholder state alone.
    void setShown(const QString& text, bool placeholder)
    {
        m_placeholder = placeholder;
        setText(text);
        update();
    }

    // One line of text plus the padding above and below: a 20 pixel line with 12 pixels of padding
    // gives 44. The font must be the one paintEvent draws with, or the text may not fit.
    [[nodiscard]] QSize sizeHint() const override
    {
        return {160, QFontMetrics(ui::appFont(ui::TextStyle::bodyLarge)).height() + 2 * ui::currentTheme().inputPadV};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(ui::appFont(ui::TextStyle::bodyLarge));
        // A disabled box is drawn as faint as a placeholder, even when it holds a value.
        painter.setPen(!isEnabled() || m_placeholder ? ui::palette::faint : ui::palette::ink);
        // The 32 pixels kept free on the right hold the icon: it starts 28 pixels from the edge
        // and is 20 wide, which leaves 4 pixels to the text and 8 to the edge. Longer text is cut
        // with an ellipsis at the same width.
        const QRect textBox = rect().adjusted(ui::currentTheme().inputPadH, 0, -32, 0);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, painter.fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
        ui::paintIcon(painter, ui::Icon::chevronDown, QRectF(width() - 28, (height() - 20) / 2.0, 20, 20),
                      isEnabled() ? ui::palette::muted : ui::palette::faint);
    }

private:
    bool m_placeholder = true;
};

} // namespace

// Works out the position row from the draft alone and changes nothing, so it can be called at each
// refresh. Entrance mode follows the draft's pinRequired; the other mode judges by completeness
// and by how exact the point is.
AddressPinStatus addressPinStatus(const domain::AddressDraft& draft, bool entranceMode)
{
    AddressPinStatus status;
    const bool hasPoint = draft.point.has_value();
    if (entranceMode) {
        const bool required = draft.pinRequired();
        status.warning = required;
        // A point without a building number means the user has two ways on: choose the number or
        // mark the map. refresh then keeps the map button from looking like the main step.
        status.buildingHint = required && hasPoint && draft.value(QStringLiteral("buildingNumber")).isEmpty();
        // The missing point is tested first, since the other two texts speak of an address that
        // already has one.
        if (required) {
            if (!hasPoint)
                status.text = QStringLiteral("Bu adresin konumu listede yok. Girişi haritada işaretleyin.");
            else if (status.buildingHint)
                status.text = QStringLiteral("Bina no seçin ya da girişi haritada işaretleyin.");
            else
                status.text = QStringLiteral("Bu binanın konumu listede yok. Girişi haritada işaretleyin.");
        } else if (!hasPoint) {
            status.text = QStringLiteral("Konum için sokak seçin.");
        } else if (draft.manualPin) {
            status.text = QStringLiteral("Konum haritada işaretlendi.");
        } else {
            status.text = QStringLiteral("Konum adres listesinden alındı.");
        }
        // The button is left out only when the point is exact and not set by hand. A complete
        // address with a manual pin keeps it, labelled for correcting, even if exactPoint is also
        // set.
        status.mapButton = draft.complete() && !(hasPoint && draft.exactPoint && !draft.manualPin);
        status.mapButtonLabel = draft.manualPin ? QStringLiteral("Haritada düzelt") : QStringLiteral("Haritada işaretle");
    } else {
        // Warns in two cases: the address is complete but has no point, or its point is neither
        // exact nor set by hand. An incomplete address without a point isn't a warning yet.
        status.warning = (draft.complete() && !hasPoint) || (hasPoint && !draft.manualPin && !draft.exactPoint);
        // The order matters: needsPin is asked before the plain lack of a point, otherwise the
        // user would be told to choose a street when a pin is what is missing.
        if (draft.needsPin())
            status.text = QStringLiteral("Bu adres listede yok. Teslimat noktasını haritada işaretleyin.");
        else if (!hasPoint)
            status.text = QStringLiteral("Konum için sokak seçin.");
        else if (draft.manualPin)
            status.text = QStringLiteral("Konum haritada işaretlendi.");
        else if (!draft.exactPoint)
            status.text = QStringLiteral("Konum sokağın ortası. Girişi haritada işaretleyin.");
        else
            status.text = QStringLiteral("Konum adres listesinden alındı.");
        status.mapButton = draft.complete();
        // Here an existing point of either kind is something to correct, whereas entrance mode
        // uses that label for manual pins alone.
        status.mapButtonLabel = hasPoint ? QStringLiteral("Haritada düzelt") : QStringLiteral("Haritada işaretle");
    }
    // A warning outweighs an existing point, so an inexact position isn't shown as a success.
    status.tone = status.warning ? ui::StatusTone::warning : (hasPoint ? ui::StatusTone::success : ui::StatusTone::neutral);
    return status;
}

// --- AddressLevelField -----------------------------------------------------------------------

AddressLevelField::AddressLevelField(int level, std::function<void()> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_level(level)
{
    // The level indexes the table directly and must be below domain::kAddressLevelCount.
    const domain::AddressLevel& info = domain::addressLevels()[static_cast<std::size_t>(level)];
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new ui::FieldLabel(info.label, level == domain::kBuildingNumberLevel));
    auto* box = new SelectorBox();
    box->setObjectName(QStringLiteral("select-") + info.key);
    box->setAccessibleName(info.label);
    QObject::connect(box, &QAbstractButton::clicked, this, [onSelect] {
        if (onSelect)
            onSelect();
    });
    // setValue casts this pointer back to SelectorBox, so it must not be set to another kind of
    // button.
    m_target = box;
    m_decoration = new ui::InputDecoration(box);
    column->addWidget(m_decoration);
    // Gives the new field its placeholder and its first object name.
    setValue(QString());
}

// Shows a value, or the placeholder when it is empty. The object name contains the value, so code
// that looks a field up by name must use the current one.
void AddressLevelField::setValue(const QString& value)
{
    const domain::AddressLevel& info = domain::addressLevels()[static_cast<std::size_t>(m_level)];
    // The stored value starts out empty, so the first call with an empty value would not count as
    // a change; the missing object name makes it one.
    const bool changed = value != m_value || objectName().isEmpty();
    m_value = value;
    static_cast<SelectorBox*>(m_target)->setShown(value.isEmpty() ? placeholderOf(m_level) : value, value.isEmpty());
    // The value alone is announced: with a placeholder on show the description is empty.
    m_target->setAccessibleDescription(value);
    if (changed) {
        // A new value makes a fresh field: an old validation message goes with the old value.
        setObjectName(QStringLiteral("address-") + info.key + QLatin1Char('-') + value);
        m_decoration->setErrorText(QString());
    }
}

// Affects only whether the box can be pressed. The value stays, and validate still checks it.
void AddressLevelField::setActive(bool active)
{
    m_target->setEnabled(active);
}

// Levels up to kStreetLevel need a value; those after it, such as the building number, pass even
// when empty. The message is set or cleared on each call, so an old one doesn't stay after the
// field has become valid.
bool AddressLevelField::validate()
{
    if (m_level > domain::kStreetLevel || !m_value.isEmpty()) {
        m_decoration->setErrorText(QString());
        return true;
    }
    m_decoration->setErrorText(domain::addressLevels()[static_cast<std::size_t>(m_level)].label + QStringLiteral(" seçin."));
    return false;
}

// Returns the placeholder when no value is set, so the text alone doesn't tell whether the level
// is filled.
QString AddressLevelField::shownText() const
{
    return m_target->text();
}

QString AddressLevelField::errorText() const
{
    return m_decoration->errorText();
}

// --- StructuredAddressFields -----------------------------------------------------------------

StructuredAddressFields::StructuredAddressFields(domain::AddressDraft* draft, bool entranceMode, QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
    , m_entranceMode(entranceMode)
{
    setObjectName(QStringLiteral("structured-address"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The banner starts without text; refresh hides it or puts one with the draft's notice in its
    // place.
    m_notice = new ui::InlineBanner(QString(), ui::StatusTone::warning);
    m_notice->setObjectName(QStringLiteral("address-notice"));
    column->addWidget(m_notice);

    m_grid = new QWidget();
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(12);
    m_gridLayout->setVerticalSpacing(12);
    // The level is captured by value, as the loop variable is gone when the click comes. The
    // fields have no parent yet; placeFields gives them one by adding them to the grid.
    for (int level = 0; level < domain::kAddressLevelCount; ++level)
        m_levels[static_cast<std::size_t>(level)] = new AddressLevelField(level, [this, level] { select(level); });
    for (std::size_t i = 0; i < extraFields().size(); ++i) {
        const ExtraField& extra = extraFields()[i];
        const QString key = QString::fromLatin1(extra.key);
        ui::AppTextField::Options options;
        options.label = QString::fromUtf8(extra.caption);
        options.optional = true;
        options.maxLength = extra.maxLength;
        options.initialValue = draft ? draft->value(key) : QString();
        options.fieldKey = QStringLiteral("extra-") + key;
        // The draft belongs to someone else and may be destroyed before the field, so typing goes
        // through a guarded pointer and is then ignored.
        QPointer<domain::AddressDraft> guard(draft);
        options.onChanged = [guard, key](const QString& text) {
            if (guard)
                guard->update(key, text);
        };
        auto* field = new ui::AppTextField(options);
        field->setObjectName(QStringLiteral("extra-field-") + key);
        field->lineEdit()->setAccessibleName(options.label);
        m_extras[i] = field;
    }
    column->addWidget(m_grid);

    m_location = new QWidget();
    m_location->setObjectName(QStringLiteral("address-location"));
    auto* locationRow = new QHBoxLayout(m_location);
    locationRow->setContentsMargins(0, 0, 0, 0);
    locationRow->setSpacing(10);
    m_locationIcon = new ui::IconView(ui::Icon::locationOff, 20, ui::palette::muted);
    locationRow->addWidget(m_locationIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_locationText = new ui::ElidedLabel(QString());
    m_locationText->setObjectName(QStringLiteral("address-full-text"));
    m_locationText->setFont(ui::appFont(13, QFont::DemiBold));
    texts->addWidget(m_locationText);
    m_pinState = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted);
    m_pinState->setObjectName(QStringLiteral("address-pin-state"));
    m_pinState->setWordWrap(true);
    texts->addWidget(m_pinState);
    locationRow->addLayout(texts, 1);
    // Label, tone and action are left empty here, because refresh sets them from the draft's
    // state.
    m_mapButton = new ui::AppButton(QString(), {}, ui::ButtonTone::secondary);
    m_mapButton->setObjectName(QStringLiteral("address-pin"));
    m_mapButton->setButtonSize(ui::ButtonSize::small);
    m_mapButton->setLeadingIcon(ui::Icon::editLocation);
    locationRow->addWidget(m_mapButton, 0, Qt::AlignVCenter);
    column->addWidget(m_location);

    // The grid is empty until this first call. The current width picks the columns, and a later
    // resize corrects them.
    placeFields();
    // With this widget as context the connection ends when either side is destroyed.
    if (draft)
        connect(draft, &domain::AddressDraft::changed, this, [this] { refresh(); });
    refresh();
}

StructuredAddressFields::~StructuredAddressFields() = default;

// Finds the field through the key's position in extraFields; an unknown key gives null, which the
// caller must expect.
ui::AppTextField* StructuredAddressFields::extraField(const QString& key) const
{
    for (std::size_t i = 0; i < extraFields().size(); ++i) {
        if (key == QLatin1String(extraFields()[i].key))
            return m_extras[i];
    }
    return nullptr;
}

// Only stores the switch. refresh combines it with the draft's own rules, so enabling the form
// doesn't open a level that can't be selected yet.
void StructuredAddressFields::setFieldsEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    refresh();
}

// The form keeps the check and may outlive these fields. Once they are gone the check passes, so
// that it doesn't block the form.
void StructuredAddressFields::attachTo(ui::Form& form)
{
    QPointer<StructuredAddressFields> self(this);
    form.add([self] { return !self || self->validate(); });
}

bool StructuredAddressFields::validate()
{
    bool valid = true;
    // The field's check stands before the && so that it runs for each level and all messages
    // appear at once. The other way round, the first failure would skip the rest.
    for (AddressLevelField* field : m_levels)
        valid = field->validate() && valid;
    return valid;
}

// Needed after the draft was filled from outside: refresh doesn't write the extra texts, so they
// would keep their old content. Without a draft they are cleared.
void StructuredAddressFields::reloadFromDraft()
{
    for (std::size_t i = 0; i < extraFields().size(); ++i)
        m_extras[i]->setText(m_draft ? m_draft->value(QString::fromLatin1(extraFields()[i].key)) : QString());
    refresh();
}

void StructuredAddressFields::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFields();
}

// Runs on each resize, so it returns at once while the number of columns stays the same.
void StructuredAddressFields::placeFields()
{
    const int wanted = width() >= kTwoColumnWidth ? 2 : 1;
    if (wanted == m_columns)
        return;
    m_columns = wanted;
    // In table order: İl, İlçe; Mahalle, Cadde / Sokak; Bina No, Daire No; Apartman, Kat ve Ek.
    const std::array<QWidget*, 8> cells {m_levels[0], m_levels[1], m_levels[2], m_levels[3], m_levels[4], m_extras[0], m_extras[1], m_extras[2]};
    // All cells are taken out before any is added again, so no cell is in the grid twice. On the
    // first run there is nothing to remove.
    for (QWidget* cell : cells)
        m_gridLayout->removeWidget(cell);
    // The index gives the place row by row. Index 5, the apartment number, is in row 2, column 1
    // with two columns, and in row 5, column 0 with one.
    for (int i = 0; i < static_cast<int>(cells.size()); ++i)
        m_gridLayout->addWidget(cells[static_cast<std::size_t>(i)], i / wanted, i % wanted, Qt::AlignTop);
    // In one-column mode the second column loses its stretch; otherwise it would still claim half
    // the width while empty.
    for (int c = 0; c < 2; ++c)
        m_gridLayout->setColumnStretch(c, c < wanted ? 1 : 0);
}

// Brings the widgets in line with the draft and the enabled switch. It may run at any time after
// the constructor has built them, also without a draft: the levels are then empty and inactive and
// the position row is hidden.
void StructuredAddressFields::refresh()
{
    const domain::AddressDraft* draft = m_draft;
    m_notice->setVisible(draft && draft->notice.has_value());
    // The banner is replaced only when the text differs, not at each change of the draft.
    if (draft && draft->notice && m_notice->text() != *draft->notice) {
        auto* replacement = new ui::InlineBanner(*draft->notice, ui::StatusTone::warning);
        replacement->setObjectName(QStringLiteral("address-notice"));
        // The returned layout item belongs to the caller and is deleted here; the old banner
        // itself is dropped separately on the next line.
        delete static_cast<QVBoxLayout*>(layout())->replaceWidget(m_notice, replacement);
        ui::dropWidget(m_notice);
        m_notice = replacement;
    }

    for (int level = 0; level < domain::kAddressLevelCount; ++level) {
        AddressLevelField* field = m_levels[static_cast<std::size_t>(level)];
        field->setValue(draft ? draft->value(domain::addressLevels()[static_cast<std::size_t>(level)].key) : QString());
        // The tests run from left to right, so canSelect isn't called without a draft.
        field->setActive(m_enabled && draft && draft->canSelect(level));
    }
    // Only the enabled state is set. Rewriting the text here could disturb the user's typing,
    // which itself updates the draft.
    for (ui::AppTextField* extra : m_extras)
        extra->setFieldEnabled(m_enabled);

    const QString fullText = draft ? draft->fullText() : QString();
    m_location->setVisible(!fullText.isEmpty());
    // Nothing below matters while the row is hidden, and draft may be null up to this point.
    if (!draft || fullText.isEmpty())
        return;
    const AddressPinStatus status = addressPinStatus(*draft, m_entranceMode);
    m_locationText->setText(fullText);
    m_pinState->setText(status.text);
    // Text and icon share this colour: warning first, then success if there is a point, else
    // muted.
    const QColor colour = status.warning ? ui::toneColours(ui::StatusTone::warning).foreground
                                         : (draft->point ? ui::toneColours(ui::StatusTone::success).foreground : ui::palette::muted);
    ui::setTextColour(m_pinState, colour);
    m_locationIcon->setIcon(draft->point ? ui::Icon::place : ui::Icon::locationOff);
    m_locationIcon->setColour(colour);
    m_mapButton->setVisible(status.mapButton);
    m_mapButton->setLabel(status.mapButtonLabel);
    // The button stands out only when marking the map is the one way on. If choosing a building
    // number would also do, it stays secondary.
    m_mapButton->setTone(status.warning && !status.buildingHint ? ui::ButtonTone::primary : ui::ButtonTone::secondary);
    // Without a pin dialog to open the button would do nothing: it is then inactive and says so.
    const bool canPin = PinPickerService::current() != nullptr;
    // An empty function takes the action away, both for disabled fields and without a picker.
    m_mapButton->setOnPressed(m_enabled && canPin ? std::function<void()>([this] { pin(); }) : std::function<void()>());
    m_mapButton->setToolTip(canPin ? QString() : QStringLiteral("Harita açılamadı."));
    m_mapButton->setAccessibleDescription(m_mapButton->toolTip());
}

// The conditions are tested again at the click, since they may have changed since the last
// refresh. The generation is read before the dialog opens, as the mark its answer is compared
// with.
void StructuredAddressFields::select(int level)
{
    if (!m_enabled || !m_draft || !m_draft->canSelect(level))
        return;
    core::fireAndForget(runSelect(QPointer<StructuredAddressFields>(this), m_draft, level, m_draft->generation), QStringLiteral("address level"));
}

// Takes everything by value, so it doesn't depend on the caller's variables after the wait. If
// generation was 7 at the click and is 8 when the dialog closes, the answer is dropped.
QCoro::Task<void> StructuredAddressFields::runSelect(QPointer<StructuredAddressFields> self, QPointer<domain::AddressDraft> draft, int level,
                                                     quint64 generation)
{
    auto task = pickAddressOption(self, draft, level);
    const std::optional<Json> option = co_await std::move(task);
    // A load, reset or another choice while the dialog was open wins over its answer.
    if (!option || !self || !draft || draft->disposed || draft->generation != generation)
        co_return;
    // The choice goes to the draft, not to the field; the field shows it when the draft reports
    // its change.
    draft->choose(level, *option);
}

void StructuredAddressFields::pin()
{
    if (!m_enabled || !m_draft || !PinPickerService::current())
        return;
    core::fireAndForget(runPin(QPointer<StructuredAddressFields>(this), m_draft, m_draft->generation), QStringLiteral("address pin"));
}

// Builds the request for the map from the draft, waits for the answer and stores it as the pin.
// The two modes differ in where the map opens and which pin is already on it.
QCoro::Task<void> StructuredAddressFields::runPin(QPointer<StructuredAddressFields> self, QPointer<domain::AddressDraft> draft, quint64 generation)
{
    PinPickerService* picker = PinPickerService::current();
    if (!self || !draft || !picker)
        co_return;
    PinRequest request;
    request.address = draft->fullText();
    if (self->m_entranceMode) {
        const std::optional<domain::AddressMapStart> start = draft->mapStart();
        if (start) {
            request.startPoint = core::pointJson(start->point);
            request.fallbackZoom = start->zoom;
        }
        // Only a pin set by hand is shown again. A listed point isn't put forward as the entrance;
        // the user has to mark that.
        if (draft->manualPin && draft->point)
            request.initialPin = core::pointJson(*draft->point);
        request.title = QStringLiteral("Binanın Girişini İşaretleyin");
    } else {
        if (draft->restaurantPoint)
            request.startPoint = core::pointJson(*draft->restaurantPoint);
        // The address's own point comes first and the street's point stands in for it. With
        // neither, the map opens without a pin.
        if (draft->point)
            request.initialPin = core::pointJson(*draft->point);
        else if (draft->streetPoint)
            request.initialPin = core::pointJson(*draft->streetPoint);
    }
    auto task = picker->pick(self, std::move(request));
    const std::optional<Json> chosen = co_await std::move(task);
    // The same test as in runSelect: a cancelled dialog, a destroyed widget or draft, or a draft
    // that has moved on leaves the old pin in place.
    if (!chosen || !self || !draft || draft->disposed || draft->generation != generation)
        co_return;
    draft->placePin(*chosen);
}

} // namespace widgets
