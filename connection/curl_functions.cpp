#include "connection/curl_functions.h"

#include "platform/lazy_library.h"

namespace {

platform::LazyLibrary gLibrary("libcurl.so.4");
CurlFunctions gFunctions;

bool Bind(platform::LazyLibrary &library)
{
    decltype(&::curl_global_init) globalInit = nullptr;
    CurlFunctions &f = gFunctions;
    return library.Resolve(globalInit, "curl_global_init") && library.Resolve(f.easy_init, "curl_easy_init")
        && library.Resolve(f.easy_cleanup, "curl_easy_cleanup") && library.Resolve(f.easy_setopt, "curl_easy_setopt")
        && library.Resolve(f.easy_perform, "curl_easy_perform") && library.Resolve(f.easy_getinfo, "curl_easy_getinfo")
        && library.Resolve(f.easy_strerror, "curl_easy_strerror")
        && library.Resolve(f.slist_append, "curl_slist_append")
        && library.Resolve(f.slist_free_all, "curl_slist_free_all")
        // Once, before any handle: it sets up the TLS library.
        && globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

} // namespace

const CurlFunctions *Curl()
{
    return gLibrary.Load(Bind) ? &gFunctions : nullptr;
}

QString CurlLoadError()
{
    const QString error = gLibrary.Error();
    return error.isEmpty() ? QStringLiteral("libcurl could not be set up") : error;
}
