#pragma once

// The kitchen display (the shell's kitchen page): the not-connected states, the header with
// counters, sold-out button, clock and connection chip, the station chips, and the board of
// ticket cards with its done section. Widgets are built once per ticket and line and updated in
// place from `KdsModel`.

#include "features/kitchen/kds_model.h"
#include "ui/keyed_rows.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace core {
class Preferences;
class Timer;
} // namespace core

namespace ui {
class AppButton;
class EmptyState;
class PageHeading;
} // namespace ui

namespace pos::kit {
class HubRequired;
class PosChoiceChip;
class PosConnectionChip;
} // namespace pos::kit

namespace pos::client {
class PosConnectionView;
} // namespace pos::client

namespace features::kitchen {

class KdsTicketCard;

class KitchenDisplayScreen final : public QWidget {
    Q_OBJECT
public:
    /// `preferences`: the shell's preferences store (the station choice and the sound).
    explicit KitchenDisplayScreen(core::Preferences* preferences, QWidget* parent = nullptr);
    ~KitchenDisplayScreen() override;

    [[nodiscard]] KdsModel& model() const { return *m_model; }
    /// The columns of the open section now.
    [[nodiscard]] int columns() const { return m_columns; }
    /// Updates everything from the model now (the model's changes do this too).
    void refresh();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachSurroundings();
    void showState(QWidget* state);
    void refreshChips();
    void refreshBoard();
    void placeCards(QGridLayout* grid, const QList<KdsTicketCard*>& cards, QList<QString>& placedIds, int columns);
    [[nodiscard]] bool compact() const;

    KdsModel* m_model;
    core::Preferences* m_preferences;
    QPointer<pos::client::PosConnectionView> m_connection;
    bool m_attached = false;

    QVBoxLayout* m_column;
    ui::PageHeading* m_heading;
    QWidget* m_stateHolder;
    QVBoxLayout* m_stateLayout;
    QPointer<QWidget> m_stateWidget;
    QString m_stateKey;

    QWidget* m_main;
    pos::kit::HubRequired* m_hubRequired;
    QLabel* m_title;
    QLabel* m_counters;
    ui::AppButton* m_soldOut;
    QLabel* m_clock;
    QVBoxLayout* m_headerColumn;
    QHBoxLayout* m_headerRow;
    QPointer<pos::kit::PosConnectionChip> m_chip;
    QScrollArea* m_chipScroll;
    QHBoxLayout* m_chipRow;
    std::optional<ui::KeyedRows<pos::kit::PosChoiceChip>> m_chips;

    QStackedLayout* m_boardStack;
    ui::EmptyState* m_empty;
    QScrollArea* m_board;
    QWidget* m_boardContent;
    QGridLayout* m_openGrid;
    QLabel* m_openEmpty;
    QWidget* m_doneToggle;
    QLabel* m_doneText;
    QLabel* m_doneArrow;
    QGridLayout* m_doneGrid;
    QWidget* m_bottomSpace;
    QHash<QString, KdsTicketCard*> m_cards;
    QList<QString> m_placedOpen;
    QList<QString> m_placedDone;
    int m_columns = 1;
    int m_placedColumns = 0;

    core::Timer* m_boardTimer;
    core::Timer* m_clockTimer;
};

} // namespace features::kitchen
