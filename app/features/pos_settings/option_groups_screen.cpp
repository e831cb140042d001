/*
 * Edits a restaurant's option groups as a list of cards plus a form for one group. The form's text
 * fields hold what is typed, while m_editing holds the group as it was when the form opened and
 * decides whether the form is shown. Opening a group fills the fields; submit reads them back,
 * merges the result into a copy of the loaded list and hands that whole list to saveConfig.
 * Removal takes the same path after a confirmation. State changes end in refresh, which does
 * nothing until buildEditor has run and a config is loaded. Callbacks hold the screen through a
 * QPointer, so one that fires after the screen is gone has no effect.
 */
#include "features/pos_settings/option_groups_screen.h"

#include "base/async.h"
#include "pos/models/ids.h"
#include "pos/widgets/config_list_form.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/keyboard_scroll.h"
#include "ui/keyed_rows.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace features::pos_settings {

namespace {

const QString kConflictText = QStringLiteral("Ayarlar başka bir yerde değişti. Yeniden yükleyin.");

// The layout is installed on `widget` by its constructor. Margins are zeroed here, so a caller
// that needs some sets them afterwards, as the form does.
QVBoxLayout* columnOf(QWidget* widget, int spacing = 12)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

ui::WrappedText* text(const QString& value, int size, QFont::Weight weight, const QColor& colour, int lines = 0)
{
    auto* label = new ui::WrappedText(value, lines);
    label->setFont(ui::appFont(size, weight));
    label->setColour(colour);
    return label;
}

// A group's card: name, limits and options, with Düzenle and Sil.
class OptionGroupCard final : public QFrame {
public:
    // The id goes only into the buttons' object names, which stay fixed for the card's life. The
    // texts start empty and are set by fill, so one card can be updated in place when its group
    // changes.
    OptionGroupCard(const QString& id, std::function<void()> onEdit, std::function<void()> onRemove)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_name = text(QString(), 14, QFont::Bold, ui::palette::ink);
        m_limits = text(QString(), 12, QFont::Medium, ui::palette::muted);
        m_summary = text(QString(), 12, QFont::Normal, ui::palette::muted, 2);
        texts->addWidget(m_name);
        texts->addWidget(m_limits);
        texts->addWidget(m_summary);
        row->addLayout(texts, 1);
        m_edit = new ui::AppButton(QStringLiteral("Düzenle"), std::move(onEdit), ui::ButtonTone::secondary);
        m_edit->setObjectName(QStringLiteral("option-group-edit-") + id);
        m_remove = new ui::AppButton(QStringLiteral("Sil"), std::move(onRemove), ui::ButtonTone::dangerGhost);
        m_remove->setObjectName(QStringLiteral("option-group-remove-") + id);
        row->addWidget(m_edit, 0, Qt::AlignTop);
        row->addWidget(m_remove, 0, Qt::AlignTop);
    }
    void fill(const pos::PosOptionGroup& group, bool busy)
    {
        pos::kit::styleConfigCard(this, QStringLiteral("option-group-") + group.id, group.name);
        m_name->setText(group.name);
        // Each arg call replaces the lowest numbered placeholder left, so the order of the calls
        // matters: limits 0 and 1 with five options give "En az 0 · En çok 1 · 5 seçenek".
        m_limits->setText(QStringLiteral("En az %1 · En çok %2 · %3 seçenek").arg(group.minSelect).arg(group.maxSelect).arg(group.options.size()));
        m_summary->setText(pos::optionGroupSummary(group));
        m_edit->setEnabled(!busy);
        m_remove->setEnabled(!busy);
    }

private:
    ui::WrappedText* m_name;
    ui::WrappedText* m_limits;
    ui::WrappedText* m_summary;
    ui::AppButton* m_edit;
    ui::AppButton* m_remove;
};

} // namespace

OptionGroupsScreen::OptionGroupsScreen(cloud::Workspace& workspace, QWidget* parent)
    : pos::kit::PosConfigPage(workspace, kConflictText, parent)
{
    setObjectName(QStringLiteral("option-groups-screen"));
    // Cards and form take their enabled state from saving(), so a state change in the base page
    // has to redraw both.
    connect(this, &PosConfigPage::stateChanged, this, [this] { refresh(); });
}

