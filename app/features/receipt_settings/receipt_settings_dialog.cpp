/*
 * Edits two sets of receipt settings: the restaurant's, sent to the server as a PATCH, and this
 * computer's, written straight into ReceiptPrinting. The form is not updated in place: rebuild()
 * replaces form and preview with new ones made from the dialog's fields, so a change first sets a
 * field or setting and then rebuilds. refreshPreview() finds the paper layout, renders a sample
 * order and rebuilds with the result. The coroutines hold a QPointer to the dialog, which can be
 * closed while they wait. showReceiptSettings() opens it as a phone page or as a modal dialog.
 */
#include "features/receipt_settings/receipt_settings_dialog.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "features/receipt_settings/receipt_settings_model.h"
#include "printing/receipt_content.h"
#include "printing/receipt_printing.h"
#include "printing/receipt_renderer.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/flow_layout.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toggle_switch.h"
#include "ui/toasts.h"
#include "widgets/restaurant_help_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::receipt_settings {

using printing::ReceiptLayout;
using printing::ReceiptMethod;
using printing::ReceiptPageMode;
using printing::ReceiptPaper;
using printing::ReceiptPaperMode;
using printing::ReceiptPrinting;
using printing::ReceiptSettings;
using printing::ReceiptWidthMode;

namespace {

// The dialog's minimum width less the preview column and the gap between the columns: 720 - 260 -
// 20 = 440. It has to change together with setMinimumWidth(720) and the column spacing in the
// constructor.
constexpr int kFormWidth = 720 - 260 - 20;
constexpr int kPreviewColumnWidth = 260;

// A switch that takes no change while the settings cannot be written (`onChanged` empty).
ui::ToggleSwitch* receiptSwitch(const QString& key, const QString& title, bool value, std::function<void(bool)> onChanged)
{
    // Read before the move below, which leaves onChanged in no state to be asked.
    const bool editable = static_cast<bool>(onChanged);
    auto* toggle = new ui::ToggleSwitch(key, title, value, std::move(onChanged));
    toggle->setEnabled(editable);
    return toggle;
}

QWidget* heading(const QString& text, QWidget* parent = nullptr)
{
    return ui::plainLabel(text, ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink, parent);
}

QLabel* note(const QString& text, const QColor& colour = ui::palette::muted)
{
    QLabel* label = ui::plainLabel(text, ui::appFont(12, QFont::Normal), colour);
    label->setWordWrap(true);
    return label;
}

// A row with a bold title, a grey example of the printed line and a switch.
QWidget* lineSwitch(const QString& key, const QString& title, const QString& example, bool value, std::function<void(bool)> onChanged)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::plainLabel(title, ui::appFont(13, QFont::Bold), ui::palette::ink));
    texts->addWidget(ui::plainLabel(example, ui::appFont(12, QFont::Normal), ui::palette::muted));
    layout->addLayout(texts, 1);
    auto* toggle = receiptSwitch(key, title, value, std::move(onChanged));
    // The example is a separate label that assistive tools do not tie to the switch, so the switch
    // carries it as its description.
    toggle->setAccessibleDescription(example);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// With `helpKey`, the guide's help button stands right after the title.
QWidget* switchRow(const QString& key, const QString& title, bool value, std::function<void(bool)> onChanged, const QString& helpKey = {})
{
    // Without help the standard row will do; with it the row is built by hand, because the title
    // has to be wrapped together with its help button.
    if (helpKey.isEmpty())
        return new ui::SettingRow(title, receiptSwitch(key, title, value, std::move(onChanged)));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(16);
    QLabel* titleView = ui::plainLabel(title, ui::appFont(13, QFont::Bold), ui::palette::ink);
    titleView->setWordWrap(true);
    layout->addWidget(widgets::withRestaurantHelp(titleView, helpKey), 1);
    layout->addWidget(receiptSwitch(key, title, value, std::move(onChanged)), 0, Qt::AlignVCenter);
    return row;
}

// A header row that opens and closes a section.
QWidget* expander(const QString& key, const QString& title, bool open, std::function<void()> onToggle)
{
    // Keeps no state of its own: the icon shows `open` as it was at the build, and onToggle is
    // expected to flip the dialog's flag and rebuild.
    auto* button = new ui::AppButton(title, std::move(onToggle), ui::ButtonTone::ghost);
    button->setObjectName(key);
    button->setTrailingIcon(open ? ui::Icon::chevronDown : ui::Icon::chevronRight);
    button->setFullWidth(true);
    if (ui::isTouchDensity())
        button->setMinimumHeight(48);
    return button;
}

} // namespace

