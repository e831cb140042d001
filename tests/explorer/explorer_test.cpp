// The explorer: the real root view signed in through the real sign-in against the local sandbox,
// once for each seeded role; every destination the shell offers is opened, checked as it is
// shown (screen_checks.h) and its controls are pressed one at a time, opening what they open to
// a bounded depth and leaving it by its own cancel or close control.
//
// The suite's run explores every destination of every role at one window size with a seeded
// sample of presses; VELMORA_EXPLORE_FULL=1 (scripts/explore) takes three sizes, every control
// and a deeper walk, and writes a report with screenshots to VELMORA_EXPLORE_REPORT.

#include "screen_checks.h"

#include "base/async.h"
#include "cloud/api.h"
#include "domain/delivery_alerts.h"
#include "domain/invite_links.h"
#include "domain/shell_destinations.h"
#include "net/network_trace.h"
#include "pos/client/pos_connection.h"
#include "shell/desktop_shell.h"
#include "shell/restaurant_app.h"
#include "ui/navigator.h"

#include "sandbox/sandbox_process.h"
#include "support/accessible_tree.h"
#include "support/alert_cover.h"
#include "support/app_window.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/signed_in_root.h"
#include "support/test_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMap>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <random>

using explorer::Finding;
using sandbox_tests::SandboxProcess;

namespace {

struct Role {
    const char* email;
    const char* name;
};

const Role kRoles[] = {
    {"sahip@sandbox.velmora.test", "owner"},     {"mudur@sandbox.velmora.test", "manager"},  {"kasiyer@sandbox.velmora.test", "cashier"},
    {"garson@sandbox.velmora.test", "waiter"},   {"mutfak@sandbox.velmora.test", "kitchen"}, {"paket@sandbox.velmora.test", "delivery desk"},
    {"izleyici@sandbox.velmora.test", "viewer"},
};

struct Plan {
    std::vector<QSize> sizes;
    int pressesPerScreen = 0; ///< 0: every control
    int depth = 1; ///< how deep a press may open what the last one opened
    bool everyValue = false; ///< type every kind of value into a field, not only an ordinary one
    QString reportFolder; ///< where screenshots and the report go (none in the suite's run)
};

Plan planFromEnvironment()
{
    Plan plan {{QSize(1366, 800)}, 3, 1, false, {}};
    if (qEnvironmentVariableIntValue("VELMORA_EXPLORE_FULL") == 1) {
        plan = {{QSize(1366, 800), QSize(1024, 768), QSize(420, 860)},
                0,
                3,
                true,
                qEnvironmentVariable("VELMORA_EXPLORE_REPORT", QDir::temp().filePath(QStringLiteral("velmora-explore")))};
    }
    // To replay a path: only these of the three window widths ("420,1024"), in either plan.
    const QStringList widths = qEnvironmentVariable("VELMORA_EXPLORE_WIDTHS").split(u',', Qt::SkipEmptyParts);
    if (!widths.isEmpty()) {
        plan.sizes.clear();
        for (QSize size : {QSize(1366, 800), QSize(1024, 768), QSize(420, 860)}) {
            if (widths.contains(QString::number(size.width())))
                plan.sizes.push_back(size);
        }
    }
    return plan;
}

/// To replay a path: only these roles ("owner,delivery desk"); every role when unset.
bool roleWanted(const Role& role)
{
    const QStringList names = qEnvironmentVariable("VELMORA_EXPLORE_ROLES").split(u',', Qt::SkipEmptyParts);
    return names.isEmpty() || names.contains(QString::fromLatin1(role.name));
}

/// What is typed into a field: an ordinary value first, then what users and tools also type.
const QString kValues[] = {QStringLiteral("12"), QString(), QString(300, u'x'), QStringLiteral("🍕 Kebap"), QStringLiteral("-5"),
                           QStringLiteral("abc")};

/// Findings accepted for now, each with its reason: a kind and a part of the finding's detail.
struct Accepted {
    const char* kind;
    const char* detailPart;
    const char* reason;
};
const Accepted kAccepted[] = {
    // Failures of the network, which the screens show as their state, not faults of the program.
    {"dropped", "hub candidate probe failed", "looking for the hub at its remembered and loopback addresses finds some of them away"},
    {"dropped", "realtime stream failed: cancelled", "a stream ended by its own session going away"},
    {"dropped", "storing the hub pairing", "no secret service on a test machine: the pairing stays in memory, as the settings say"},
    {"dropped", "system name lookup failed", "a name the system cannot resolve is asked of DNS over HTTPS next; the caller gets that outcome"},
    // A text for support, not for the user alone: the hub's sync warnings name their code.
    {"raw-code", "#hub-status-anomaly-", "each sync warning line carries its code beside its label, for the user to read out to support"},
    // The alert cards float over the top-right corner of every page and dialog by design: the
    // page never moves for them, a card takes a press only once it has been seen, and what lies
    // under them is reached again as soon as they are acknowledged. Cards anywhere else are not.
    {"covered", "in the stack's corner", "the alert stack's own place over the page; pages never move for it"},
};

bool accepted(const Finding& finding)
{
    for (const Accepted& a : kAccepted) {
        if (finding.kind == QLatin1String(a.kind) && finding.detail.contains(QString::fromUtf8(a.detailPart)))
            return true;
    }
    return false;
}

/// The last transport failures of the network trace the run keeps (curl's words: host, port and
/// what went wrong), which the program shows only as "Bağlantı kurulamadı.".
QString transportReasons()
{
    QFile file(net::NetworkTrace::settings().filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList reasons;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.contains(" reason=\""))
            reasons << QString::fromUtf8(line);
    }
    if (reasons.isEmpty())
        return {};
    return QStringLiteral("; transport failures: ") + reasons.mid(std::max<qsizetype>(0, reasons.size() - 3)).join(QStringLiteral(" | "));
}