// Builds the list and the form once; later calls only change their contents. The list is returned
// as the page's editor and carries the form through setForm.
QWidget* OptionGroupsScreen::buildEditor()
{
    const QPointer<OptionGroupsScreen> self(this);
    m_list = new pos::kit::ConfigListForm(
        {QStringLiteral("option-groups-count"), QStringLiteral("Grup ekle"), QStringLiteral("option-groups-add"), [self] {
             if (self)
                 self->add();
         }});

    // The form
    auto* form = new QWidget();
    auto* formColumn = columnOf(form);
    formColumn->setContentsMargins(0, 0, 8, 16);
    m_formTitle = text(QString(), 16, QFont::Bold, ui::palette::ink);
    formColumn->addWidget(m_formTitle);
    ui::AppTextField::Options name;
    name.label = QStringLiteral("Ad");
    name.hint = QStringLiteral("Pişirme, Ekstralar…");
    name.maxLength = 60;
    name.fieldKey = QStringLiteral("option-group-name");
    m_name = new ui::AppTextField(name);
    m_name->lineEdit()->setAccessibleName(QStringLiteral("Ad"));
    formColumn->addWidget(m_name);
    auto* limits = new QHBoxLayout();
    // Limits to two digits, so a typed value lies between 0 and 99 or is empty. Whether the two
    // limits fit each other is left to optionGroupFromForm on submit.
    const auto numberField = [](const QString& label, const QString& key) {
        ui::AppTextField::Options options;
        options.label = label;
        options.numeric = true;
        options.maxLength = 2;
        options.fieldKey = key;
        auto* field = new ui::AppTextField(options);
        pos::kit::digitsOnly(field->lineEdit(), 2);
        field->lineEdit()->setAccessibleName(label);
        return field;
    };
    m_min = numberField(QStringLiteral("En az"), QStringLiteral("option-group-min"));
    m_max = numberField(QStringLiteral("En çok"), QStringLiteral("option-group-max"));
    limits->addWidget(m_min, 1);
    limits->addWidget(m_max, 1);
    formColumn->addLayout(limits);
    formColumn->addWidget(text(QStringLiteral("Seçenekler"), 13, QFont::Bold, ui::palette::ink));
    // The option rows get a container and layout of their own, so KeyedRows can add and remove
    // rows without touching the other form widgets around them.
    auto* rows = new QWidget();
    m_optionRows = columnOf(rows, 8);
    formColumn->addWidget(rows);
    auto* addOption = new ui::AppButton(
        QStringLiteral("Seçenek ekle"),
        [self] {
            if (self)
                self->addOption();
        },
        ui::ButtonTone::ghost);
    addOption->setObjectName(QStringLiteral("option-group-add-option"));
    addOption->setLeadingIcon(ui::Icon::add);
    formColumn->addWidget(addOption, 0, Qt::AlignLeft);
    m_errorText = text(QString(), 12, QFont::Normal, ui::palette::danger);
    m_errorText->setObjectName(QStringLiteral("option-group-error"));
    formColumn->addWidget(m_errorText);
    formColumn->addStretch(1);
    pos::kit::SettingsSaveBar::Options bar;
    bar.onSave = [self] {
        if (self)
            self->submit();
    };
    bar.onDiscard = [self] {
        if (self)
            self->closeForm();
    };
    bar.saveKey = QStringLiteral("option-group-save");
    bar.discardKey = QStringLiteral("option-group-cancel");
    m_bar = new pos::kit::SettingsSaveBar(bar);
    m_formView = new pos::kit::SettingsFormFrame(new ui::KeyboardSafeScroll(form, {}, 208), m_bar);
    m_list->setForm(m_formView);
    return m_list;
}

// Drops an open edit along with whatever was typed, because the form was filled from the config
// that has now been replaced. The state is cleared before refresh, which reads m_editing to choose
// between list and form.
void OptionGroupsScreen::configLoaded(const pos::PosRestaurantConfig&)
{
    m_editing.reset();
    m_creating = false;
    m_error.reset();
    refresh();
}