// `receipts` may be null, which leaves out the section for this computer. `asPage` stacks form and
// preview and drops the minimum sizes; otherwise they stand side by side.
ReceiptSettingsDialog::ReceiptSettingsDialog(cloud::Workspace& workspace, ReceiptPrinting* receipts, bool asPage, QWidget* parent)
    : ui::EditorDialog(parent)
    , m_workspace(&workspace)
    , m_receipts(receipts)
    , m_asPage(asPage)
{
    // The compatibility section starts open when compatChanged() says so; afterwards only its own
    // header opens or closes it.
    if (receipts)
        m_compatOpen = receipts->preferences().compatChanged();

    auto* content = new QWidget;
    // Both branches are cast because the two layout classes are unrelated siblings, and the
    // conditional operator needs one common type.
    auto* columns = asPage ? static_cast<QBoxLayout*>(new QVBoxLayout(content)) : static_cast<QBoxLayout*>(new QHBoxLayout(content));
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(20);
    // The two slots last as long as the dialog; rebuild() only swaps the widget inside each.
    m_formSlot = new QVBoxLayout;
    m_previewSlot = new QVBoxLayout;
    columns->addLayout(m_formSlot, 1);
    columns->addLayout(m_previewSlot, 0);

    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    if (!asPage) {
        setMinimumWidth(720);
        scroll->setMinimumHeight(560);
    }

    // The settings are the restaurant's; online decides whether they may be saved.
    cloud::connectParts(workspace, {&cloud::Workspace::restaurantChanged, &cloud::Workspace::onlineChanged}, this,
                        &ReceiptSettingsDialog::workspaceChanged);
    // The first form is built at once, with no printers, connections or preview yet; the tasks
    // below fill these in and rebuild.
    rebuild();
    // These tasks overlap, and both loads go on to a preview refresh of their own. The generation
    // count in refreshPreview() lets only the newest render through.
    core::fireAndForget(loadConnections(), QStringLiteral("receipt settings connections"));
    if (local())
        core::fireAndForget(loadPrinters(), QStringLiteral("receipt settings printers"));
    core::fireAndForget(refreshPreview(), QStringLiteral("receipt settings preview"));
}

ReceiptSettingsDialog::~ReceiptSettingsDialog() = default;

bool ReceiptSettingsDialog::local() const
{
    return receipts() != nullptr;
}

// Null as soon as the workspace is gone, even if the printing service still lives, so local()
// turns false with it. Callers ask again after each wait instead of keeping the pointer.
ReceiptPrinting* ReceiptSettingsDialog::receipts() const
{
    return m_workspace ? m_receipts.data() : nullptr;
}

// Guards the restaurant's settings only: they are read-only offline and while a write is running.
// The settings of this computer need no server and stay editable.
bool ReceiptSettingsDialog::canEdit() const
{
    return m_workspace && m_workspace->online() && !busy();
}

// Depends on the layout of the last accepted preview as well as on the printer list, so the answer
// can change when either arrives; both arrivals rebuild the form.
std::optional<QString> ReceiptSettingsDialog::driver() const
{
    ReceiptPrinting* service = receipts();
    return receiptDriverOf(m_previewLayout, m_printers, service ? service->printer() : std::nullopt);
}

// The form is redrawn at once with the new settings and online state; the preview image follows
// when its render is done.
void ReceiptSettingsDialog::workspaceChanged()
{
    rebuild();
    core::fireAndForget(refreshPreview(), QStringLiteral("receipt settings preview"));
}

void ReceiptSettingsDialog::rebuild()
{
    // The old views may be the sender of the change being handled: they go at the next turn.
    if (m_form) {
        m_form->hide();
        // The old view remains a child of the dialog until it is deleted, so its name is cleared
        // to keep a search by name from finding it beside the new one.
        m_form->setObjectName(QString());
        m_form->deleteLater();
    }
    if (m_previewColumn) {
        m_previewColumn->hide();
        m_previewColumn->setObjectName(QString());
        m_previewColumn->deleteLater();
    }
    // The new views take the old ones' place in this very turn. Added to a shown layout, a view
    // is otherwise shown by a call queued behind what is already posted: a reveal queued by an
    // earlier rebuild of the same turn (a failure, then a preview that came in with it) would find
    // the newest form still hidden, its line without a place, and be spent on it.
    m_form = buildForm();
    m_formSlot->addWidget(m_form);
    m_form->show();
    m_previewColumn = buildPreviewColumn();
    m_previewSlot->addWidget(m_previewColumn);
    m_previewColumn->show();
    // The new error line has no geometry yet, so the scroll is queued. The flag stays set until
    // revealError() finds a visible line, so another rebuild before that queues a further try.
    if (m_revealError && error()) {
        const QPointer<ReceiptSettingsDialog> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->revealError();
            },
            Qt::QueuedConnection);
    }
}

// Applies a setting of this computer immediately, with no request and no busy state. The rebuild
// lets warnings and selections follow the new value, and the preview is rendered again because
// paper or darkness may have changed.
void ReceiptSettingsDialog::setLocal(const std::function<void(ReceiptPrinting&)>& write)
{
    ReceiptPrinting* service = receipts();
    if (!service)
        return;
    write(*service);
    rebuild();
    core::fireAndForget(refreshPreview(), QStringLiteral("receipt settings preview"));
}

