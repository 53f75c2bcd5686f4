#pragma once
// Starting other programs of the installation (the updater, the rename
// helper, the main program again) and waiting for a process to end. Programs
// are always started with an argument vector, never through a shell.
#include <QString>
#include <QStringList>

namespace kres::platform {

struct TLaunch
{
    QString program; // path of the executable
    QStringList arguments;
    QString workingDir;
    // Folder the started program must write (for example the installation it
    // replaces). When set and this process can neither write it nor create
    // it, the program is started through the desktop's elevation tool.
    QString elevateUnlessWritable;
    // A program started by an elevated process (the updater under pkexec)
    // runs as the user who asked for the elevation, not as the administrator.
    bool asInvokingUser = false;
};

// What is actually executed for a launch.
struct TCommand
{
    QString program;
    QStringList arguments;
    bool elevated = false;
};

// True when a file can be created in `dir` (which must exist).
bool IsFolderWritable(const QString& dir);

// The command for `launch`: the program itself, or `elevator` (pkexec) with
// the absolute program path followed by the unchanged arguments.
TCommand PlanLaunch(const TLaunch& launch, const QString& elevator = QStringLiteral("pkexec"));

// Starts the launch detached. On success returns true and the process id.
bool StartDetached(const TLaunch& launch, qint64* pid = nullptr, QString* error = nullptr);

// Waits until process `pid` has ended (a zombie counts as ended) or
// `timeoutMs` passed (negative: no limit). True when it has ended.
bool WaitForProcessEnd(qint64 pid, int timeoutMs);

} // namespace kres::platform
