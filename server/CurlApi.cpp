#include "server/CurlApi.h"

#include <QLibrary>

#include <mutex>

namespace kres::curl {

namespace {

template <class F> bool resolve(QLibrary& lib, F& target, const char* name)
{
    target = reinterpret_cast<F>(lib.resolve(name));
    return target != nullptr;
}

TApi load()
{
    TApi api;
    static QLibrary lib;
    lib.setFileNameAndVersion(QStringLiteral("curl"), 4);
    if (!lib.load()) {
        api.error = lib.errorString();
        return api;
    }
    const bool ok =
        resolve(lib, api.global_init, "curl_global_init") && resolve(lib, api.easy_init, "curl_easy_init") &&
        resolve(lib, api.easy_setopt, "curl_easy_setopt") &&
        resolve(lib, api.easy_perform, "curl_easy_perform") &&
        resolve(lib, api.easy_getinfo, "curl_easy_getinfo") &&
        resolve(lib, api.easy_cleanup, "curl_easy_cleanup") &&
        resolve(lib, api.easy_strerror, "curl_easy_strerror") &&
        resolve(lib, api.mime_init, "curl_mime_init") &&
        resolve(lib, api.mime_addpart, "curl_mime_addpart") &&
        resolve(lib, api.mime_name, "curl_mime_name") && resolve(lib, api.mime_data, "curl_mime_data") &&
        resolve(lib, api.mime_filedata, "curl_mime_filedata") &&
        resolve(lib, api.mime_type, "curl_mime_type") && resolve(lib, api.mime_free, "curl_mime_free") &&
        resolve(lib, api.slist_append, "curl_slist_append") &&
        resolve(lib, api.slist_free_all, "curl_slist_free_all");
    if (!ok) {
        api.error = QStringLiteral("libcurl postrádá potřebné funkce");
        return api;
    }
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        api.error = QStringLiteral("libcurl se nepodařilo inicializovat");
        return api;
    }
    api.loaded = true;
    return api;
}

} // namespace

const TApi& Api()
{
    static std::once_flag once;
    static TApi api;
    std::call_once(once, [] { api = load(); });
    return api;
}

} // namespace kres::curl