QWidget* ReceiptSettingsDialog::buildForm()
{
    // Without a workspace the form is still built, from a default restaurant, and is read-only
    // because canEdit() is false.
    const cloud::Restaurant restaurant = m_workspace ? m_workspace->restaurant() : cloud::Restaurant {};
    const ReceiptSettings settings = ReceiptSettings::of(restaurant.raw);
    const bool editable = canEdit();
    QPointer<ReceiptSettingsDialog> self(this);
    // Shared by the callbacks below. Each one sends only the field it changes, not the whole
    // settings.
    const auto saveChange = [self](Json change) {
        if (self)
            self->saveChange(std::move(change));
    };

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("receipt-settings-form"));
    if (!m_asPage)
        form->setFixedWidth(kFormWidth);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    layout->addWidget(widgets::withRestaurantHelp(heading(QStringLiteral("Fişin başında")), QStringLiteral("receiptHeader")));
    // Left empty when the form is read-only, the same convention that receiptSwitch() relies on.
    std::function<void(const QString&)> onHeader;
    if (editable) {
        const QString current = settings.header;
        // `current` is the value at the time of the build; choosing it again sends nothing.
        onHeader = [saveChange, current](const QString& value) {
            if (value != current)
                saveChange(Json {{"header", value.toStdString()}});
        };
    }
    auto* header = new ui::SegmentedToggle(
        {{ReceiptSettings::kRestaurantName, QStringLiteral("Uygulamadaki ad")}, {ReceiptSettings::kPlatformName, QStringLiteral("Platformdaki ad")}},
        settings.header, onHeader, QStringLiteral("receipt-header-"));
    header->setObjectName(QStringLiteral("receipt-header"));
    header->setEnabled(editable);
    layout->addWidget(header);
    // Platform names come from the loaded connections, one per line, so this text can change when
    // loadConnections() finishes and rebuilds.
    const QString names = settings.header == ReceiptSettings::kPlatformName ? receiptPlatformNames(m_connections).join(QLatin1Char('\n'))
                                                                            : restaurant.name;
    QLabel* namesView = note(names);
    namesView->setObjectName(QStringLiteral("receipt-header-names"));
    layout->addWidget(namesView);

    std::function<void(bool)> onAuto;
    std::function<void(bool)> onTiming;
    std::function<void(bool)> onDistance;
    if (editable) {
        onAuto = [saveChange](bool on) { saveChange(Json {{"autoPrint", on}}); };
        onTiming = [saveChange](bool on) { saveChange(Json {{"showTiming", on}}); };
        onDistance = [saveChange](bool on) { saveChange(Json {{"showDistance", on}}); };
    }
    layout->addWidget(switchRow(QStringLiteral("receipt-auto-print"), QStringLiteral("Otomatik Yazdır"), settings.autoPrint, onAuto,
                                QStringLiteral("receiptAutoPrint")));
    layout->addWidget(widgets::withRestaurantHelp(heading(QStringLiteral("Fişte göster")), QStringLiteral("receiptLines")));
    layout->addWidget(lineSwitch(QStringLiteral("receipt-show-timing"), QStringLiteral("Hazırlık ve teslim süresi"),
                                 QStringLiteral("Hazırlık 15 dk · Teslim 25 - 35 dk"), settings.showTiming, onTiming));
    layout->addWidget(lineSwitch(QStringLiteral("receipt-show-distance"), QStringLiteral("Mesafe"), QStringLiteral("Mesafe: 2,4 km"),
                                 settings.showDistance, onDistance));

    ui::AppSelect::Options copies;
    copies.label = QStringLiteral("Kopya");
    copies.key = QStringLiteral("receipt-copies");
    copies.value = QString::number(settings.copies);
    copies.options = {
        {QStringLiteral("1"), QStringLiteral("1")}, {QStringLiteral("2"), QStringLiteral("2")}, {QStringLiteral("3"), QStringLiteral("3")}};
    if (editable) {
        // With 2 copies saved, choosing "2" sends nothing and choosing "3" sends {"copies": 3}. A
        // cleared selection is ignored.
        const int current = settings.copies;
        copies.onChanged = [saveChange, current](const std::optional<QString>& value) {
            if (value && value->toInt() != current)
                saveChange(Json {{"copies", value->toInt()}});
        };
    }
    layout->addWidget(new ui::AppSelect(std::move(copies)));
    // A failed save is shown here, below the restaurant's settings; a failed test print is shown
    // beside the test buttons instead. m_errorFromTest decides, so the line appears in one place
    // only.
    if (error() && !m_errorFromTest)
        layout->addWidget(failureLine());

    if (local()) {
        layout->addWidget(buildLocalSection());
    } else {
        auto* banner = new ui::InlineBanner(QStringLiteral("Yazıcı ve yazdırma: Windows/macOS uygulaması."), ui::StatusTone::info);
        banner->setIcon(ui::Icon::print);
        banner->setObjectName(QStringLiteral("receipt-no-printing"));
        layout->addWidget(banner);
    }
    layout->addStretch(1);
    return form;
}

// Call it only while error() is set, since the value is read unchecked. revealError() finds the
// line by this object name.
QWidget* ReceiptSettingsDialog::failureLine()
{
    auto* line = new ui::ErrorText(*error());
    line->setObjectName(QStringLiteral("receipt-error"));
    return line;
}

