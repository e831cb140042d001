/*
 * Builds the two pickers behind the sales filters and the chip that one of them uses. Each picker
 * edits its own copy of the chosen codes: a click on a box or chip changes the copy, and sync()
 * then redraws the controls from it, so the code lists are the truth and the check marks follow.
 * The coroutines at the end open the picker as a modal route and wait for its result. Applying
 * closes the route with the working copy, while leaving another way yields nullopt. An empty list
 * is therefore a real answer, meaning no filter, and differs from nullopt.
 */
#include "features/sales/sales_filters.h"

#include "domain/statement_words.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/flow_layout.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <memory>

namespace features::sales {

namespace {

constexpr int kDialogWidth = 340;

// The scroll area takes ownership of the body through setWidget. The body is resized with the
// viewport, so it gets the full width and scrolls vertically when its minimum height does not fit.
QScrollArea* scrolling(QWidget* body)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    return scroll;
}

// Removing first keeps a code from appearing twice, whatever the set held before. With {A, B},
// switching A on gives {B, A}, and switching A off gives {B}.
void toggleCode(QStringList& set, const QString& code, bool on)
{
    set.removeAll(code);
    // A code chosen again goes to the end: the order of choosing is the order on the wire.
    if (on)
        set.append(code);
}

// A check box whose whole row takes the click, not only its box and text.
class RowCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // QCheckBox by default accepts clicks on the indicator and the label; testing the whole
    // rectangle makes the empty space to the right of a short label count too.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The dialog's check boxes over one working set.
class FilterChecks final : public QWidget {
public:
    // The label function is called only while the boxes are built, so the reference need not
    // outlive the constructor. The closing sync() shows the initial choice without running the
    // toggle handlers.
    FilterChecks(const QString& keyPrefix, const QStringList& choices, QStringList chosen, const SalesLabel& label)
        : m_working(std::move(chosen))
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        m_all = addBox(column, QStringLiteral("Tümü"), keyPrefix + QStringLiteral("all"));
        // The new state is ignored on purpose: either way the set is emptied and sync() ticks this
        // box again. Clicking "Tümü" while it is ticked therefore leaves it ticked; it loses its
        // mark when a code is chosen.
        connect(m_all, &QCheckBox::toggled, this, [this](bool) {
            m_working.clear();
            sync();
        });
        for (const QString& code : choices) {
            QCheckBox* box = addBox(column, label(code), keyPrefix + code);
            m_boxes.push_back({code, box});
            connect(box, &QCheckBox::toggled, this, [this, code](bool on) {
                toggleCode(m_working, code, on);
                sync();
            });
        }
        column->addStretch(1);
        sync();
    }

    [[nodiscard]] const QStringList& working() const { return m_working; }

private:
    QCheckBox* addBox(QVBoxLayout* column, const QString& text, const QString& key)
    {
        auto* box = new RowCheckBox(text, this);
        box->setObjectName(key);
        box->setAccessibleName(text);
        box->setFont(ui::appFont(13, QFont::Medium));
        box->setMinimumHeight(32);
        column->addWidget(box);
        return box;
    }

    // Brings the boxes in line with m_working. "Tümü" stands for the empty set, so ticking each
    // single code does not tick it. The blockers are essential: after a first code is ticked,
    // setChecked(false) on m_all would otherwise emit toggled, whose handler clears the set and
    // loses that choice.
    void sync()
    {
        const QSignalBlocker blockAll(m_all);
        m_all->setChecked(m_working.isEmpty());
        for (const auto& [code, box] : m_boxes) {
            const QSignalBlocker block(box);
            box->setChecked(m_working.contains(code));
        }
    }

    QStringList m_working;
    QCheckBox* m_all;
    std::vector<std::pair<QString, QCheckBox*>> m_boxes;
};

