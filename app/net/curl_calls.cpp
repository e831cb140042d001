/*
 * Binds libcurl's functions by name from a library opened at run time, and gives callers either
 * the one shared table or the text of the load error.
 */
#include "net/curl_calls.h"

#include "base/late_library.h"

namespace net {

namespace {

const core::LateCalls<CurlCalls>& lateCurl()
{
// Each use adds one && term, so binding stops at the first name that fails; the member and the
// symbol share one spelling.
#define VELMORA_BIND(name) &&library.bind(c.name, #name)
    static const core::LateCalls<CurlCalls> late("libcurl.so.4", [](core::LateLibrary& library, CurlCalls& c) {
        // The leading true gives the first && its left operand; curl_global_init runs last,
        // through the pointer bound here.
        return true VELMORA_BIND(curl_global_init) VELMORA_BIND(curl_easy_init) VELMORA_BIND(curl_easy_cleanup) VELMORA_BIND(curl_easy_reset)
                   VELMORA_BIND(curl_easy_setopt) VELMORA_BIND(curl_easy_getinfo) VELMORA_BIND(curl_easy_pause) VELMORA_BIND(curl_easy_strerror)
                       VELMORA_BIND(curl_multi_init) VELMORA_BIND(curl_multi_cleanup) VELMORA_BIND(curl_multi_setopt)
                           VELMORA_BIND(curl_multi_add_handle) VELMORA_BIND(curl_multi_remove_handle) VELMORA_BIND(curl_multi_socket_action)
                               VELMORA_BIND(curl_multi_info_read) VELMORA_BIND(curl_multi_assign) VELMORA_BIND(curl_slist_append)
                                   VELMORA_BIND(curl_slist_free_all)
               && c.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
#undef VELMORA_BIND
    return late;
}

} // namespace

const CurlCalls* curlCalls()
{
    return lateCurl().get();
}

QString curlLoadError()
{
    return lateCurl().error();
}

} // namespace net
