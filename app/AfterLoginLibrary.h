#pragma once
// The program's side of the after-login library: opens it on a thread of its
// own while the login dialog waits for the user, and hands out its entry
// once the login has succeeded.
#include "app/AfterLoginEntry.h"
#include "platform/LibraryLoader.h"

#include <QString>

#include <thread>

class TAfterLoginLibrary
{
public:
    // `path` empty: the library beside the running program.
    explicit TAfterLoginLibrary(const QString& path = QString());
    // Waits for a load in progress: it cannot be interrupted, and the
    // library's start-up code must not run while the process ends.
    ~TAfterLoginLibrary();
    TAfterLoginLibrary(const TAfterLoginLibrary&) = delete;
    TAfterLoginLibrary& operator=(const TAfterLoginLibrary&) = delete;

    // Starts opening the library in the background; only the first call does.
    void StartLoading();
    // Waits for the library (opening it now when loading was never started):
    // its entry, or null with Error() saying what is missing.
    TCreateMainWindow Entry();
    QString Error() const { return m_loader.ErrorString(); }
    QString Path() const { return m_path; }

    // File name of the library in the program's folder.
    static QString FileName();

private:
    void load();

    const QString m_path;
    kres::platform::TLibraryLoader m_loader;
    std::thread m_thread;
    bool m_started = false;
    TCreateMainWindow m_entry = nullptr; // written by load(), read after the join
};
