#pragma once

// The frame every marketplace page stands in: the inner page stack of the integrations page
// (`MarketplacePages`, pages shown at once with no transition on an opaque background), the
// page slots through which further marketplace pages join the frame, the live read of one cloud
// object with optimistic switches (`MarketplaceLiveRead`), and the page pieces (heading,
// section, unsupported section, muted line, read line, switch).
//
// Adding a page: build the page as a QWidget that reads its object with `MarketplaceLiveRead`
// and lays itself out with the pieces below, open it with `MarketplacePages::push` (or
// `pushMarketplacePage`) from an operation named after it (`showMarketplaceSchedule`, …), and
// register that operation in `marketplacePageSlots()`. Entries of the frame whose slot is empty
// (the schedule and common settings rows of the marketplaces home, the menu button and the
// working hours editor of the connection settings page) are not shown at all.

#include "base/json.h"
#include "ui/keyed_rows.h"
#include "ui/toggle_switch.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QAbstractButton>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;
class QLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppIconButton;
class VelmoraLoader;
class WrappedText;
} // namespace ui

namespace features::marketplaces {

// ----- the inner page stack ------------------------------------------------------------------

/// The navigator of the integrations page: a stack of pages, the top one alone visible. Dialogs
/// opened from its pages still lie over the whole window (the stack is no `ui::Navigator`).
class MarketplacePages final : public QWidget {
    Q_OBJECT
public:
    explicit MarketplacePages(QWidget* parent = nullptr);
    ~MarketplacePages() override;

    /// The nearest stack holding `context`, or null.
    [[nodiscard]] static MarketplacePages* of(const QWidget* context);

    /// Sets the first page (it is never popped).
    void setFirst(QWidget* page);
    /// Shows `page` on top at once; completes, without a result, when the page is popped (or the
    /// stack goes away).
    QCoro::Task<void> push(QWidget* page);
    /// Pops the top page when there is one above the first; answers whether it did.
    bool pop();
    /// Pops every page above the first.
    void popToFirst();
    [[nodiscard]] int depth() const { return static_cast<int>(m_pages.size()); }
    [[nodiscard]] QWidget* top() const;

Q_SIGNALS:
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Outcome {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<Outcome> outcome)
            : m_outcome(std::move(outcome))
        {
        }
        bool await_ready() const noexcept { return m_outcome->done; }
        void await_suspend(std::coroutine_handle<> handle) { m_outcome->waiters.push_back(handle); }
        void await_resume() const noexcept { }

    private:
        std::shared_ptr<Outcome> m_outcome;
    };
    struct Entry {
        QPointer<QWidget> page;
        std::shared_ptr<Outcome> outcome;
    };
    static QCoro::Task<void> awaitOutcome(std::shared_ptr<Outcome> outcome);
    static void finish(const std::shared_ptr<Outcome>& outcome);
    void place();
    void showTop();

    std::vector<Entry> m_pages;
};

/// Pushes `page` on the stack that holds `context` (`marketplacePageRoute`); completes when it
/// is popped. Without a stack the page cannot be shown: it is deleted and the call completes.
QCoro::Task<void> pushMarketplacePage(QWidget* context, QWidget* page);

// ----- page slots --------------------------------------------------------------------------------

/// What the connection settings page hands to the working hours editor.
struct MarketplaceWorkingHoursRequest {
    /// The settings answer's "workingHours" list (the week's wire form).
    Json days;
    int slotsPerDay = 1;
    bool editable = true;
    /// Writes the edited week (its wire form); raises `ApiException`, which the editor shows.
    std::function<QCoro::Task<void>(Json days)> save;
};

/// The marketplace pages that join the frame from elsewhere. Set them once, at start (a
/// namespace-scope initializer of the page's own source does), and never afterwards.
struct MarketplacePageSlots {
    /// `showMarketplaceSchedule`: the schedule of working hours and closures.
    std::function<QCoro::Task<void>(QWidget* context, cloud::Workspace* workspace)> openSchedule;
    /// `showMarketplaceCommonSettings`: the settings common to all marketplaces.
    std::function<QCoro::Task<void>(QWidget* context, cloud::Workspace* workspace)> openCommonSettings;
    /// `showMarketplaceMenu`: one connection's menu (connection id, the opener's label or none).
    std::function<QCoro::Task<void>(QWidget* context, cloud::Workspace* workspace, QString connectionId, std::optional<QString> label)> openMenu;
    /// The working hours editor of the connection settings page.
    std::function<QWidget*(MarketplaceWorkingHoursRequest request)> workingHoursEditor;
    /// Shows a new reading on an editor `workingHoursEditor` made (days, slots, editable); its
    /// unsaved edits of the same week stay.
    std::function<void(QWidget* editor, const MarketplaceWorkingHoursRequest& request)> updateWorkingHoursEditor;
};
[[nodiscard]] MarketplacePageSlots& marketplacePageSlots();

// ----- writes ------------------------------------------------------------------------------------

/// A page's write through the workspace it was opened with: the cloud's answer. A page whose
/// workspace has gone (signed out meanwhile) fails with the generic message instead of writing.
QCoro::Task<Json> marketplaceWrite(QPointer<cloud::Workspace> workspace, QString path, Json body, QString method = QStringLiteral("POST"));

// ----- the live read -----------------------------------------------------------------------------