void ReceiptSettingsDialog::revealError()
{
    // Once, on the form that is shown when it runs (a later rebuild replaces the line of an
    // earlier one): the user looks where they pressed, the line is brought there.
    if (!m_revealError || !m_form || !m_scroll || !error())
        return;
    QWidget* line = m_form->findChild<QWidget*>(QStringLiteral("receipt-error"));
    // A line that is not shown has no place yet: the reveal queued behind its showing brings it.
    if (!line || !line->isVisible())
        return;
    m_revealError = false;
    // The form was added after this was queued: the line's place is known only once the pending
    // layouts (the form's, then the scrolled page's) have run.
    for (int round = 0; round < 2; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Scrolls just far enough to show the line, with 24 pixels of room above or below it.
    m_scroll->ensureWidgetVisible(line, 0, 24);
}

// Requires local(): the service is used without a check. Its callbacks go through setLocal(),
// which asks for the service again when they run.
QWidget* ReceiptSettingsDialog::buildLocalSection()
{
    ReceiptPrinting* service = receipts();
    const printing::ReceiptPreferences prefs = service->preferences();
    const std::optional<QString> chosen = prefs.printer();
    QPointer<ReceiptSettingsDialog> self(this);

    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(heading(QStringLiteral("Bu bilgisayar")));

    ui::AppSelect::Options printer;
    printer.label = QStringLiteral("Yazıcı");
    printer.key = QStringLiteral("receipt-printer");
    // m_printers is empty until the first listing is back, so the choices are built from the
    // stored printer as well as from the list.
    for (const auto& choice : receiptPrinterChoices(m_printers, chosen))
        printer.options.push_back({choice.value, choice.label});
    // The select gets the stored printer only if an option carries that value; otherwise it gets
    // the empty value.
    const bool listed = std::any_of(printer.options.begin(), printer.options.end(),
                                    [&](const ui::AppSelect::Option& option) { return chosen && option.value == *chosen; });
    printer.value = chosen && listed ? *chosen : QString();
    printer.onChanged = [self](const std::optional<QString>& value) {
        // An empty choice is stored as no printer at all, not as a printer with an empty name.
        if (self)
            self->setLocal([value](ReceiptPrinting& s) { s.setPrinter(value && !value->isEmpty() ? value : std::nullopt); });
    };
    auto* printerRow = new QHBoxLayout;
    printerRow->addWidget(new ui::AppSelect(std::move(printer)), 1);
    auto* refresh = new ui::AppIconButton(ui::Icon::refresh, QStringLiteral("Yazıcıları yenile"), [self] {
        if (self)
            core::fireAndForget(self->loadPrinters(), QStringLiteral("receipt settings printers"));
    });
    refresh->setObjectName(QStringLiteral("receipt-printers-refresh"));
    printerRow->addWidget(refresh, 0, Qt::AlignBottom);
    layout->addLayout(printerRow);

    ui::AppSelect::Options paper;
    paper.label = QStringLiteral("Kağıt genişliği");
    paper.key = QStringLiteral("receipt-paper");
    // The option values are the stored texts of the modes, and onChanged turns the picked text
    // back into a mode, so both directions must use the same pair of functions.
    for (ReceiptPaperMode mode : {ReceiptPaperMode::automatic, ReceiptPaperMode::mm80, ReceiptPaperMode::mm58})
        paper.options.push_back({printing::storedText(mode), receiptPaperLabel(mode, m_previewLayout)});
    paper.value = printing::storedText(prefs.paperMode());
    paper.onChanged = [self](const std::optional<QString>& value) {
        if (self && value)
            self->setLocal([mode = printing::paperModeOfStored(*value)](ReceiptPrinting& s) { s.setPaperMode(mode); });
    };
    layout->addWidget(new ui::AppSelect(std::move(paper)));

    // Layout and driver come from the last finished preview, so the warnings may lag behind a new
    // printer until refreshPreview() rebuilds.
    const QStringList warnings = receiptPrinterWarnings(true, chosen, m_previewLayout, driver(), prefs.method());
    for (int i = 0; i < warnings.size(); ++i) {
        QLabel* warning = note(warnings[i], ui::palette::danger);
        warning->setObjectName(QStringLiteral("receipt-warning-%1").arg(i));
        layout->addWidget(warning);
    }
    // The method that works on a raw queue, one press away.
    const auto addUseRaw = [&](const QString& key) {
        auto* useRaw = new ui::AppButton(
            QStringLiteral("Doğrudan (ESC/POS) kullan"),
            [self] {
                if (self)
                    self->setLocal([](ReceiptPrinting& s) { s.setMethod(ReceiptMethod::raw); });
            },
            ui::ButtonTone::secondary);
        useRaw->setObjectName(key);
        layout->addWidget(useRaw, 0, Qt::AlignLeft);
    };
    if (warnings.contains(kRawQueueWarning))
        addUseRaw(QStringLiteral("receipt-use-raw"));

    layout->addWidget(switchRow(QStringLiteral("receipt-extend"), QStringLiteral("Fişi uzat"), prefs.extend(), [self](bool on) {
        if (self)
            self->setLocal([on](ReceiptPrinting& s) { s.setExtend(on); });
    }));
    layout->addWidget(note(QStringLiteral("Fişin üstünde ve altında boş kağıt bırakır.")));
    // Without a chosen printer there is nothing to print on, so both test buttons are disabled.
    layout->addWidget(testButtons(chosen.has_value()));
    if (error() && m_errorFromTest) {
        layout->addWidget(failureLine());
        // A raw queue printed any other way prints nothing: the way that works, one press away.
        if (receiptQueueIsRaw(driver()) && printing::effectiveReceiptMethod(prefs.method(), driver()) != ReceiptMethod::raw)
            addUseRaw(QStringLiteral("receipt-test-use-raw"));
    }
    layout->addWidget(compatSection());
    layout->addWidget(troubleshootSection());
    return section;
}

// `enabled` says whether a printer is chosen. A running test is handled here on top of that.
QWidget* ReceiptSettingsDialog::testButtons(bool enabled)
{
    QPointer<ReceiptSettingsDialog> self(this);
    auto* row = new QWidget;
    // Side by side while both fit; a narrow dialog puts the long test under the normal one
    // instead of squeezing or cutting their labels.
    auto* layout = new ui::FlowLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Either test blocks both buttons, while only the one that was pressed shows as loading.
    const bool busy = m_testing || m_testingLong;
    auto* normal = new ui::AppButton(
        QStringLiteral("Deneme fişi yazdır"),
        [self] {
            if (self)
                core::fireAndForget(self->printTest(false), QStringLiteral("receipt test print"));
        },
        ui::ButtonTone::secondary);
    normal->setObjectName(QStringLiteral("receipt-test-print"));
    normal->setLeadingIcon(ui::Icon::print);
    normal->setLoading(m_testing); // before the enabled state, which loading would otherwise reset
    normal->setEnabled(enabled && !busy);
    auto* longer = new ui::AppButton(
        QStringLiteral("Uzun deneme fişi"),
        [self] {
            if (self)
                core::fireAndForget(self->printTest(true), QStringLiteral("receipt long test print"));
        },
        ui::ButtonTone::ghost);
    longer->setObjectName(QStringLiteral("receipt-test-long"));
    longer->setLeadingIcon(ui::Icon::receipt);
    longer->setLoading(m_testingLong);
    longer->setEnabled(enabled && !busy);
    layout->addWidget(normal);
    layout->addWidget(longer);
    return row;
}

// Requires a printing service, as buildLocalSection() does. While closed, only the header is
// built, and the controls are made anew on opening.
QWidget* ReceiptSettingsDialog::compatSection()
{
    QPointer<ReceiptSettingsDialog> self(this);
    const printing::ReceiptPreferences prefs = receipts()->preferences();
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* compatHeader = expander(QStringLiteral("receipt-compat"), QStringLiteral("Baskı uyumluluğu"), m_compatOpen, [self] {
        if (!self)
            return;
        // The flag lives in the dialog because the section itself is thrown away by the rebuild
        // that follows.
        self->m_compatOpen = !self->m_compatOpen;
        self->rebuild();
    });
    layout->addWidget(widgets::withRestaurantHelp(compatHeader, QStringLiteral("receiptCompat"), 1));
    if (!m_compatOpen)
        return section;

    ui::AppSelect::Options width;
    width.label = QStringLiteral("Yazı alanı");
    width.key = QStringLiteral("receipt-width");
    width.options = {{printing::storedText(ReceiptWidthMode::normal), QStringLiteral("Normal")},
                     {printing::storedText(ReceiptWidthMode::narrow), QStringLiteral("Dar")}};
    width.value = printing::storedText(prefs.widthMode());
    width.onChanged = [self](const std::optional<QString>& value) {
        // The text is turned into a mode here, so the write function holds a plain value and no
        // longer depends on `value`.
        if (self && value)
            self->setLocal([mode = printing::widthModeOfStored(*value)](ReceiptPrinting& s) { s.setWidthMode(mode); });
    };
    layout->addWidget(new ui::AppSelect(std::move(width)));
    layout->addWidget(switchRow(QStringLiteral("receipt-dark"), QStringLiteral("Koyu baskı"), prefs.dark(), [self](bool on) {
        if (self)
            self->setLocal([on](ReceiptPrinting& s) { s.setDark(on); });
    }));
    layout->addWidget(widgets::withRestaurantHelp(heading(QStringLiteral("Sayfa ve yöntem")), QStringLiteral("receiptPrintMode")));

    ui::AppSelect::Options page;
    page.label = QStringLiteral("Sayfa boyu");
    page.key = QStringLiteral("receipt-page-mode");
    page.options = {{printing::storedText(ReceiptPageMode::receipt), QStringLiteral("Fiş kadar")},
                    {printing::storedText(ReceiptPageMode::driver), QStringLiteral("Yazıcı sayfası")}};
    page.value = printing::storedText(prefs.pageMode());
    page.onChanged = [self](const std::optional<QString>& value) {
        if (self && value)
            self->setLocal([mode = printing::pageModeOfStored(*value)](ReceiptPrinting& s) { s.setPageMode(mode); });
    };
    layout->addWidget(new ui::AppSelect(std::move(page)));

    ui::AppSelect::Options method;
    method.label = QStringLiteral("Yazdırma yöntemi");
    method.key = QStringLiteral("receipt-method");
    method.options = {{printing::storedText(ReceiptMethod::automatic), QStringLiteral("Otomatik")},
                      {printing::storedText(ReceiptMethod::driver), QStringLiteral("Sürücü")},
                      {printing::storedText(ReceiptMethod::raw), QStringLiteral("Doğrudan (ESC/POS)")}};
    method.value = printing::storedText(prefs.method());
    method.onChanged = [self](const std::optional<QString>& value) {
        if (self && value)
            self->setLocal([m = printing::methodOfStored(*value)](ReceiptPrinting& s) { s.setMethod(m); });
    };
    layout->addWidget(new ui::AppSelect(std::move(method)));
    return section;
}

// Opened by its header, and also by printTest() when a test print fails.
QWidget* ReceiptSettingsDialog::troubleshootSection()
{
    QPointer<ReceiptSettingsDialog> self(this);
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(expander(QStringLiteral("receipt-trouble"), QStringLiteral("Fiş çıkmıyor ya da yarıda kesiliyorsa"), m_troubleOpen, [self] {
        if (!self)
            return;
        self->m_troubleOpen = !self->m_troubleOpen;
        self->rebuild();
    }));
    if (!m_troubleOpen)
        return section;
    const QStringList steps {
        QStringLiteral("Yazıcının açık olduğunu, kağıdın takılı ve kapağın kapalı olduğunu kontrol edin."),
        QStringLiteral("\"Uzun deneme fişi\" yazdırın. Tamamı çıkıyorsa yazıcınız uzun fişleri de basabiliyor demektir."),
        QStringLiteral(
            "Uzun fiş yarıda kesiliyorsa Baskı uyumluluğu › Sayfa boyu ayarını \"Yazıcı sayfası\" yapıp uzun deneme fişini yeniden yazdırın."),
        QStringLiteral("Hâlâ kesiliyorsa Yazdırma yöntemi ayarını \"Doğrudan (ESC/POS)\" yapın. Fiş, yazıcı sürücüsüne uğramadan tek parça gider."),
        QStringLiteral("Fiş soluk ya da gri çıkıyorsa Koyu baskı ayarını açın; yazılar kenardan taşıyorsa Yazı alanı ayarını \"Dar\" yapın."),
        QStringLiteral("Yazıcıyı kapatıp açın, sonra uygulamayı yeniden başlatın."),
    };
    for (int i = 0; i < steps.size(); ++i) {
        // Numbers shown start at 1 and object names at 0: the first step reads "1. " and is named
        // "receipt-trouble-0". The number is filled in before the step is appended, so a percent
        // sign in a step's text is left alone.
        QLabel* step = note(QStringLiteral("%1. ").arg(i + 1) + steps[i], ui::palette::ink);
        step->setObjectName(QStringLiteral("receipt-trouble-%1").arg(i));
        layout->addWidget(step);
    }
    layout->addWidget(
        note(QStringLiteral("Bir fiş yazdırılamazsa hatanın ayrıntısı Velmora'ya kendiliğinden iletilir; sorunu bize söylemeniz yeterli.")));
    return section;
}

QWidget* ReceiptSettingsDialog::buildPreviewColumn()
{
    auto* column = new QWidget;
    column->setFixedWidth(kPreviewColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading(QStringLiteral("Önizleme")));
    auto* box = new QFrame;
    // The first arg() call fills %1 and %2 together, and the second then fills the lowest marker
    // left, %3.
    box->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: %3px; }")
                           .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline))
                           .arg(ui::currentTheme().radius));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 8, 8, 8);
    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("receipt-preview"));
    // A QLabel is itself a QFrame, so the box's style rule would draw a second border around the
    // image.
    image->setStyleSheet(QStringLiteral("border: none;"));
    image->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (m_preview.isNull()) {
        // Until a first render arrives, a fixed height keeps the box from collapsing.
        image->setFixedHeight(320);
    } else {
        // 58 mm paper is drawn narrower, at 170 pixels. 244 is the 260 pixel column less the 8
        // pixel margins on both sides. The height follows from the image's proportions, so a long
        // receipt makes the column taller.
        const int width = m_previewLayout && m_previewLayout->paper == ReceiptPaper::mm58 ? 170 : 244;
        image->setPixmap(QPixmap::fromImage(m_preview.scaledToWidth(width, Qt::SmoothTransformation)));
    }
    boxLayout->addWidget(image);
    layout->addWidget(box);
    layout->addStretch(1);
    return column;
}

