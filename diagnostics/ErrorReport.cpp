/*
 * Builds the text shown for an error that reached the user, and the mailto links that carry it to
 * support. BuildErrorReport puts together separate sections: the exception, the stack, the system,
 * the loaded modules and the active controls. Each section is guarded, so a failing one adds a
 * placeholder instead of losing the report, and secrets are masked in the final text. The module
 * list comes from LoadedModules, which reads /proc/self/maps and parses it with ParseModules. The
 * ErrorMailLink that takes the data module reads the end of debug.log, masks it with
 * CollectSecrets and hands it to the address form, which shortens it to kMailLogChars and
 * percent-encodes each part.
 */
#include "diagnostics/ErrorReport.h"

#include "core/AppInfo.h"
#include "core/DatModule.h"
#include "core/Logging.h"
#include "diagnostics/DiagPackage.h"
#include "platform/FileUtils.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <functional>

namespace kres::diag {

namespace {

const QString kRule = QString(78, u'-');

QString Hex(quintptr v)
{
    // Lowercase, zero-padded to at least eight digits: 0x4a3f gives "00004a3f", and wider
    // addresses keep every digit.
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0'));
}

// "6.4.2" of "libQt6Core.so.6.4.2"; empty when the name carries none.
QString VersionOfName(const QString& fileName)
{
    // "libc.so.6" gives "6"; a name without ".so.", such as the program itself, gives an empty
    // string.
    const qsizetype so = fileName.indexOf(QLatin1String(".so."));
    return so < 0 ? QString() : fileName.mid(so + 4);
}

} // namespace

// A maps line reads "start-end perms offset dev inode path". Lines with fewer than six fields or
// no absolute path, such as anonymous mappings or "[heap]", are skipped. For each path the lowest
// start is kept, only paths with at least one executable mapping are returned, and the result is
// sorted by start.
QList<TModuleInfo> ParseModules(const QByteArray& maps, const QString& exePath, const QString& exeVersion)
{
    QMap<QString, quintptr> lowest;
    QSet<QString> code; // files with executable pages: the program and its libraries
    for (const QByteArray& raw : maps.split('\n')) {
        // simplified collapses the long padding before the path, so splitting on single blanks
        // yields the fields.
        const QByteArray line = raw.simplified();
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 6 || !parts.at(5).startsWith('/'))
            continue;
        const QByteArray range = parts.at(0);
        bool ok = false;
        // From "7f12a000-7f12b000 r-xp …" the start is 0x7f12a000; a range that does not parse
        // skips the line.
        const quintptr start = quintptr(range.left(range.indexOf('-')).toULongLong(&ok, 16));
        if (!ok)
            continue;
        // A path may hold blanks: it is everything after the fifth field.
        qsizetype at = 0;
        // After the fifth blank, `at` points at the first character of the path.
        for (int field = 0; field < 5; ++field)
            at = line.indexOf(' ', at) + 1;
        QString path = QString::fromUtf8(line.mid(at));
        // A file deleted while still mapped gets this suffix; chop(10) removes exactly "
        // (deleted)".
        if (path.endsWith(QLatin1String(" (deleted)")))
            path.chop(10);
        if (parts.at(1).contains('x'))
            code.insert(path);
        auto it = lowest.find(path);
        // A library mapped r--p at 0x7f0000 and r-xp at 0x7f1000 is listed at 0x7f0000, and it is
        // listed at all because of the x mapping.
        if (it == lowest.end() || start < *it)
            lowest[path] = start;
    }
    QList<TModuleInfo> modules;
    for (auto it = lowest.cbegin(); it != lowest.cend(); ++it) {
        if (!code.contains(it.key()))
            continue;
        TModuleInfo m;
        m.Start = it.value();
        m.Path = it.key();
        if (!exePath.isEmpty() && m.Path == exePath)
            m.Version = exeVersion;
        else {
            // Following symlinks turns "libQt6Core.so.6" into the full "…so.6.4.2"; when that
            // fails, the mapped path's own name is used.
            const QString real = QFileInfo(m.Path).canonicalFilePath();
            m.Version = VersionOfName(QFileInfo(real.isEmpty() ? m.Path : real).fileName());
        }
        modules << m;
    }
    std::sort(modules.begin(), modules.end(),
              [](const TModuleInfo& a, const TModuleInfo& b) { return a.Start < b.Start; });
    return modules;
}

QList<TModuleInfo> LoadedModules()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    // Returns an empty list when the maps file cannot be opened.
    return ParseModules(maps.readAll(), QCoreApplication::applicationFilePath(), kres::app::Version());
}

QString OsDescription()
{
    const kres::platform::TOsInfo os = kres::platform::OsInfo();
    // trimmed drops the trailing blanks left when the last parts are empty.
    return QStringLiteral("%1, %2 %3 %4").arg(os.name, os.kernel, os.release, os.version).trimmed();
}

