/*
 * Lets the user tap a point on a map inside a modal dialog and hands that point back as JSON.
 * pickDeliveryPin puts the content into a frame, opens it as a route and waits for the route's
 * result; confirm closes the route with the point, the cancel button closes it with nothing. The
 * constructor builds the widgets and starts a style read, whose outcome picks which of three
 * stacked pages shows: loader, failure line or map. A serial number ties a read to the dialog's
 * present state, so a late result is dropped. Pin, camera and map size all feed placeOverlays,
 * which has to run after a change to one of them.
 */
#include "widgets/pin_picker_dialog.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/format.h"
#include "map_tiles/labels/label_text.h"
#include "map_tiles/logger.h"
#include "map_tiles/map_style_address.h"
#include "map_tiles/provider/core_tile_http_client.h"
#include "map_tiles/provider/tile_http_client.h"
#include "map_tiles/style/style_reader.h"
#include "map_tiles/view/map_view.h"
#include "platform/desktop_launcher.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/keyboard_scroll.h"
#include "ui/launch_failure.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/restaurant_help_view.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

namespace {

const QString kAttribution = QStringLiteral("© OpenStreetMap katkıda bulunanlar · ODbL");

QCoro::Task<std::shared_ptr<maps::Style>> readAppStyle()
{
    maps::setLabelFontFamily(QStringLiteral("Noto Sans"));
    maps::TileHttpClientPtr client = maps::makeTileHttpClient();
    // An empty client makes this install the core one and ask again, so a client that is already
    // available is used as it is.
    if (!client) {
        maps::installCoreTileHttpClient();
        client = maps::makeTileHttpClient();
    }
    // The reader is a local of the coroutine, so the coroutine frame keeps it alive until the
    // awaited read has finished.
    auto reader = std::make_shared<maps::StyleReader>(maps::mapStyleAddress(), std::nullopt, QHash<QString, QString>(), maps::sharedConsoleLogger(),
                                                      client, true, maps::StyleReader::kStyleCacheLifetimeSeconds);
    auto task = reader->read();
    co_return co_await std::move(task);
}

// The loader is built on first use and lives as long as the process. It is returned by reference
// so that setStyleLoader can replace it in place.
PinPickerDialog::StyleLoader& styleLoader()
{
    static PinPickerDialog::StyleLoader loader = [] { return readAppStyle(); };
    return loader;
}

/// The red location pin whose bottom centre stands on the point.
class PinMarker final : public QWidget {
public:
    explicit PinMarker(QWidget* parent)
        : QWidget(parent)
    {
        // placeOverlays subtracts half this width and the full height to put the bottom centre on
        // the point, so the size and those offsets (20 and 40) must change together.
        setFixedSize(40, 40);
        // Mouse events go to the map below as if the marker were not there, so a tap on the drawn
        // pin can still place a new one.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("pin-marker"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintIcon(painter, ui::Icon::place, QRectF(0, 0, 40, 40), ui::palette::danger);
    }
};

/// A small white raised square holding an icon button.
QWidget* mapButton(ui::Icon icon, const QString& tooltip, const QString& key, std::function<void()> onPressed)
{
    auto* box = new QFrame();
    box->setObjectName(key + QStringLiteral("-box"));
    // The selector names this one frame (for pin-zoom-in it is QFrame#pin-zoom-in-box), so the
    // border and background are not passed on to the button inside.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                           .arg(box->objectName(), ui::palette::surface.name(), ui::palette::strongLine.name()));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* button = new ui::AppIconButton(icon, tooltip, std::move(onPressed));
    button->setIconSize(18);
    button->setObjectName(key);
    button->setAccessibleName(tooltip);
    layout->addWidget(button);
    return box;
}

class AttributionLabel final : public QLabel {
public:
    explicit AttributionLabel(QWidget* parent)
        : QLabel(kAttribution, parent)
    {
        setObjectName(QStringLiteral("pin-attribution"));
        setAccessibleName(kAttribution);
        setFont(ui::appFont(ui::TextStyle::labelSmall));
        setContentsMargins(6, 2, 6, 2);
        // A child widget paints its Window colour only with this set; the colour below is slightly
        // transparent, so the map shows through a little.
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, ui::palette::withAlpha(ui::palette::surface, 0.92));
        colours.setColor(QPalette::WindowText, ui::palette::muted);
        setPalette(colours);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            ui::openOrShowAddress(this, QUrl(QStringLiteral("https://www.openstreetmap.org/copyright")), QStringLiteral("Bağlantı açılamadı."));
    }
};