// Run at the start and by the refresh button. The form is rebuilt with the new list first, and
// then the preview is refreshed, since the layout can depend on the printer.
QCoro::Task<void> ReceiptSettingsDialog::loadPrinters()
{
    QPointer<ReceiptSettingsDialog> self(this);
    QList<printing::ReceiptPrinterInfo> printers;
    try {
        auto listing = printing::listReceiptPrinters();
        printers = co_await std::move(listing);
    } catch (...) {
        core::logDroppedFailure(u"receipt printer listing");
        printers.clear(); // a failed listing shows no printers
    }
    // The dialog may have been closed during the wait; from here on only `self` may be used, not
    // `this`.
    if (!self)
        co_return;
    self->m_printers = printers;
    self->rebuild();
    auto preview = self->refreshPreview();
    co_await std::move(preview);
}

// Reads the marketplace connections, which supply the platform names for the receipt header.
// Members are used directly only before the first wait.
QCoro::Task<void> ReceiptSettingsDialog::loadConnections()
{
    QPointer<ReceiptSettingsDialog> self(this);
    if (!m_workspace)
        co_return;
    const QString path = m_workspace->integrationRoot() + QStringLiteral("/connections");
    QPointer<cloud::Api> api(&m_workspace->api());
    try {
        auto reading = api->request(path);
        const Json answer = co_await std::move(reading);
        if (!self)
            co_return;
        // The list is built aside and moved in whole, so an exception while reading the answer
        // leaves m_connections untouched.
        Json list = Json::array();
        for (const Json& row : core::rows(answer))
            list.push_back(row);
        self->m_connections = std::move(list);
        self->rebuild();
    } catch (...) {
        // The names stay as they were.
        core::logDroppedFailure(u"marketplace connections read");
    }
    // Reached after a failure as well, and a failed request can come back after the dialog has
    // closed, hence the check.
    if (self)
        core::fireAndForget(self->refreshPreview(), QStringLiteral("receipt settings preview"));
}

