/*
 * Copies the engine's current default file layer and changes only xOpen; every opened file gets a
 * TFile header, with the real file's storage placed directly behind it, and all later calls go
 * through s_methods, which forward to the real methods. Each file is stamped with the epoch
 * current when it was opened, and the I/O methods check dead() before forwarding. The state lives
 * in statics because the engine calls these methods as plain function pointers without an object,
 * so a second instance would reset that state and share it.
 */
#pragma once
// A file layer for tests under the engine's own: it lets the database "go
// away" the way a removable or network drive does. Detach() makes every file
// opened so far fail with I/O errors while files opened later work (the
// drive came back); Refuse() makes opening fail as well (it stays away);
// FailWrites() makes writes fail on every file. Registered as the default
// while it lives, so it must outlive every connection opened meanwhile.
#include <sqlite3.h>

#include <atomic>

namespace kres::test {

class TFaultVfs
{
public:
    TFaultVfs()
    {
        s_real = sqlite3_vfs_find(nullptr);
        m_vfs = *s_real;
        m_vfs.zName = "kres-fault";
        // The engine allocates this many bytes per open file, which leaves room for the header
        // plus the real file that open places at ff + 1.
        m_vfs.szOsFile = int(sizeof(TFile)) + s_real->szOsFile;
        m_vfs.pNext = nullptr;
        m_vfs.xOpen = &TFaultVfs::open;
        // Resetting the statics means each instance starts with every file alive, nothing refused
        // and the open count at zero.
        s_epoch = 1;
        s_deadBefore = 0;
        s_refuse = false;
        s_failWrites = false;
        s_mainOpens = 0;
        // The second argument 1 makes this layer the default, so connections that name no file
        // layer use it.
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~TFaultVfs()
    {
        sqlite3_vfs_unregister(&m_vfs);
        // Puts the saved real layer back as the default.
        sqlite3_vfs_register(s_real, 1);
    }
    TFaultVfs(const TFaultVfs&) = delete;
    TFaultVfs& operator=(const TFaultVfs&) = delete;

    // For example, with epoch 1, Detach raises it to 2 and sets the threshold to 2: files stamped
    // 1 are dead, while files opened later are stamped 2, which is not below 2, so they work.
    void Detach() { s_deadBefore = ++s_epoch; }
    void Refuse(bool on) { s_refuse = on; }
    void FailWrites(bool on) { s_failWrites = on; }
    // Attempts to open a main database file, refused ones included.
    int MainOpens() const { return s_mainOpens; }

private:
    struct TFile
    {
        sqlite3_file base;
        int epoch;
        sqlite3_file* real;
    };

    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<TFile*>(f)->real; }
    static bool dead(sqlite3_file* f) { return reinterpret_cast<TFile*>(f)->epoch < s_deadBefore; }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* ff = reinterpret_cast<TFile*>(f);
        // pMethods stays null unless the real open succeeds, so the engine does not call close on
        // a failed or refused open.
        ff->base.pMethods = nullptr;
        ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
        ff->epoch = s_epoch;
        // Counted before the refusal check, so refused attempts are included in MainOpens.
        if (flags & SQLITE_OPEN_MAIN_DB)
            ++s_mainOpens;
        if (s_refuse)
            return SQLITE_CANTOPEN;
        const int rc = s_real->xOpen(s_real, name, ff->real, flags, outFlags);
        // The wrapper installs its own methods only when the real open installed methods too.
        if (rc == SQLITE_OK && ff->real->pMethods)
            ff->base.pMethods = &s_methods;
        return rc;
    }

    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int read(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
    {
        return dead(f) ? SQLITE_IOERR_READ : real(f)->pMethods->xRead(real(f), b, n, o);
    }
    static int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
    {
        return dead(f) || s_failWrites ? SQLITE_IOERR_WRITE : real(f)->pMethods->xWrite(real(f), b, n, o);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 s)
    {
        return dead(f) ? SQLITE_IOERR_TRUNCATE : real(f)->pMethods->xTruncate(real(f), s);
    }
    static int sync(sqlite3_file* f, int fl)
    {
        return dead(f) ? SQLITE_IOERR_FSYNC : real(f)->pMethods->xSync(real(f), fl);
    }
    static int fileSize(sqlite3_file* f, sqlite3_int64* s)
    {
        return dead(f) ? SQLITE_IOERR_FSTAT : real(f)->pMethods->xFileSize(real(f), s);
    }
    static int lock(sqlite3_file* f, int l)
    {
        return dead(f) ? SQLITE_IOERR_LOCK : real(f)->pMethods->xLock(real(f), l);
    }
    // Unlock, file control, sector size and device queries forward even for dead files, so the
    // engine can still release locks and close.
    static int unlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
    static int checkReserved(sqlite3_file* f, int* out)
    {
        return dead(f) ? SQLITE_IOERR_CHECKRESERVEDLOCK : real(f)->pMethods->xCheckReservedLock(real(f), out);
    }
    static int fileControl(sqlite3_file* f, int op, void* a)
    {
        return real(f)->pMethods->xFileControl(real(f), op, a);
    }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int device(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file* f, int i, int size, int extend, void volatile** p)
    {
        return dead(f) ? SQLITE_IOERR_SHMMAP : real(f)->pMethods->xShmMap(real(f), i, size, extend, p);
    }
    static int shmLock(sqlite3_file* f, int offset, int n, int fl)
    {
        // Only acquiring a shared-memory lock fails on a dead file; releasing one still passes
        // through.
        if (dead(f) && (fl & SQLITE_SHM_LOCK))
            return SQLITE_IOERR_SHMLOCK;
        return real(f)->pMethods->xShmLock(real(f), offset, n, fl);
    }
    static void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); }
    // The out pointer is cleared first, so a failed fetch leaves no mapped pointer behind.
    static int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p)
    {
        *p = nullptr;
        return dead(f) ? SQLITE_IOERR_READ : real(f)->pMethods->xFetch(real(f), o, n, p);
    }
    static int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p)
    {
        return real(f)->pMethods->xUnfetch(real(f), o, p);
    }

    static inline sqlite3_vfs* s_real = nullptr;
    static inline std::atomic<int> s_epoch{1};
    static inline std::atomic<int> s_deadBefore{0};
    static inline std::atomic<bool> s_refuse{false};
    static inline std::atomic<bool> s_failWrites{false};
    static inline std::atomic<int> s_mainOpens{0};
    // Version 3 of the method table includes the shared-memory and fetch members, all of which are
    // filled in.
    static inline const sqlite3_io_methods s_methods = {
        3,        &close,      &read,          &write,       &truncate,   &sync,   &fileSize,
        &lock,    &unlock,     &checkReserved, &fileControl, &sectorSize, &device, &shmMap,
        &shmLock, &shmBarrier, &shmUnmap,      &fetch,       &unfetch};

    sqlite3_vfs m_vfs{};
};

} // namespace kres::test
