/*
 * Resolves the libzip functions by name at run time into one table, held by a single object that
 * both public functions read, so the table and the error text describe the same load.
 */
#include "domain/zip_calls.h"

#include "base/late_library.h"

namespace domain {

namespace {

const core::LateCalls<ZipCalls>& lateZip()
{
// For zip_close this expands to `&&library.bind(c.zip_close, "zip_close")`, so the member and the
// symbol looked up cannot differ.
#define VELMORA_BIND(name) &&library.bind(c.name, #name)
    static const core::LateCalls<ZipCalls> late("libzip.so.4", [](core::LateLibrary& library, ZipCalls& c) {
        // The leading `true` gives the first `&&` its left operand; the first bind that yields
        // false skips the rest and makes the result false.
        return true VELMORA_BIND(zip_close) VELMORA_BIND(zip_discard) VELMORA_BIND(zip_error_code_system) VELMORA_BIND(zip_error_code_zip)
            VELMORA_BIND(zip_error_init) VELMORA_BIND(zip_error_set) VELMORA_BIND(zip_error_strerror) VELMORA_BIND(zip_file_add)
                VELMORA_BIND(zip_get_error) VELMORA_BIND(zip_open_from_source) VELMORA_BIND(zip_set_file_compression) VELMORA_BIND(zip_source_buffer)
                    VELMORA_BIND(zip_source_buffer_create) VELMORA_BIND(zip_source_close) VELMORA_BIND(zip_source_error) VELMORA_BIND(zip_source_free)
                        VELMORA_BIND(zip_source_keep) VELMORA_BIND(zip_source_open) VELMORA_BIND(zip_source_read) VELMORA_BIND(zip_source_stat);
    });
#undef VELMORA_BIND
    return late;
}

} // namespace

const ZipCalls* zipCalls()
{
    return lateZip().get();
}

// Calling this before zipCalls() also creates the shared object.
QString zipLoadError()
{
    return lateZip().error();
}

} // namespace domain