// Needs a loaded config, which refresh checks before calling. Cards are matched by group id: the
// second callback makes a card for a new id, the last one writes the current values and busy state
// into it.
void OptionGroupsScreen::syncList()
{
    const QPointer<OptionGroupsScreen> self(this);
    const auto& groups = config()->optionGroups;
    const bool busy = saving();
    m_list->setCount(groups.isEmpty() ? QStringLiteral("Henüz seçenek grubu yok.") : QStringLiteral("%1 seçenek grubu").arg(groups.size()));
    m_list->syncCards<OptionGroupCard>(
        groups, [](const pos::PosOptionGroup& group) { return group.id; },
        [self](const pos::PosOptionGroup& group) {
            // The button callbacks live as long as the card, so they keep a copy of the id instead
            // of a reference to the group. They look the group up again when pressed.
            const QString id = group.id;
            return new OptionGroupCard(
                id,
                [self, id] {
                    if (self)
                        self->edit(id);
                },
                [self, id] {
                    if (self)
                        self->remove(id);
                });
        },
        [busy](OptionGroupCard& card, const pos::PosOptionGroup& group) { card.fill(group, busy); });
}

// Opens the form on a draft group with a fresh id. The draft lives only in the form until submit,
// so closing the form leaves the list as it was.
void OptionGroupsScreen::add()
{
    if (!config())
        return;
    if (config()->optionGroups.size() >= pos::kMaxOptionGroups) {
        ui::showToast(this, QStringLiteral("En fazla 100 seçenek grubu olabilir."), ui::StatusTone::danger);
        return;
    }
    // The draft starts with limits 0 and 1 and one empty, active option without a price
    // difference, so the form opens with a row ready to type in.
    pos::PosOptionGroup group;
    group.id = pos::newPosId();
    group.minSelect = 0;
    group.maxSelect = 1;
    group.options.append({pos::newPosId(), QString(), 0, true});
    openForm(group, true);
}

// An id that is no longer in the config opens nothing.
void OptionGroupsScreen::edit(const QString& groupId)
{
    if (!config())
        return;
    for (const pos::PosOptionGroup& group : config()->optionGroups) {
        if (group.id == groupId) {
            openForm(group, false);
            return;
        }
    }
}

// Loads a group into the form, overwriting what an earlier edit left in the fields. The group is
// copied into m_editing, so the form does not depend on the config list it came from.
void OptionGroupsScreen::openForm(const pos::PosOptionGroup& group, bool creating)
{
    m_editing = group;
    m_creating = creating;
    m_error.reset();
    m_formView->setObjectName(QStringLiteral("option-group-form-") + group.id);
    m_formTitle->setText(creating ? QStringLiteral("Yeni seçenek grubu") : QStringLiteral("Seçenek grubunu düzenle"));
    m_name->setText(group.name);
    m_min->setText(QString::number(group.minSelect));
    m_max->setText(QString::number(group.maxSelect));
    QList<pos::OptionDraft> drafts;
    for (const pos::PosOption& option : group.options)
        drafts.append({option.id, option.name, pos::optionPriceText(option.priceDeltaKurus), option.active});
    // Closing the form leaves its rows in place. Reopening the same group therefore meets kept
    // rows with abandoned text, and `fill` puts the stored values back.
    rebuildOptionRows(drafts, true);
    refresh();
}

// Reads the live widgets, not m_editing, so unsaved typing is included. Drafts come out in row
// order, and an index into them is also an index into m_options.
QList<pos::OptionDraft> OptionGroupsScreen::optionDrafts() const
{
    QList<pos::OptionDraft> drafts;
    for (const OptionRow& row : m_options)
        drafts.append({row.id, row.name->text(), row.price->text(), row.active->value()});
    return drafts;
}