// The sheet's two rows of chips over two working sets.
class FilterSheet final : public QWidget {
public:
    // The chips are created unselected and get their state from the final sync(), once both rows
    // exist. The sheet edits both sets together, and neither leaves it before "Uygula".
    FilterSheet(QStringList sources, QStringList groups)
        : m_sources(std::move(sources))
        , m_groups(std::move(groups))
    {
        setObjectName(QStringLiteral("sales-filter-sheet"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 16);
        column->setSpacing(0);

        auto* handle = new QWidget(this);
        handle->setFixedSize(36, 4);
        handle->setAutoFillBackground(true);
        QPalette palette = handle->palette();
        palette.setColor(QPalette::Window, ui::palette::strongLine);
        handle->setPalette(palette);
        column->addWidget(handle, 0, Qt::AlignHCenter);
        column->addSpacing(12);

        auto* body = new QWidget;
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(16, 0, 16, 0);
        bodyColumn->setSpacing(0);
        addChips(bodyColumn, QStringLiteral("Kanal"), domain::StatementWords::channels(), QStringLiteral("sales-sheet-source-"), &m_sources,
                 domain::channelLabel, m_sourceChips);
        bodyColumn->addSpacing(16);
        addChips(bodyColumn, QStringLiteral("Ödeme tipi"), domain::StatementWords::paymentGroups(), QStringLiteral("sales-sheet-group-"), &m_groups,
                 domain::paymentGroupLabel, m_groupChips);
        bodyColumn->addStretch(1);
        column->addWidget(scrolling(body), 1);
        column->addSpacing(12);

        auto* actions = new QHBoxLayout;
        actions->setContentsMargins(16, 0, 16, 0);
        actions->setSpacing(12);
        QPointer<FilterSheet> self(this);
        auto* clear = new ui::AppButton(
            QStringLiteral("Temizle"),
            [self] {
                if (!self)
                    return;
                // Clearing stays inside the sheet: it empties both working sets and redraws the
                // chips, but the user still has to apply. Applying then returns two empty lists.
                self->m_sources.clear();
                self->m_groups.clear();
                self->sync();
            },
            ui::ButtonTone::secondary);
        clear->setObjectName(QStringLiteral("sales-sheet-clear"));
        auto* apply = new ui::AppButton(QStringLiteral("Uygula"), [self] {
            if (!self)
                return;
            // The result is a list of exactly two string lists, channels first and payment groups
            // second. openSalesFilterSheet() unpacks it by position, so both places must change
            // together.
            if (ui::Route* route = ui::enclosingRoute(self))
                route->close(QVariant(QVariantList {QVariant(self->m_sources), QVariant(self->m_groups)}));
        });
        apply->setObjectName(QStringLiteral("sales-sheet-apply"));
        actions->addWidget(clear, 1);
        actions->addWidget(apply, 1);
        column->addLayout(actions);
        sync();
    }

private:
    using Chips = std::vector<std::pair<QString, SalesFilterChip*>>;

    // The handlers keep the pointer to the set, so it must point to a member of this sheet and not
    // to a local list. The chips reference collects the buttons for sync().
    void addChips(QVBoxLayout* column, const QString& heading, const QStringList& codes, const QString& keyPrefix, QStringList* set,
                  QString (*label)(const QString&), Chips& chips)
    {
        auto* title = ui::plainLabel(heading, ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink);
        column->addWidget(title);
        column->addSpacing(8);
        auto* holder = new QWidget;
        auto* flow = new ui::FlowLayout(holder, 8, 8);
        for (const QString& code : codes) {
            auto* chip = new SalesFilterChip(label(code), false, holder);
            chip->setObjectName(keyPrefix + code);
            flow->addWidget(chip);
            chips.push_back({code, chip});
            connect(chip, &QAbstractButton::toggled, this, [this, set, code](bool on) {
                toggleCode(*set, code, on);
                sync();
            });
        }
        column->addWidget(holder);
    }

    // Without the blockers setChecked would emit toggled and re-enter this method through the
    // chip's handler. On opening, that would also reorder the set: for chips A, B and a stored {B,
    // A}, toggleCode would move A and then B to the end, giving {A, B}.
    void sync()
    {
        for (const auto& [chips, set] : {std::pair {&m_sourceChips, &m_sources}, std::pair {&m_groupChips, &m_groups}}) {
            for (const auto& [code, chip] : *chips) {
                const QSignalBlocker block(chip);
                chip->setChecked(set->contains(code));
            }
        }
    }

    QStringList m_sources;
    QStringList m_groups;
    Chips m_sourceChips;
    Chips m_groupChips;
};

} // namespace

SalesFilterChip::SalesFilterChip(const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFont(ui::appFont(12.5, QFont::DemiBold));
    setMinimumHeight(ui::isTouchDensity() ? 40 : 32);
}

