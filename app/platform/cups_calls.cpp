/*
 * Opens libcups at the first call and hands out one shared table of its functions, or nullptr
 * after a single warning.
 */
#include "platform/cups_calls.h"

#include "base/late_library.h"

#include <QtGlobal>

namespace platform {

const CupsCalls* cupsCalls()
{
// Each use adds one more && to the chain, so binding stops at the first function the library
// lacks.
#define VELMORA_BIND(name) &&library.bind(c.name, #name)
    static const core::LateCalls<CupsCalls> late("libcups.so.2", [](core::LateLibrary& library, CupsCalls& c) {
        return true VELMORA_BIND(cupsAddOption) VELMORA_BIND(cupsCancelJob2) VELMORA_BIND(cupsCopyDest) VELMORA_BIND(cupsCopyDestInfo)
            VELMORA_BIND(cupsCreateJob) VELMORA_BIND(cupsFindDestDefault) VELMORA_BIND(cupsFinishDocument) VELMORA_BIND(cupsFreeDestInfo)
                VELMORA_BIND(cupsFreeDests) VELMORA_BIND(cupsFreeOptions) VELMORA_BIND(cupsGetDest) VELMORA_BIND(cupsGetDestMediaBySize)
                    VELMORA_BIND(cupsGetDestMediaDefault) VELMORA_BIND(cupsGetDests2) VELMORA_BIND(cupsGetOption) VELMORA_BIND(cupsLastError)
                        VELMORA_BIND(cupsStartDocument) VELMORA_BIND(cupsWriteRequestData) VELMORA_BIND(ippGetResolution);
    });
#undef VELMORA_BIND
    // A static initialiser runs once, so the warning appears at most once however often this is
    // called.
    static const bool told = [] {
        if (!late.get())
            qWarning("Printing is unavailable: %s", qPrintable(late.error()));
        return true;
    }();
    Q_UNUSED(told);
    return late.get();
}

} // namespace platform
