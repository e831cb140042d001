#pragma once

#include <QString>

namespace testing_support {

/// A file of the tests' data folder (tests/data), by its path inside it.
[[nodiscard]] QString testDataPath(const QString& relative);

} // namespace testing_support