QString BuildErrorReport(const TErrorInfo& e, const TDisplayInfo& display, const QStringList& activeControls)
{
    QStringList out;
    // Each section on its own: whatever fails, the rest of the report stays.
    auto section = [&out](const std::function<void()>& body) {
        try {
            body();
        } catch (...) {
            out << QStringLiteral("(část zprávy se nepodařilo sestavit)");
        }
    };
    section([&] {
        out << QStringLiteral("Exception class: %1").arg(e.ClassName);
        out << QStringLiteral("Exception message: %1").arg(e.Message);
        // Without a raise stack, Address() is 0 and prints as "00000000".
        out << QStringLiteral("Exception address: %1").arg(Hex(e.Address()));
        out << kRule;
    });
    section([&] {
        out << (e.MainThread ? QStringLiteral("Main thread ID = %1")
                             : QStringLiteral("Exception thread ID = %1"))
                   .arg(e.ThreadId);
        out << QStringLiteral("Stack list, generated %1")
                   .arg(e.WhenUtc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        out << StackLines(e.Stack);
        // A non-empty reason means the stack lines carry no function names; the note says why.
        if (const QString why = SymbolizerError(); !why.isEmpty())
            out << QStringLiteral("(names of functions are not available: %1)").arg(why);
        out << kRule;
    });
    section([&] {
        const kres::platform::TOsInfo os = kres::platform::OsInfo();
        out << QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
                   .arg(os.kernel, os.name)
                   .arg(os.major)
                   .arg(os.minor)
                   .arg(os.build, 0, 16)
                   .arg(os.version);
        const kres::platform::TCpuInfo cpu = kres::platform::ProcessorInfo();
        QString features;
        for (const QString& f : cpu.features)
            features += u' ' + f;
        out << QStringLiteral("Processor: %1, %2, %3 MHz%4")
                   .arg(cpu.vendor, cpu.name)
                   .arg(cpu.mhz)
                   .arg(features);
        // Memory is shown in whole MiB, rounded down.
        constexpr qint64 MB = 1048576;
        out << QStringLiteral("Memory: %1; free %2")
                   .arg(kres::platform::TotalMemoryBytes() / MB)
                   .arg(kres::platform::AvailableMemoryBytes() / MB);
        out << QStringLiteral("Display  : %1x%2 pixels, %3 bpp")
                   .arg(display.Width)
                   .arg(display.Height)
                   .arg(display.Depth);
        out << kRule;
    });
    section([&] {
        out << QStringLiteral("List of loaded modules:");
        // trimmed removes the trailing blank when a module has no version.
        for (const TModuleInfo& m : LoadedModules())
            out << QStringLiteral("<%1> %2 %3").arg(Hex(m.Start), m.Path, m.Version).trimmed();
        out << kRule;
    });
    section([&] {
        out << QStringLiteral("Active Controls hierarchy:");
        out << activeControls;
    });
    // Masking the joined text covers every section, the control hierarchy included.
    return kres::log::MaskSecrets(out.join(u'\n'));
}

QString SupportMailAddress()
{
    return QStringLiteral("podpora@kresvolin.cz");
}

QString MailEncode(const QString& text)
{
    // CRLF and lone CR become LF, so each line break turns into exactly one %0d%0a: "a\r\nb\rc"
    // gives "a%0d%0ab%0d%0ac".
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList lines;
    for (const QString& line : normalized.split(u'\n'))
        lines << QString::fromLatin1(line.toUtf8().toPercentEncoding());
    return lines.join(QLatin1String("%0d%0a"));
}

QString MailLink(const QString& address, const QString& subject, const QString& body)
{
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + MailEncode(subject) +
           QStringLiteral("&body=") + MailEncode(body);
}

QString ErrorMailLink(const QString& address, const QString& subject, const QString& debugLog,
                      const QString& osDescription, qint64 totalMemory, qint64 freeMemory,
                      const QString& processor)
{
    QString log = debugLog;
    // Keeps the last kMailLogChars characters, then drops everything up to the first newline so
    // the cut starts at a whole line. If there is no newline, the cut text stays as it is.
    if (log.size() > kMailLogChars) {
        // A link has a length limit; the newest lines say the most.
        log = log.right(kMailLogChars);
        const qsizetype nl = log.indexOf(u'\n');
        if (nl >= 0)
            log = log.mid(nl + 1);
    }
    // Trailing breaks are removed so the fixed separators below alone set the spacing.
    while (log.endsWith(u'\n') || log.endsWith(u'\r'))
        log.chop(1);
    // Body layout: the prompt, two blank lines for the user's text, the log, a blank line, the OS
    // line, and the memory and processor line.
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + MailEncode(subject) +
           QStringLiteral("&body=") + MailEncode(QStringLiteral("Napište prosím popis chyby:")) +
           QStringLiteral("%0d%0a%0d%0a%0d%0a") + MailEncode(log) + QStringLiteral("%0d%0a%0d%0a") +
           MailEncode(QStringLiteral("Os: ") + osDescription) + QStringLiteral("%0d%0a") +
           MailEncode(QStringLiteral("Total memory: ") + kres::platform::FormatFileSize(totalMemory) +
                      QStringLiteral(", free memory: ") + kres::platform::FormatFileSize(freeMemory) +
                      QStringLiteral(", procesor: ") + processor + QStringLiteral(", RAM")) +
           QStringLiteral("%0d%0a");
}

QString ErrorMailLink(const TDatModule& dm, const QString& subject)
{
    QString log;
    // The path is joined with no separator, so this relies on LogsDir() ending with one. If the
    // file cannot be opened, the mail goes out without a log.
    QFile f(dm.LogsDir() + QStringLiteral("debug.log"));
    if (f.open(QIODevice::ReadOnly)) {
        // Only its end goes into the mail; the file itself may be large.
        const qint64 tail = qint64(kMailLogChars) * 4;
        if (f.size() > tail)
            f.seek(f.size() - tail);
        log = QString::fromUtf8(MaskSecrets(f.readAll(), CollectSecrets(dm)));
    }
    return ErrorMailLink(SupportMailAddress(), subject, log, OsDescription(),
                         kres::platform::TotalMemoryBytes(), kres::platform::AvailableMemoryBytes(),
                         kres::platform::ProcessorName());
}

} // namespace kres::diag
