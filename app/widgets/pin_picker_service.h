#pragma once

// The seam through which address fields ask the user to place a map pin. The map dialog
// installs itself as the current picker; tests install a fake that answers. Without a picker
// the address fields offer no map button that could do nothing.

#include "base/json.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class QWidget;

namespace widgets {

/// What the pin dialog is opened with.
struct PinRequest {
    /// The address text shown above the map.
    QString address;
    /// Where the map opens when there is no pin ({"latitude", "longitude"}), or none.
    std::optional<Json> startPoint;
    /// The pin shown when the dialog opens, or none.
    std::optional<Json> initialPin;
    QString title = QStringLiteral("Teslimat Noktasını İşaretleyin");
    /// The zoom used at `startPoint`.
    int fallbackZoom = 17;
};

class PinPickerService {
public:
    virtual ~PinPickerService() = default;
    /// The chosen point {"latitude", "longitude"} with real numbers, or none when cancelled.
    virtual QCoro::Task<std::optional<Json>> pick(QWidget* context, PinRequest request) = 0;

    /// The installed picker, or null when none is.
    [[nodiscard]] static PinPickerService* current();
    /// Installs `service` (null removes it); answers the previous one.
    static PinPickerService* setCurrent(PinPickerService* service);
};

} // namespace widgets
