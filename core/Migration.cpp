/*
 * Moves a per-user database, its "-wal" and "-shm" companions and its logo folder into the
 * machine-wide data folder once. It records the outcome in a state file so later starts skip the
 * move. RunMigration is the entry point: it runs MigrateDbToProgramData, then MoveRoamingLogos
 * unless the target folder could not be written, and hands each message to the optional log
 * callback. MigrateDbToProgramData checks writability, reads the state and sets an existing target
 * database aside. It then moves the roaming files with MoveOrCopyFile, which falls back to
 * copy-and-delete. Portable installs and a missing machine-wide folder skip all of it.
 */
#include "core/Migration.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Shared by MigrateDbToProgramData and RunMigration, which both return mcNothing early in these
// two cases.
const QString kPortableMsg = QStringLiteral("Portable režim – migrace se neprovádí.");
const QString kLegacyMsg = QStringLiteral("ProgramData neexistuje – běží legacy režim (Roaming).");

// Goes through QFile::encodeName so std::filesystem gets the same local 8-bit bytes Qt uses for
// that file name.
fs::path toPath(const QString& s)
{
    return fs::path(QFile::encodeName(s).toStdString());
}

// Decodes the system's error text as local 8-bit text.
QString errorText(const std::error_code& ec)
{
    return QString::fromLocal8Bit(ec.message().c_str());
}

// An empty path counts as absent before QFileInfo is asked about it.
bool folderExists(const QString& dir)
{
    return !dir.isEmpty() && QFileInfo(dir).isDir();
}

// Lets every reporting function take a null out-parameter, in which case the text is dropped.
void setText(QString* out, const QString& text)
{
    if (out)
        *out = text;
}

} // namespace

// appDir must end with a separator because the name is appended directly: "/opt/app/" finds the
// database beside the program, while "/opt/app" would look for a file named "appKresvolin.sdb" in
// "/opt".
bool IsPortableInstall(const QString& appDir)
{
    return QFileInfo(appDir + QStringLiteral("Kresvolin.sdb")).isFile();
}

bool CanWriteDir(const QString& dir, QString* error)
{
    if (dir.isEmpty()) {
        setText(error, QStringLiteral("Prázdná cesta ke složce."));
        return false;
    }
    std::error_code ec;
    // create_directories reports no error when the folder already exists, so only a real failure
    // sets ec.
    fs::create_directories(toPath(dir), ec);
    if (ec) {
        setText(error, errorText(ec));
        return false;
    }
    // Creating and removing a real file tests the actual permission, which the folder's existence
    // alone does not show.
    QFile probe(QDir(dir).filePath(QStringLiteral("write_test.tmp")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setText(error, probe.errorString());
        return false;
    }
    probe.close();
    // A probe that cannot be removed also counts as failure, so a folder is reported writable only
    // if it can be cleaned up.
    if (!probe.remove()) {
        setText(error, probe.errorString());
        return false;
    }
    return true;
}

bool MoveOrCopyFile(const QString& source, const QString& target, QString* error)
{
    const fs::path src = toPath(source);
    const fs::path dst = toPath(target);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing and is
    // moved. A missing source is success, so optional companions need no check of their own.
    if (!fs::exists(fs::symlink_status(src, ec)))
        return true;
    if (dst.has_parent_path())
        fs::create_directories(dst.parent_path(), ec);
    // Clears any error from creating the parent so that the rename's own result is tested. If the
    // folder is still missing, the rename and the copy fail and report it.
    ec.clear();
    fs::rename(src, dst, ec);
    if (!ec)
        return true;
    // Renaming fails across file systems; copy and remove instead.
    ec.clear();
    // overwrite_existing lets the copy replace an existing target, just as the rename does.
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        setText(error, errorText(ec));
        return false;
    }
    // When the source cannot be removed, the target already holds the copy: the caller sees
    // failure while both files exist.
    fs::remove(src, ec);
    if (ec) {
        setText(error, QStringLiteral("Copy OK, ale nelze smazat zdroj: ") + errorText(ec));
        return false;
    }
    return true;
}

bool MoveSidecarFiles(const QString& sourceDb, const QString& targetDb, QString* message)
{
    QString err;
    // WAL goes first, then SHM. A WAL failure stops before SHM is touched, and an absent companion
    // counts as moved.
    if (!MoveOrCopyFile(sourceDb + QStringLiteral("-wal"), targetDb + QStringLiteral("-wal"), &err)) {
        setText(message, QStringLiteral("Nelze přesunout WAL: ") + err);
        return false;
    }
    if (!MoveOrCopyFile(sourceDb + QStringLiteral("-shm"), targetDb + QStringLiteral("-shm"), &err)) {
        setText(message, QStringLiteral("Nelze přesunout SHM: ") + err);
        return false;
    }
    return true;
}

