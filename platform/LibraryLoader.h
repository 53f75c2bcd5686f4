#pragma once
// Shared libraries opened when they are first needed instead of at program
// start: large C libraries that many sessions never use (libcurl before the
// first request, Ghostscript before the first render) and the program's own
// after-login library. A library stays loaded for the rest of the process:
// code, objects and static data from it may be in use until the very end.
#include <QString>
#include <QStringList>

#include <mutex>

namespace kres::platform {

class TLibraryLoader
{
public:
    enum TBinding
    {
        bindLazy, // functions are bound on their first call
        bindNow,  // every reference is bound while loading: a missing one fails the load, not a later call
    };

    // `fileNames` are tried in turn, each a library name the system loader
    // searches for ("libcurl.so.4") or a path; the first that loads is kept.
    explicit TLibraryLoader(QStringList fileNames, TBinding binding = bindLazy);
    TLibraryLoader(const TLibraryLoader&) = delete;
    TLibraryLoader& operator=(const TLibraryLoader&) = delete;

    // Opens the library on the first call; every later call answers what the
    // first one found, without trying again. Safe to call from any thread.
    bool Load();
    bool IsLoaded() const;

    // The file that was loaded; before that, the first name to try.
    QString FileName() const;

    // Why the library or a symbol could not be had, naming the library and
    // the symbol; empty while nothing failed.
    QString ErrorString() const;

    // Address of `symbol` in the loaded library; null when the library is not
    // loaded or lacks it (ErrorString then says which).
    void* Symbol(const char* symbol);

    // `target` := the symbol as a pointer of its declared type.
    template <class F> bool Resolve(F& target, const char* symbol)
    {
        target = reinterpret_cast<F>(Symbol(symbol));
        return target != nullptr;
    }

private:
    void open();
    void setError(const QString& error);

    const QStringList m_fileNames;
    const TBinding m_binding;
    std::once_flag m_once;
    void* m_handle = nullptr; // written once under m_once
    QString m_loaded;         // written once under m_once
    mutable std::mutex m_mutex;
    QString m_error;
};

} // namespace kres::platform