class Explorer {
public:
    Explorer(const SandboxProcess& sandbox, const Role& role, QSize size, const Plan& plan, std::vector<Finding>& findings)
        : m_sandbox(sandbox)
        , m_role(role)
        , m_size(size)
        , m_plan(plan)
        , m_findings(findings)
        , m_random(std::hash<std::string> {}(role.email) ^ size.width())
    {
        m_api = testing_support::loopbackApi(sandbox.cloudPort());
    }

    ~Explorer()
    {
        m_window.reset();
        testing_support::flushEvents(10);
    }

    void run()
    {
        if (!signIn())
            return;
        const std::vector<domain::ShellSide> sides = shell()->sides();
        for (domain::ShellSide side : sides) {
            shell()->setSide(side);
            settle();
            for (domain::ShellDestination d : shell()->rail()) {
                if (!shell())
                    return;
                visit(side, d);
            }
        }
    }

private:
    [[nodiscard]] shell::DesktopShell* shell() const { return m_app ? m_app->shell() : nullptr; }
    [[nodiscard]] QString where(const QString& path) const
    {
        return QStringLiteral("%1 · %2×%3 · %4").arg(QString::fromLatin1(m_role.name)).arg(m_size.width()).arg(m_size.height()).arg(path);
    }

    void note(std::vector<Finding> found)
    {
        for (Finding& f : found)
            m_findings.push_back(std::move(f));
    }

    void say(const QString& path) const
    {
        // Before every press, so that a crash leaves the path that led to it in the output.
        std::fprintf(stderr, "explore: %s\n", qPrintable(where(path)));
        std::fflush(stderr);
    }

    bool signIn()
    {
        m_window = std::make_unique<QWidget>();
        m_app = testing_support::showRootView(*m_window, *m_api, m_links, m_size);
        if (!testing_support::waitUntil([this] { return m_app->booted(); }, 10000)) {
            ADD_FAILURE() << "the root view did not start for " << m_role.name;
            return false;
        }
        if (!testing_support::signInThrough(m_window.get(), *m_app, QString::fromLatin1(m_role.email), QStringLiteral("Sandbox-1234"))) {
            ADD_FAILURE() << m_role.name << " could not sign in";
            return false;
        }
        waitLoaded();
        // The point-of-sale side finds the hub and pairs this device for the new user on its own
        // (the sandbox's cloud hands out the ticket): a side that stays in a search or a pairing
        // leaves its pages showing nothing to press.
        if (pos::client::PosConnectionView* pos = shell()->posConnection()) {
            const bool settled = testing_support::waitUntil([pos] { return !connecting(pos->state()); }, 20000);
            if (!settled) {
                QString detail = QStringLiteral("the point-of-sale side stayed in ") + pos::client::posConnectionStateName(pos->state());
                // What the connection knew: a cloud it could not reach skips the automatic pairing
                // until the next search.
                if (const auto* connection = dynamic_cast<const pos::client::PosConnection*>(pos)) {
                    detail += connection->cloudReachable() ? QStringLiteral(" (cloud reached") : QStringLiteral(" (cloud not reached");
                    detail += connection->lastError() ? QStringLiteral(", last error: ") + *connection->lastError() + QLatin1Char(')')
                                                      : QStringLiteral(")");
                }
                detail += transportReasons();
                m_findings.push_back({QStringLiteral("stuck"), where(QStringLiteral("sign-in")), detail});
            }
            waitLoaded();
        }
        // Whether new orders alert this user: the screens are then checked while one arrives.
        m_alertsCome = orderArrives(10000);
        acknowledgeOrders();
        return true;
    }

