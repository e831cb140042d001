/*
 * Lists the restaurant's printers as cards and edits one at a time in a form beside them.
 * PrintersScreen takes the list from the loaded configuration, and refresh() brings the cards, the
 * form and the hints in line with it. PrinterForm works on a draft copy; submit() turns it into a
 * printer and hands it through a callback to the page, which writes the whole list against a
 * revision. The hub connection is used separately, for test prints and for reading the printers
 * installed on the hub's computer. A newly loaded configuration closes the open form.
 */
#include "features/hub_admin/printers_screen.h"

#include "base/async.h"
#include "base/reported_failure.h"
#include "features/hub_admin/hub_admin_kit.h"
#include "features/hub_admin/print_bridge_card.h"
#include "pos/client/hub_api.h"
#include "pos/client/pos_connection.h"
#include "pos/models/wire.h"
#include "pos/widgets/config_list_form.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/keyboard_scroll.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace features::hub_admin {

namespace {

const QString kConflictText = QStringLiteral("Ayarlar başka bir yerde değişti. Yeniden yükleyin.");

// Gives an enum's wire text as a QString, passing the length explicitly so the text need not end
// in a null. The choices use it both as their value and in the comparison when a choice comes
// back, so the two sides cannot drift apart.
template <typename E>
QString wireQ(E value)
{
    const auto text = pos::wireText(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A separate coroutine that finishes at once with false. It lets the save callback in openForm()
// remain a plain function that returns a task, with no coroutine frame that depends on the
// lambda's captures.
QCoro::Task<bool> refusedSave()
{
    co_return false;
}

// A printer's card: name and state, connection and paper, the receipt and drawer marks, and
// Düzenle, Deneme yazdır and Sil.
class PrinterCard final : public QFrame {
public:
    // Fixes only what stays the same for the card's life: the id in the object names and the three
    // actions. Texts and marks are placeholders until fill() and setState() run.
    PrinterCard(const QString& id, std::function<void()> onEdit, std::function<void()> onTest, std::function<void()> onRemove)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(4);
        auto* top = new QHBoxLayout();
        m_name = new ui::ElidedLabel(QString());
        m_name->setFont(ui::appFont(14, QFont::Bold));
        top->addWidget(m_name, 1);
        m_state = new ui::StatusPill(QStringLiteral("Aktif"), ui::StatusTone::success);
        top->addWidget(m_state);
        column->addLayout(top);
        m_connection = hubText(QString(), 12, QFont::Medium, ui::palette::muted);
        column->addWidget(m_connection);
        m_paper = hubText(QString(), 12, QFont::Normal, ui::palette::muted);
        column->addWidget(m_paper);
        auto* pills = new QHBoxLayout();
        m_receipt = new ui::StatusPill(QStringLiteral("Fiş yazıcısı"), ui::StatusTone::info);
        m_drawer = new ui::StatusPill(QStringLiteral("Para çekmecesi bağlı"), ui::StatusTone::info);
        pills->addWidget(m_receipt);
        pills->addWidget(m_drawer);
        pills->addStretch(1);
        column->addLayout(pills);
        auto* actions = new QHBoxLayout();
        m_edit = new ui::AppButton(QStringLiteral("Düzenle"), std::move(onEdit), ui::ButtonTone::secondary);
        m_edit->setObjectName(QStringLiteral("printer-edit-") + id);
        m_test = new ui::AppButton(QStringLiteral("Deneme yazdır"), std::move(onTest), ui::ButtonTone::secondary);
        m_test->setObjectName(QStringLiteral("printer-test-") + id);
        m_test->setLeadingIcon(ui::Icon::print);
        m_remove = new ui::AppButton(QStringLiteral("Sil"), std::move(onRemove), ui::ButtonTone::dangerGhost);
        m_remove->setObjectName(QStringLiteral("printer-remove-") + id);
        actions->addWidget(m_edit);
        actions->addWidget(m_test);
        actions->addWidget(m_remove);
        actions->addStretch(1);
        column->addLayout(actions);
    }
    // Can be run again on an existing card when the printer changes. Whether it is the receipt
    // printer comes from the caller, because that choice is stored in the restaurant's settings
    // and not in the printer.
    void fill(const pos::PosPrinter& printer, bool receipt)
    {
        pos::kit::styleConfigCard(this, QStringLiteral("printer-") + printer.id, printer.name);
        m_name->setText(printer.name);
        if (printer.active)
            m_state->setStatus(QStringLiteral("Aktif"), ui::StatusTone::success);
        else
            m_state->setStatus(QStringLiteral("Pasif"), ui::StatusTone::neutral);
        m_connection->setText(pos::printerConnectionLabel(printer));
        m_paper->setText(pos::printerPaperLine(printer));
        m_receipt->setVisible(receipt);
        m_drawer->setVisible(printer.cashDrawer);
    }
    /// `testing`: the id of the printer whose test print runs.
    void setState(bool busy, bool hasHub, const std::optional<QString>& testing, const QString& id)
    {
        m_edit->setEnabled(!busy);
        m_remove->setEnabled(!busy);
        // One test runs at a time across the page. If printer A is being tested, the test buttons
        // of A and B are both disabled, but only A's shows loading. A running save does not block
        // tests; it blocks editing and removing.
        m_test->setEnabled(hasHub && !testing);
        m_test->setLoading(testing && *testing == id);
    }

private:
    ui::ElidedLabel* m_name;
    ui::StatusPill* m_state;
    ui::WrappedText* m_connection;
    ui::WrappedText* m_paper;
    ui::StatusPill* m_receipt;
    ui::StatusPill* m_drawer;
    ui::AppButton* m_edit;
    ui::AppButton* m_test;
    ui::AppButton* m_remove;
};

/// Puts a choice row into `holder`; the form shows later choices on the same row.
ui::SegmentedToggle* placeToggle(QWidget* holder, std::vector<ui::SegmentedToggle::Segment> segments, const QString& value,
                                 std::function<void(const QString&)> onChanged, const QString& keyPrefix)
{
    // The holder gets its layout on first use, so callers may pass a bare widget.
    if (!holder->layout())
        hubColumn(holder, 0);
    auto* toggle = new ui::SegmentedToggle(std::move(segments), value, std::move(onChanged), keyPrefix);
    holder->layout()->addWidget(toggle);
    return toggle;
}

ui::AppTextField* textField(const QString& label, const QString& hint, int maxLength, const QString& initial, const QString& key,
                            std::function<void(const QString&)> onChanged, bool numeric = false)
{
    ui::AppTextField::Options options;
    options.label = label;
    options.hint = hint;
    options.maxLength = maxLength;
    options.initialValue = initial;
    options.fieldKey = key;
    options.numeric = numeric;
    options.onChanged = std::move(onChanged);
    auto* field = new ui::AppTextField(options);
    field->lineEdit()->setAccessibleName(label);
    return field;
}

} // namespace

// ----- form

PrinterForm::PrinterForm(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_draft(pos::PrinterDraft::of(m_options.printer))
{
    // The form edits m_draft, copied from the printer it was opened with. m_options.printer stays
    // unchanged and later supplies the id, so discarding needs no undo.
    setObjectName(QStringLiteral("printer-form-") + m_options.printer.id);
    // The callbacks below are stored in child widgets and test this pointer before touching the
    // form.
    const QPointer<PrinterForm> self(this);
    auto* body = new QWidget();
    auto* column = hubColumn(body);
    column->setContentsMargins(0, 0, 8, 16);
    column->addWidget(
        hubText(m_options.isNew ? QStringLiteral("Yeni yazıcı") : QStringLiteral("Yazıcıyı düzenle"), 16, QFont::Bold, ui::palette::ink));
    m_nameField = textField(QStringLiteral("Ad"), QStringLiteral("Kasa, Mutfak, Bar…"), 40, m_draft.name, QStringLiteral("printer-name"),
                            [self](const QString& text) {
                                if (!self)
                                    return;
                                // The draft is updated before fieldEdited() removes the field's
                                // old message. The other text fields follow the same two steps, so
                                // the draft matches what was typed without being read back at
                                // submit.
                                self->m_draft.name = text;
                                self->fieldEdited(pos::PrinterField::name);
                            });
    column->addWidget(m_nameField);

    column->addWidget(hubText(QStringLiteral("Bağlantı"), 13, QFont::DemiBold, ui::palette::ink));
    m_kindHolder = new QWidget();
    column->addWidget(m_kindHolder, 0, Qt::AlignLeft);

    m_network = new QWidget();
    auto* network = hubColumn(m_network);
    m_hostField = textField(QStringLiteral("IP adresi"), QStringLiteral("192.168.1.50"), 253, m_draft.host, QStringLiteral("printer-host"),
                            [self](const QString& text) {
                                if (!self)
                                    return;
                                self->m_draft.host = text;
                                self->fieldEdited(pos::PrinterField::host);
                            });
    network->addWidget(m_hostField);
    m_portField = textField(
        QStringLiteral("Port"), QString(), 5, m_draft.port, QStringLiteral("printer-port"),
        [self](const QString& text) {
            if (!self)
                return;
            self->m_draft.port = text;
            self->fieldEdited(pos::PrinterField::port);
        },
        true);
    // Five digits are enough for the highest port, 65535, but they also admit 99999, so the length
    // limit alone does not establish a valid port.
    pos::kit::digitsOnly(m_portField->lineEdit(), 5);
    network->addWidget(m_portField);
    column->addWidget(m_network);

    m_windows = new QWidget();
    auto* windows = hubColumn(m_windows, 8);
    m_selectHolder = new QWidget();
    hubColumn(m_selectHolder, 0);
    windows->addWidget(m_selectHolder);
    // Typing the name by hand is the fallback when there is no list of the hub's printers. The
    // status line sits in this same widget, so it too is seen only while no list is shown.
    m_freeName = new QWidget();
    auto* free = hubColumn(m_freeName, 6);
    m_pickerStatus = hubText(QString(), 12, QFont::Normal, ui::palette::muted);
    m_pickerStatus->setObjectName(QStringLiteral("printer-windows-status"));
    free->addWidget(m_pickerStatus);
    m_windowsName = textField(QStringLiteral("Yazıcının Windows'taki adı"), QString(), 220, m_draft.windowsName,
                              QStringLiteral("printer-windows-name"), [self](const QString& text) {
                                  if (!self)
                                      return;
                                  self->m_draft.windowsName = text;
                                  self->fieldEdited(pos::PrinterField::windowsName);
                              });
    free->addWidget(m_windowsName);
    windows->addWidget(m_freeName);
    windows->addWidget(hubText(QStringLiteral("Ana bilgisayar bir Windows hizmeti olarak çalışır ve paylaşılan ağ yazıcılarını göremez. "
                                              "Ağ yazıcısını IP ile ekleyin."),
                               12, QFont::Normal, ui::palette::muted));
    column->addWidget(m_windows);

    column->addWidget(hubText(QStringLiteral("Kağıt"), 13, QFont::DemiBold, ui::palette::ink));
    m_paperHolder = new QWidget();
    column->addWidget(m_paperHolder, 0, Qt::AlignLeft);

    ui::AppSelect::Options encoding;
    encoding.label = QStringLiteral("Karakter seti");
    encoding.value = wireQ(m_draft.encoding);
    encoding.options = {{wireQ(pos::PosPrinterEncoding::cp857), pos::labelOf(pos::PosPrinterEncoding::cp857)},
                        {wireQ(pos::PosPrinterEncoding::raster), pos::labelOf(pos::PosPrinterEncoding::raster)}};
    encoding.key = QStringLiteral("printer-encoding");
    // An empty selection leaves the draft alone. A value other than the raster one becomes cp857.
    encoding.onChanged = [self](const std::optional<QString>& value) {
        if (self && value)
            self->m_draft.encoding = *value == wireQ(pos::PosPrinterEncoding::raster) ? pos::PosPrinterEncoding::raster
                                                                                      : pos::PosPrinterEncoding::cp857;
    };
    column->addWidget(new ui::AppSelect(encoding));

    column->addWidget(new pos::kit::SettingsSwitch(
        QStringLiteral("Para çekmecesi bağlı"),
        QStringLiteral("Fiş yazıcısına bağlı çekmece nakit ödemede, kasa açılışında ve para giriş/çıkışında açılır."), m_draft.cashDrawer,
        [self](bool on) {
            if (self)
                self->m_draft.cashDrawer = on;
        },
        QStringLiteral("printer-cash-drawer")));
    column->addWidget(new pos::kit::SettingsSwitch(
        QStringLiteral("Aktif"), std::nullopt, m_draft.active,
        [self](bool on) {
            if (self)
                self->m_draft.active = on;
        },
        QStringLiteral("printer-active")));
    m_advancedButton = new ui::AppButton(
        QStringLiteral("Gelişmiş"),
        [self] {
            if (!self)
                return;
            // The open state is kept in m_advanced and applied by refresh(), because edited() may
            // also open the section to reveal a fault inside it.
            self->m_advanced = !self->m_advanced;
            self->refresh();
        },
        ui::ButtonTone::ghost);
    m_advancedButton->setObjectName(QStringLiteral("printer-advanced"));
    column->addWidget(m_advancedButton, 0, Qt::AlignLeft);

    m_advancedSection = new QWidget();
    auto* advanced = hubColumn(m_advancedSection);
    advanced->addWidget(new pos::kit::SettingsSwitch(
        QStringLiteral("Kesme"), QStringLiteral("Her fişten sonra kâğıdı keser."), m_draft.cut,
        [self](bool on) {
            if (self)
                self->m_draft.cut = on;
        },
        QStringLiteral("printer-cut")));
    advanced->addWidget(hubText(QStringLiteral("Kopya"), 13, QFont::DemiBold, ui::palette::ink));
    m_copiesHolder = new QWidget();
    advanced->addWidget(m_copiesHolder, 0, Qt::AlignLeft);
    m_codePageField = textField(
        QStringLiteral("Kod sayfası komutu"), QString(), 3, m_draft.codePage, QStringLiteral("printer-code-page"),
        [self](const QString& text) {
            if (!self)
                return;
            self->m_draft.codePage = text;
            self->fieldEdited(pos::PrinterField::codePage);
        },
        true);
    pos::kit::digitsOnly(m_codePageField->lineEdit(), 3);
    advanced->addWidget(m_codePageField);
    advanced->addWidget(hubText(QStringLiteral("Epson uyumlu yazıcılarda 13 (PC857)."), 12, QFont::Normal, ui::palette::muted));
    column->addWidget(m_advancedSection);

    m_errorText = hubText(QString(), 12, QFont::Normal, ui::palette::danger);
    m_errorText->setObjectName(QStringLiteral("printer-error"));
    column->addWidget(m_errorText);
    column->addStretch(1);

    pos::kit::SettingsSaveBar::Options bar;
    bar.message = m_options.isNew ? QStringLiteral("Yeni yazıcı")
                                  : (m_options.printer.name.isEmpty() ? QStringLiteral("Yazıcı") : m_options.printer.name);
    bar.onSave = [self] {
        if (self)
            self->submit();
    };
    // On this page the callback leads to closeForm(), which drops the form, so nothing may follow
    // it here.
    bar.onDiscard = [self] {
        if (self && self->m_options.onCancel)
            self->m_options.onCancel();
    };
    bar.saveKey = QStringLiteral("printer-save");
    bar.discardKey = QStringLiteral("printer-cancel");
    m_bar = new pos::kit::SettingsSaveBar(bar);
    auto* outer = hubColumn(this, 0);
    outer->addWidget(new pos::kit::SettingsFormFrame(new ui::KeyboardSafeScroll(body, {}, 208), m_bar));
    // These calls come last because they use the widgets made above: showChoices() needs the three
    // holders, rebuildWindowsPicker() the picker widgets, and refresh() the save bar.
    showChoices();
    rebuildWindowsPicker();
    refresh();
}

// The first call builds the three toggles, later calls only push the draft's values into them.
// Testing m_kind is enough, since the three are created together.
void PrinterForm::showChoices()
{
    if (m_kind) {
        m_kind->setValue(wireQ(m_draft.kind));
        m_paper->setValue(QString::number(m_draft.paperWidthMm));
        m_copies->setValue(QString::number(m_draft.copies));
        return;
    }
    const QPointer<PrinterForm> self(this);
    m_kind = placeToggle(
        m_kindHolder,
        {{wireQ(pos::PosPrinterConnectionKind::network), QStringLiteral("Ağ yazıcısı")},
         {wireQ(pos::PosPrinterConnectionKind::windows), QStringLiteral("Ana bilgisayardaki yazıcı")}},
        wireQ(m_draft.kind),
        [self](const QString& value) {
            if (self)
                self->setKind(value == wireQ(pos::PosPrinterConnectionKind::windows) ? pos::PosPrinterConnectionKind::windows
                                                                                     : pos::PosPrinterConnectionKind::network);
        },
        QStringLiteral("printer-kind-"));
    m_paper = placeToggle(
        m_paperHolder, {{QStringLiteral("58"), QStringLiteral("58 mm")}, {QStringLiteral("80"), QStringLiteral("80 mm")}},
        QString::number(m_draft.paperWidthMm),
        [self](const QString& value) {
            if (!self)
                return;
            // The value is one of the segment keys, so "58" becomes 58 and "80" becomes 80. The
            // draft changes first and the toggles are then set from it, which keeps the draft as
            // the single source of the shown choice.
            self->m_draft.paperWidthMm = value.toLongLong();
            self->showChoices();
        },
        QStringLiteral("printer-paper-"));
    m_copies = placeToggle(
        m_copiesHolder,
        {{QStringLiteral("1"), QStringLiteral("1")}, {QStringLiteral("2"), QStringLiteral("2")}, {QStringLiteral("3"), QStringLiteral("3")}},
        QString::number(m_draft.copies),
        [self](const QString& value) {
            if (!self)
                return;
            self->m_draft.copies = value.toLongLong();
            self->showChoices();
        },
        QStringLiteral("printer-copies-"));
}

// Changes only the kind: a host or Windows name already entered stays in the draft and returns if
// the user switches back. Choosing the Windows kind also starts reading the hub's printers, which
// happens without a press on a separate button.
void PrinterForm::setKind(pos::PosPrinterConnectionKind kind)
{
    m_draft.kind = kind;
    showChoices();
    if (kind == pos::PosPrinterConnectionKind::windows)
        loadLocalPrinters();
    refresh();
}

// Chooses between the list and the typed name, then works out the status line. It is called after
// each change to the local printer list, its loading flag or its error, and whenever the
// connection may have changed.
void PrinterForm::rebuildWindowsPicker()
{
    // The list is made once and shows the host's printers in place: a change of the connection
    // that brings the same printers keeps it, its choice and its focus.
    const bool listed = m_local && !m_local->isEmpty();
    m_selectHolder->setVisible(listed);
    m_freeName->setVisible(!listed);
    if (listed) {
        // The comparison uses the trimmed name, so surrounding blanks in the draft do not make an
        // installed printer look missing.
        const QString stored = pos::jsTrim(m_draft.windowsName);
        bool known = false;
        for (const pos::PosLocalPrinter& local : *m_local)
            known = known || local.name == stored;
        std::vector<ui::AppSelect::Option> options;
        // A stored name that the hub does not report is kept as the first entry. With "Kasa"
        // stored and only "Bar" reported, the entries are "Kasa (bulunamadı)" and "Bar". The
        // suffix is only in the label; the value remains the plain name.
        if (!stored.isEmpty() && !known)
            options.push_back({stored, stored + QStringLiteral(" (bulunamadı)")});
        for (const pos::PosLocalPrinter& local : *m_local)
            options.push_back({local.name, local.isDefault ? local.name + QStringLiteral(" (varsayılan)") : local.name});
        const std::optional<QString> value = known ? std::optional<QString>(stored) : std::nullopt;
        if (!m_windowsSelect) {
            ui::AppSelect::Options select;
            select.label = QStringLiteral("Yazıcı");
            select.hint = QStringLiteral("Yazıcı seçin");
            select.options = std::move(options);
            select.value = value;
            select.key = QStringLiteral("printer-windows-select");
            const QPointer<PrinterForm> self(this);
            select.onChanged = [self](const std::optional<QString>& chosen) {
                if (self && chosen) {
                    // The choice is written to the draft and to the typed-name field, so both
                    // agree if a later read returns no printers and the field takes the list's
                    // place.
                    self->m_draft.windowsName = *chosen;
                    self->m_windowsName->setText(*chosen);
                }
            };
            m_windowsSelect = new ui::AppSelect(select);
            m_selectHolder->layout()->addWidget(m_windowsSelect);
        } else {
            m_windowsSelect->setOptions(std::move(options), value);
        }
    }
    QString status;
    // The order decides which reason is told: a running read hides an older error, an error comes
    // before the missing connection, and "no printers found" is said only for a list that was read
    // and is empty. If none applies the line is hidden.
    if (m_localLoading)
        status = QStringLiteral("Ana bilgisayardaki yazıcılar alınıyor…");
    else if (m_localError)
        status = *m_localError;
    else if (!(m_options.hubClient ? m_options.hubClient() : nullptr))
        status = QStringLiteral("Ana bilgisayardaki yazıcıları listelemek için bu cihaz ana bilgisayara bağlı olmalı. "
                                "Yazıcının Windows'taki adını da yazabilirsiniz.");
    else if (m_local && m_local->isEmpty())
        status = QStringLiteral("Ana bilgisayarda yazıcı bulunamadı.");
    m_pickerStatus->setText(status);
    m_pickerStatus->setVisible(!status.isEmpty());
}

// Applies the draft's kind, the section state, the errors and the saving flag to the widgets. It
// neither validates nor changes the draft, so it can be called after any change.
void PrinterForm::refresh()
{
    const bool windows = m_draft.kind == pos::PosPrinterConnectionKind::windows;
    m_network->setVisible(!windows);
    m_windows->setVisible(windows);
    m_advancedSection->setVisible(m_advanced);
    m_advancedButton->setLabel(m_advanced ? QStringLiteral("Gelişmiş ayarları gizle") : QStringLiteral("Gelişmiş"));
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
    for (const pos::PrinterField field :
         {pos::PrinterField::name, pos::PrinterField::host, pos::PrinterField::port, pos::PrinterField::windowsName, pos::PrinterField::codePage}) {
        QString message;
        // A field shows its first problem only. A field without one gets an empty message, which
        // clears what an earlier attempt left there.
        for (const pos::PrinterProblem& problem : m_problems) {
            if (problem.field == field) {
                message = problem.message;
                break;
            }
        }
        if (ui::AppTextField* input = fieldOf(field))
            input->setErrorText(message);
    }
    m_bar->setSaving(m_saving);
    // Discard is disabled during a save, so the user cannot drop the form while its own write is
    // under way.
    m_bar->discardButton()->setEnabled(!m_saving);
}

void PrinterForm::setSaving(bool saving)
{
    m_saving = saving;
    refresh();
}

// Links a validation problem to the input that shows it. A field without an input gives null, and
// callers test for that.
ui::AppTextField* PrinterForm::fieldOf(pos::PrinterField field) const
{
    switch (field) {
    case pos::PrinterField::name:
        return m_nameField;
    case pos::PrinterField::host:
        return m_hostField;
    case pos::PrinterField::port:
        return m_portField;
    case pos::PrinterField::windowsName:
        return m_windowsName;
    case pos::PrinterField::codePage:
        return m_codePageField;
    }
    return nullptr;
}

// Forgets the edited field's problems without validating again. If name and host were both at
// fault, typing in the name clears its message and leaves the host's. The form's general error
// line stays until the next submit.
void PrinterForm::fieldEdited(pos::PrinterField field)
{
    const qsizetype before = m_problems.size();
    m_problems.removeIf([field](const pos::PrinterProblem& problem) { return problem.field == field; });
    if (m_problems.size() == before)
        return;
    if (ui::AppTextField* input = fieldOf(field))
        input->setErrorText(QString());
}

// Validates twice for two purposes: printerDraftProblems() collects the problems for the fields,
// while printerFromDraft() yields either the finished printer or a single reason. The original id
// is passed on, so an edit remains the same printer.
std::optional<pos::PosPrinter> PrinterForm::edited()
{
    // Every field at fault says why under itself; the form's own line keeps the first reason.
    m_problems = pos::printerDraftProblems(m_draft);
    auto result = pos::printerFromDraft(m_options.printer.id, m_draft);
    if (const auto* problem = std::get_if<pos::PrinterProblem>(&result)) {
        m_error = problem->message;
        // A fault in the advanced part opens that section, since its message would otherwise be
        // hidden. The section is never closed here.
        for (const pos::PrinterProblem& each : m_problems)
            m_advanced = m_advanced || each.openAdvanced;
        return std::nullopt;
    }
    m_error.reset();
    return std::get<pos::PosPrinter>(result);
}

// Validates, shows the result and starts the save only for a complete printer. A form without an
// onSave callback stops after validation.
void PrinterForm::submit()
{
    if (m_saving)
        return;
    const auto printer = edited();
    // Must run before the search for a field to focus: it makes an advanced section just opened by
    // edited() visible, and the search skips fields that are hidden.
    refresh();
    if (!printer) {
        // Take the user to the first field at fault, which may lie outside the scrolled view.
        for (const pos::PrinterProblem& problem : m_problems) {
            ui::AppTextField* input = fieldOf(problem.field);
            // Visibility is judged relative to the form, so fields of the other connection kind or
            // of a closed section are passed over and the next problem is tried.
            if (input && input->isVisibleTo(this)) {
                input->lineEdit()->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        return;
    }
    if (!m_options.onSave)
        return;
    auto task = runSubmit(QPointer<PrinterForm>(this), *printer);
    core::fireAndForget(std::move(task), QStringLiteral("save printer"));
}

// The first line may use `self` unchecked because the coroutine starts running at the call from
// submit(). After the wait nothing is touched: a save can bring a reloaded configuration, and that
// drops this form. The printer is taken by value, so it does not depend on the form either.
QCoro::Task<void> PrinterForm::runSubmit(QPointer<PrinterForm> self, pos::PosPrinter printer)
{
    auto saving = self->m_options.onSave(std::move(printer));
    co_await std::move(saving);
}

// Starts the first read of the hub's printers once, and only for a Windows printer. Later reads
// come from setKind() and connectionChanged(), so hiding and showing the form does not repeat it.
void PrinterForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (m_draft.kind == pos::PosPrinterConnectionKind::windows)
        loadLocalPrinters();
}

// Called by the page when its connection reports a change. A Windows printer may now be able to
// read its list; for a network printer no read is started, but the picker is rebuilt so its status
// is right if the kind is switched.
void PrinterForm::connectionChanged()
{
    if (m_draft.kind == pos::PosPrinterConnectionKind::windows)
        loadLocalPrinters();
    else
        rebuildWindowsPicker();
}

// Reads once per hub client. The connection may signal many changes with the same client, and
// comparing it with m_localSource keeps those from starting new reads. Without a client there is
// nothing to ask, so only the picker and its hint are rebuilt.
void PrinterForm::loadLocalPrinters()
{
    auto client = m_options.hubClient ? m_options.hubClient() : nullptr;
    if (!client || client == m_localSource) {
        rebuildWindowsPicker();
        return;
    }
    // Recorded before the read starts, so a change arriving meanwhile with this client does not
    // start a second one.
    m_localSource = client;
    m_localLoading = true;
    m_localError.reset();
    rebuildWindowsPicker();
    auto task = runLocal(QPointer<PrinterForm>(this), std::move(client));
    core::fireAndForget(std::move(task), QStringLiteral("local printers"));
}

// Holds the client by shared pointer, so it outlives the read even if the connection moves to
// another. The form is guarded and checked again after the wait, in the success and the failure
// path.
QCoro::Task<void> PrinterForm::runLocal(QPointer<PrinterForm> self, std::shared_ptr<const pos::client::HubApi> client)
{
    try {
        auto reading = client->localPrinters();
        QList<pos::PosLocalPrinter> printers = co_await std::move(reading);
        if (!self)
            co_return;
        self->m_localLoading = false;
        // Suggests a printer only while no name is set, so a stored or typed name is never
        // replaced. From "Mutfak" and "Kasa", with "Kasa" marked as default, it takes "Kasa"; with
        // no default it takes the first, "Mutfak". This happens before the picker is rebuilt,
        // which then finds the name among the entries and selects it.
        if (pos::jsTrim(self->m_draft.windowsName).isEmpty() && !printers.isEmpty()) {
            QString chosen = printers.first().name;
            for (const pos::PosLocalPrinter& printer : printers) {
                if (printer.isDefault) {
                    chosen = printer.name;
                    break;
                }
            }
            self->m_draft.windowsName = chosen;
            self->m_windowsName->setText(chosen);
        }
        self->m_local = std::move(printers);
        self->rebuildWindowsPicker();
    } catch (...) {
        // Reported before the form is checked, so the failure is recorded even if the user has
        // closed the form.
        const QString message = core::reportFailure(u"local printers read");
        if (!self)
            co_return;
        self->m_localLoading = false;
        self->m_localError = message;
        // Forgetting the source lets the next connection change or switch to the Windows kind try
        // the same client again; otherwise one failure would block it for the life of the form.
        self->m_localSource.reset();
        self->rebuildWindowsPicker();
    }
}

// ----- page

PrintersScreen::PrintersScreen(cloud::Workspace& workspace, QWidget* parent)
    : pos::kit::PosConfigPage(workspace, kConflictText, parent)
{
    setObjectName(QStringLiteral("printers-screen"));
    // The base page announces its changes, such as a running save, through this signal, and
    // refresh() passes them on to the cards and the form.
    connect(this, &PosConfigPage::stateChanged, this, [this] { refresh(); });
}

// Creates the list, the lines above it and the empty form holder. followConnection() comes last
// because it ends in refresh(), which uses these widgets.
QWidget* PrintersScreen::buildEditor()
{
    const QPointer<PrintersScreen> self(this);
    m_list = new pos::kit::ConfigListForm({QStringLiteral("printers-count"), QStringLiteral("Yazıcı ekle"), QStringLiteral("printers-add"), [self] {
                                               if (self)
                                                   self->add();
                                           }});
    auto* bridge = new QWidget();
    // An empty place for the bridge card. refresh() fills it once a bridge controller can be
    // reached, which may be later than this.
    m_bridgeHolder = hubColumn(bridge, 0);
    m_list->addLine(bridge, true);
    m_needsHub = hubText(QStringLiteral("Deneme yazdırmak için bu cihaz ana bilgisayara bağlı olmalı."), 12, QFont::Normal, ui::palette::muted);
    m_needsHub->setObjectName(QStringLiteral("printers-test-needs-hub"));
    m_list->addLine(m_needsHub);
    m_formHolder = new QWidget();
    hubColumn(m_formHolder, 0);
    m_list->setForm(m_formHolder);
    followConnection();
    return m_list;
}

// Looks the connection up again at each show, since the page may have been placed under a
// different one since the editor was built.
void PrintersScreen::showEvent(QShowEvent* event)
{
    pos::kit::PosConfigPage::showEvent(event);
    followConnection();
}

// Moves the signal link only when the connection is another object; the old link is cut first so
// that a former connection no longer drives the page. The refresh at the end runs in either case.
void PrintersScreen::followConnection()
{
    pos::client::PosConnection* connection = posConnectionAbove(this);
    if (connection != m_connection) {
        disconnect(m_connectionLink);
        m_connection = connection;
        if (connection) {
            m_connectionLink = connect(connection, &pos::client::PosConnectionView::changed, this, [this] {
                // The open form is told first so that it can start reading the new hub's printers;
                // the page then updates its test buttons and hint.
                if (m_form)
                    m_form->connectionChanged();
                refresh();
            });
        }
    }
    refresh();
}

std::shared_ptr<const pos::client::HubApi> PrintersScreen::hubClient() const
{
    return hubClientOf(m_connection);
}

// Closes any open form, because it edits a copy taken from the former configuration. After a
// successful save this is also how the form can disappear without runSubmit() closing it.
void PrintersScreen::configLoaded(const pos::PosRestaurantConfig&)
{
    m_editing.reset();
    m_isNew = false;
    if (m_form) {
        ui::dropWidget(m_form);
        m_form = nullptr;
    }
    refresh();
}

// Matches the cards to the configured printers by id. It expects a loaded configuration, which
// refresh() checks before calling. The three functions given to syncCards() supply the key, a new
// card, and the update of a card.
void PrintersScreen::syncList()
{
    const QPointer<PrintersScreen> self(this);
    const auto& printers = config()->printers;
    m_list->setCount(printers.isEmpty() ? QStringLiteral("Henüz yazıcı yok.") : QStringLiteral("%1 yazıcı").arg(printers.size()));
    const std::optional<QString> receiptId = config()->settings.receiptPrinterId;
    const bool busy = saving();
    const bool hasHub = hubClient() != nullptr;
    m_list->syncCards<PrinterCard>(
        printers, [](const pos::PosPrinter& printer) { return printer.id; },
        [self](const pos::PosPrinter& printer) {
            // The actions capture the id and not the printer, because the configuration's list can
            // be replaced during the card's life. Each action looks the printer up again when
            // pressed.
            const QString id = printer.id;
            return new PrinterCard(
                id,
                [self, id] {
                    if (self)
                        self->edit(id);
                },
                [self, id] {
                    if (self)
                        self->testPrint(id);
                },
                [self, id] {
                    if (self)
                        self->remove(id);
                });
        },
        [&](PrinterCard& card, const pos::PosPrinter& printer) {
            // With no receipt printer set the comparison is false for each card, so none carries
            // the mark.
            card.fill(printer, receiptId && *receiptId == printer.id);
            card.setState(busy, hasHub, m_testingId, printer.id);
        });
}

// Brings the page in line with the configuration, the save state and the connection. It does
// nothing until both the editor and a configuration exist, so the signals and show events that
// come earlier are harmless.
void PrintersScreen::refresh()
{
    if (!m_list || !config())
        return;
    // Tried at each refresh until a controller is found, then never again, so at most one bridge
    // card is added.
    if (!m_bridgePlaced) {
        if (pos::print_bridge::PrintBridgeController* bridge = printBridgeOf(m_connection)) {
            m_bridgeHolder->addWidget(new PrintBridgeCard(bridge));
            m_bridgePlaced = true;
        }
    }
    const bool busy = saving();
    // The hint appears only when there is a printer that could be tested but no hub to send the
    // test to.
    m_needsHub->setVisible(!hubClient() && !config()->printers.isEmpty());
    syncList();
    if (m_form)
        m_form->setSaving(busy);
    // Passes the id of the record in the form, or none for the plain list. It runs after
    // syncList(), so the list already holds the current cards.
    m_list->showRecord(m_editing ? std::optional(m_editing->id) : std::nullopt, busy);
}

void PrintersScreen::add()
{
    if (!config() || saving())
        return;
    openForm(pos::newPrinter(), true);
}

// Opens the form on the configured printer with this id. If a newer configuration no longer
// contains it, nothing happens; during a save it is refused as well, like add().
void PrintersScreen::edit(const QString& printerId)
{
    if (!config() || saving())
        return;
    for (const pos::PosPrinter& printer : config()->printers) {
        if (printer.id == printerId) {
            openForm(printer, false);
            return;
        }
    }
}

// Replaces any open form, so edits not saved there are given up. The page keeps its own copy of
// the printer in m_editing, and the form gets one in its options; neither refers into the
// configuration's list.
void PrintersScreen::openForm(const pos::PosPrinter& printer, bool isNew)
{
    m_editing = printer;
    m_isNew = isNew;
    ui::dropWidget(m_form);
    const QPointer<PrintersScreen> self(this);
    PrinterForm::Options options;
    options.printer = printer;
    options.isNew = isNew;
    // A plain function that returns the page's task, not a coroutine itself, so the task does not
    // rely on captures of a form that may be dropped meanwhile. If the page is gone the result is
    // false.
    options.onSave = [self](pos::PosPrinter edited) -> QCoro::Task<bool> {
        if (!self)
            return refusedSave();
        return self->save(std::move(edited));
    };
    options.onCancel = [self] {
        if (self)
            self->closeForm();
    };
    // Asks the page at each call, so a form opened before the hub was reached gets the client that
    // is current later.
    options.hubClient = [self] { return self ? self->hubClient() : nullptr; };
    m_form = new PrinterForm(std::move(options));
    m_formHolder->layout()->addWidget(m_form);
    refresh();
}

// Discards the record being edited along with its form. m_form is set to null at once, because the
// connection handler and refresh() test it before use.
void PrintersScreen::closeForm()
{
    m_editing.reset();
    m_isNew = false;
    if (m_form) {
        ui::dropWidget(m_form);
        m_form = nullptr;
    }
    refresh();
}

// Merges the edited printer into the current list and sends that whole list, not the single
// printer. The write owns a copy of the list and gets the revision from saveConfig(), so a
// configuration change after this point does not alter what is sent.
QCoro::Task<bool> PrintersScreen::save(pos::PosPrinter printer)
{
    QList<pos::PosPrinter> printers = pos::withPrinter(config() ? config()->printers : QList<pos::PosPrinter>(), printer);
    pos::kit::PosConfigPage::Write write = [printers](pos::client::PosCloudApi cloud, qint64 revision) {
        return cloud.putPrinters(revision, printers);
    };
    return saveConfig(std::move(write), QStringLiteral("Yazıcı kaydedildi."));
}

void PrintersScreen::remove(const QString& printerId)
{
    auto task = runRemove(QPointer<PrintersScreen>(this), printerId);
    core::fireAndForget(std::move(task), QStringLiteral("remove printer"));
}

// Takes the id by value because the coroutine outlives the caller's reference. The page is known
// to be alive at the first check, as the coroutine starts within remove(); after the dialog it has
// to be tested again.
QCoro::Task<void> PrintersScreen::runRemove(QPointer<PrintersScreen> self, QString printerId)
{
    if (!self->config())
        co_return;
    // Copied before the dialog opens, since the question needs the name and the list may be
    // replaced while it is shown.
    QString name;
    for (const pos::PosPrinter& printer : self->config()->printers) {
        if (printer.id == printerId)
            name = printer.name;
    }
    auto asking = ui::confirm(self, name + QStringLiteral(" yazıcısı silinsin mi?"),
                              QStringLiteral("Bu yazıcıya bağlı istasyonların fişleri yalnız mutfak ekranında görünür."), QStringLiteral("Sil"),
                              true);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || !self->config())
        co_return;
    // Built from the configuration as it is after the answer, so a printer added while the dialog
    // was open is not lost from the written list.
    const QList<pos::PosPrinter> printers = pos::withoutPrinter(self->config()->printers, printerId);
    pos::kit::PosConfigPage::Write write = [printers](pos::client::PosCloudApi cloud, qint64 revision) {
        return cloud.putPrinters(revision, printers);
    };
    auto saving = self->saveConfig(std::move(write), QStringLiteral("Yazıcı silindi."));
    co_await std::move(saving);
}

// Needs a hub client, a loaded configuration and no other test in progress. An id that is no
// longer configured ends the search without setting m_testingId, so the test buttons are not left
// disabled.
void PrintersScreen::testPrint(const QString& printerId)
{
    auto client = hubClient();
    if (!client || m_testingId || !config())
        return;
    for (const pos::PosPrinter& printer : config()->printers) {
        if (printer.id == printerId) {
            // Set and shown before the task starts, because the coroutine runs at the call and
            // clears the id itself when it ends.
            m_testingId = printerId;
            refresh();
            auto task = runTest(QPointer<PrintersScreen>(this), std::move(client), printer);
            core::fireAndForget(std::move(task), QStringLiteral("test print"));
            return;
        }
    }
}

// Owns copies of the client pointer and the printer, so a changed connection or configuration
// cannot pull them away during the wait. The hub is given only the id; edits not yet saved in an
// open form have no part in the test.
QCoro::Task<void> PrintersScreen::runTest(QPointer<PrintersScreen> self, std::shared_ptr<const pos::client::HubApi> client, pos::PosPrinter printer)
{
    std::optional<QString> failure;
    try {
        auto printing = client->testPrinter(printer.id);
        co_await std::move(printing);
    } catch (...) {
        failure = core::reportFailure(u"test print");
    }
    if (!self)
        co_return;
    if (failure)
        ui::showToast(self, *failure, ui::StatusTone::danger);
    else
        ui::showToast(self, QStringLiteral("Deneme fişi ") + printer.name + QStringLiteral(" yazıcısına gönderildi."), ui::StatusTone::success);
    // Runs after success and failure alike. If the id stayed set, setState() would keep the test
    // button of each card disabled and testPrint() would refuse further tests.
    self->m_testingId.reset();
    self->refresh();
}

} // namespace features::hub_admin
