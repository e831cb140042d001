#pragma once

// The check screen ("adisyon"): one check of the point-of-sale store, where a table's order is
// taken. Products are added, lines changed, unsent lines sent to the kitchen, and the check handed
// to the payment view. It owns no data: it reads the check from the store and follows every
// change; each change is a command run through the check's `CheckCommands` runner. The check
// menu and the actions on one line are in check_actions.cpp.

#include "pos/client/pos_actor.h"
#include "pos/models/check.h"
#include "pos/widgets/product_picker.h"
#include "pos/widgets/check_commands.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;
class QStackedWidget;

namespace ui {
class AppButton;
class AppIconButton;
class ElidedLabel;
class InlineBanner;
class Navigator;
class Route;
} // namespace ui

namespace pos::kit {
class MoneyText;
class PosAmountRow;
class PosBanners;
class PosChoiceChip;
class ProductBrowser;
} // namespace pos::kit

namespace pos::client {
class PosConnectionView;
class PosStore;
} // namespace pos::client

namespace features::check {

class CheckLineRow;

/// The entries of the check menu, in menu order.
enum class CheckMenuEntry { bill, discount, moveTable, moveLines, merge, course, note, tag, guests, voidCheck };
[[nodiscard]] QString checkMenuName(CheckMenuEntry entry);
[[nodiscard]] QString checkMenuLabel(CheckMenuEntry entry);

struct LineSheetResult;

class CheckScreen final : public QWidget {
    Q_OBJECT
public:
    explicit CheckScreen(QString checkId, bool openPicker = false, QWidget* parent = nullptr);
    ~CheckScreen() override;

    [[nodiscard]] QString shownCheckId() const { return m_checkId; }
    [[nodiscard]] pos::client::PosStore* store() const;
    [[nodiscard]] pos::kit::CheckCommands* runner() const { return m_runner.get(); }
    /// The route this page was pushed as (set by `openCheckScreen`).
    void setRoute(ui::Route* route);

    // Reads of the screen.
    [[nodiscard]] bool canOrder(const pos::PosCheck& check) const;
    [[nodiscard]] bool canPay(const pos::PosCheck& check) const;
    [[nodiscard]] pos::client::PosActor actor() const;
    [[nodiscard]] bool writable() const;
    [[nodiscard]] QList<pos::PosOptionGroup> groupsOf(const QString& productId) const;
    [[nodiscard]] QList<CheckMenuEntry> menuFor(const pos::PosCheck& check) const;

    // Actions.
    void addProduct(const pos::PosMenuProduct& product);
    void addWithOptions(const pos::PosMenuProduct& product, std::optional<QList<pos::PosOptionGroup>> groups = std::nullopt);
    /// Sends the unsent lines; true only when the hub accepted a command.
    QCoro::Task<bool> fire();
    void switchTo(const QString& checkId);
    void openPicker();
    void editGuests();
    void openSeparateCheck();
    void openMenu();
    void openPayment();
    void openLine(const QString& lineId);
    /// Runs one menu entry on the shown check (the menu's items call this).
    void runMenu(CheckMenuEntry entry);

    /// The line row of a line id, or null (for tests and the benchmark).
    [[nodiscard]] CheckLineRow* rowOf(const QString& lineId) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind();
    void fitButtons();
    void centrePanel();
    void watchNavigator();
    void refresh();
    void watchStatus(const pos::PosCheck& check);
    void showMissing(const QString& text);
    /// Shows `text` in the banner slot (a new banner only when the text changed); hides it when empty.
    static void setBanner(QWidget* slot, ui::KeyedRows<ui::InlineBanner>& banner, const QString& text, const QString& key);
    void updateHeader(const pos::PosCheck& check);
    void updateStrip(const pos::PosCheck& check);
    void updateLines(const pos::PosCheck& check);
    void updateTotals(const pos::PosCheck& check);
    void updateButtons(const pos::PosCheck& check);
    [[nodiscard]] bool compact() const;
    [[nodiscard]] pos::kit::ProductActions productActions();