/// The map's area: its corners rounded, the map and everything on it clipped to them.
class RoundedArea final : public QWidget {
public:
    explicit RoundedArea(int radius)
        : m_radius(radius)
    {
        setObjectName(QStringLiteral("pin-map-area"));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        // A widget mask also cuts the children, which is how the map and its overlays get the
        // round corners. It depends on the size and is therefore rebuilt on each resize.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    int m_radius;
};

// Holds no state and just forwards, so a single instance can serve all requests.
class MapPinPicker final : public PinPickerService {
public:
    QCoro::Task<std::optional<Json>> pick(QWidget* context, PinRequest request) override { return pickDeliveryPin(context, std::move(request)); }
};

} // namespace

// A point that core::point rejects falls through to the next choice. With an unreadable
// initialPin, a good startPoint and a fallbackZoom of 15, the map opens at startPoint with zoom
// 15.
PinStart pinStartFor(const PinRequest& request)
{
    if (request.initialPin) {
        if (const auto p = core::point(*request.initialPin))
            return {p->latitude, p->longitude, 17};
    }
    if (request.startPoint) {
        if (const auto p = core::point(*request.startPoint))
            return {p->latitude, p->longitude, double(request.fallbackZoom)};
    }
    return {};
}

int PinPickerDialog::contentHeightFor(int screenHeight)
{
    // A height of 700 gives 440; 800 gives 540, cut to 520; 500 gives 240, raised to 300.
    return std::clamp(screenHeight - 260, 300, 520);
}

// An empty loader brings back the application's own. The previous one is returned so that a caller
// can restore it later. A read already under way keeps the copy it was started with; the change
// counts from the next loadStyle.
PinPickerDialog::StyleLoader PinPickerDialog::setStyleLoader(StyleLoader loader)
{
    StyleLoader previous = styleLoader();
    styleLoader() = loader ? std::move(loader) : StyleLoader([] { return readAppStyle(); });
    return previous;
}

