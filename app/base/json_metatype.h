#pragma once

// `Json` is declared as a Qt meta type in core/json.h itself, so every signal and variant that
// carries it sees one declaration; this header stays for the files that include it by name.
#include "base/json.h"
