#pragma once

// The list editors of the point-of-sale settings page: a list of texts (brands and reasons), the
// ready-made discounts and the quick products. Each works on its own copy of its list and hands
// the whole new list to the page after every change; the page hands them each configuration's
// lists in place, and their chips are kept by what they show.

#include "pos/models/config_edits.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace cloud {
class Workspace;
}

namespace ui {
class AppButton;
class AppIconButton;
class AppTextField;
class FlowLayout;
class WrappedText;
} // namespace ui

namespace features::pos_settings {

/// A chip with a text and a remove button (tooltip "<text> kaldır"); the chip is keyed `key`,
/// its button `key` + "-remove".
class RemovableChip final : public QWidget {
    Q_OBJECT
public:
    RemovableChip(const QString& text, const QString& key, std::function<void()> onRemove, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    /// The chip's control key (chips are keyed by position, so a kept chip can move to another).
    void setKey(const QString& key);
    [[nodiscard]] ui::AppIconButton* removeButton() const { return m_remove; }

private:
    QString m_text;
    QLabel* m_label;
    ui::AppIconButton* m_remove;
};

/// The menu rows of the own menu (id, name, category) in menu order; inactive products are left
/// out with `activeOnly`. Fails as the cloud read fails.
QCoro::Task<QList<pos::StationsProduct>> readOwnMenu(cloud::Workspace* workspace, bool activeOnly);
/// The point-of-sale store's menu in scope of `context` in the store's order (empty without one).
[[nodiscard]] QList<pos::StationsProduct> storeMenuRows(const QWidget* context, bool activeOnly);

class TextListEditor final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString prefix;
        QStringList values;
        int maxEntries = 20;
        int maxLength = 60;
        std::function<void(const QStringList&)> onChanged;
    };
    explicit TextListEditor(Options options, QWidget* parent = nullptr);
    [[nodiscard]] const QStringList& values() const { return m_options.values; }
    /// Takes another list (a configuration read or saved) without reporting it as a change.
    void setValues(const QStringList& values);
    void add();
    void remove(int index);

private:
    void removeKey(const QString& key);
    void refreshChips();
    Options m_options;
    std::optional<ui::KeyedRows<RemovableChip>> m_chips;
    ui::WrappedText* m_empty;
    ui::AppTextField* m_field;
};

class DiscountPresetEditor final : public QWidget {
    Q_OBJECT
public:
    DiscountPresetEditor(QList<pos::PosDiscountPreset> presets, std::function<void(const QList<pos::PosDiscountPreset>&)> onChanged,
                         QWidget* parent = nullptr);
    [[nodiscard]] const QList<pos::PosDiscountPreset>& presets() const { return m_presets; }
    /// Takes another list (a configuration read or saved) without reporting it as a change.
    void setPresets(QList<pos::PosDiscountPreset> presets);
    void add();

private:
    void removeKey(const QString& key);
    void refreshChips();
    void setKind(pos::PosDiscountKind kind);
    QList<pos::PosDiscountPreset> m_presets;
    std::function<void(const QList<pos::PosDiscountPreset>&)> m_onChanged;
    pos::PosDiscountKind m_kind = pos::PosDiscountKind::percent;
    std::optional<ui::KeyedRows<RemovableChip>> m_chips;
    ui::WrappedText* m_empty;
    ui::AppTextField* m_name;
    QWidget* m_valueHolder;
    ui::AppTextField* m_value = nullptr;
    QWidget* m_kindToggle = nullptr;
    QWidget* m_kindHolder;
    ui::WrappedText* m_error;
};

class QuickProductsEditor final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxQuickProducts = 12;
    QuickProductsEditor(cloud::Workspace& workspace, QStringList ids, std::function<void(const QStringList&)> onChanged, QWidget* parent = nullptr);
    [[nodiscard]] const QStringList& ids() const { return m_ids; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QList<pos::StationsProduct>>& menu() const { return m_menu; }
    /// Takes another list (a configuration read or saved) without reporting it as a change, and
    /// reads the menu again for the names; the names shown stay until the new menu is in.
    void setIds(const QStringList& ids);

private:
    static QCoro::Task<void> loadMenu(QPointer<QuickProductsEditor> self, cloud::Workspace* workspace, int read);
    static QCoro::Task<void> pick(QPointer<QuickProductsEditor> self);
    void refresh();
    cloud::Workspace& m_workspace;
    QStringList m_ids;
    std::function<void(const QStringList&)> m_onChanged;
    std::optional<QList<pos::StationsProduct>> m_menu;
    bool m_loading = true;
    bool m_picking = false;
    int m_menuReads = 0;
    std::optional<ui::KeyedRows<RemovableChip>> m_chips;
    ui::AppButton* m_add;
};

} // namespace features::pos_settings
