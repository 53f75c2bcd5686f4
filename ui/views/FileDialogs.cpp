/*
 * Wraps QFileDialog so that every dialog uses Qt's widget dialog with an icon provider that tells
 * file types by name alone, and starts outside the installation's folders. State shared by all
 * dialogs of a run sits in one static session: the avoided folders, normalised for comparison, and
 * the folder last returned. Each Get function builds its dialog through Create, whose starting
 * folder comes from StartPath. It runs the dialog modally and remembers the chosen path, so the
 * next dialog can start there.
 */
#include "ui/views/FileDialogs.h"

#include "core/DatModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <memory>

namespace {

// Qt's provider asks the MIME database with content matching, which opens
// every file of the folder shown; this one decides by the name alone.
class TNameOnlyIconProvider : public QFileIconProvider
{
public:
    using QFileIconProvider::icon;

    // A file gets the theme icon for its extension's MIME type, then the generic icon name, then
    // Qt's plain file icon; a non-file gets the folder or file icon without any type lookup.
    QIcon icon(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::icon(info.isDir() ? Folder : File);
        const QMimeType type = byName(info);
        QIcon themed = QIcon::fromTheme(type.iconName());
        if (themed.isNull())
            themed = QIcon::fromTheme(type.genericIconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }

    QString type(const QFileInfo& info) const override
    {
        // Folders, drives and links are told apart by their metadata alone.
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType type = byName(info);
        // Prefers the readable description and falls back to the MIME name when the database has
        // none.
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    QMimeType byName(const QFileInfo& info) const
    {
        // MatchExtension decides from the name and never opens the file; an unknown extension
        // gives the default type.
        return m_mime.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }

    QMimeDatabase m_mime;
};

TNameOnlyIconProvider& iconProvider()
{
    // One provider serves every dialog; QFileDialog does not take ownership of it, and the static
    // outlives every dialog that uses it.
    static TNameOnlyIconProvider provider;
    return provider;
}

struct TDialogSession
{
    QStringList avoided;
    QString last;
};

TDialogSession& session()
{
    static TDialogSession s;
    return s;
}

// The canonical path resolves links and dot segments but is empty for a path that does not exist;
// such a path falls back to the cleaned absolute path, so it can still be compared.
QString comparable(const QString& path)
{
    const QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

// Matches the folder itself or anything below it; the added slash keeps /data from matching
// /database. An empty folder matches nothing and the root matches everything.
bool isInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return true;
    return path == folder || path.startsWith(folder + u'/');
}

QString documentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() : docs;
}

} // namespace

void TFileDialogs::SetInstallation(const TDatModule& dm)
{
    SetAvoidedFolders({dm.AppDir(), dm.UserDir(), dm.LocalDir(), dm.ProgDataDir(), dm.DataDir(),
                       QFileInfo(dm.DbPath()).absolutePath(), dm.TmpDir(), dm.TempDir(), dm.LogsDir(),
                       dm.BackupDir(), dm.LogoDir()});
}

void TFileDialogs::SetAvoidedFolders(const QStringList& folders)
{
    QStringList list;
    for (const QString& f : folders)
        if (!f.isEmpty())
            list << comparable(f);
    list.removeDuplicates();
    session().avoided = list;
}

bool TFileDialogs::IsAvoided(const QString& path)
{
    const QString p = comparable(path);
    // The program's folder is checked on every call, so it stays avoided even before
    // SetAvoidedFolders runs.
    if (isInside(p, comparable(QCoreApplication::applicationDirPath())))
        return true;
    for (const QString& f : session().avoided)
        if (isInside(p, f))
            return true;
    return false;
}

QString TFileDialogs::LastFolder()
{
    return session().last;
}

void TFileDialogs::Remember(const QString& path, bool isFolder)
{
    if (path.isEmpty())
        return;
    // For a file the parent folder is remembered; /home/u/out.csv gives /home/u.
    session().last = isFolder ? QDir::cleanPath(path) : QFileInfo(path).absolutePath();
}

QString TFileDialogs::StartPath(const QString& suggestion)
{
    QString folder;
    QString name;
    if (!suggestion.isEmpty()) {
        const QFileInfo fi(suggestion);
        // A relative suggestion would be taken from the working folder, which
        // is the program's own when it was started from there.
        const bool absolute = QDir::isAbsolutePath(suggestion);
        // Only an absolute path to an existing folder is taken whole. Otherwise the suggestion
        // gives its file name, and its folder too when absolute: report.pdf gives only the name,
        // /tmp/x/report.pdf gives both.
        if (absolute && fi.isDir()) {
            folder = fi.absoluteFilePath();
        } else {
            name = fi.fileName();
            if (absolute)
                folder = fi.absolutePath();
        }
    }
    QString start;
    // The candidates are tried in order: the suggestion's folder, the last folder, documents,
    // home. The first that exists and is not avoided wins.
    for (const QString& c : {folder, session().last, documentsFolder(), QDir::homePath()}) {
        if (!c.isEmpty() && QFileInfo(c).isDir() && !IsAvoided(c)) {
            start = QDir::cleanPath(c);
            break;
        }
    }
    // When every candidate fails, the documents folder is used even if it is avoided.
    if (start.isEmpty())
        start = documentsFolder();
    return name.isEmpty() ? start : QDir(start).filePath(name);
}

QFileDialog* TFileDialogs::Create(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    const QString start = StartPath(dir);
    const QFileInfo fi(start);
    // StartPath may end in a file name; the dialog opens on that file's folder and preselects the
    // name below.
    const QString folder = fi.isDir() ? start : fi.absolutePath();
    auto* dlg = new QFileDialog(parent, caption, folder, filter);
    // A native dialog may detect types itself inside this process. This also
    // creates the dialog's model, so the provider below is in place before the
    // event loop lets the model look at any file.
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    dlg->setIconProvider(&iconProvider());
    if (!fi.isDir())
        dlg->selectFile(fi.fileName());
    return dlg;
}

QString TFileDialogs::GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter)
{
    // The caller owns a dialog from Create, so the unique_ptr deletes it on every return path.
    std::unique_ptr<QFileDialog> dlg(Create(parent, caption, dir, filter));
    dlg->setFileMode(QFileDialog::ExistingFile);
    if (dlg->exec() != QDialog::Accepted)
        return {};
    const QString file = dlg->selectedFiles().value(0);
    Remember(file, false);
    return file;
}

