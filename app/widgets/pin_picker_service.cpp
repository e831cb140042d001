/*
 * Keeps the current pin picker in one process-wide slot, which setCurrent fills and current reads.
 */
#include "widgets/pin_picker_service.h"

#include "base/current.h"

namespace widgets {

namespace {
core::CurrentSlot<PinPickerService> g_current;
} // namespace

PinPickerService* PinPickerService::current()
{
    return g_current.installed();
}

PinPickerService* PinPickerService::setCurrent(PinPickerService* service)
{
    return g_current.install(service);
}

} // namespace widgets
