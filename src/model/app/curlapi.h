#pragma once
// libcurl, opened on the first transfer: most runs mail, upload and query no server,
// and the library's dependencies (TLS, LDAP, SSH...) are a good part of a start-up.

#include <curl/curl.h>

struct CurlApi {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* curl);
    void (*easy_cleanup)(CURL* curl);
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    char* (*easy_escape)(CURL* curl, const char* text, int length);
    void (*free)(void* pointer);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

// When the library cannot be opened, every transfer fails: no handle is made, and the
// error text says why.
const CurlApi& Curl();
