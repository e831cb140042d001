/*
 * Resolves relative names against the folder compiled in as `VELMORA_TEST_DATA`.
 */
#include "support/test_data.h"

namespace testing_support {

QString testDataPath(const QString& relative)
{
    return QStringLiteral(VELMORA_TEST_DATA "/") + relative;
}

} // namespace testing_support
