#include "features/settings/fee_tariff_dialog.h"

#include "domain/fee_tariff.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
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

namespace features {

namespace {

constexpr int kDialogWidth = 420;

QWidget* linesBox(const std::vector<core::TariffLine>& lines, const QString& keyPrefix, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(keyPrefix + QStringLiteral("box"));
    box->setStyleSheet(QStringLiteral("QFrame#%1{border:1px solid %2;border-radius:%3px;background:%4;}")
                           .arg(box->objectName(), ui::css(ui::palette::hairline))
                           .arg(ui::currentTheme().radius)
                           .arg(ui::css(ui::palette::surface)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            auto* divider = new QFrame(box);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
            column->addWidget(divider);
        }
        auto* row = new QWidget(box);
        row->setObjectName(keyPrefix + QString::number(i));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->addWidget(ui::plainLabel(lines[i].label, ui::appFont(ui::TextStyle::bodyMedium), ui::palette::ink, row), 1);
        const QFont figures = ui::tabularFigures(ui::appFont(13, QFont::DemiBold));
        auto* value = ui::plainLabel(lines[i].value, figures, ui::palette::ink, row);
        value->setObjectName(QStringLiteral("value"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(value);
        column->addWidget(row);
    }
    return box;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    return ui::plainLabel(text, ui::appFont(14, QFont::Bold), ui::palette::ink, parent);
}

QLabel* note(const QString& text, const QString& key, QWidget* parent)
{
    auto* label = ui::plainLabel(text, ui::appFont(ui::TextStyle::bodySmall), ui::palette::muted, parent);
    label->setObjectName(key);
    label->setWordWrap(true);
    return label;
}

} // namespace

FeeTariffView::FeeTariffView(std::function<Json()> restaurant, std::function<QString()> owner, QWidget* parent)
    : QWidget(parent)
    , m_restaurant(std::move(restaurant))
    , m_owner(std::move(owner))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("fee-tariff"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(10);
    refresh();
}

void FeeTariffView::refresh()
{
    ui::clearLayout(m_column);
    const Json restaurant = m_restaurant ? m_restaurant() : Json();
    m_column->addWidget(sectionTitle(QStringLiteral("Paket Hizmet Bedeli"), this));
    m_column->addWidget(linesBox(core::deliveryFeeLines(restaurant), QStringLiteral("fee-tariff-delivery-"), this));
    if (!core::deliveryFeeBands(restaurant).empty()) {
        m_column->addWidget(note(QStringLiteral("Mesafe: restorandan teslimat noktasına en kısa araç yolu."),
                                 QStringLiteral("fee-tariff-distance-note"), this));
    }
    auto* returnTitle = new QWidget(this);
    auto* titleRow = new QHBoxLayout(returnTitle);
    titleRow->setContentsMargins(0, 6, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(sectionTitle(QStringLiteral("Paket İadesi"), returnTitle));
    titleRow->addWidget(new RestaurantHelpButton(QStringLiteral("undeliverableReturn"), {}, returnTitle));
    titleRow->addStretch(1);
    m_column->addWidget(returnTitle);
    m_column->addWidget(linesBox(core::returnPricingLines(restaurant), QStringLiteral("fee-tariff-return-"), this));
    if (const auto returnNote = core::returnPricingNote(restaurant))
        m_column->addWidget(note(*returnNote, QStringLiteral("fee-tariff-return-note"), this));
    const QString owner = m_owner ? m_owner() : QString();
    m_column->addWidget(note(QStringLiteral("Tarifeyi ") + owner + QStringLiteral(" belirler."),
                             QStringLiteral("fee-tariff-owner"), this));
}

QCoro::Task<> showFeeTariff(QWidget* context, std::function<Json()> restaurant, std::function<QString()> owner,
                            QObject* changes)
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
    scroll->setMinimumHeight(std::min(view->sizeHint().height() + 8, 520));
    frame->setContent(scroll);
    // Any notifier with a changed() signal (the workspace) redraws the open dialog.
    if (changes)
        QObject::connect(changes, SIGNAL(changed()), view, SLOT(refresh()));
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
    options.maxWidth = kDialogWidth + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    co_await route->result();
}

} // namespace features
