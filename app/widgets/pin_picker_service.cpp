#include "widgets/pin_picker_service.h"

namespace ui {

namespace {
PinPickerService*& installed()
{
    static PinPickerService* service = nullptr;
    return service;
}
} // namespace

PinPickerService* PinPickerService::current()
{
    return installed();
}

PinPickerService* PinPickerService::setCurrent(PinPickerService* service)
{
    PinPickerService* previous = installed();
    installed() = service;
    return previous;
}

} // namespace ui