// Works in two passes: sync creates widgets for new ids and drops those whose id is gone, then
// m_options is rebuilt in the order of `drafts`. Ids must be unique within `drafts`, since both
// passes find a row by its id.
void OptionGroupsScreen::rebuildOptionRows(const QList<pos::OptionDraft>& drafts, bool fill)
{
    // Rows are kept by option id: adding or removing an option leaves the other rows, their
    // typed text and the focus alone; the keys follow the position.
    if (!m_optionKept)
        m_optionKept.emplace(m_optionRows);
    const QPointer<OptionGroupsScreen> self(this);
    // Holds only the rows created during this call. Rows that were already there are found in the
    // old m_options, which is why that list is replaced last.
    std::map<QString, OptionRow> made;
    m_optionKept->sync(
        drafts, [](const pos::OptionDraft& draft) { return draft.id; },
        [&](const pos::OptionDraft& draft) {
            auto* row = new QWidget();
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(8);
            ui::AppTextField::Options name;
            name.label = QStringLiteral("Ad");
            name.maxLength = 60;
            name.initialValue = draft.name;
            auto* nameField = new ui::AppTextField(name);
            nameField->lineEdit()->setAccessibleName(QStringLiteral("Ad"));
            line->addWidget(nameField, 2);
            ui::AppTextField::Options price;
            price.label = QStringLiteral("Fiyat farkı (TL)");
            price.hint = QStringLiteral("0,00");
            price.maxLength = 16;
            price.initialValue = draft.price;
            auto* priceField = new ui::AppTextField(price);
            priceField->lineEdit()->setAccessibleName(QStringLiteral("Fiyat farkı (TL)"));
            line->addWidget(priceField, 1);
            auto* active = new pos::kit::SettingsSwitch(
                QStringLiteral("Aktif"), std::nullopt, draft.active, [](bool) {}, QString());
            line->addWidget(active);
            const QString id = draft.id;
            auto* remove = new ui::AppIconButton(ui::Icon::close, QStringLiteral("Seçeneği kaldır"), [self, id] {
                if (!self)
                    return;
                // Removal takes away the row that holds this button, so it is queued to run after
                // the click handler has returned. The position is looked up by id at that moment,
                // because rows may have shifted since the button was made.
                QMetaObject::invokeMethod(
                    self,
                    [self, id] {
                        if (!self)
                            return;
                        for (int position = 0; position < self->m_options.size(); ++position) {
                            if (self->m_options[position].id == id) {
                                self->removeOption(position);
                                return;
                            }
                        }
                    },
                    Qt::QueuedConnection);
            });
            line->addWidget(remove, 0, Qt::AlignBottom);
            made[id] = {id, nameField, priceField, active, remove};
            return row;
        },
        [](QWidget&, const pos::OptionDraft&) {});

    QList<OptionRow> rows;
    for (int position = 0; position < drafts.size(); ++position) {
        const pos::OptionDraft& draft = drafts[position];
        OptionRow row;
        if (const auto it = made.find(draft.id); it != made.end()) {
            row = it->second;
        } else {
            for (const OptionRow& kept : m_options) {
                if (kept.id == draft.id)
                    row = kept;
            }
            // Without `fill`, a kept row keeps its text as it is. With it, a field is set only
            // when its text differs, so an unchanged field is not written to.
            if (fill) {
                if (row.name->text() != draft.name)
                    row.name->setText(draft.name);
                if (row.price->text() != draft.price)
                    row.price->setText(draft.price);
                row.active->setValue(draft.active);
            }
        }
        // Object names are renewed on each pass. With three rows, removing the first turns
        // "option-name-1" into "option-name-0".
        const QString index = QString::number(position);
        row.name->lineEdit()->setObjectName(QStringLiteral("option-name-") + index);
        row.price->lineEdit()->setObjectName(QStringLiteral("option-price-") + index);
        row.active->box()->setObjectName(QStringLiteral("option-active-") + index);
        row.remove->setObjectName(QStringLiteral("option-remove-") + index);
        // The last remaining row offers no remove button, so the form keeps at least one option.
        row.remove->setVisible(drafts.size() > 1);
        rows.append(row);
    }
    m_options = rows;
}

void OptionGroupsScreen::addOption()
{
    if (!m_editing)
        return;
    // At the limit the message goes into the form's error line and the rows stay untouched.
    if (m_options.size() >= pos::kMaxOptions) {
        m_error = QStringLiteral("En fazla 30 seçenek olabilir.");
        refresh();
        return;
    }
    // Takes the typed state first and then appends. Two rows become three drafts: the two known
    // ids keep their widgets, and only the new id gets an empty row.
    QList<pos::OptionDraft> drafts = optionDrafts();
    drafts.append({pos::newPosId(), QString(), QString(), true});
    rebuildOptionRows(drafts, false);
    refresh();
}

void OptionGroupsScreen::removeOption(int position)
{
    QList<pos::OptionDraft> drafts = optionDrafts();
    if (position < 0 || position >= drafts.size())
        return;
    drafts.removeAt(position);
    rebuildOptionRows(drafts, false);
    refresh();
}

