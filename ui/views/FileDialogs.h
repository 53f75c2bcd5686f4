#pragma once
// The program's one way to ask for files and folders. Every view uses these
// instead of QFileDialog's own functions, for two reasons:
// - Qt's dialogs find a file's type by reading it, every file of the folder
//   shown, the database's included, and Qt's own remembered folder is listed
//   whichever folder the dialog is asked to show. Where the system offers no
//   locks of our own (db/Sqlite.cpp) the database keeps POSIX locks, and
//   closing any descriptor of its files drops them all: the next process to
//   close the database deletes the log this one still writes to. These
//   dialogs tell a type by the file's name.
// - A dialog never starts in the program's or a data folder, where a user
//   should not pick or save files anyway.
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;
class TDatModule;

class TFileDialogs
{
public:
    // The folders of the installation no dialog starts in (the program's
    // folder is always one of them). Once, when the main window is made.
    static void SetInstallation(const TDatModule& dm);
    static void SetAvoidedFolders(const QStringList& folders);

    static QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir = {},
                                   const QString& filter = {});
    static QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir = {},
                                        const QString& filter = {});
    // `proposal` may be a folder, a file name or a path of a file in a folder.
    static QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposal = {},
                                   const QString& filter = {});
    static QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = {});

    // A dialog set up as the functions above use it, not yet shown; its
    // folder is StartPath(dir). The caller owns it.
    static QFileDialog* Create(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter = {});

    // Where a dialog asked to start at `suggestion` (a folder, a file or a
    // file in a folder) starts: the suggestion's folder when it exists and
    // lies outside the installation's folders, else the folder last chosen in
    // a dialog of this run, else the documents folder. A file name in the
    // suggestion is kept.
    static QString StartPath(const QString& suggestion);
    // The folder of the last file or folder a dialog returned; empty at first.
    static QString LastFolder();
    // True when `path` is one of the installation's folders or inside one.
    static bool IsAvoided(const QString& path);

private:
    static void Remember(const QString& path, bool isFolder);
};