// Renders a sample order with the current settings. Several calls may be under way at once; the
// result of an older one is thrown away.
QCoro::Task<void> ReceiptSettingsDialog::refreshPreview()
{
    QPointer<ReceiptSettingsDialog> self(this);
    // Taken before any wait. If two calls take 4 and 5 and the first finishes last, it finds the
    // counter at 5 and drops its image.
    const quint64 generation = ++m_previewGeneration;
    ReceiptPrinting* service = receipts();
    ReceiptLayout layout;
    // Three cases: a chosen printer is asked for its layout, which may take time; a service
    // without a printer gives its browser layout; with no service the automatic paper mode is used
    // with no printer.
    if (service && service->printer()) {
        auto computing = service->layout(*service->printer());
        layout = co_await std::move(computing);
        if (!self)
            co_return;
    } else if (service) {
        layout = service->browserLayout();
    } else {
        layout = printing::receiptLayoutFor(ReceiptPaperMode::automatic, std::nullopt);
    }
    // Service, restaurant and settings are read after the wait, so the render uses the values that
    // hold now and a service that has gone is noticed.
    service = self->receipts();
    const Json restaurant = self->m_workspace ? self->m_workspace->restaurant().raw : Json::object();
    const ReceiptSettings settings = ReceiptSettings::of(restaurant);
    const Json order = printing::sampleReceiptOrder();
    const QString header = printing::receiptHeader(self->m_connections, order, restaurant, settings);
    const printing::ReceiptLines lines = printing::orderReceipt(printing::kSampleCustomerName, printing::kSampleCustomerPhone, header, order,
                                                                settings.showDistance, settings.showTiming);
    // Darkness is a setting of this computer, so without a service the sample is rendered in
    // normal print.
    const bool dark = service ? service->preferences().dark() : false;
    QImage image;
    try {
        image = printing::renderReceipt(lines, dark, layout.marginPx, layout.paper, layout.widthPx, layout.dpi);
    } catch (...) {
        core::logDroppedFailure(u"receipt preview");
        co_return; // the previous preview stays
    }
    // Checked before anything is stored, so a late render cannot replace the image and layout of a
    // newer one.
    if (generation != self->m_previewGeneration) {
        ++self->m_droppedPreviews;
        co_return; // a newer render has started: this image is dropped
    }
    // Image and layout are replaced together: the image width, the paper labels and the printer
    // warnings read the layout and have to match what is shown. rebuild() must not start a refresh
    // itself, or the two would call each other without end.
    self->m_preview = image;
    self->m_previewLayout = layout;
    self->rebuild();
}

