#pragma once

// The command palette: a search box over the shell that finds a command, a page, an active order
// or a saved customer and runs the choice after the palette has closed.

#include "domain/command_palette.h"
#include "widgets/shell_icons.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace cloud {
class Workspace;
} // namespace cloud

namespace ui {
class AppSearchField;
} // namespace ui

namespace shell {

struct PaletteCommand {
    QString label;
    widgets::ShellGlyph icon = widgets::ShellGlyph::search;
    std::function<void()> run;
    std::optional<QString> shortcut;
    std::optional<QString> subtitle;
};

/// What the palette offers besides its commands, read again at every refresh.
struct PaletteContext {
    std::function<domain::PaletteSources()> sources;
    std::function<void(const QString& customerId)> callCourier;
    std::function<void(const Json& order)> openOrder;
    /// The workspace the sources read: its new orders and customers show at once.
    cloud::Workspace* changes = nullptr;
};

class CommandPalette final : public QWidget {
    Q_OBJECT
public:
    CommandPalette(std::vector<PaletteCommand> commands, PaletteContext context, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<domain::PaletteRow>& rows() const { return m_rows; }
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    [[nodiscard]] ui::AppSearchField* searchField() const { return m_search; }
    void setQuery(const QString& text);
    void move(int step);
    /// Closes the palette with the selected row (nothing without rows).
    void pick();
    void pickAt(int index);
    /// The action of a row, run by the opener after closing.
    [[nodiscard]] std::function<void()> actionOf(const domain::PaletteRow& row) const;
    /// Where `pick` leaves the chosen action for the opener.
    void setPickedSlot(std::shared_ptr<std::function<void()>> slot) { m_picked = std::move(slot); }

public Q_SLOTS:
    /// Reads the results again and fills the rows in place.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select(int index);

    std::vector<PaletteCommand> m_commands;
    PaletteContext m_context;
    std::vector<domain::PaletteRow> m_rows;
    int m_selected = 0;
    ui::AppSearchField* m_search;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QLabel* m_empty;
    std::vector<QPointer<QWidget>> m_rowViews;
    std::shared_ptr<std::function<void()>> m_picked;
};

/// Shows the palette as a dialog, waits until it closes, then runs the picked row's action.
QCoro::Task<> showCommandPalette(QWidget* context, std::vector<PaletteCommand> commands, PaletteContext paletteContext);

} // namespace shell
