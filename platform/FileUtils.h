#pragma once
// Small file helpers: the files of one folder that match a mask, and the
// size texts shown to the user.
#include <QLocale>
#include <QString>
#include <QStringList>

namespace kres::platform {

// Full paths of the regular files directly in `dir` whose names match the
// wildcard `mask` ("*.log", "Kresvolin_*.?.SQL.log"), sorted by name and
// matched ignoring case. A mask that names another folder matches nothing.
QStringList ListFiles(const QString& dir, const QString& mask);

// Deletes the files ListFiles returns; the number actually deleted.
int DeleteFiles(const QString& dir, const QString& mask);

// True when both paths name the same file: the same path, or one file
// reached through a link (symbolic or hard). Code that deletes or
// overwrites a working file asks this before touching someone's document.
bool IsSameFile(const QString& a, const QString& b);

// How much of a path a name from outside may carry.
enum class TNameForm
{
    PlainName,  // one file name, no separator
    SubFolders, // folders below `dir` too ("reports/a.xml"); no symbolic link on the way
    FullPath,   // an absolute path that must lead below `dir`, checked as SubFolders from there
};

// `dir` joined with `name` when `name` stays inside the folder; empty
// otherwise. A plain name has no separator of any system, no drive mark ":",
// and is not "." or ".."; with
// sub-folders every step must be such a name (empty and "." steps are
// skipped), and no existing step may be a symbolic link, so an archive or a
// list cannot reach out through one it planted earlier. A full path must
// begin with `dir` as written (a link that is `dir` itself is not resolved).
// Every name that comes from outside (a database row, a server, a PDF, an
// archive, an update list) passes through here before a file is written, read
// or removed.
QString FileInFolder(const QString& dir, const QString& name, TNameForm form = TNameForm::PlainName);

// "#.## bytes", "#.## KB", "#.## MB" or "#.## GB" in steps of 1024, with up to
// two decimals and the locale's decimal separator ("1,5 MB" in Czech).
QString FormatFileSize(qint64 bytes, const QLocale& locale = QLocale());

} // namespace kres::platform