// Takes an object holding only the changed fields. Both flags are set before the write starts, so
// a failure is shown below the restaurant's settings and scrolled into view.
void ReceiptSettingsDialog::saveChange(Json change)
{
    if (!m_workspace)
        return;
    const QPointer<cloud::Workspace> workspace = m_workspace;
    m_errorFromTest = false;
    m_revealError = true;
    // The write holds the workspace and the change but not the dialog, so sending it needs nothing
    // from a dialog that may be closed meanwhile.
    startWrite([workspace, change] { return patch(workspace, change); }, QStringLiteral("receipt settings save"));
}

// Gives false only if the workspace is gone before anything is sent. A failed request leaves as an
// exception for the caller to handle.
QCoro::Task<bool> ReceiptSettingsDialog::patch(QPointer<cloud::Workspace> workspace, Json change)
{
    if (!workspace)
        co_return false;
    Json body = std::move(change);
    const Json& updatedAt = workspace->restaurant().updatedAt;
    // Sends along the update time this client last saw, or an explicit null when it has none.
    body["expectedUpdatedAt"] = updatedAt.is_null() ? Json(nullptr) : updatedAt;
    auto writing = workspace->mutate(workspace->root() + QStringLiteral("/receipt-settings"), body, QStringLiteral("PATCH"));
    const Json answer = co_await std::move(writing);
    // The answer is handed to the workspace as the restaurant. If the workspace went away during
    // the wait this is skipped, but the write was made, so the result is still true.
    if (workspace)
        workspace->applyRestaurant(core::obj(answer));
    co_return true;
}

