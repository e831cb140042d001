#pragma once

// The map pin dialog: the user taps where a courier must go (or the entrance of the
// restaurant's building) and confirms it. The map is the vector map layer in a map view over a
// style read once per dialog (and again on each retry). `installMapPinPicker` makes it the
// application's pin picker.

#include "base/json.h"
#include "widgets/pin_picker_service.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace maps {
class MapView;
class Style;
} // namespace maps

namespace ui {
class AppButton;
class AppIconButton;
class DialogFrame;
class ErrorLine;
} // namespace ui

namespace widgets {

/// Where the pin dialog opens: `initialPin` at 17, else `startPoint` at `fallbackZoom`, else
/// Turkey (39.0, 35.0) at 6. Invalid points count as absent.
struct PinStart {
    double latitude = 39.0;
    double longitude = 35.0;
    double zoom = 6;
};
[[nodiscard]] PinStart pinStartFor(const PinRequest& request);

class PinPickerDialog final : public QWidget {
    Q_OBJECT
public:
    /// Starts one style read; the application's reads the map style address through the map
    /// HTTP client with a 12-hour style cache.
    using StyleLoader = std::function<QCoro::Task<std::shared_ptr<maps::Style>>()>;
    static constexpr double kMinZoom = 4;
    static constexpr double kMaxZoom = 20;
    static constexpr int kContentWidth = 760;
    /// The content's height on a screen this high: 260 less, held within 300…520.
    [[nodiscard]] static int contentHeightFor(int screenHeight);

    explicit PinPickerDialog(PinRequest request, QWidget* parent = nullptr);
    ~PinPickerDialog() override;

    /// The process-wide loader (tests install their own); answers the previous one.
    static StyleLoader setStyleLoader(StyleLoader loader);

    [[nodiscard]] const std::optional<Json>& pin() const { return m_pin; }
    [[nodiscard]] maps::MapView* mapView() const { return m_map; }
    /// The rounded area that holds the map (or its loading and failure states).
    [[nodiscard]] QWidget* mapArea() const { return m_area; }
    /// "pending", "failed" or "done".
    [[nodiscard]] QString styleState() const { return m_styleState; }
    void setPin(double latitude, double longitude);
    void zoomBy(double delta);
    /// Reads the style again (the failure line's retry).
    void loadStyle();
    /// Fills the route's action row.
    void addActions(ui::DialogFrame* frame);

    /// The content's width where the window has room; a narrow window makes it narrower.
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<void> runLoad(QPointer<PinPickerDialog> self, quint64 serial, StyleLoader loader);
    void styleArrived(std::shared_ptr<maps::Style> style);
    void styleFailed();
    void refreshPin();
    void placeOverlays();
    void confirm();

    PinRequest m_request;
    std::optional<Json> m_pin;
    QString m_styleState;
    quint64 m_loadSerial = 0;
    std::shared_ptr<maps::Style> m_style;

    QWidget* m_area;
    QStackedLayout* m_stack;
    QWidget* m_loader;
    QWidget* m_failed;
    maps::MapView* m_map;
    QWidget* m_marker;
    QWidget* m_controls;
    QWidget* m_attribution;
    QLabel* m_state;
    QPointer<ui::AppButton> m_confirm;
};

/// Opens the pin dialog over `context`; the chosen point or none.
QCoro::Task<std::optional<Json>> pickDeliveryPin(QWidget* context, PinRequest request);

/// Makes the map dialog the application's pin picker (once, at start).
void installMapPinPicker();

} // namespace widgets