    /// Asks the sandbox for a new marketplace order (the board keeps a bounded number) and waits
    /// up to `timeoutMs` for its alert; true once it shows.
    bool orderArrives(int timeoutMs)
    {
        domain::DeliveryAlerts* alerts = domain::DeliveryAlerts::current().value();
        if (!alerts)
            return false;
        const QPointer<domain::DeliveryAlerts> guard(alerts);
        const std::size_t had = alerts->alerts().size();
        const auto cloud = m_sandbox.cloud();
        const sandbox_tests::Answer answer = sandbox_tests::post(*cloud, "/sandbox/orders/advance", Json {{"arrive", 1}, {"keepActive", 20}});
        if (answer.status != 200)
            return false;
        const bool came = testing_support::waitUntil([&] { return guard && guard->alerts().size() > had; }, timeoutMs);
        settle();
        return came && guard;
    }

    /// Acknowledges every order alert, as "Gördüm" does.
    void acknowledgeOrders()
    {
        domain::DeliveryAlerts* alerts = domain::DeliveryAlerts::current().value();
        if (!alerts)
            return;
        for (const domain::DeliveryAlertPtr& alert : alerts->alerts()) {
            if (alert->kind == domain::DeliveryAlertKind::order)
                alerts->acknowledge(alert->id);
        }
        settle();
    }