QSize SalesFilterChip::sizeHint() const
{
    // These numbers mirror paintEvent(): 28 is the inset of 14 on each side, and 20 is the 16
    // pixel check icon plus a gap of 4. A label 60 pixels wide asks for 88 unchecked and 108
    // checked.
    const QFontMetrics metrics(font());
    const int check = isChecked() ? 20 : 0;
    return {metrics.horizontalAdvance(text()) + 28 + check, std::max(minimumHeight(), metrics.height() + 14)};
}

void SalesFilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel puts the one pixel outline on pixel centres, so it is drawn sharp
    // with antialiasing. Half the height as radius gives fully round ends.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    const bool on = isChecked();
    painter.setPen(QPen(on ? ui::palette::brand : ui::palette::strongLine, 1));
    painter.setBrush(on ? ui::palette::brandTint : ui::palette::surface);
    painter.drawRoundedRect(box, radius, radius);
    QRectF textBox = box.adjusted(14, 0, -14, 0);
    if (on) {
        ui::paintIcon(painter, ui::Icon::check, QRectF(textBox.left(), box.center().y() - 8, 16, 16), ui::palette::brand);
        textBox.setLeft(textBox.left() + 20);
    }
    painter.setFont(font());
    painter.setPen(on ? ui::palette::brand : ui::palette::ink);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasFocus()) {
        painter.setPen(QPen(ui::palette::brand, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

// The parameters are taken by value because the coroutine is suspended while the dialog is open
// and the caller's objects may be gone by then. The buttons reach the boxes through a QPointer and
// do nothing once these are deleted.
QCoro::Task<std::optional<QStringList>> pickSalesFilter(QWidget* context, QString title, QString keyPrefix, QStringList choices, QStringList chosen,
                                                        SalesLabel label)
{
    auto* frame = new ui::DialogFrame(title);
    frame->setObjectName(QStringLiteral("sales-filter-dialog"));
    auto* checks = new FilterChecks(keyPrefix, choices, std::move(chosen), label);
    auto* scroll = scrolling(checks);
    scroll->setFixedWidth(kDialogWidth);
    // A short list asks for its own height, a long one for at most 320 and scrolls beyond that: a
    // hint of 200 gives 200, a hint of 500 gives 320.
    scroll->setMinimumHeight(std::min(checks->sizeHint().height(), 320));
    frame->setContent(scroll);

    QPointer<FilterChecks> guard(checks);
    auto* cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [guard] {
            if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
                route->close();
        },
        ui::ButtonTone::secondary);
    cancel->setObjectName(QStringLiteral("sales-filter-cancel"));
    auto* apply = new ui::AppButton(QStringLiteral("Uygula"), [guard] {
        if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
            route->close(QVariant(guard->working()));
    });
    apply->setObjectName(QStringLiteral("sales-filter-apply"));
    frame->addAction(cancel);
    frame->addAction(apply);

    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("sales-filter");
    options.maxWidth = kDialogWidth + 2 * ui::currentTheme().dialogInset + 48;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    // Nullopt tells the caller to keep its filter; an empty list, returned below, tells it to drop
    // the filter.
    if (!result)
        co_return std::nullopt;
    co_return result->toStringList();
}

QCoro::Task<std::optional<std::pair<QStringList, QStringList>>> openSalesFilterSheet(QWidget* context, QStringList sources, QStringList paymentGroups)
{
    auto* sheet = new FilterSheet(std::move(sources), std::move(paymentGroups));
    // Limits the sheet to 85 percent of the window's height, so a window of 800 gives at most 680.
    // Without a context no limit is set.
    if (const QWidget* window = context ? context->window() : nullptr)
        sheet->setMaximumHeight(int(window->height() * 0.85));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::sheet;
    options.name = QStringLiteral("sales-filter-sheet");
    ui::Route* route = ui::openModal(context, sheet, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    if (!result)
        co_return std::nullopt;
    const QVariantList pair = result->toList();
    // Guards the positional reads below: a result of another shape counts as a dismissal.
    if (pair.size() != 2)
        co_return std::nullopt;
    co_return std::pair {pair[0].toStringList(), pair[1].toStringList()};
}

} // namespace features::sales
