#pragma once

// The waiters' ready page ("Hazırlar"): the ready lines by check, with their age, and the buttons
// that mark them served. Group cards and rows are kept by id and updated in place.

#include "features/ready/ready_lines.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace core {
class Timer;
} // namespace core

namespace cloud {
class Workspace;
} // namespace cloud

namespace ui {
class EmptyState;
class PageHeading;
} // namespace ui

namespace pos::client {
class PosConnectionView;
class PosStore;
} // namespace pos::client

namespace features::ready {

class ReadyGroupCard;

class ReadyListScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ReadyListScreen(cloud::Workspace& workspace, QWidget* parent = nullptr);
    /// With the signed-in user's id given by `userId` (tests).
    explicit ReadyListScreen(std::function<std::optional<QString>()> userId, QWidget* parent = nullptr);

    /// The signed-in user's id when it is a text.
    [[nodiscard]] std::optional<QString> userId() const;
    /// Marks the lines of one check served (one command, no chunking).
    QCoro::Task<> serve(pos::client::PosStore* store, QString checkId, QStringList lineIds);
    [[nodiscard]] bool serving(const QString& lineId) const { return m_serving.contains(lineId); }
    void refresh();

protected:
    bool event(QEvent* event) override;

private:
    void attach();
    static QCoro::Task<> runServe(QPointer<ReadyListScreen> self, QPointer<pos::client::PosStore> store, QString checkId, QStringList lineIds);

    std::function<std::optional<QString>()> m_userId;
    QPointer<pos::client::PosStore> m_store;
    QPointer<pos::client::PosConnectionView> m_connection;
    QSet<QString> m_serving;
    core::Timer* m_timer;

    QVBoxLayout* m_column;
    ui::PageHeading* m_heading;
    ui::EmptyState* m_stateEmpty = nullptr;
    ui::EmptyState* m_empty;
    QWidget* m_list;
    QWidget* m_listContent;
    QVBoxLayout* m_listColumn;
    QHash<QString, ReadyGroupCard*> m_cards;
    QStringList m_order;
};

} // namespace features::ready