    /// While no one touches the screen, an order arrives and its alert is acknowledged: nothing
    /// on the screen may move, and the screen is checked while the card lies over it.
    void checkStillWhileAnOrderArrives(const QString& screen)
    {
        if (!m_alertsCome)
            return;
        QWidget* page = shell() ? shell()->pageOf(shell()->side()) : nullptr;
        if (!page)
            return;
        // What the screen read when it opened has come in and been laid out: an answer that came
        // in while the order arrived would move the screen for its data, not for the alert.
        testing_support::waitUntilQuiet(shell()->workspace().api().client());
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const std::vector<testing_support::ControlPlace> before = testing_support::controlPlaces(page, m_window.get());
        const QString arriving = screen + QStringLiteral(" (a new order's alert came)");
        if (!orderArrives(8000)) {
            m_findings.push_back({QStringLiteral("stuck"), where(arriving), QStringLiteral("the new order's alert did not show")});
            return;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        shoot(screen + QStringLiteral("-alert"));
        // The order itself may add a row to the page (the board): what that row pushes down is
        // the page's data, not the alert.
        const std::vector<testing_support::ControlPlace> arrived = testing_support::controlPlaces(page, m_window.get());
        noteMoved(before, arriving, &arrived);
        note(explorer::checkScreen(m_window.get(), where(arriving)));
        acknowledgeOrders();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        noteMoved(arrived, screen + QStringLiteral(" (the alert was acknowledged)"));
    }

    void noteMoved(const std::vector<testing_support::ControlPlace>& before, const QString& path,
                   const std::vector<testing_support::ControlPlace>* since = nullptr)
    {
        for (const QString& moved : testing_support::movedControls(before, m_window.get(), since))
            m_findings.push_back({QStringLiteral("moved"), where(path), moved + QStringLiteral(": moved while no one touched the screen")});
    }

    [[nodiscard]] static bool connecting(pos::client::PosConnectionState state)
    {
        return state == pos::client::PosConnectionState::discovering || state == pos::client::PosConnectionState::pairingRequired;
    }

    void settle() const { testing_support::flushEvents(5); }

    /// Until nothing on the window shows that it is loading, then what that posted.
    void waitLoaded() const { testing_support::waitUntilLoaded(m_window.get()); }

    /// Goes to the destination as a user does, from the rail; a page that asks before its input
    /// is lost is answered that it may go. False when the shell did not get there.
    bool go(domain::ShellSide side, domain::ShellDestination d)
    {
        for (int attempt = 0; attempt < 3 && shell(); ++attempt) {
            closeOpened();
            if (shell()->side() != side)
                shell()->setSide(side);
            if (QWidget* entry = testing_support::shownIn(m_window.get(), domain::navKey(d)); entry && entry->isEnabled())
                testing_support::click(entry);
            else
                // Not awaited: a page that asks before its input is lost holds the navigation
                // until the question below is answered.
                core::fireAndForget(shell()->go(d), QStringLiteral("explorer navigation"));
            waitLoaded();
            if (QWidget* question = opened()) {
                // "Leave the page?": the answer that is not cancelling lets it go.
                for (QWidget* control : explorer::pressableControls(question)) {
                    if (!closes(control) && qobject_cast<QAbstractButton*>(control)) {
                        testing_support::click(control);
                        break;
                    }
                }
                waitLoaded();
            }
            if (shell() && shell()->side() == side && shell()->selected() == d && !opened())
                return true;
        }
        return false;
    }

    /// Leaves whatever is still open over the shell.
    void closeOpened()
    {
        for (int i = 0; i < 4; ++i) {
            QWidget* layer = opened();
            if (!layer)
                return;
            leave(layer);
        }
    }

    void shoot(const QString& name) const
    {
        if (m_plan.reportFolder.isEmpty())
            return;
        QDir().mkpath(m_plan.reportFolder);
        QString file = QStringLiteral("%1-%2x%3-%4.png").arg(QString::fromLatin1(m_role.name)).arg(m_size.width()).arg(m_size.height()).arg(name);
        file.replace(u' ', u'-');
        file.replace(u'/', u'-');
        m_window->grab().save(QDir(m_plan.reportFolder).filePath(file));
    }

    void visit(domain::ShellSide side, domain::ShellDestination d)
    {
        const QString screen = domain::destinationName(d);
        say(screen);
        if (!go(side, d)) {
            if (shell())
                m_findings.push_back({QStringLiteral("unreachable"), where(screen), QStringLiteral("the rail entry did not open the page")});
            return;
        }
        shoot(screen);
        note(explorer::checkScreen(m_window.get(), where(screen)));
        checkStillWhileAnOrderArrives(screen);
        ++m_screens;

        QWidget* page = shell()->pageOf(side);
        if (!page)
            return;
        std::vector<QWidget*> controls = explorer::pressableControls(page);
        std::vector<int> chosen;
        for (int i = 0; i < int(controls.size()); ++i)
            chosen.push_back(i);
        if (m_plan.pressesPerScreen > 0 && int(chosen.size()) > m_plan.pressesPerScreen) {
            std::shuffle(chosen.begin(), chosen.end(), m_random);
            chosen.resize(std::size_t(m_plan.pressesPerScreen));
            std::sort(chosen.begin(), chosen.end());
        }
        for (int index : chosen) {
            if (!shell())
                return;
            // A fresh state of the screen for every press: back to it, its controls found again.
            if (!go(side, d))
                return;
            QWidget* current = shell()->pageOf(side);
            if (!current)
                return;
            controls = explorer::pressableControls(current);
            if (index >= int(controls.size()))
                continue;
            press(controls[std::size_t(index)], screen, 1);
        }
    }

    /// What is on top of the shell now: the top route of the root's navigator beyond the first,
    /// or an open pop-up menu.
    [[nodiscard]] QWidget* opened() const
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        // A dialog opened over a screen (a file picker, the date range of a statement).
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != m_window.get())
            return modal;
        ui::Navigator* navigator = m_app ? m_app->navigator() : nullptr;
        if (navigator && navigator->depth() > 1 && navigator->top())
            return navigator->top()->view();
        return nullptr;
    }

    void press(QWidget* control, const QString& path, int depth)
    {
        if (explorer::endsTheRun(control)) {
            m_skipped.insert(explorer::describe(control));
            return;
        }
        const QString step = path + QStringLiteral(" › ") + explorer::describe(control);
        say(step);
        QWidget* before = opened();
        // The window the control stands in: a pop-up it opens is looked for in that window's tree.
        const QPointer<QWidget> openerWindow = control->window();
        ++m_presses;
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            if (combo->count() > 1)
                combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
        } else if (auto* tool = qobject_cast<QToolButton*>(control); tool && tool->menu()) {
            // A tool button with a menu (the calendar's month) runs the menu in a loop of its own
            // when clicked; opened as a pop-up it is checked and left like any other.
            tool->menu()->popup(tool->mapToGlobal(QPoint(0, tool->height())));
        } else {
            testing_support::click(control);
        }
        waitLoaded();
        if (!shell())
            return;
        QWidget* now = opened();
        if (!now || now == before)
            return;
        QPointer<QWidget> layer = now;
        shoot(QString::number(m_presses));
        if (qobject_cast<QFileDialog*>(now)) {
            // The file picker is Qt's own, and its controls act on the disk itself (a new folder
            // in the working folder, a renamed or deleted file): seen opening, then cancelled.
            m_skipped.insert(QStringLiteral("the file picker's own controls"));
            leave(layer);
            return;
        }
        // A pop-up menu is a window of its own: a screen reader reaches it only when the tree of
        // the window it was opened from leads to it (a dialog window's own, for a menu opened in
        // a dialog, not the main window's behind it).
        QWidget* openerTree = openerWindow ? openerWindow.data() : m_window.get();
        if (now == QApplication::activePopupWidget() && !testing_support::reachableInTree(openerTree, now))
            m_findings.push_back({QStringLiteral("popup-missing"), where(step),
                                  explorer::describe(now) + QStringLiteral(": the open pop-up is not in the accessible tree")});
        fillFields(layer, step);
        if (layer)
            note(explorer::checkScreen(m_window.get(), where(step)));
        if (layer && depth < m_plan.depth) {
            // Guarded: a press may rebuild the layer's controls (a filter sheet's "Temizle").
            std::vector<QPointer<QWidget>> inners;
            for (QWidget* inner : explorer::pressableControls(layer))
                inners.emplace_back(inner);
            for (const QPointer<QWidget>& inner : inners) {
                if (!layer || opened() != layer)
                    break;
                if (inner && inner->isVisible() && !closes(inner))
                    press(inner, step, depth + 1);
            }
        }
        leave(layer);
    }

    void fillFields(const QPointer<QWidget>& layer, const QString& step)
    {
        if (!layer)
            return;
        const int kinds = m_plan.everyValue ? int(std::size(kValues)) : 1;
        for (int k = 0; k < kinds && layer; ++k) {
            // Guarded: typing may rebuild the layer's fields (forms that redraw on every change).
            std::vector<QPointer<QWidget>> fields;
            for (QWidget* field : explorer::editableFields(layer))
                fields.emplace_back(field);
            for (const QPointer<QWidget>& field : fields) {
                if (!layer)
                    return;
                if (!field)
                    continue;
                if (auto* line = qobject_cast<QLineEdit*>(field)) {
                    line->setFocus();
                    line->selectAll();
                    line->insert(kValues[k]);
                } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
                    plain->setPlainText(kValues[k]);
                } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
                    rich->setPlainText(kValues[k]);
                }
            }
            settle();
            if (layer && k > 0)
                note(explorer::checkScreen(m_window.get(), where(step + QStringLiteral(" (typed: %1)").arg(kValues[k].left(12)))));
        }
    }

    [[nodiscard]] static bool closes(const QWidget* control)
    {
        static const QStringList texts = {QStringLiteral("Vazgeç"), QStringLiteral("Kapat"), QStringLiteral("İptal"), QStringLiteral("Hayır")};
        const QString key = control->objectName().toLower();
        if (key.contains(QStringLiteral("cancel")) || key.contains(QStringLiteral("close")))
            return true;
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        const QString text = button ? button->text() : QString();
        const QString name = control->accessibleName();
        for (const QString& t : texts) {
            if (text == t || name == t)
                return true;
        }
        return false;
    }

    /// Leaves what a press opened by its own cancel or close control; Escape where it has none.
    void leave(const QPointer<QWidget>& layer)
    {
        for (int attempt = 0; attempt < 3 && layer && opened() == layer; ++attempt) {
            if (auto* menu = qobject_cast<QMenu*>(layer.data())) {
                menu->hide();
            } else {
                QWidget* own = nullptr;
                for (QWidget* control : explorer::pressableControls(layer)) {
                    if (closes(control)) {
                        own = control;
                        break;
                    }
                }
                if (own)
                    testing_support::click(own);
                else
                    QTest::keyClick(layer->focusWidget() ? layer->focusWidget() : layer.data(), Qt::Key_Escape);
            }
            waitLoaded();
        }
        if (layer && opened() == layer) {
            if (ui::Route* route = ui::enclosingRoute(layer))
                route->close();
            settle();
        }
    }

    const SandboxProcess& m_sandbox;
    const Role& m_role;
    QSize m_size;
    const Plan& m_plan;
    std::vector<Finding>& m_findings;
    std::mt19937 m_random;
    std::unique_ptr<cloud::Api> m_api;
    domain::InviteLinks m_links;
    std::unique_ptr<QWidget> m_window;
    QPointer<shell::RestaurantApp> m_app;
    bool m_alertsCome = false;

