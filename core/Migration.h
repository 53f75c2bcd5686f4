#pragma once
// One-time move of a per-user (roaming) database into the machine-wide data
// folder, the portable-install test and the folder write test.
#include <QString>

#include <functional>

struct TMigrateContext
{
    bool IsPortable = false;
    QString RoamingDir;     // source folder, with trailing separator
    QString ProgramDataDir; // target folder, with trailing separator
    QString DbFileName = QStringLiteral("Kresvolin.sdb");
    std::function<void(const QString&)> LogProc; // optional, receives the result message
};

// Result codes of a migration.
enum TMigrateCode
{
    mcNothing = 0,     // nothing to do or skipped
    mcMigrated = 1,    // the database was moved
    mcNotWritable = 2, // the machine-wide folder cannot be written
    mcFileError = 3    // a file operation failed
};

struct TMigrateResult
{
    int Code = mcNothing;
    QString Message;
    // What became of the roaming logo folder; empty when there was nothing to move.
    QString LogoMessage;
};

// States kept in "migration.state".
inline constexpr int kStateCleanInstall = 1;
inline constexpr int kStateMigrated = 2;
inline constexpr const char* kMigrationStateFile = "migration.state";
// The sender logos' folder; it lives beside the database and moves with it.
inline constexpr const char* kLogoFolder = "loga";

TMigrateResult RunMigration(const TMigrateContext& ctx);
TMigrateResult MigrateDbToProgramData(const TMigrateContext& ctx);

// Creates `dir` with its parents and a file "write_test.tmp" in it, then
// removes the file again. False with the system's error text on any failure.
bool CanWriteDir(const QString& dir, QString* error = nullptr);

// Moves `source` to `target` (creating the target's folder, replacing an
// existing target); falls back to copy and delete. True when the source does
// not exist.
bool MoveOrCopyFile(const QString& source, const QString& target, QString* error = nullptr);

// Moves the "-wal" and "-shm" companions of a database file.
bool MoveSidecarFiles(const QString& sourceDb, const QString& targetDb, QString* message = nullptr);

// Once the database lives in the machine-wide folder (state above 0, the
// roaming database gone), the files of the roaming logo folder move into the
// machine-wide one, so every sender keeps its logo. Also catches up the logos
// that earlier versions left behind. A name already taken there by other
// content is never replaced: that file stays where it is and is reported.
// True when nothing failed; `message` tells what was moved or what failed.
bool MoveRoamingLogos(const TMigrateContext& ctx, QString* message = nullptr);

// Deletes db + "-wal", db + "-shm" and db where they exist.
void DeleteDbFiles(const QString& db);

// The state number of a state file; 0 when missing, empty or not a number.
int ReadMigrationState(const QString& file);
// Writes the state and the current time; creates the folder when missing.
bool WriteMigrationState(const QString& file, int state);

// True when `appDir` holds "Kresvolin.sdb" (the portable layout).
bool IsPortableInstall(const QString& appDir);
