#pragma once

// The libzip functions the spreadsheet writer uses, from the library opened at the first export
// (see base/late_library.h). Each member is named after the function it calls.

#include <QString>

#include <zip.h>

namespace domain {

struct ZipCalls {
    decltype(&::zip_close) zip_close = nullptr;
    decltype(&::zip_discard) zip_discard = nullptr;
    decltype(&::zip_error_code_system) zip_error_code_system = nullptr;
    decltype(&::zip_error_code_zip) zip_error_code_zip = nullptr;
    decltype(&::zip_error_init) zip_error_init = nullptr;
    decltype(&::zip_error_set) zip_error_set = nullptr;
    decltype(&::zip_error_strerror) zip_error_strerror = nullptr;
    decltype(&::zip_file_add) zip_file_add = nullptr;
    decltype(&::zip_get_error) zip_get_error = nullptr;
    decltype(&::zip_open_from_source) zip_open_from_source = nullptr;
    decltype(&::zip_set_file_compression) zip_set_file_compression = nullptr;
    decltype(&::zip_source_buffer) zip_source_buffer = nullptr;
    decltype(&::zip_source_buffer_create) zip_source_buffer_create = nullptr;
    decltype(&::zip_source_close) zip_source_close = nullptr;
    decltype(&::zip_source_error) zip_source_error = nullptr;
    decltype(&::zip_source_free) zip_source_free = nullptr;
    decltype(&::zip_source_keep) zip_source_keep = nullptr;
    decltype(&::zip_source_open) zip_source_open = nullptr;
    decltype(&::zip_source_read) zip_source_read = nullptr;
    decltype(&::zip_source_stat) zip_source_stat = nullptr;
};

/// libzip, opened once at the first call; nullptr when it cannot be opened (`zipLoadError()`).
[[nodiscard]] const ZipCalls* zipCalls();
[[nodiscard]] QString zipLoadError();

} // namespace domain
