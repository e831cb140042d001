/*
 * Turns a choice of statement period into tabs, a server query and an Excel download.
 * StatementPeriodChips only reports a click through its callbacks and keeps its period until
 * setCurrent is called. A custom range comes from pickStatementRange, which awaits whatever picker
 * statementRangePicker holds, by default a modal dialog with two linked calendars. An export posts
 * its body, checks the returned path against the API base and opens the joined address on the
 * desktop. Widgets may be destroyed during a wait, so they are held in QPointer and tested again
 * afterwards.
 */
#include "widgets/statement_period.h"

#include "base/day_input.h"
#include "base/clock.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "platform/desktop_launcher.h"
#include "platform/dialog_result.h"
#include "ui/calendar_names.h"
#include "ui/fields.h"
#include "ui/launch_failure.h"
#include "ui/layout.h"
#include "ui/popup_menu.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace widgets {

namespace {

constexpr int kCompactWidth = 600;
// The one code that is treated apart: it adds days to the query, shows the range on its tab and
// has its own callback.
const QString kCustom = QStringLiteral("CUSTOM");

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Sets the two calendars so that the last day never comes before the first.
class RangeDialog final : public QDialog {
public:
    RangeDialog(QWidget* parent, const StatementRangeRequest& request)
        : QDialog(parent)
        , m_first(new QCalendarWidget(this))
        , m_last(new QCalendarWidget(this))
    {
        setObjectName(QStringLiteral("statement-range-dialog"));
        // A window of its own: the calendars' month menus are listed in its tree, where a screen
        // reader in this dialog finds them.
        ui::exposePopupMenus(this);
        setWindowTitle(request.helpText);
        auto* layout = new QVBoxLayout(this);
        auto* help = new QLabel(request.helpText, this);
        // Plain text shows the caller's words as they are, even if they contain something that
        // looks like markup.
        help->setTextFormat(Qt::PlainText);
        layout->addWidget(help);

        auto* calendars = new QBoxLayout(QBoxLayout::LeftToRight);
        for (QCalendarWidget* calendar : {m_first, m_last}) {
            // The limits are set before the initial selection below, so that the selection is made
            // within them.
            calendar->setDateRange(request.firstDay, request.lastDay);
            calendar->setFirstDayOfWeek(Qt::Monday);
            calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
            calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
            calendars->addWidget(calendar);
        }
        m_first->setObjectName(QStringLiteral("statement-range-first"));
        m_last->setObjectName(QStringLiteral("statement-range-last"));
        ui::nameCalendarControls(m_first, QStringLiteral("İlk gün"));
        ui::nameCalendarControls(m_last, QStringLiteral("Son gün"));
        layout->addLayout(calendars);
        // Side by side they need about two calendars' width; a narrower window shows them one
        // above the other so the dialog stays within it.
        const QWidget* over = parent ? parent->window() : nullptr;
        const QMargins margins = layout->contentsMargins();
        // The theme's inset is counted twice in the test below, once for each side of the dialog.
        // Without a parent, or with a window that has no width yet, the calendars stay side by
        // side.
        const int sideBySide = m_first->sizeHint().width() + m_last->sizeHint().width() + calendars->spacing() + margins.left() + margins.right();
        if (over && over->width() > 0 && over->width() < sideBySide + 2 * ui::currentTheme().dialogInset)
            calendars->setDirection(QBoxLayout::TopToBottom);

        // Without an initial range both calendars start on the latest selectable day, so applying
        // at once gives a one-day range.
        const domain::DayRange start = request.initial.value_or(domain::DayRange {request.lastDay, request.lastDay});
        m_first->setSelectedDate(start.first);
        m_last->setSelectedDate(start.last);
        // Two calendars on one month show nothing more than one: within a month the second shows
        // the month after (or the first the month before, at the last selectable month).
        if (start.first.year() == start.last.year() && start.first.month() == start.last.month()) {
            const QDate next = start.first.addMonths(1);
            // Year times 12 plus month numbers the months in sequence across a year's end:
            // December 2023 is 24288 and January 2024 is 24289. Whole months are compared, so next
            // month qualifies even if only its first days are selectable.
            if (next.year() * 12 + next.month() <= request.lastDay.year() * 12 + request.lastDay.month()) {
                // Turning the page leaves the selected date alone, so the range is still the
                // initial one.
                m_last->setCurrentPage(next.year(), next.month());
            } else {
                const QDate previous = start.first.addMonths(-1);
                m_first->setCurrentPage(previous.year(), previous.month());
            }
        }
        // The day just clicked wins and the other calendar follows. With 5 to 9 March selected,
        // choosing the 12th as first day moves the last day to the 12th too. That move fires the
        // other handler, which finds equal days and stops, so the two don't call each other
        // endlessly.
        connect(m_first, &QCalendarWidget::selectionChanged, this, [this] {
            if (m_last->selectedDate() < m_first->selectedDate())
                m_last->setSelectedDate(m_first->selectedDate());
        });
        // The mirror case: with 5 to 9 March selected, choosing the 2nd as last day pulls the
        // first day back to the 2nd.
        connect(m_last, &QCalendarWidget::selectionChanged, this, [this] {
            if (m_last->selectedDate() < m_first->selectedDate())
                m_first->setSelectedDate(m_last->selectedDate());
        });

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Vazgeç"), this);
        cancel->setObjectName(QStringLiteral("statement-range-cancel"));
        auto* apply = new QPushButton(request.confirmText, this);
        apply->setObjectName(QStringLiteral("statement-range-apply"));
        apply->setDefault(true);
        // Both buttons only set the dialog's result code; showStatementRangeDialog reads it and
        // decides whether the range counts.
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(apply, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(cancel);
        buttons->addWidget(apply);
        layout->addLayout(buttons);
    }

    [[nodiscard]] domain::DayRange range() const { return {m_first->selectedDate(), m_last->selectedDate()}; }

private:
    QCalendarWidget* m_first;
    QCalendarWidget* m_last;
};

// Runs the whole export and turns its failures into text, which is shown after the try block. The
// view is a guarded pointer because the user may close the screen while the server works; the api
// is a plain pointer and must stay alive until the answer is there.
QCoro::Task<void> exportAndOpen(QPointer<QWidget> view, cloud::Api* api, Json body)
{
    QString failure;
    std::optional<QUrl> notLaunched;
    try {
        auto posting = api->mutate(QStringLiteral("/statements/exports"), std::move(body));
        const Json answer = co_await std::move(posting);
        const QString path = core::textAt(answer, "path");
        const auto url = statementDownloadUrl(api->baseUrl(), path);
        // A refused path leaves url empty, and openUrl is then not called. Both cases get the same
        // message.
        if (!url || !platform::DesktopLauncher::current().openUrl(*url))
            failure = QStringLiteral("Excel bağlantısı açılamadı.");
        // Only an address that passed the checks is kept for copying; a refused path or a failed
        // request leaves notLaunched empty.
        if (url && !failure.isEmpty())
            notLaunched = url;
    } catch (...) {
        failure = core::reportFailure(u"statement export");
    }
    // The guard is null if the view went away during the wait; the failure is then not shown.
    if (!failure.isEmpty() && view)
        ui::showToast(view, failure, ui::StatusTone::danger);
    // A download the desktop could not open (no web browser, say) stays within reach: its address
    // is shown to copy.
    if (notLaunched && view)
        ui::showLaunchFailure(view, failure, *notLaunched);
}

} // namespace

std::vector<std::pair<QString, QString>> statementPeriodOptions(bool allDates)
{
    std::vector<std::pair<QString, QString>> options {
        {QStringLiteral("TODAY"), QStringLiteral("Bugün")},         {QStringLiteral("YESTERDAY"), QStringLiteral("Dün")},
        {QStringLiteral("THIS_WEEK"), QStringLiteral("Bu hafta")},  {QStringLiteral("THIS_MONTH"), QStringLiteral("Bu ay")},
        {QStringLiteral("LAST_MONTH"), QStringLiteral("Geçen ay")},
    };
    if (allDates)
        options.emplace_back(QStringLiteral("ALL"), QStringLiteral("Tüm tarihler"));
    // Added last, so the custom choice closes the row whether or not "ALL" is there.
    options.emplace_back(kCustom, QStringLiteral("Tarih seç"));
    return options;
}

// For "CUSTOM" with 5 to 9 March 2024 the result ends in "&from=2024-03-05&to=2024-03-09". A range
// given with another code is ignored, and "CUSTOM" without a range sends no days. Nothing is
// percent-encoded, so the code must be plain query text.
QString statementQuery(const QString& period, const std::optional<domain::DayRange>& range)
{
    QString query = QStringLiteral("period=") + period + QStringLiteral("&payment=ALL");
    if (period == kCustom && range)
        query += QStringLiteral("&from=") + dayText(range->first) + QStringLiteral("&to=") + dayText(range->last);
    return query;
}

QString statementRangeChip(const domain::DayRange& range)
{
    if (range.first == range.last)
        return range.first.toString(QStringLiteral("dd.MM.yyyy"));
    return range.first.toString(QStringLiteral("dd.MM")) + QStringLiteral(" – ") + range.last.toString(QStringLiteral("dd.MM"));
}

// Either test is enough: 599 pixels are compact in a wide window, and 600 are not unless the
// window's own class is compact.
bool statementCompact(const QWidget* context, int availableWidth)
{
    return ui::layoutClassOf(context) == ui::LayoutClass::compact || availableWidth < kCompactWidth;
}

// Checks the raw path first, then joins it to the base as text and compares the parsed result with
// the parsed base. Any doubt gives no address instead of a corrected one.
std::optional<QUrl> statementDownloadUrl(const QString& apiBase, const QString& path)
{
    // One leading "/" only: "//host/x" would be read as another host, "http:…" as a whole address.
    if (!path.startsWith(u'/') || path.startsWith(QStringLiteral("//")) || path.contains(u'\\'))
        return std::nullopt;
    // Control characters and all kinds of space, such as tabs, line breaks and no-break spaces,
    // are refused before the text is parsed.
    for (QChar c : path) {
        if (c.category() == QChar::Other_Control || c.isSpace())
            return std::nullopt;
    }
    const QUrl base(apiBase, QUrl::StrictMode);
    QString joined = apiBase;
    // The path brings its own slash, so a base ending in "/v1/" and the path "/a.xlsx" meet as
    // "/v1/a.xlsx", not with a double slash.
    while (joined.endsWith(u'/'))
        joined.chop(1);
    // Strict parsing reports malformed text as invalid, where the tolerant mode would repair it
    // into some other address.
    const QUrl url(joined + path, QUrl::StrictMode);
    const auto webScheme = [](const QUrl& u) { return u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http"); };
    // A port that isn't written reads as -1 on both sides and so compares equal. User info is
    // refused even when it comes from the base itself.
    if (!base.isValid() || !url.isValid() || !webScheme(base) || !webScheme(url) || url.scheme() != base.scheme()
        || url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || url.port() != base.port() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// The picker is created on the first call and returned by reference, so assigning to it changes
// every later pick in the process.
StatementRangePicker& statementRangePicker()
{
    static StatementRangePicker picker = showStatementRangeDialog;
    return picker;
}

// Gives a range only when the dialog was accepted and still exists. If it is destroyed during the
// wait, for example along with its parent, the guard is null and the answer is none.
QCoro::Task<std::optional<domain::DayRange>> showStatementRangeDialog(QWidget* parent, StatementRangeRequest request)
{
    QPointer<RangeDialog> dialog = new RangeDialog(parent, request);
    // Window modality blocks the parent's window, so without a parent the dialog blocks the whole
    // application instead.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    const int result = co_await platform::dialogResult(dialog);
    std::optional<domain::DayRange> range;
    if (dialog) {
        if (result == QDialog::Accepted)
            range = dialog->range();
        // Closing only hides the dialog, so it is deleted here, after the range has been read from
        // it. Deletion is left to the event loop, as this code may be resumed from one of the
        // dialog's own signals.
        dialog->deleteLater();
    }
    co_return range;
}

QCoro::Task<std::optional<domain::DayRange>> pickStatementRange(QWidget* context, std::optional<domain::DayRange> current)
{
    // Read anew for each pick, so the limits follow the date. On 9 March 2024 the range runs from
    // 1 January 2021 to that day.
    const QDate today = core::istanbulDate(core::Clock::current().now());
    StatementRangeRequest request {QDate(today.year() - 3, 1, 1), today, current, QStringLiteral("Tarih aralığı seçin"), QStringLiteral("Uygula")};
    auto picking = statementRangePicker()(context, std::move(request));
    std::optional<domain::DayRange> chosen = co_await std::move(picking);
    co_return chosen;
}

QCoro::Task<void> openStatementExcel(QWidget* context, cloud::Api& api, Json body)
{
    // The Api outlives every screen of a signed-in shell; the view may not, hence the guard.
    auto running = exportAndOpen(QPointer<QWidget>(context), &api, std::move(body));
    co_await std::move(running);
}

StatementPeriodChips::StatementPeriodChips(QString keyPrefix, QString period, std::optional<domain::DayRange> range, std::vector<Option> options,
                                           std::function<void(const QString&)> onSelect, std::function<void()> onCustom, QWidget* parent)
    : QWidget(parent)
    , m_keyPrefix(std::move(keyPrefix))
    , m_period(std::move(period))
    , m_range(range)
    , m_options(std::move(options))
    , m_onSelect(std::move(onSelect))
    , m_onCustom(std::move(onCustom))
{
    // The layout must exist before rebuild, which puts the tabs into it.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Only changes what is shown: neither callback is run from here, so the owner may call this from
// inside one.
void StatementPeriodChips::setCurrent(QString period, std::optional<domain::DayRange> range)
{
    m_period = std::move(period);
    m_range = range;
    rebuild();
}

// Makes a new tab row from the current period and range and swaps it for the old one, instead of
// changing the tabs in place.
void StatementPeriodChips::rebuild()
{
    std::vector<ui::FilterTabs::Tab> tabs;
    for (const auto& [code, label] : m_options) {
        // All three conditions are needed: a range kept while another period is chosen leaves the
        // plain label on the custom tab.
        const bool showRange = code == kCustom && m_period == kCustom && m_range;
        tabs.push_back({code, showRange ? statementRangeChip(*m_range) : label, {}});
    }
    // The handler passes the code on and leaves m_period as it is; the new choice is stored when
    // the owner calls setCurrent.
    auto* tabsWidget = new ui::FilterTabs(
        std::move(tabs), m_period,
        [this](const QString& code) {
            if (code == kCustom) {
                if (m_onCustom)
                    m_onCustom();
            } else if (m_onSelect) {
                m_onSelect(code);
            }
        },
        m_keyPrefix, this);
    if (m_tabs) {
        // replaceWidget hands back the old layout item, which now belongs to the caller. Deleting
        // the item doesn't delete the widget in it.
        delete layout()->replaceWidget(m_tabs, tabsWidget);
        // Later, not now: the rebuild may run inside a click of one of the old tabs.
        m_tabs->hide();
        // Once detached, the old row is no longer found among this widget's children, though it
        // lives until the event loop deletes it.
        m_tabs->setParent(nullptr);
        m_tabs->deleteLater();
    } else {
        layout()->addWidget(tabsWidget);
    }
    m_tabs = tabsWidget;
}

} // namespace widgets
