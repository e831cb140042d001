#pragma once

// Json as a Qt meta type, declared in one place: a signal or variant that carries a Json and a
// declaration seen later in the same translation unit would otherwise disagree.

#include "core/json.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Json)
