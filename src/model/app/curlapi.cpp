/*
 * Opens libcurl on the first call to Curl() and binds its functions by name into a CurlApi, built
 * once and shared by every later call. When the library cannot be opened, or any one of the eleven
 * functions is missing, kMissing is given out instead: its functions fail with no handle,
 * CURLE_FAILED_INIT, and kNotLoaded as the error text.
 */
#include "model/app/curlapi.h"

#include <dlfcn.h>

namespace {
const char* kNotLoaded = "libcurl (libcurl.so.4) cannot be loaded";

// Has the variadic signature of easy_setopt; refuseInfo below does the same for easy_getinfo.
CURLcode refuseOption(CURL*, CURLoption, ...)
{
    return CURLE_FAILED_INIT;
}

CURLcode refuseInfo(CURL*, CURLINFO, ...)
{
    return CURLE_FAILED_INIT;
}

const CurlApi kMissing = {
    [](long) { return CURLE_FAILED_INIT; },
    []() -> CURL* { return nullptr; },
    refuseOption,
    [](CURL*) { return CURLE_FAILED_INIT; },
    [](CURL*) {},
    refuseInfo,
    [](CURLcode) { return kNotLoaded; },
    [](CURL*, const char*, int) -> char* { return nullptr; },
    [](void*) {},
    [](curl_slist*, const char*) -> curl_slist* { return nullptr; },
    [](curl_slist*) {},
};

template <typename Function>
bool bind(void* library, const char* name, Function* function)
{
    *function = reinterpret_cast<Function>(dlsym(library, name));
    return *function != nullptr;
}

CurlApi load()
{
    // Kept open for the rest of the run.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return kMissing;
    CurlApi api{};
    const bool bound = bind(library, "curl_global_init", &api.global_init) &&
        bind(library, "curl_easy_init", &api.easy_init) &&
        bind(library, "curl_easy_setopt", &api.easy_setopt) &&
        bind(library, "curl_easy_perform", &api.easy_perform) &&
        bind(library, "curl_easy_cleanup", &api.easy_cleanup) &&
        bind(library, "curl_easy_getinfo", &api.easy_getinfo) &&
        bind(library, "curl_easy_strerror", &api.easy_strerror) &&
        bind(library, "curl_easy_escape", &api.easy_escape) &&
        bind(library, "curl_free", &api.free) &&
        bind(library, "curl_slist_append", &api.slist_append) &&
        bind(library, "curl_slist_free_all", &api.slist_free_all);
    // A table with only some functions bound is never handed out.
    return bound ? api : kMissing;
}
}

const CurlApi& Curl()
{
    static const CurlApi api = load();
    return api;
}