    static QCoro::Task<void> runAdd(QPointer<CheckScreen> self, pos::PosMenuProduct product);
    static QCoro::Task<void> runAddWithOptions(QPointer<CheckScreen> self, pos::PosMenuProduct product, QList<pos::PosOptionGroup> groups);
    static QCoro::Task<bool> runFire(QPointer<CheckScreen> self);
    static QCoro::Task<void> runOpenPicker(QPointer<CheckScreen> self);
    static QCoro::Task<void> runEditGuests(QPointer<CheckScreen> self);
    static QCoro::Task<void> runSeparateCheck(QPointer<CheckScreen> self);
    static QCoro::Task<void> runPayment(QPointer<CheckScreen> self);
    static QCoro::Task<void> runMenuPopup(QPointer<CheckScreen> self);
    static QCoro::Task<void> runMenuEntry(QPointer<CheckScreen> self, CheckMenuEntry entry);
    static QCoro::Task<void> runLine(QPointer<CheckScreen> self, QString lineId);
    static QCoro::Task<void> saveLine(QPointer<CheckScreen> self, pos::PosCheckLine line, LineSheetResult result);

    QString m_checkId;
    bool m_askPicker;
    QPointer<pos::client::PosStore> m_store;
    QPointer<pos::client::PosConnectionView> m_connection;
    std::unique_ptr<pos::kit::CheckCommands> m_runner;
    QPointer<ui::Route> m_route;
    QPointer<ui::Navigator> m_navigator;
    bool m_seenOpen = false;
    bool m_leaving = false;
    bool m_firing = false;
    bool m_pickerOffered = false;
    bool m_openingSeparate = false;
    bool m_refreshQueued = false;

    // Widgets (built once).
    ui::ElidedLabel* m_title;
    ui::ElidedLabel* m_subtitle;
    ui::AppIconButton* m_menuButton;
    QStackedWidget* m_stack;
    QLabel* m_emptyText;
    QWidget* m_page;
    pos::kit::PosBanners* m_connectionBanner;
    QWidget* m_statusStrip;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_statusText;
    QWidget* m_strip;
    // The table's checks, one chip per check kept by id, and the "Ayrı hesap" button after them.
    std::optional<ui::KeyedRows<pos::kit::PosChoiceChip>> m_stripChips;
    ui::AppButton* m_stripAdd;
    QHBoxLayout* m_bodyRow = nullptr;
    QWidget* m_browserSlot;
    pos::kit::ProductBrowser* m_browser = nullptr;
    bool m_browserWide = false;
    bool m_panelAlone = false; ///< the panel without the product browser, centred
    QWidget* m_panel;
    // The guests chip and the marks beside it (bill asked, discount, equal split), each made when
    // it first applies and updated in place.
    std::optional<ui::KeyedRows<QWidget>> m_headerChips;
    QLabel* m_noteLine;
    QScrollArea* m_linesScroll;
    QWidget* m_lines;
    QVBoxLayout* m_linesLayout;
    QLabel* m_emptyHint;
    // Keys: kGroupKey + a group's key for its heading, kLineKey + a line's id for its row.
    std::optional<ui::KeyedRows<QWidget>> m_lineRows;
    pos::kit::PosAmountRow* m_subtotal;
    pos::kit::PosAmountRow* m_complimentary;
    pos::kit::PosAmountRow* m_discount;
    pos::kit::PosAmountRow* m_total;
    pos::kit::PosAmountRow* m_paid;
    pos::kit::PosAmountRow* m_balance;
    QWidget* m_buttons;
    QHBoxLayout* m_buttonRow;
    ui::AppButton* m_addButton;
    ui::AppButton* m_fireButton;
    ui::AppButton* m_payButton;
};

/// One line of the check's list: quantity, name, details, chips and amount; updated in place.
class CheckLineRow final : public QWidget {
    Q_OBJECT
public:
    CheckLineRow(const pos::PosCheckLine& line, std::function<void(const QString&)> onTap, QWidget* parent = nullptr);
    /// Takes the line's new state; repaints only what changed.
    void setLine(const pos::PosCheckLine& line);
    [[nodiscard]] const pos::PosCheckLine& line() const { return m_line; }
    [[nodiscard]] QString amountText() const;
    [[nodiscard]] QString detailText() const;
    [[nodiscard]] QString quantityText() const;
    /// The name (at most 2 lines) and the detail (at most 3 lines) as laid out at `width`.
    [[nodiscard]] QStringList nameLinesAt(int width) const;
    [[nodiscard]] QStringList detailLinesAt(int width) const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateChips();
    /// What a screen reader reads for the row: what it shows now.
    void updateAccessibleText();
    void fitHeight();
    pos::PosCheckLine m_line;
    std::function<void(const QString&)> m_onTap;
    QWidget* m_kitchenChip = nullptr;
};

/// Pushes the check screen for `checkId` as the page "pos-check"; completes when it closes.
QCoro::Task<void> openCheckScreen(QWidget* context, QString checkId, bool openPicker = false);

} // namespace features::check