PinPickerDialog::PinPickerDialog(PinRequest request, QWidget* parent)
    : QWidget(parent)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("pin-picker"));
    // The given point is parsed and written out again, so m_pin holds a point core::point accepted
    // or stays empty.
    if (m_request.initialPin) {
        if (const auto p = core::point(*m_request.initialPin))
            m_pin = core::pointJson(*p);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* address = new ui::WrappedText(m_request.address, 2);
    address->setObjectName(QStringLiteral("pin-address"));
    address->setFont(ui::appFont(ui::TextStyle::titleSmall));
    column->addWidget(address);

    // The whole content (address, map and pin state) is 760 wide and the screen's height less
    // 260 high, held within 300…520 (`pickDeliveryPin` measures the window it opens over); the
    // map takes what the two lines leave.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->size().height() : 800;
    // A first value taken from the screen; pickDeliveryPin replaces it when it knows the height of
    // the window below.
    setFixedHeight(contentHeightFor(screenHeight));
    setMaximumWidth(kContentWidth);

    m_area = new RoundedArea(ui::currentTheme().radiusCard);
    m_area->setMinimumHeight(120);
    m_stack = new QStackedLayout(m_area);
    m_stack->setStackingMode(QStackedLayout::StackOne);

    m_loader = new ui::VelmoraLoadingView(72);
    m_stack->addWidget(m_loader);

    // The retry runs loadStyle again, which takes a new serial and returns to the loader page.
    m_failed = new ui::ErrorLine(
        QStringLiteral("Harita açılamadı."), [this] { loadStyle(); }, true);
    m_failed->setObjectName(QStringLiteral("pin-map-failed"));
    m_stack->addWidget(m_failed);

    m_map = new maps::MapView();
    m_map->setObjectName(QStringLiteral("pin-map"));
    m_map->setAccessibleName(QStringLiteral("Harita"));
    m_map->setZoomLimits(kMinZoom, kMaxZoom);
    m_map->setBackgroundColor(ui::palette::hairline);
    const PinStart start = pinStartFor(m_request);
    // The camera is set before there is a style, so the marker can already be placed from it when
    // the map page appears.
    m_map->moveTo({start.latitude, start.longitude}, start.zoom);
    m_stack->addWidget(m_map);

    // Marker, buttons and attribution are children of the map: their positions are map
    // coordinates, and they are hidden together with the map page.
    m_marker = new PinMarker(m_map);
    m_controls = new QWidget(m_map);
    auto* controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    controls->addWidget(mapButton(ui::Icon::add, QStringLiteral("Yakınlaştır"), QStringLiteral("pin-zoom-in"), [this] { zoomBy(1); }));
    controls->addWidget(mapButton(ui::Icon::remove, QStringLiteral("Uzaklaştır"), QStringLiteral("pin-zoom-out"), [this] { zoomBy(-1); }));
    m_attribution = new AttributionLabel(m_map);
    // The overlays follow the map's own size, which its layout settles after the dialog's.
    m_map->installEventFilter(this);

    connect(m_map, &maps::MapView::tapped, this, [this](maps::GeoPoint at) { setPin(at.latitude, at.longitude); });
    // The marker must follow each pan and zoom. placeOverlays reads the camera without moving it,
    // so this does not loop.
    connect(m_map, &maps::MapView::cameraChanged, this, [this] { placeOverlays(); });
    // A finger on the map moves the map, never a page around it.
    column->addWidget(new ui::PageZoomExclusion(m_area), 1);

    m_state = new QLabel();
    m_state->setObjectName(QStringLiteral("pin-state"));
    m_state->setFont(ui::appFont(ui::TextStyle::bodyMedium));
    column->addWidget(m_state);

    // m_confirm is still null here; addActions calls refreshPin again once the button exists.
    refreshPin();
    // Must come last: a QCoro task runs at once up to its first suspension, so a loader that
    // finishes immediately reaches styleArrived from here and needs the stack, the map and the
    // overlays.
    loadStyle();
}

PinPickerDialog::~PinPickerDialog()
{
    // Makes the serial of a read still under way stale, so its result is disposed in runLoad and
    // not shown.
    ++m_loadSerial;
    // The map is a child and still exists at this point. Its layer goes first because it was built
    // from the style disposed next.
    m_map->clearLayer();
    if (m_style)
        m_style->dispose();
}

void PinPickerDialog::addActions(ui::DialogFrame* frame)
{
    auto* cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [this] {
            if (ui::Route* route = ui::enclosingRoute(this))
                route->close();
        },
        ui::ButtonTone::secondary);
    cancel->setObjectName(QStringLiteral("pin-cancel"));
    frame->addAction(cancel);
    // Created without a press handler; the refreshPin below adds one if the dialog opened with a
    // pin. The button is handed to the frame and not to this widget, hence the QPointer in
    // m_confirm.
    m_confirm = new ui::AppButton(QStringLiteral("Bu noktayı kullan"), {}, ui::ButtonTone::primary);
    m_confirm->setLeadingIcon(ui::Icon::check);
    m_confirm->setObjectName(QStringLiteral("pin-confirm"));
    frame->addAction(m_confirm);
    refreshPin();
}

void PinPickerDialog::loadStyle()
{
    // Each read gets its own number. If read 1 is still running when a retry starts read 2,
    // m_loadSerial is 2 and the result of read 1 no longer matches.
    const quint64 serial = ++m_loadSerial;
    m_styleState = QStringLiteral("pending");
    m_stack->setCurrentWidget(m_loader);
    // The coroutine is static and gets a QPointer because it can outlive the dialog; it must not
    // touch this after a suspension.
    auto task = runLoad(QPointer<PinPickerDialog>(this), serial, styleLoader());
    core::fireAndForget(std::move(task), QStringLiteral("pin map style"));
}

