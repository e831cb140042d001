#pragma once

// The in-window navigator: pages pushed and popped inside the main window, routes that refuse
// to be popped, and a modal layer for dialogs and bottom sheets. A route's result is awaited
// with `co_await route->result()`; no nested event loop runs anywhere.

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class Navigator;

/// How a route is shown.
enum class RouteKind { page, dialog, sheet };

struct RouteOptions {
    RouteKind kind = RouteKind::page;
    QString name;
    /// Dialogs and sheets: a tap on the barrier closes them with no result (sheets are then also
    /// closed by dragging them down).
    bool barrierDismissible = true;
    /// Sheets: the sheet stands on the on-screen keyboard, lifted by its height.
    bool liftedByKeyboard = false;
    /// Dialogs: the card's width (narrower only where the window is): the width its form is laid
    /// out for, so fields and amounts get their room whatever their own size hints say.
    int maxWidth = 560;
    /// Dialogs: as wide as the content asks (at least 280, at most `maxWidth`) instead: a short
    /// question, a progress note, a date picker.
    bool fitContent = false;
    /// Sheets: the widest the sheet may be, centred (0: the full width).
    int sheetMaxWidth = 0;
    /// Dialogs: where the card stands in the free height, from -1 (top) through 0 (centred) to
    /// 1 (bottom).
    double verticalAlignment = 0;
    /// How dark the veil over what lies beneath is (the ink colour's opacity).
    double barrierOpacity = 0.32;
    /// Asked before the route is popped by back, Escape or `maybePop`; false keeps it open.
    std::function<bool()> canPop;
};

/// One entry of a navigator (or a free-standing modal). It completes once, with a value or with
/// none, and deletes its view when it does.
class Route final : public QObject {
    Q_OBJECT
public:
    ~Route() override;

    [[nodiscard]] QString name() const { return m_options.name; }
    [[nodiscard]] RouteKind kind() const { return m_options.kind; }
    [[nodiscard]] QWidget* view() const { return m_view; }
    /// The route's content as handed over by the opener.
    [[nodiscard]] QWidget* content() const { return m_content; }
    [[nodiscard]] bool isOpen() const { return !m_outcome->done; }
    [[nodiscard]] const RouteOptions& options() const { return m_options; }
    void setCanPop(std::function<bool()> canPop) { m_options.canPop = std::move(canPop); }

    /// Closes the route with `value` (none: closed without a result). Later calls do nothing.
    void close(std::optional<QVariant> value = std::nullopt);
    /// Closes with no result unless the route refuses; answers whether it closed.
    bool maybeClose();

    struct Outcome {
        bool done = false;
        std::optional<QVariant> value;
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
        std::optional<QVariant> await_resume() const { return m_outcome->value; }

    private:
        std::shared_ptr<Outcome> m_outcome;
    };
    /// Awaitable outcome: the value the route was closed with, or none.
    [[nodiscard]] Awaiter result() const { return Awaiter(m_outcome); }

Q_SIGNALS:
    void finished(std::optional<QVariant> value);

private:
    friend class Navigator;
    friend Route* openModal(QWidget* context, QWidget* content, RouteOptions options);
    Route(QWidget* host, QWidget* content, RouteOptions options);

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_content;
    RouteOptions m_options;
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
};

/// The stack of routes of one window area. Pages fill the area, the top page alone visible;
/// dialogs and sheets lie above them on a barrier.
class Navigator final : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    /// The nearest navigator that holds `context`, or null.
    [[nodiscard]] static Navigator* of(const QWidget* context);

    /// Pushes a page (or, by `options.kind`, a dialog or sheet) and answers its route.
    Route* push(QWidget* content, RouteOptions options = {});
    /// Closes the top route unless it refuses; answers whether it closed. The first route never
    /// closes this way.
    bool maybePop(std::optional<QVariant> value = std::nullopt);
    /// Closes every route above the first one, refusals notwithstanding.
    void popToFirst();

    [[nodiscard]] int depth() const { return static_cast<int>(m_routes.size()); }
    [[nodiscard]] Route* top() const;
    [[nodiscard]] Route* routeAt(int index) const;
    /// The topmost route whose name is `name`, or null.
    [[nodiscard]] Route* findRoute(const QString& name) const;

Q_SIGNALS:
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class Route;
    void forget(Route* route);
    void relayout();

    std::vector<QPointer<Route>> m_routes;
};

/// Opens `content` as a dialog or sheet over the navigator of `context`, or over the window of
/// `context` when it has none. The route deletes its view when it closes.
Route* openModal(QWidget* context, QWidget* content, RouteOptions options);

/// The modal route that holds `widget`, or null.
[[nodiscard]] Route* enclosingRoute(const QWidget* widget);

} // namespace ui
