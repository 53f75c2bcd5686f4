/*
 * Opens one library from a list of candidate names, at most once per object, through the system
 * loader. Load runs open under a once-flag. FileName, ErrorString and IsLoaded read the shared
 * state under a mutex. Symbol loads the library first, then looks names up in the kept handle.
 */
#include "platform/LibraryLoader.h"

#include <dlfcn.h>

namespace kres::platform {

TLibraryLoader::TLibraryLoader(QStringList fileNames, TBinding binding)
    : m_fileNames(std::move(fileNames)), m_binding(binding)
{
}

bool TLibraryLoader::Load()
{
    std::call_once(m_once, [this] { open(); });
    return m_handle != nullptr;
}

bool TLibraryLoader::IsLoaded() const
{
    // m_handle is only read after Load(), which orders it through m_once.
    std::lock_guard lock(m_mutex);
    return m_handle != nullptr;
}

void TLibraryLoader::open()
{
    // RTLD_LOCAL: the library's symbols are reached through Symbol() only and
    // never take the place of the program's own.
    const int flags = (m_binding == bindNow ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL;
    QStringList reasons;
    for (const QString& name : m_fileNames) {
        // Paths are handed to dlopen in the local 8-bit encoding.
        void* handle = ::dlopen(name.toLocal8Bit().constData(), flags);
        if (handle) {
            std::lock_guard lock(m_mutex);
            m_handle = handle;
            m_loaded = name;
            return;
        }
        // Each failed candidate adds one reason: the loader's own text, or the bare name when the
        // loader gives none. With two failures the message ends in "(reason1; reason2)".
        const char* reason = ::dlerror();
        reasons << (reason ? QString::fromLocal8Bit(reason) : name);
    }
    setError(QStringLiteral("Knihovnu %1 se nepodařilo načíst (%2).")
                 .arg(m_fileNames.value(0), reasons.join(QStringLiteral("; "))));
}

QString TLibraryLoader::FileName() const
{
    std::lock_guard lock(m_mutex);
    return m_loaded.isEmpty() ? m_fileNames.value(0) : m_loaded;
}

QString TLibraryLoader::ErrorString() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void TLibraryLoader::setError(const QString& error)
{
    std::lock_guard lock(m_mutex);
    m_error = error;
}

void* TLibraryLoader::Symbol(const char* symbol)
{
    if (!Load())
        return nullptr;
    void* address = ::dlsym(m_handle, symbol);
    // A missing symbol overwrites any earlier error, so ErrorString holds the latest failure.
    if (!address)
        setError(
            QStringLiteral("V knihovně %1 chybí funkce %2.").arg(FileName(), QString::fromLatin1(symbol)));
    return address;
}

} // namespace kres::platform
