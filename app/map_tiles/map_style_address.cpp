/*
 * Looks the style address up afresh on each call, caching nothing.
 */
#include "map_tiles/map_style_address.h"

#ifndef VELMORA_MAP_STYLE
#define VELMORA_MAP_STYLE ""
#endif

namespace maps {

QString mapStyleAddress()
{
    // Trimmed, so a whitespace-only value counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("VELMORA_MAP_STYLE").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral(VELMORA_MAP_STYLE);
}

} // namespace maps
