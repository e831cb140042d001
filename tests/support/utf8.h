#pragma once

#include <QString>

// A QString from a UTF-8 literal (the tests' Turkish texts). Defined once for every test, so no test
// file keeps a file-local helper of this name and the test sources can compile together in batches.
inline QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