public:
    int m_screens = 0;
    int m_presses = 0;
    QSet<QString> m_skipped;
};

void writeReport(const Plan& plan, const std::vector<Finding>& findings, const QStringList& reached)
{
    if (plan.reportFolder.isEmpty())
        return;
    QDir().mkpath(plan.reportFolder);
    QFile file(QDir(plan.reportFolder).filePath(QStringLiteral("report.md")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QString text = QStringLiteral("# Explorer report\n\n## Reached\n\n");
    for (const QString& line : reached)
        text += QStringLiteral("- ") + line + u'\n';
    text += QStringLiteral("\n## Findings (%1)\n\n").arg(findings.size());
    for (const Finding& f : findings)
        text += QStringLiteral("- **%1** %2 — %3%4\n").arg(f.kind, f.where, f.detail, accepted(f) ? QStringLiteral(" (accepted)") : QString());
    file.write(text.toUtf8());
}

class ExplorerRun : public testing::Test {
protected:
    static void SetUpTestSuite() { s_sandbox = sandbox_tests::startForSuite({"--order-every", "0"}, s_startFailure); }
    void SetUp() override { ASSERT_NE(s_sandbox, nullptr) << s_startFailure; }
    static void TearDownTestSuite()
    {
        delete s_sandbox;
        s_sandbox = nullptr;
    }
    inline static SandboxProcess* s_sandbox = nullptr;
    inline static std::string s_startFailure;
};

} // namespace

TEST_F(ExplorerRun, EveryRoleEveryScreenEveryControl)
{
    testing_support::applyTestTheme();
    testing_support::InstalledPreferences preferences;
    const Plan plan = planFromEnvironment();
    // A trace of every cloud request, so a side stuck on a failed request names the transport's reason.
    QTemporaryDir traceFolder;
    ASSERT_TRUE(traceFolder.isValid());
    net::NetworkTrace::overrideSettings(net::NetworkTrace::Settings {true, traceFolder.filePath(QStringLiteral("network.log"))});
    const auto traceOff = qScopeGuard([] { net::NetworkTrace::overrideSettings(std::nullopt); });
    std::vector<Finding> findings;
    QStringList reached;
    {
        testing_support::LogCapture log;
        for (const QSize& size : plan.sizes) {
            for (const Role& role : kRoles) {
                if (!roleWanted(role))
                    continue;
                Explorer explorer(*s_sandbox, role, size, plan, findings);
                explorer.run();
                QStringList skipped = explorer.m_skipped.values();
                skipped.sort();
                reached << QStringLiteral("%1 at %2×%3: %4 screens, %5 presses; not pressed: %6")
                               .arg(QString::fromLatin1(role.name))
                               .arg(size.width())
                               .arg(size.height())
                               .arg(explorer.m_screens)
                               .arg(explorer.m_presses)
                               .arg(skipped.isEmpty() ? QStringLiteral("none") : skipped.join(QStringLiteral(", ")));
                EXPECT_GT(explorer.m_screens, 0) << role.name;
            }
        }
        // A failure that was dropped with only a line in the log, and is not the network's; and a
        // fault of the program that a screen showed as the generic message.
        for (const auto& entry : log.entries()) {
            if (entry.type < QtWarningMsg)
                continue;
            if (entry.category == QLatin1String("velmora.async"))
                findings.push_back({QStringLiteral("dropped"), QStringLiteral("log"), entry.message});
            else if (entry.category == QLatin1String("velmora.failure"))
                findings.push_back({QStringLiteral("fault"), QStringLiteral("log"), entry.message});
        }
    }
    writeReport(plan, findings, reached);
    for (const QString& line : reached)
        std::fprintf(stderr, "reached: %s\n", qPrintable(line));
    // The same control found on every visit is one finding, named where it was first seen.
    QSet<QString> seen;
    for (const Finding& f : findings) {
        if (seen.contains(f.kind + f.detail))
            continue;
        seen.insert(f.kind + f.detail);
        if (!accepted(f))
            ADD_FAILURE() << qPrintable(f.kind) << " at " << qPrintable(f.where) << ": " << qPrintable(f.detail);
    }
}