// Prints a sample receipt, normal or long. Success ends in a toast; failure puts the error beside
// the test buttons and opens the troubleshooting steps.
QCoro::Task<void> ReceiptSettingsDialog::printTest(bool longReceipt)
{
    ReceiptPrinting* service = receipts();
    // One test at a time: a second call while either flag is set does nothing, whatever the
    // buttons show.
    if (!service || m_testing || m_testingLong)
        co_return;
    QPointer<ReceiptSettingsDialog> self(this);
    (longReceipt ? m_testingLong : m_testing) = true;
    setError(std::nullopt);
    std::optional<QString> failure;
    try {
        auto printing = service->printTest(longReceipt);
        co_await std::move(printing);
    } catch (...) {
        failure = core::reportFailure(u"test receipt print");
    }
    if (!self)
        co_return;
    // Only one of the two can be set, as the check at the top lets a single test run, so clearing
    // both is enough for either kind.
    self->m_testing = false;
    self->m_testingLong = false;
    if (failure) {
        // All three flags are in place before setError(), because they decide where the error line
        // stands, whether it is scrolled to and whether the steps are open.
        self->m_troubleOpen = true;
        self->m_errorFromTest = true;
        self->m_revealError = true;
        self->setError(failure);
        co_return;
    }
    ui::showToast(self, longReceipt ? QStringLiteral("Uzun deneme fişi yazdırıldı") : QStringLiteral("Deneme fişi yazdırıldı"),
                  ui::StatusTone::success);
    // Puts the buttons back in their normal state now that the flags are cleared.
    self->rebuild();
}

// Finishes when the page or dialog is closed, so a caller can wait for it. `receipts` may be null,
// but without a context or a workspace nothing opens.
QCoro::Task<void> showReceiptSettings(QWidget* context, cloud::Workspace* workspace, ReceiptPrinting* receipts)
{
    if (!context || !workspace)
        co_return;
    // On a phone the page supplies title and navigation, so the dialog frame and its closing
    // button are not made.
    if (ui::phoneLayout(context)) {
        auto* dialog = new ReceiptSettingsDialog(*workspace, receipts, true);
        auto* page = new ui::PhonePage({.title = QStringLiteral("Fiş Ayarları"), .body = dialog});
        page->setObjectName(QStringLiteral("receipt-settings-page"));
        auto pushing = ui::pushPhonePage(context, page, QStringLiteral("receipt-settings"));
        co_await std::move(pushing);
        co_return;
    }
    auto* frame = new ui::DialogFrame(QStringLiteral("Fiş Ayarları"));
    frame->setObjectName(QStringLiteral("receipt-settings-dialog"));
    frame->setContent(new ReceiptSettingsDialog(*workspace, receipts, false));
    QPointer<ui::DialogFrame> guard(frame);
    auto* done = new ui::AppButton(QStringLiteral("Tamam"), [guard] {
        // The route is looked up at the press: when the button is made, the frame has not been
        // opened in one yet.
        if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
            route->close();
    });
    done->setObjectName(QStringLiteral("receipt-settings-done"));
    frame->addAction(done);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("receipt-settings");
    // Adds the inset on both sides so the content keeps its 720 pixels: an inset of 24 would give
    // 768.
    options.maxWidth = 720 + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    co_await route->result();
}

// One line for use outside the dialog: automatic printing on or off, then the printer if there is
// one. With it on and a printer called "Kasa" it reads "Otomatik yazdırma açık · Kasa"; without a
// service or a chosen printer only the first part remains.
QString receiptSettingsSummary(const cloud::Workspace& workspace, const ReceiptPrinting* receipts)
{
    QString summary = ReceiptSettings::of(workspace.restaurant().raw).autoPrint ? QStringLiteral("Otomatik yazdırma açık")
                                                                                : QStringLiteral("Otomatik yazdırma kapalı");
    if (receipts) {
        if (const std::optional<QString> printer = receipts->printer())
            summary += QStringLiteral(" · ") + *printer;
    }
    return summary;
}

} // namespace features::receipt_settings
