#pragma once

// `MarketplaceSchedulePage`: the weekly hours of every connected marketplace that takes working
// hours, the way to edit one marketplace's hours or the same hours on all of them (the hours
// page), and the scheduled closures of the stores with the closure dialog and removal.

#include "base/json.h"
#include "domain/marketplace/working_week.h"
#include "ui/editor_dialog.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QScrollArea;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppButton;
class AppTextField;
class WrappedText;
} // namespace ui

namespace features::marketplaces {

class MarketplaceLiveRead;
class MarketplacePageHeading;
class ScheduleClosureRow;
class ScheduleHoursRow;
class MarketplaceReadLine;
class MarketplaceResultLines;

/// The area before a page's first successful read: the loader, or the error with a retry
/// (`retry`, else the read's `load`).
[[nodiscard]] QWidget* marketplaceFirstRead(MarketplaceLiveRead* live, const QString& key, std::function<void()> retry = {});

class MarketplaceSchedulePage final : public QWidget {
    Q_OBJECT
public:
    explicit MarketplaceSchedulePage(cloud::Workspace& workspace, QWidget* parent = nullptr);
    ~MarketplaceSchedulePage() override;

    [[nodiscard]] MarketplaceLiveRead& live() const { return *m_live; }
    [[nodiscard]] const std::map<QString, Json>& stores() const { return m_stores; }
    [[nodiscard]] bool readingStores() const { return m_readingStores; }
    [[nodiscard]] const std::optional<std::vector<Json>>& results() const { return m_results; }
    [[nodiscard]] const std::optional<QString>& busy() const { return m_busy; }

    /// The schedule's connections whose capabilities take working hours, in order.
    [[nodiscard]] std::vector<Json> withHours() const;

    void reloadAll();
    void editHours(const Json& connection);
    void editHoursEverywhere();
    void addClosure();
    void removeClosure(const Json& closure);

private:
    void refresh();
    void makeCard();
    void showCard();
    void showResults();

    static QCoro::Task<void> readStores(QPointer<MarketplaceSchedulePage> self);
    static QCoro::Task<void> runReloadAll(QPointer<MarketplaceSchedulePage> self);
    static QCoro::Task<void> runEditHours(QPointer<MarketplaceSchedulePage> self, Json settings, QString title, bool everywhere);
    static QCoro::Task<void> runAddClosure(QPointer<MarketplaceSchedulePage> self);
    static QCoro::Task<void> runRemoveClosure(QPointer<MarketplaceSchedulePage> self, Json closure);
    void afterWrite(std::optional<std::vector<Json>> results);

    cloud::Workspace& m_workspace;
    MarketplaceLiveRead* m_live;
    std::map<QString, Json> m_stores;
    std::map<QString, QString> m_storeErrors;
    bool m_readingStores = false;
    std::optional<std::vector<Json>> m_results;
    std::optional<QString> m_busy;

    MarketplaceReadLine* m_readLine = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_content = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_firstRead;
    QFrame* m_card = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_failure;
    std::optional<ui::KeyedRows<QWidget>> m_noConnections;
    QWidget* m_hoursSection = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_everywhere;
    std::optional<ui::KeyedRows<ScheduleHoursRow>> m_hoursRows;
    QWidget* m_closuresSection = nullptr;
    ui::AppButton* m_addClosure = nullptr;
    QVBoxLayout* m_resultLines = nullptr;
    /// The lines of the last write, made with the first answer.
    QPointer<MarketplaceResultLines> m_resultView;
    std::optional<ui::KeyedRows<QWidget>> m_noClosures;
    std::optional<ui::KeyedRows<ScheduleClosureRow>> m_closureRows;
};

/// The hours of one marketplace, or of all of them (`everywhere`), in the working-hours editor.
/// Closes with true (one marketplace) or the result rows (all) after a save.
class MarketplaceHoursPage final : public QWidget {
    Q_OBJECT
public:
    /// `outcome` receives what the page closes with.
    MarketplaceHoursPage(cloud::Workspace& workspace, QString title, Json settings, bool everywhere, std::shared_ptr<std::optional<Json>> outcome,
                         QWidget* parent = nullptr);

private:
    static QCoro::Task<void> save(QPointer<MarketplaceHoursPage> self, domain::WorkingWeek week);

    cloud::Workspace& m_workspace;
    Json m_settings;
    bool m_everywhere;
    std::shared_ptr<std::optional<Json>> m_outcome;
};

/// The closure dialog's form: start and end day and time, the marketplaces, the note.
class MarketplaceClosureDialog final : public ui::EditorDialog {
    Q_OBJECT
public:
    MarketplaceClosureDialog(cloud::Workspace& workspace, std::vector<Json> connections, QWidget* parent = nullptr);

    [[nodiscard]] QDate startDay() const { return m_startDay; }
    [[nodiscard]] QDate endDay() const { return m_endDay; }
    [[nodiscard]] QString startClock() const { return m_startClock; }
    [[nodiscard]] QString endClock() const { return m_endClock; }
    [[nodiscard]] QString startsAt() const;
    [[nodiscard]] QString endsAt() const;
    [[nodiscard]] std::optional<QString> problem() const;
    [[nodiscard]] bool saving() const { return busy(); }

    void setStartDay(const QDate& day);
    void setEndDay(const QDate& day);
    void setStartClock(const QString& clock);
    void setEndClock(const QString& clock);
    void setChosen(const QString& connectionId, bool chosen);
    void save() override;
    void cancel();

protected:
    void refreshForm() override;
    [[nodiscard]] bool canSave() const override { return !problem(); }
    /// A failed write's message, else the form's problem.
    [[nodiscard]] std::optional<QString> shownError() const override { return error() ? error() : problem(); }
    /// Closes with the result rows of the write.
    void written() override;

private:
    void pickDay(bool start);
    static QCoro::Task<void> runPickDay(QPointer<MarketplaceClosureDialog> self, bool start);
    static QCoro::Task<bool> post(QPointer<MarketplaceClosureDialog> self, QPointer<cloud::Workspace> workspace, QString path, Json body);

    cloud::Workspace& m_workspace;
    std::vector<Json> m_connections;
    QDate m_startDay;
    QDate m_endDay;
    QString m_startClock;
    QString m_endClock;
    std::set<QString> m_chosen;
    Json m_results = Json::array();

    ui::AppButton* m_startDayButton = nullptr;
    ui::AppButton* m_endDayButton = nullptr;
    QComboBox* m_startTime = nullptr;
    QComboBox* m_endTime = nullptr;
    std::vector<QWidget*> m_checks;
    ui::AppTextField* m_note = nullptr;
};

/// Pushes the schedule page on the marketplace page stack; completes when it is popped.
QCoro::Task<void> showMarketplaceSchedule(QWidget* context, cloud::Workspace* workspace);

} // namespace features::marketplaces
