#pragma once

// `Json` as a Qt meta type, for signals and variants that carry cloud records. Declared once
// here: every header that needs it includes this one.

#include "core/json.h"

#include <QMetaType>

Q_DECLARE_METATYPE(Json)