QCoro::Task<void> PinPickerDialog::runLoad(QPointer<PinPickerDialog> self, quint64 serial, StyleLoader loader)
{
    std::shared_ptr<maps::Style> style;
    bool failed = false;
    // Covers both a loader that throws when called and a read that fails while awaited.
    try {
        auto task = loader();
        style = co_await std::move(task);
    } catch (...) {
        core::logDroppedFailure(u"pin map style");
        // The handler just notes the failure. The page is changed further down, after the check
        // that the dialog still exists.
        failed = true;
    }
    // The pointer is tested before the serial, since the serial lives in the dialog.
    if (!self || self->m_loadSerial != serial) {
        // The dialog closed (or retried) meanwhile: the finished read is released here.
        if (style)
            style->dispose();
        co_return;
    }
    if (failed)
        self->styleFailed();
    else
        self->styleArrived(std::move(style));
}

// A null style without an exception still counts as done: the map page shows its background colour
// and no layer, and a pin can be placed all the same.
void PinPickerDialog::styleArrived(std::shared_ptr<maps::Style> style)
{
    m_styleState = QStringLiteral("done");
    if (style) {
        // On a repeated load the old layer is removed before the style it draws from is disposed.
        if (m_style) {
            m_map->clearLayer();
            m_style->dispose();
        }
        m_style = style;
        auto options = maps::VectorTileLayerOptions::forStyle(*style);
        options.tileOffset = -1;
        options.workers = 2;
        // 50 MiB on disk (50 × 1,048,576), kept for 14 days (14 × 86,400 seconds), and 24 MiB in
        // memory.
        options.diskCacheBytes = 52'428'800;
        options.diskCacheMaxAgeSeconds = 1'209'600;
        options.memoryCacheBytes = 25'165'824;
        options.fadeDurationMs = 150;
        options.labelFadeDurationMs = 150;
        options.rasterCacheBytes = -1;
        options.deviceResolution = true;
        m_map->setLayerOptions(std::make_shared<const maps::VectorTileLayerOptions>(std::move(options)));
    }
    // The page is switched first, so that the map is the visible one when the overlays are
    // measured against it.
    m_stack->setCurrentWidget(m_map);
    placeOverlays();
}

void PinPickerDialog::styleFailed()
{
    m_styleState = QStringLiteral("failed");
    m_stack->setCurrentWidget(m_failed);
}

// Coordinates that core::point rejects leave the earlier pin in place.
void PinPickerDialog::setPin(double latitude, double longitude)
{
    if (const auto p = core::point(Json {{"latitude", latitude}, {"longitude", longitude}}))
        m_pin = core::pointJson(*p);
    refreshPin();
}

void PinPickerDialog::zoomBy(double delta)
{
    const maps::MapCamera& camera = m_map->camera();
    // The centre stays and the zoom stops at the limits: 19.5 plus 1 gives 20, and 4 minus 1 stays
    // 4.
    m_map->moveTo(camera.center, std::clamp(camera.zoom + delta, kMinZoom, kMaxZoom));
}

// Brings the state line, the confirm button and the marker in line with m_pin; call it after each
// change of the pin.
void PinPickerDialog::refreshPin()
{
    const bool has = m_pin.has_value();
    m_state->setText(has ? QStringLiteral("Nokta seçildi.") : QStringLiteral("Nokta seçilmedi."));
    ui::setTextColour(m_state, has ? ui::toneColours(ui::StatusTone::success).foreground : ui::palette::muted);
    if (m_confirm) {
        // Without a pin the handler is empty, so a press does not reach confirm.
        if (has)
            m_confirm->setOnPressed([this] { confirm(); });
        else
            m_confirm->setOnPressed({});
    }
    placeOverlays();
}

void PinPickerDialog::confirm()
{
    if (!m_pin)
        return;
    // The point travels as a QVariant holding Json, which pickDeliveryPin unpacks; the two types
    // must stay the same.
    if (ui::Route* route = ui::enclosingRoute(this))
        route->close(QVariant::fromValue(*m_pin));
}

QSize PinPickerDialog::sizeHint() const
{
    return {kContentWidth, QWidget::sizeHint().height()};
}

void PinPickerDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool PinPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Show matters as well as Resize: the map sits on a hidden page until the style arrives, and
    // until then it has no visible region to measure.
    if (watched == m_map && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeOverlays();
    // The base answers false, so the map still gets the event itself.
    return QWidget::eventFilter(watched, event);
}

void PinPickerDialog::placeOverlays()
{
    // The part of the map on screen: a window narrower than the dialog cuts the map's right side.
    QRect shown = m_map->visibleRegion().boundingRect();
    // A map that is not on screen has an empty visible region; its full rectangle stands in until
    // it is shown.
    if (shown.isEmpty())
        shown = m_map->rect();
    // QRect::right is the last column inside, one less than the width: columns 0 to 599 give 599,
    // hence the 1. Measured from the map's own origin, this is the corner the overlays are aligned
    // to.
    const QSize size(shown.right() + 1, shown.bottom() + 1);
    m_controls->adjustSize();
    // The width must be settled by adjustSize before it is used. A visible width of 760 and
    // controls 40 wide give x = 710.
    m_controls->move(size.width() - m_controls->width() - 10, 10);
    // The attribution stays whole inside the map: on one line when it fits, else wrapped.
    auto* attribution = static_cast<QLabel*>(m_attribution);
    // An earlier pass may have fixed the size for wrapped text. Both limits are lifted first, or
    // adjustSize could not measure the text on one line again.
    attribution->setMinimumSize(0, 0);
    attribution->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    attribution->setWordWrap(false);
    attribution->adjustSize();
    if (attribution->width() > size.width()) {
        attribution->setWordWrap(true);
        const int width = std::max(1, size.width());
        // heightForWidth gives the wrapped height only with word wrap already on.
        attribution->setFixedSize(width, attribution->heightForWidth(width));
    }
    m_attribution->move(std::max(0, size.width() - m_attribution->width()), std::max(0, size.height() - m_attribution->height()));
    const auto p = m_pin ? core::point(*m_pin) : std::nullopt;
    m_marker->setVisible(p.has_value());
    if (p) {
        const QPointF at = m_map->camera().positionOf({p->latitude, p->longitude});
        // The marker is placed by its top left corner: a point at (300, 200) puts it at (280,
        // 160), so its bottom centre stands on the point.
        m_marker->move(int(at.x() - 20), int(at.y() - 40));
        m_marker->raise();
    }
    // Raised after the marker, so a pin near the edge does not cover the buttons or the
    // attribution.
    m_controls->raise();
    m_attribution->raise();
    m_map->update();
}

QCoro::Task<std::optional<Json>> pickDeliveryPin(QWidget* context, PinRequest request)
{
    // The title is read here because the request is moved into the dialog below.
    auto* frame = new ui::DialogFrame(request.title);
    frame->setObjectName(QStringLiteral("pin-picker-dialog"));
    frame->setTitleTrailing(new widgets::RestaurantHelpButton(QStringLiteral("addressPin")));
    auto* dialog = new PinPickerDialog(std::move(request));
    // The height the content is measured against is the window the dialog opens over.
    if (context && context->window() && context->window()->height() > 0)
        dialog->setFixedHeight(PinPickerDialog::contentHeightFor(context->window()->height()));
    frame->setContent(dialog);
    dialog->addActions(frame);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("pin-picker");
    // A tap outside the dialog does not close it, so a pin that was just placed is not lost by
    // accident.
    options.barrierDismissible = false;
    options.maxWidth = PinPickerDialog::kContentWidth + 2 * ui::currentTheme().dialogInset;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    // Suspends until the route closes; context is not used after this point.
    const std::optional<QVariant> result = co_await route->result();
    // Cancelling closes the route without a Json value, which ends up here as no point.
    if (!result || !result->canConvert<Json>())
        co_return std::nullopt;
    co_return result->value<Json>();
}

void installMapPinPicker()
{
    // Static because the service slot is given a bare pointer, which must stay valid for the rest
    // of the process.
    static MapPinPicker picker;
    PinPickerService::setCurrent(&picker);
}

} // namespace widgets
