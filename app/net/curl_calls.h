#pragma once

// libcurl's functions as the HTTP client uses them, from the library opened at the first request
// (see base/late_library.h). Each member is named after the function it calls.

#include <QString>

#include <curl/curl.h>

namespace net {

struct CurlCalls {
    decltype(&::curl_global_init) curl_global_init = nullptr;
    decltype(&::curl_easy_init) curl_easy_init = nullptr;
    decltype(&::curl_easy_cleanup) curl_easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) curl_easy_reset = nullptr;
    decltype(&::curl_easy_setopt) curl_easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) curl_easy_getinfo = nullptr;
    decltype(&::curl_easy_pause) curl_easy_pause = nullptr;
    decltype(&::curl_easy_strerror) curl_easy_strerror = nullptr;
    decltype(&::curl_multi_init) curl_multi_init = nullptr;
    decltype(&::curl_multi_cleanup) curl_multi_cleanup = nullptr;
    decltype(&::curl_multi_setopt) curl_multi_setopt = nullptr;
    decltype(&::curl_multi_add_handle) curl_multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) curl_multi_remove_handle = nullptr;
    decltype(&::curl_multi_socket_action) curl_multi_socket_action = nullptr;
    decltype(&::curl_multi_info_read) curl_multi_info_read = nullptr;
    decltype(&::curl_multi_assign) curl_multi_assign = nullptr;
    decltype(&::curl_slist_append) curl_slist_append = nullptr;
    decltype(&::curl_slist_free_all) curl_slist_free_all = nullptr;
};

/// libcurl, opened and set up (`curl_global_init`) once, at the first call from any thread;
/// nullptr when it cannot be opened, with the reason in `curlLoadError()`.
[[nodiscard]] const CurlCalls* curlCalls();
[[nodiscard]] QString curlLoadError();

} // namespace net