QStringList TFileDialogs::GetOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                           const QString& filter)
{
    std::unique_ptr<QFileDialog> dlg(Create(parent, caption, dir, filter));
    dlg->setFileMode(QFileDialog::ExistingFiles);
    if (dlg->exec() != QDialog::Accepted)
        return {};
    const QStringList files = dlg->selectedFiles();
    // Only the first file's folder is remembered; an empty selection leaves the last folder as it
    // was, since Remember ignores empty paths.
    Remember(files.value(0), false);
    return files;
}

QString TFileDialogs::GetSaveFileName(QWidget* parent, const QString& caption, const QString& proposal,
                                      const QString& filter)
{
    std::unique_ptr<QFileDialog> dlg(Create(parent, caption, proposal, filter));
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    if (dlg->exec() != QDialog::Accepted)
        return {};
    const QString file = dlg->selectedFiles().value(0);
    Remember(file, false);
    return file;
}

QString TFileDialogs::GetExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    std::unique_ptr<QFileDialog> dlg(Create(parent, caption, dir));
    dlg->setFileMode(QFileDialog::Directory);
    dlg->setOption(QFileDialog::ShowDirsOnly, true);
    if (dlg->exec() != QDialog::Accepted)
        return {};
    const QString folder = dlg->selectedFiles().value(0);
    // A chosen folder is remembered as itself, not as its parent.
    Remember(folder, true);
    return folder;
}
