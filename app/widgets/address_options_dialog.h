#pragma once

// The dialog in which the user picks one address level's value from the catalogue list of an
// `AddressDraft`, searches it, or types a value the list lacks (neighbourhood, street and
// building number only). It closes with the chosen option ({"label", optional "point"}) or
// with nothing.

#include "base/json.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace domain {
class AddressDraft;
}

namespace ui {
class AppButton;
class AppSearchField;
class ErrorLine;
class VelmoraLoader;
} // namespace ui

namespace widgets {

/// Typed value offered for a level: the trimmed search text when the level takes typed values,
/// the text has the needed length, the options are loaded and no loaded option has the same
/// folded label; else none.
[[nodiscard]] std::optional<QString> typedAddressValue(int level, const QString& search, bool loading, const std::vector<Json>& options);

class AddressOptionsDialog final : public QWidget {
    Q_OBJECT
public:
    AddressOptionsDialog(domain::AddressDraft* draft, int level, QWidget* parent = nullptr);
    ~AddressOptionsDialog() override;

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::vector<Json>& options() const { return m_options; }
    /// Labels of the options shown now, in order.
    [[nodiscard]] QStringList visibleLabels() const;
    [[nodiscard]] ui::AppSearchField* searchField() const { return m_search; }

    /// Loads the level's options (`refresh` bypasses the draft's cache).
    void load(bool refresh);
    void setSearch(const QString& text);
    /// Its width where the window has room; a narrow window makes it narrower.
    [[nodiscard]] QSize sizeHint() const override;

private:
    void closeWith(std::optional<Json> option);
    void rebuildRows();
    void refresh();
    static QCoro::Task<void> runLoad(QPointer<AddressOptionsDialog> self, QCoro::Task<std::vector<Json>> task, quint64 serial);
    void finishLoad(quint64 serial, std::optional<std::vector<Json>> options, std::optional<QString> error);

    QPointer<domain::AddressDraft> m_draft;
    int m_level;
    QString m_searchText;
    std::vector<Json> m_options;
    bool m_loading = true;
    std::optional<QString> m_error;
    quint64 m_loadSerial = 0;

    ui::AppSearchField* m_search;
    QWidget* m_errorSlot;
    // The failure line, made again only when its text changes (not on every keystroke).
    std::optional<ui::KeyedRows<ui::ErrorLine>> m_errorLine;
    ui::VelmoraLoader* m_loader;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    QWidget* m_scroll;
    QLabel* m_empty;
    ui::AppButton* m_useTyped;
    std::vector<QWidget*> m_rowViews;
};

/// Opens the level dialog over `context`; the chosen option, or none when dismissed.
QCoro::Task<std::optional<Json>> pickAddressOption(QWidget* context, domain::AddressDraft* draft, int level);

} // namespace widgets
