#pragma once

#include "domain/shell_destinations.h"

// The ui tests' short name for a destination of the shell (D::Orders), declared once so the test
// sources that use it can compile together in batches.
using D = domain::ShellDestination;