/// One cloud object a page reads when it opens, shows, reads again on request, and whose on/off
/// switches it writes optimistically. Lives as a child of its page; answers that arrive after the
/// page closed are dropped.
class MarketplaceLiveRead final : public QObject {
    Q_OBJECT
public:
    MarketplaceLiveRead(cloud::Workspace& workspace, QString readPath, QObject* parent);

    /// Sets `loading` and starts the first read.
    void start();
    /// Starts the first read for `page`, whose `refresh` then runs on every change of the read
    /// and of online (which decides what the page may change).
    void startFor(QWidget* page, std::function<void()> refresh);
    /// Reads again; does nothing (and returns at once) while a read runs.
    QCoro::Task<void> load();
    /// The host's write of one switch; it stores the new value into `data` itself on success.
    using WriteAction = std::function<QCoro::Task<void>()>;
    /// Writes one switch; a second change of a switch whose write runs is ignored.
    QCoro::Task<void> toggle(QString key, bool value, WriteAction action);
    /// The value a switch shows: its pending value, else `fallback`.
    [[nodiscard]] bool shown(const QString& key, bool fallback) const;

    [[nodiscard]] const std::optional<Json>& data() const { return m_data; }
    /// The host's patch after a successful write.
    void setData(Json data);
    /// The message of a first read that failed; none otherwise.
    [[nodiscard]] const std::optional<QString>& readError() const { return m_readError; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    void setFailure(std::optional<QString> failure);
    [[nodiscard]] const std::map<QString, bool>& pending() const { return m_pending; }
    [[nodiscard]] cloud::Workspace& workspace() const { return m_workspace; }
    [[nodiscard]] const QString& readPath() const { return m_readPath; }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> read(QPointer<MarketplaceLiveRead> self);
    static QCoro::Task<void> runToggle(QPointer<MarketplaceLiveRead> self, QString key, bool value, WriteAction action);

    cloud::Workspace& m_workspace;
    QString m_readPath;
    std::optional<Json> m_data;
    std::optional<QString> m_readError;
    bool m_loading = false;
    std::optional<QString> m_failure;
    std::map<QString, bool> m_pending;
};

// ----- page pieces -------------------------------------------------------------------------------

/// The heading row: a back button ("marketplace-page-back") that pops the page, the title, the
/// actions and the help button of `helpKey`.
class MarketplacePageHeading final : public QWidget {
    Q_OBJECT
public:
    MarketplacePageHeading(const QString& title, const QString& helpKey = {}, QList<QWidget*> actions = {}, QWidget* parent = nullptr);
    void setTitle(const QString& title);

private:
    QLabel* m_title;
};

/// A section: a divider, the bold title with its help button and actions, then the children.
class MarketplaceSection final : public QWidget {
    Q_OBJECT
public:
    MarketplaceSection(const QString& key, const QString& title, const QString& helpKey = {}, QList<QWidget*> actions = {},
                       QList<QWidget*> children = {}, QWidget* parent = nullptr);
    void addChild(QWidget* child);
    /// The column of the children, with the gap under the title that `addChild` puts above the
    /// first one: for a page that keeps its children by key (`ui::KeyedRows`) in place.
    [[nodiscard]] QVBoxLayout* childColumn();

private:
    QVBoxLayout* m_children;
};

/// In place of a section the connection does not support: the title in grey and one line.
[[nodiscard]] QWidget* marketplaceUnsupported(const QString& key, const QString& title, const QString& text);
/// Small grey text cut after `maxLines` lines, with 4 of space above.
[[nodiscard]] ui::WrappedText* marketplaceMuted(const QString& text, int maxLines = 0);

/// One part of a section kept by key (`ui::KeyedRows`): `make` builds it when its key first
/// appears, `update` shows the current reading on it every time.
struct MarketplacePiece {
    QString key;
    std::function<QWidget*()> make;
    std::function<void(QWidget&)> update = {};
};
/// Brings `rows` to `pieces` in their order.
void syncMarketplacePieces(ui::KeyedRows<QWidget>& rows, const std::vector<MarketplacePiece>& pieces);
/// Sets the text (and the accessible name) of a line: a `ui::WrappedText` or a `QLabel`.
void setMarketplaceLine(QWidget& line, const QString& text);
/// A muted line (`marketplaceMuted`, named `name` when given) kept by `key`, whose text follows
/// the reading.
[[nodiscard]] MarketplacePiece marketplaceMutedPiece(const QString& key, const QString& text, int maxLines = 0, const QString& name = {});

/// A 32 × 32 button drawing one of the shell's glyphs (refresh, …) with its tooltip.
class MarketplaceGlyphButton final : public QAbstractButton {
    Q_OBJECT
public:
    MarketplaceGlyphButton(int glyph, const QString& tooltip, std::function<void()> onPressed, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_glyph;
};

/// "Son okuma HH:mm" with a loader while a read runs, else a refresh button
/// ("marketplace-settings-refresh").
class MarketplaceReadLine final : public QWidget {
    Q_OBJECT
public:
    MarketplaceReadLine(std::function<void()> onRefresh, QWidget* parent = nullptr);
    void setState(const QString& readAt, bool loading);
    [[nodiscard]] QString text() const;

private:
    QLabel* m_text;
    ui::VelmoraLoader* m_loader;
    MarketplaceGlyphButton* m_refresh;
};

/// The pages' on/off switch (the kit's).
using MarketplaceSwitch = ui::ToggleSwitch;

} // namespace features::marketplaces