namespace {

// Compares the sizes, then the bytes in 64 KiB chunks. A file that cannot be opened makes the two
// count as different.
bool SameContent(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray chunk = fa.read(1 << 16);
        // An empty read before the end means a read error; it ends the loop as "different" instead
        // of looping forever.
        if (chunk.isEmpty() || chunk != fb.read(chunk.size()))
            return false;
    }
    return true;
}

} // namespace

bool MoveRoamingLogos(const TMigrateContext& ctx, QString* message)
{
    // Cleared first, so the caller sees empty text whenever nothing needed doing.
    setText(message, QString());
    if (ctx.IsPortable || !folderExists(ctx.ProgramDataDir))
        return true;
    // Both folders carry a trailing separator, so "/home/u/app/" becomes "/home/u/app/loga/".
    const QString source = ctx.RoamingDir + QLatin1String(kLogoFolder) + QLatin1Char('/');
    const QString target = ctx.ProgramDataDir + QLatin1String(kLogoFolder) + QLatin1Char('/');
    // A roaming database still in use keeps its logos beside it.
    if (!folderExists(source) || QFileInfo::exists(ctx.RoamingDir + ctx.DbFileName) ||
        !QFileInfo::exists(ctx.ProgramDataDir + ctx.DbFileName) ||
        ReadMigrationState(ctx.ProgramDataDir + QLatin1String(kMigrationStateFile)) <= 0)
        return true;

    // Counts the files that left the source, either deleted beside an identical copy or moved by
    // MoveOrCopyFile.
    int moved = 0;
    QStringList failed;
    // Lists files only, hidden and system ones included. A subfolder stays behind and keeps rmdir
    // from removing the source.
    const QStringList names = QDir(source).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString from = source + name;
        const QString to = target + name;
        QString err;
        // An existing target is never overwritten. An identical one lets the source simply be
        // deleted; a different one leaves both files in place and is reported.
        if (QFileInfo::exists(to)) {
            if (SameContent(from, to)) {
                if (QFile::remove(from))
                    ++moved;
                else
                    failed << name + QStringLiteral(" (nelze smazat zdroj)");
            } else {
                failed << name + QStringLiteral(" (v ProgramData je jiný soubor téhož jména)");
            }
        } else if (MoveOrCopyFile(from, to, &err)) {
            ++moved;
        } else {
            failed << name + QStringLiteral(" (") + err + QLatin1Char(')');
        }
    }
    // rmdir removes only an empty folder, so anything still inside keeps the folder where it is.
    if (failed.isEmpty())
        QDir().rmdir(source);
    // A message is set only when something failed or at least one file moved; otherwise it stays
    // empty from the start.
    if (!failed.isEmpty())
        setText(message, QStringLiteral("Nelze přesunout loga z Roaming do ProgramData: ") +
                             failed.join(QStringLiteral(", ")));
    else if (moved > 0)
        setText(message, QStringLiteral("Loga přesunuta do ProgramData: ") + QString::number(moved));
    return failed.isEmpty();
}

// Removes the "-wal" and "-shm" companions before the main file and skips any that are absent.
void DeleteDbFiles(const QString& db)
{
    for (const QString& f : {db + QStringLiteral("-wal"), db + QStringLiteral("-shm"), db})
        if (QFileInfo::exists(f))
            QFile::remove(f);
}

int ReadMigrationState(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Reads at most 4096 bytes; the number sits on the first line, where WriteMigrationState puts
    // it.
    QString text = QString::fromUtf8(f.read(4096));
    // A UTF-8 byte-order mark would otherwise make toInt fail and read as state 0.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Example: "2\r\n" followed by a time gives the first line "2\r", which trims to "2" and
    // yields state 2; "abc" yields 0.
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    bool ok = false;
    const int state = firstLine.toInt(&ok);
    return ok ? state : 0;
}

bool WriteMigrationState(const QString& file, int state)
{
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    // QSaveFile writes to a temporary and replaces the file only on commit, so a reader does not
    // see half a state.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The first line is the state that ReadMigrationState reads back. The second, the local time,
    // is ignored by it.
    const QString text = QString::number(state) + QLatin1Char('\n') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                         QLatin1Char('\n');
    f.write(text.toUtf8());
    return f.commit();
}

