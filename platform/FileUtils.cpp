/*
 * Helpers for files in folders: listing and deleting files matching a wildcard in one folder,
 * telling whether two paths name the same file, building a path to a name kept inside a folder,
 * and formatting byte counts for display. FileInFolder returns an empty string for any name that
 * could lead out of the folder.
 */
#include "platform/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace kres::platform {

QStringList ListFiles(const QString& dir, const QString& mask)
{
    // A mask with a separator could reach into another folder, so it lists nothing.
    if (mask.isEmpty() || mask.contains(QLatin1Char('/')) || mask.contains(QLatin1Char('\\')))
        return {};
    const QDir folder(dir);
    if (dir.isEmpty() || !folder.exists())
        return {};
    QStringList result;
    // Hidden and system entries are included, returned as absolute paths sorted by name.
    const auto entries = folder.entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& fi : entries)
        result << fi.absoluteFilePath();
    return result;
}

bool IsSameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString absA = QDir::cleanPath(QFileInfo(a).absoluteFilePath());
    const QString absB = QDir::cleanPath(QFileInfo(b).absoluteFilePath());
    // Equal cleaned paths decide at once, even for files that do not exist; otherwise the
    // filesystem compares the files, and any error such as a missing file gives false.
    if (absA == absB)
        return true;
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::path(QFile::encodeName(absA).toStdString()),
                                       std::filesystem::path(QFile::encodeName(absB).toStdString()), ec) &&
           !ec;
}

int DeleteFiles(const QString& dir, const QString& mask)
{
    int deleted = 0;
    for (const QString& file : ListFiles(dir, mask))
        if (QFile::remove(file))
            ++deleted;
    return deleted;
}

namespace {

bool plainName(QStringView name)
{
    // Both separators and the drive mark count: names come from files made on any system.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(u':') && !name.contains(QChar(0));
}

} // namespace

QString FileInFolder(const QString& dir, const QString& name, TNameForm form)
{
    // Only joins: "letter.pdf" in "/tmp" gives "/tmp/letter.pdf", and an empty folder gives the
    // bare name.
    if (form == TNameForm::PlainName) {
        if (!plainName(name))
            return {};
        QString d = dir;
        if (!d.isEmpty() && !d.endsWith(u'/'))
            d += u'/';
        return d + name;
    }
    if (form == TNameForm::FullPath) {
        // The name must begin with the cleaned absolute folder plus a slash; the rest is then
        // checked as SubFolders.
        QString root = QDir::cleanPath(QDir(dir).absolutePath());
        if (!root.endsWith(u'/'))
            root += u'/';
        if (dir.isEmpty() || !name.startsWith(root))
            return {};
        return FileInFolder(dir, name.mid(root.size()), TNameForm::SubFolders);
    }
    if (dir.isEmpty() || name.startsWith(u'/'))
        return {};
    QString path = QDir::cleanPath(QDir(dir).absolutePath());
    bool any = false;
    // Steps are checked and appended one at a time, and a step that is a symbolic link ends with
    // an empty result; "a//./b.pdf" becomes "<dir>/a/b.pdf", while ".." fails.
    for (const QString& step : name.split(u'/')) {
        if (step.isEmpty() || step == u".")
            continue;
        if (!plainName(step))
            return {};
        path += u'/' + step;
        any = true;
        if (QFileInfo(path).isSymLink())
            return {};
    }
    // A name of only slashes and dots names nothing and yields an empty string.
    return any ? path : QString();
}

QString FormatFileSize(qint64 bytes, const QLocale& locale)
{
    static const char* const units[] = {"bytes", "KB", "MB", "GB"};
    double value = double(bytes);
    int unit = 0;
    // Divides by 1024 up to GB: 1536 gives 1.5 KB, 1048576 gives 1 MB, and larger values stay in
    // GB.
    while (unit < 3 && (value >= 1024.0 || value <= -1024.0)) {
        value /= 1024.0;
        ++unit;
    }
    QString number = QString::number(value, 'f', 2);
    // The two decimals always include a point, so trailing zeros and then a bare point are cut:
    // "1.50" becomes "1.5", "100.00" becomes "100".
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    // Only the point is localized; no group separators are added.
    number.replace(QLatin1Char('.'), locale.decimalPoint());
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace kres::platform
