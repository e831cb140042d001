#pragma once

// The list editors of the point-of-sale settings page: a list of texts (brands and reasons), the
// ready-made discounts and the quick products. Each works on its own copy of its list and hands
// the whole new list to the page after every change; the page makes them afresh whenever it
// takes a configuration in.

#include "pos/models/config_edits.h"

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
class AppTextField;
class FlowLayout;
class WrappedText;
} // namespace ui

namespace features {

/// A chip with a text and a remove button (tooltip "<text> kaldır"); the chip is keyed `key`,
/// its button `key` + "-remove".
class RemovableChip final : public QWidget {
    Q_OBJECT
public:
    RemovableChip(const QString& text, const QString& key, std::function<void()> onRemove, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }

private:
    QString m_text;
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
    void add();
    void remove(int index);

private:
    void refreshChips();
    Options m_options;
    ui::FlowLayout* m_chips;
    ui::WrappedText* m_empty;
    ui::AppTextField* m_field;
};

class DiscountPresetEditor final : public QWidget {
    Q_OBJECT
public:
    DiscountPresetEditor(QList<pos::PosDiscountPreset> presets, std::function<void(const QList<pos::PosDiscountPreset>&)> onChanged,
                         QWidget* parent = nullptr);
    [[nodiscard]] const QList<pos::PosDiscountPreset>& presets() const { return m_presets; }
    void add();

private:
    void refreshChips();
    void setKind(pos::PosDiscountKind kind);
    QList<pos::PosDiscountPreset> m_presets;
    std::function<void(const QList<pos::PosDiscountPreset>&)> m_onChanged;
    pos::PosDiscountKind m_kind = pos::PosDiscountKind::percent;
    ui::FlowLayout* m_chips;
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

private:
    static QCoro::Task<void> loadMenu(QPointer<QuickProductsEditor> self, cloud::Workspace* workspace);
    static QCoro::Task<void> pick(QPointer<QuickProductsEditor> self);
    void refresh();
    cloud::Workspace& m_workspace;
    QStringList m_ids;
    std::function<void(const QStringList&)> m_onChanged;
    std::optional<QList<pos::StationsProduct>> m_menu;
    bool m_loading = true;
    bool m_picking = false;
    ui::FlowLayout* m_chips;
    ui::AppButton* m_add;
};

} // namespace features