TMigrateResult MigrateDbToProgramData(const TMigrateContext& ctx)
{
    // The same early exits as in RunMigration, so this function also behaves correctly when called
    // on its own.
    if (ctx.IsPortable)
        return {mcNothing, kPortableMsg};
    if (!folderExists(ctx.ProgramDataDir))
        return {mcNothing, kLegacyMsg};

    const QString roamingDb = ctx.RoamingDir + ctx.DbFileName;
    const QString pdDb = ctx.ProgramDataDir + ctx.DbFileName;
    const QString stateFile = ctx.ProgramDataDir + QLatin1String(kMigrationStateFile);

    QString err;
    // Writability is tested before the state is read, so mcNotWritable also keeps RunMigration
    // away from the logos.
    if (!CanWriteDir(ctx.ProgramDataDir, &err))
        return {mcNotWritable,
                QStringLiteral("Nelze zapisovat do ProgramData. Migrovat nelze. Kontaktujte IT. Chyba: ") +
                    err};

    // Any positive state, clean install (1) or migrated (2), means the work is done. State 0 also
    // covers a missing or unreadable file.
    const int state = ReadMigrationState(stateFile);
    if (state > 0)
        return {mcNothing, QStringLiteral("Migrace již byla provedena (stav=") + QString::number(state) +
                               QStringLiteral(") – migrace přeskočena.")};

    if (!QFileInfo::exists(roamingDb)) {
        // No roaming database but one in the target: this is recorded as a clean install, so later
        // starts stop at the state check. With neither database, no state is written and the check
        // repeats at the next start.
        if (QFileInfo::exists(pdDb)) {
            WriteMigrationState(stateFile, kStateCleanInstall);
            return {mcNothing,
                    QStringLiteral("DB v Roaming nenalezena, DB v ProgramData existuje – považuji za "
                                   "čistou instalaci. Zapsán migration.state.")};
        }
        return {mcNothing,
                QStringLiteral("DB v Roaming nenalezena a DB v ProgramData také ne – nic k migraci.")};
    }

    // The target database is set aside, not overwritten. An older backup and its companions are
    // deleted first so stale "-wal" or "-shm" files cannot pair with the new backup.
    if (QFileInfo::exists(pdDb)) {
        const QString backup = pdDb + QStringLiteral(".unused_backup");
        DeleteDbFiles(backup);
        if (!MoveOrCopyFile(pdDb, backup, &err))
            return {mcFileError, QStringLiteral("Nelze zazálohovat stávající DB v ProgramData: ") + pdDb +
                                     QStringLiteral(". Chyba: ") + err};
        if (!MoveSidecarFiles(pdDb, backup, &err))
            return {mcFileError,
                    QStringLiteral("Nelze zazálohovat sidecar soubory k DB v ProgramData. Chyba: ") + err};
    }

    // The main file moves before its companions. If the companions then fail, the database already
    // sits in the target without a state, so the next start records a clean install.
    if (!MoveOrCopyFile(roamingDb, pdDb, &err))
        return {mcFileError, QStringLiteral("Nelze přesunout DB z Roaming do ProgramData: ") + roamingDb +
                                 QStringLiteral(" -> ") + pdDb + QStringLiteral(". Chyba: ") + err};

    if (!MoveSidecarFiles(roamingDb, pdDb, &err))
        return {mcFileError,
                QStringLiteral("DB byla přesunuta, ale nepodařilo se přesunout WAL/SHM. Chyba: ") + err};

    // State 2 is written only after the database and both companions have moved.
    WriteMigrationState(stateFile, kStateMigrated);
    return {mcMigrated, QStringLiteral("Migrace DB do ProgramData provedena: ") + pdDb};
}

TMigrateResult RunMigration(const TMigrateContext& ctx)
{
    // Early exits here keep both the log call and the logo step from running in portable or legacy
    // setups.
    if (ctx.IsPortable)
        return {mcNothing, kPortableMsg};
    if (!folderExists(ctx.ProgramDataDir))
        return {mcNothing, kLegacyMsg};
    TMigrateResult r = MigrateDbToProgramData(ctx);
    if (ctx.LogProc)
        ctx.LogProc(QStringLiteral("Migration DB->PD: ") + r.Message);
    // The logo folder switches with the database.
    if (r.Code != mcNotWritable) {
        // Also attempted after mcNothing and mcFileError. MoveRoamingLogos itself does nothing
        // until the roaming database is gone and a positive state is recorded.
        MoveRoamingLogos(ctx, &r.LogoMessage);
        if (ctx.LogProc && !r.LogoMessage.isEmpty())
            ctx.LogProc(QStringLiteral("Migration loga->PD: ") + r.LogoMessage);
    }
    return r;
}
