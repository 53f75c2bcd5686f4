#pragma once
// One run of the updater: closes the running Kresvolin, moves each downloaded
// file to its place (the replaced one kept as a backup until all are in
// place), parks a new updater for trellop and restarts Kresvolin.
#include <QString>
#include <QStringList>

#include <functional>

// The single command-line argument, "list;application folder;backups;logs"
// or "list;application folder". Folders end with "/".
struct TUpdateArgs
{
    QString listPath;
    QString appDir;
    QString backupDir;
    QString logsDir;
};
TUpdateArgs ParseUpdateArgument(const QString& argument, const QString& workingDir);

class TUpdateRun
{
public:
    // What the run needs of its surroundings; tests replace the clock and
    // the programs it starts.
    struct TEnv
    {
        std::function<void(const QString&)> status; // shows the line at once
        std::function<void(int ms)> wait;           // keeps the window alive meanwhile
        QString ownDir;                             // the updater's folder (trellop is there)
        qint64 ownPid = 0;
    };

    // The programs of an installation, by the names they have on this platform.
    static QString MainProgramName() { return QStringLiteral("Kresvolin"); }
    static QString UpdaterName() { return QStringLiteral("update"); }
    static QString ParkedUpdaterName() { return QStringLiteral("update.new"); }
    static QString HelperName() { return QStringLiteral("trellop"); }
    static constexpr int kCloseLimitMs = 20000;
    static constexpr int kFatalPauseMs = 4000;

    TUpdateRun(TUpdateArgs args, TEnv env);

    // 0 after a normal run; 1 after a fatal stop (shown, logged, 4 s paused).
    int Run();
    const QString& FatalMessage() const { return m_fatal; }

private:
    struct TLine
    {
        QString target;
        QString source;
    };
    struct TFatal
    {
        QString message;
    };

    [[noreturn]] void Fatal(const QString& message);
    void Status(const QString& text);
    QList<TLine> ReadList();
    // Refuses the list unless every line can be carried out inside the
    // program folder; leaves the paths in their checked form.
    void CheckList(QList<TLine>& lines);
    void CloseMainProgram();
    void ParkUpdater(const TLine& line);
    void ReplaceFile(const TLine& line);
    void Finish();
    void Start(const QString& program, const QStringList& arguments, const QString& workingDir);

    TUpdateArgs m_args;
    TEnv m_env;
    QString m_fatal;
    bool m_closed = false;
    bool m_moved = false;
    bool m_parked = false;
    QStringList m_backups; // made by this run, deleted once all files are in place
};
