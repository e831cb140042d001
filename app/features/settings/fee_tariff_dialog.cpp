/*
 * Shows a restaurant's fee tariff as two framed boxes of label and value lines with short notes
 * between and below them, inside a modal dialog. The view holds no copy of the record. It keeps
 * two callbacks and calls them again at each refresh, so a refresh takes no arguments and can be
 * wired straight to a change signal. The widgets are made once in the constructor; after that a
 * refresh rewrites texts and visibility and matches the tariff lines to rows by position. Turning
 * the record into lines and notes is left to the domain functions.
 */
#include "features/settings/fee_tariff_dialog.h"

#include "cloud/workspace.h"
#include "domain/fee_tariff.h"
#include "ui/buttons.h"
#include "ui/keyed_rows.h"
#include "ui/dialogs.h"
#include "ui/figures.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/restaurant_help_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace features::settings {

namespace {

constexpr int kDialogWidth = 420;

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    return ui::plainLabel(text, ui::appFont(14, QFont::Bold), ui::palette::ink, parent);
}

// The key becomes the object name, by which the note can be found. Wrapping lets a long sentence
// grow downwards instead of widening the dialog.
QLabel* note(const QString& text, const QString& key, QWidget* parent)
{
    auto* label = ui::plainLabel(text, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, parent);
    label->setObjectName(key);
    label->setWordWrap(true);
    return label;
}

} // namespace

/// One line of a tariff box: its label and value, with a hairline above all but the first.
class TariffLineRow final : public QWidget {
public:
    // Starts with empty texts; setLine fills a new row and a reused one in the same way.
    TariffLineRow()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_divider = new QFrame(this);
        m_divider->setFixedHeight(1);
        m_divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
        column->addWidget(m_divider);
        auto* line = new QHBoxLayout();
        line->setContentsMargins(0, 8, 0, 8);
        m_label = ui::plainLabel(QString(), ui::appFont(ui::TextStyle::bodyMedium), ui::palette::ink, this);
        line->addWidget(m_label, 1);
        m_value = ui::plainLabel(QString(), ui::tabularFigures(ui::appFont(13, QFont::DemiBold)), ui::palette::ink, this);
        m_value->setObjectName(QStringLiteral("value"));
        m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(m_value);
        column->addLayout(line);
    }
    // The divider is set at each call because a row's place is known only to the box. Texts are
    // compared first, so a refresh with an unchanged tariff leaves the labels alone.
    void setLine(const domain::TariffLine& line, bool first)
    {
        m_divider->setVisible(!first);
        if (m_label->text() != line.label)
            m_label->setText(line.label);
        if (m_value->text() != line.value)
            m_value->setText(line.value);
    }

private:
    QFrame* m_divider;
    QLabel* m_label;
    QLabel* m_value;
};

/// A framed box of tariff lines ("<prefix>box"), each line keyed "<prefix><position>".
class TariffBox final : public QFrame {
public:
    TariffBox(const QString& keyPrefix, QWidget* parent)
        : QFrame(parent)
        , m_prefix(keyPrefix)
    {
        setObjectName(keyPrefix + QStringLiteral("box"));
        // The rule is bound to the object name, so the name has to be set before this line. QLabel
        // and the divider are QFrames too, and a plain QFrame rule would draw a border around each
        // of them.
        setStyleSheet(QStringLiteral("QFrame#%1{border:1px solid %2;border-radius:%3px;background:%4;}")
                          .arg(objectName(), ui::css(ui::palette::hairline))
                          .arg(ui::currentTheme().radius)
                          .arg(ui::css(ui::palette::surface)));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 4, 12, 4);
        column->setSpacing(0);
        // The keyed rows need the layout, which exists only from here on; that is why the member
        // is an optional.
        m_lines.emplace(column);
    }
    // Rows are keyed by position, not by label: three lines give the keys prefix0, prefix1 and
    // prefix2, and a fourth line adds one row while the first three get new texts. The last lambda
    // refers to the caller's vector, so it may run only during this call.
    void setLines(const std::vector<domain::TariffLine>& lines)
    {
        std::vector<int> positions(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            positions[i] = int(i);
        m_lines->sync(
            positions, [this](int i) { return m_prefix + QString::number(i); },
            [this](int i) {
                auto* row = new TariffLineRow();
                row->setObjectName(m_prefix + QString::number(i));
                return row;
            },
            [&lines](TariffLineRow& row, int i) { row.setLine(lines[std::size_t(i)], i == 0); });
    }

private:
    QString m_prefix;
    std::optional<ui::KeyedRows<TariffLineRow>> m_lines;
};

