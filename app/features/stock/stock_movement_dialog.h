#pragma once

// The dialog that records one stock movement (entry, removal, waste or count) of one card: the
// quantity keyed on a keypad or the keyboard, an optional unit cost (entries only) and note,
// the level that will result, and the hub command sent through the store.

#include "features/stock/stock_common.h"
#include "pos/models/commands.h"
#include "ui/editor_dialog.h"

#include <QCoro/QCoroTask>

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;

namespace ui {
class AppButton;
class AppTextField;
class InlineBanner;
class WrappedText;
} // namespace ui

namespace pos::client {
class PosConnectionView;
class PosStore;
} // namespace pos::client

namespace features::stock {

class StockMovementDialog;

/// The quantity display: it holds the keypad focus and hands key events to the dialog.
class StockQuantityDisplay final : public QFrame {
    Q_OBJECT
public:
    explicit StockQuantityDisplay(StockMovementDialog* dialog, QWidget* parent = nullptr);
    [[nodiscard]] QLabel* textLabel() const { return m_text; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    StockMovementDialog* m_dialog;
    QLabel* m_text;
};

class StockMovementDialog final : public ui::EditorDialog {
    Q_OBJECT
public:
    StockMovementDialog(pos::client::PosStore* store, pos::PosStockItem card, pos::PosStockMovementKind kind, pos::client::PosConnectionView* view,
                        QWidget* parent = nullptr);

    /// One keypad key ("0"–"9", ",", "C", "⌫"); ignored while saving.
    void press(const QString& key);
    /// A key event of the display; answers whether it was handled.
    bool handleKey(QKeyEvent* event);
    /// Checks the input and sends the movement.
    void save() override;

    [[nodiscard]] const QString& input() const { return m_input; }
    [[nodiscard]] bool saving() const { return busy(); }
    [[nodiscard]] bool canWrite() const;
    [[nodiscard]] std::optional<qint64> quantity() const;
    [[nodiscard]] bool quantityOk() const;
    [[nodiscard]] std::optional<qint64> levelAfter() const;
    [[nodiscard]] qint64 currentLevel() const;
    [[nodiscard]] StockQuantityDisplay* display() const { return m_display; }

protected:
    void showEvent(QShowEvent* event) override;
    void refreshForm() override;
    [[nodiscard]] bool canSave() const override;
    void written() override;
    [[nodiscard]] QString failureMessage(QStringView what, std::exception_ptr failure) const override;

private:
    static QCoro::Task<bool> send(QPointer<pos::client::PosStore> store, pos::PosCommand command);

    QPointer<pos::client::PosStore> m_store;
    pos::PosStockItem m_card;
    pos::PosStockMovementKind m_kind;
    QPointer<pos::client::PosConnectionView> m_view;
    QString m_input;

    QLabel* m_current;
    ui::WrappedText* m_notStarted;
    StockQuantityDisplay* m_display;
    QList<ui::AppButton*> m_keys;
    ui::AppTextField* m_cost = nullptr;
    ui::AppTextField* m_note;
    QFrame* m_preview;
    QLabel* m_previewText;
    ui::InlineBanner* m_readOnly;
};

/// Shows the dialog modally; true when a movement was saved, false when it was closed otherwise.
QCoro::Task<bool> showStockMovementDialog(QWidget* context, pos::client::PosConnectionView* view, pos::PosStockItem card,
                                          pos::PosStockMovementKind kind, pos::client::PosStore* store);

} // namespace features::stock
