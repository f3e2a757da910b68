#pragma once

#include "platform/bound_library.h"

#include <QString>

#include <curl/curl.h>

// libcurl's functions as the HTTP client calls them. libcurl and the TLS,
// Kerberos and LDAP libraries it brings cost the program's start more than
// anything else it links, and no request goes out before the window has
// shown, so libcurl is opened at its first use (or by the connection
// module's loader thread) rather than by the dynamic loader.
struct CurlFunctions {
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;

    // Also sets libcurl up, once, before any handle: that sets up TLS.
    bool Bind(platform::LazyLibrary &library);
};

// The process's libcurl; the first call does the work, on whatever thread
// makes it, and calls on other threads meanwhile wait for it.
TBoundLibrary<CurlFunctions> &ProcessCurl();
