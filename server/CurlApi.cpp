/*
 * Loads libcurl at run time and resolves each function the program uses into a table of pointers.
 * Api() builds that table once and hands the same instance to every caller. Loading stops at the
 * first symbol that cannot be resolved, and curl_global_init runs only after all of them were
 * found. Either failure leaves `loaded` false, with the reason in `error`.
 */
#include "server/CurlApi.h"

#include "platform/LibraryLoader.h"

namespace kres::curl {

namespace {

TCurlApi load()
{
    // Static, so the loader object lives on after load() returns, together with the table whose
    // pointers came from it.
    static kres::platform::TLibraryLoader lib({QStringLiteral("libcurl.so.4")});
    TCurlApi api;
    // The && chain stops at the first name that does not resolve, so ErrorString then describes
    // that one, and every pointer after it stays nullptr.
    const bool ok =
        lib.Load() && lib.Resolve(api.global_init, "curl_global_init") &&
        lib.Resolve(api.easy_init, "curl_easy_init") && lib.Resolve(api.easy_setopt, "curl_easy_setopt") &&
        lib.Resolve(api.easy_perform, "curl_easy_perform") &&
        lib.Resolve(api.easy_getinfo, "curl_easy_getinfo") &&
        lib.Resolve(api.easy_cleanup, "curl_easy_cleanup") &&
        lib.Resolve(api.easy_reset, "curl_easy_reset") &&
        lib.Resolve(api.easy_strerror, "curl_easy_strerror") &&
        lib.Resolve(api.mime_init, "curl_mime_init") && lib.Resolve(api.mime_addpart, "curl_mime_addpart") &&
        lib.Resolve(api.mime_name, "curl_mime_name") && lib.Resolve(api.mime_data, "curl_mime_data") &&
        lib.Resolve(api.mime_filedata, "curl_mime_filedata") &&
        lib.Resolve(api.mime_type, "curl_mime_type") && lib.Resolve(api.mime_free, "curl_mime_free") &&
        lib.Resolve(api.slist_append, "curl_slist_append") &&
        lib.Resolve(api.slist_free_all, "curl_slist_free_all");
    if (!ok) {
        api.error = lib.ErrorString();
        return api;
    }
    // Runs only once per process, because load() is reached only from the static initialiser in
    // Api().
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        api.error = QStringLiteral("Knihovnu %1 se nepodařilo inicializovat.").arg(lib.FileName());
        return api;
    }
    api.loaded = true;
    return api;
}

} // namespace

const TCurlApi& Api()
{
    // A function-local static is initialised exactly once, even when the
    // first requests start on several threads at the same time.
    static const TCurlApi api = load();
    return api;
}

} // namespace kres::curl
