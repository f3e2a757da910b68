#pragma once

#include <QString>

#include <curl/curl.h>

// libcurl's functions as the HTTP client calls them. libcurl and the TLS,
// Kerberos and LDAP libraries it brings cost the program's start more than
// anything else it links, and no request goes out before the window has
// shown, so libcurl is opened at its first use (or by LoadCurlInBackground)
// rather than by the dynamic loader.
struct CurlFunctions {
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The bound and initialised library; nullptr when it could not be opened,
// with the reason in CurlLoadError(). The first call does the work, on
// whatever thread makes it; calls on other threads meanwhile wait for it.
const CurlFunctions *Curl();
QString CurlLoadError();