// Checks the form and saves it. The saving() guard stops a second press from starting another
// write while one is running.
void OptionGroupsScreen::submit()
{
    if (!m_editing || saving())
        return;
    // The result holds either an error text or a finished group. The id comes from m_editing,
    // which lets the merge below find the group it replaces.
    auto result = pos::optionGroupFromForm(m_editing->id, m_name->text(), m_min->text(), m_max->text(), optionDrafts());
    if (const auto* problem = std::get_if<QString>(&result)) {
        m_error = *problem;
        refresh();
        return;
    }
    m_error.reset();
    refresh();
    const pos::PosOptionGroup group = std::get<pos::PosOptionGroup>(result);
    // Edits a copy, so the loaded config stays as it is if the write fails. With groups A, B and
    // C, saving B replaces it in second place, while a new D is appended at the end.
    QList<pos::PosOptionGroup> groups = config()->optionGroups;
    bool replaced = false;
    for (pos::PosOptionGroup& existing : groups) {
        if (existing.id == group.id) {
            existing = group;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        groups.append(group);
    saveGroups(std::move(groups), QStringLiteral("Seçenek grubu kaydedildi."));
}

void OptionGroupsScreen::saveGroups(QList<pos::PosOptionGroup> groups, const QString& successText)
{
    // The lambda owns its copy of the list, since the write may run after this function has
    // returned. The revision is an argument supplied by the caller of the lambda.
    pos::kit::PosConfigPage::Write write = [groups](pos::client::PosCloudApi cloud, qint64 revision) {
        return cloud.putOptionGroups(revision, groups);
    };
    auto task = saveConfig(std::move(write), successText);
    core::fireAndForget(std::move(task), QStringLiteral("option groups"));
}

void OptionGroupsScreen::remove(const QString& groupId)
{
    auto task = runRemove(QPointer<OptionGroupsScreen>(this), groupId);
    core::fireAndForget(std::move(task), QStringLiteral("remove option group"));
}

// Static, with parameters taken by value, because the coroutine can outlive both the screen and
// the caller's string while the dialog is open.
QCoro::Task<void> OptionGroupsScreen::runRemove(QPointer<OptionGroupsScreen> self, QString groupId)
{
    if (!self->config())
        co_return;
    QString name;
    for (const pos::PosOptionGroup& group : self->config()->optionGroups) {
        if (group.id == groupId)
            name = group.name;
    }
    // Counts the products that refer to the group, for the wording of the question: three products
    // give "Grup 3 üründen de kaldırılır."
    int used = 0;
    for (const pos::PosProductSetting& setting : self->config()->productSettings) {
        if (setting.optionGroupIds && setting.optionGroupIds->contains(groupId))
            ++used;
    }
    auto asking = ui::confirm(self, name + QStringLiteral(" seçenek grubu silinsin mi?"),
                              used > 0 ? QStringLiteral("Grup %1 üründen de kaldırılır.").arg(used)
                                       : QStringLiteral("Grup hiçbir üründe kullanılmıyor."),
                              QStringLiteral("Sil"), true);
    const bool confirmed = co_await std::move(asking);
    // The screen may have been destroyed or the config dropped while the dialog was open, so both
    // are checked again before use.
    if (!confirmed || !self || !self->config())
        co_return;
    // Built from the config as it stands after the answer, not from the one seen before the
    // question, so changes loaded in between are kept.
    QList<pos::PosOptionGroup> groups;
    for (const pos::PosOptionGroup& group : self->config()->optionGroups) {
        if (group.id != groupId)
            groups.append(group);
    }
    self->saveGroups(std::move(groups), QStringLiteral("Seçenek grubu silindi."));
}

// Leaves the form without saving. The field texts stay behind but are overwritten by the next
// openForm.
void OptionGroupsScreen::closeForm()
{
    m_editing.reset();
    m_creating = false;
    m_error.reset();
    refresh();
}

// Brings cards, form and error line in step with the current state. It can be called at any time,
// since it returns early while the editor or the config is missing.
void OptionGroupsScreen::refresh()
{
    if (!m_list || !config())
        return;
    const bool busy = saving();
    syncList();
    m_list->showRecord(m_editing ? std::optional(m_editing->id) : std::nullopt, busy);
    if (m_editing) {
        // An existing group is named by its stored name, so the bar does not follow what is being
        // typed in the name field.
        m_bar->setMessage(m_creating ? QStringLiteral("Yeni seçenek grubu") : m_editing->name);
        m_bar->setSaving(busy);
        m_bar->discardButton()->setEnabled(!busy);
    }
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
}

} // namespace features::pos_settings
