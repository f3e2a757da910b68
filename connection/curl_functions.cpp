/*
 * Resolves libcurl's easy and slist entry points from a lazily loaded library and runs
 * curl_global_init once all of them have resolved. ProcessCurl keeps one such bound library per
 * process in a function-local static.
 */
#include "connection/curl_functions.h"

bool CurlFunctions::Bind(platform::LazyLibrary &library)
{
    decltype(&::curl_global_init) globalInit = nullptr;
    // The && chain stops at the first failed lookup, so global initialization runs only after
    // every symbol resolved, and its pointer is not kept.
    return library.Resolve(globalInit, "curl_global_init") && library.Resolve(easy_init, "curl_easy_init")
        && library.Resolve(easy_cleanup, "curl_easy_cleanup") && library.Resolve(easy_setopt, "curl_easy_setopt")
        && library.Resolve(easy_perform, "curl_easy_perform") && library.Resolve(easy_getinfo, "curl_easy_getinfo")
        && library.Resolve(easy_strerror, "curl_easy_strerror") && library.Resolve(slist_append, "curl_slist_append")
        && library.Resolve(slist_free_all, "curl_slist_free_all") && globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

TBoundLibrary<CurlFunctions> &ProcessCurl()
{
    static TBoundLibrary<CurlFunctions> library("libcurl", "libcurl.so.4");
    return library;
}