FeeTariffView::FeeTariffView(std::function<Json()> restaurant, std::function<QString()> owner, QWidget* parent)
    : QWidget(parent)
    , m_restaurant(std::move(restaurant))
    , m_owner(std::move(owner))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("fee-tariff"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    m_column->addWidget(sectionTitle(QStringLiteral("Paket Hizmet Bedeli"), this));
    m_delivery = new TariffBox(QStringLiteral("fee-tariff-delivery-"), this);
    m_column->addWidget(m_delivery);
    m_distanceNote = note(QStringLiteral("Mesafe: restorandan teslimat noktasına en kısa araç yolu."), QStringLiteral("fee-tariff-distance-note"),
                          this);
    m_column->addWidget(m_distanceNote);
    auto* returnTitle = new QWidget(this);
    auto* titleRow = new QHBoxLayout(returnTitle);
    titleRow->setContentsMargins(0, 6, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(sectionTitle(QStringLiteral("Paket İadesi"), returnTitle));
    titleRow->addWidget(new widgets::RestaurantHelpButton(QStringLiteral("undeliverableReturn"), {}, returnTitle));
    titleRow->addStretch(1);
    m_column->addWidget(returnTitle);
    m_return = new TariffBox(QStringLiteral("fee-tariff-return-"), this);
    m_column->addWidget(m_return);
    m_returnNote = note(QString(), QStringLiteral("fee-tariff-return-note"), this);
    m_column->addWidget(m_returnNote);
    m_ownerNote = note(QString(), QStringLiteral("fee-tariff-owner"), this);
    m_column->addWidget(m_ownerNote);
    // Runs last, because it writes to the boxes and notes made above.
    refresh();
}

void FeeTariffView::refresh()
{
    // Made once: every change of the record shows its lines and notes in place.
    const Json restaurant = m_restaurant ? m_restaurant() : Json();
    m_delivery->setLines(domain::deliveryFeeLines(restaurant));
    // The distance sentence explains the bands, so it is hidden when the record has none.
    m_distanceNote->setVisible(!domain::deliveryFeeBands(restaurant).empty());
    m_return->setLines(domain::returnPricingLines(restaurant));
    const std::optional<QString> returnNote = domain::returnPricingNote(restaurant);
    if (m_returnNote->text() != returnNote.value_or(QString()))
        m_returnNote->setText(returnNote.value_or(QString()));
    // An absent note is hidden rather than left empty, so that it takes no line or spacing in the
    // column.
    m_returnNote->setVisible(returnNote.has_value());
    const QString owner = QStringLiteral("Tarifeyi ") + (m_owner ? m_owner() : QString()) + QStringLiteral(" belirler.");
    if (m_ownerNote->text() != owner)
        m_ownerNote->setText(owner);
}

// The callbacks move into the view, so whatever they capture must stay valid as long as the dialog
// is open.
QCoro::Task<> showFeeTariff(QWidget* context, std::function<Json()> restaurant, std::function<QString()> owner, cloud::Workspace* changes)
{
    auto* frame = new ui::DialogFrame(QStringLiteral("Ücret Tarifesi"));
    frame->setObjectName(QStringLiteral("fee-tariff-dialog"));
    auto* view = new FeeTariffView(std::move(restaurant), std::move(owner));
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(view);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setFixedWidth(kDialogWidth);
    // Measured after the view's constructor has filled the lines. A hint of 300 gives a minimum
    // height of 308, while a hint of 700 is held at 520 and the rest scrolls.
    scroll->setMinimumHeight(std::min(view->sizeHint().height() + 8, 520));
    frame->setContent(scroll);
    // The tariff and the center's name are read from the restaurant record.
    if (changes)
        QObject::connect(changes, &cloud::Workspace::restaurantChanged, view, &FeeTariffView::refresh);
    // The button's handler holds a guarded pointer: once the frame is gone, or when no route
    // encloses it, a press does nothing.
    QPointer<ui::DialogFrame> guard(frame);
    auto* done = new ui::AppButton(QStringLiteral("Tamam"), [guard] {
        if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
            route->close(std::nullopt);
    });
    done->setObjectName(QStringLiteral("fee-tariff-close"));
    frame->addAction(done);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("fee-tariff");
    // Adds the inset on both sides to the fixed content width: with an inset of 24 the route may
    // be 468 wide.
    options.maxWidth = kDialogWidth + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    co_await route->result();
}

} // namespace features::settings
