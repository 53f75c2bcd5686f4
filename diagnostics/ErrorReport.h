#pragma once
// The technical report of an error for the support (what the error dialog
// shows, saves and mails) and the prepared support e-mail of the main window.
#include "diagnostics/ErrorInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TDatModule;

namespace kres::diag {

struct TDisplayInfo
{
    int Width = 0;
    int Height = 0;
    int Depth = 0;
};

// One mapped file of the process, at its lowest address.
struct TModuleInfo
{
    quintptr Start = 0;
    QString Path;
    QString Version;
};
// The modules of a /proc/<pid>/maps text, in address order.
QList<TModuleInfo> ParseModules(const QByteArray& maps, const QString& exePath = QString(),
                                const QString& exeVersion = QString());
QList<TModuleInfo> LoadedModules();

// The report below the message: error, thread, stack, system, processor,
// memory, display, modules and the controls that were active. Never throws:
// a section that fails is left out.
QString BuildErrorReport(const TErrorInfo& error, const TDisplayInfo& display,
                         const QStringList& activeControls);

// The support's address (the error dialog's recipient and the mail action).
QString SupportMailAddress();

// Percent-encodes `text` for a mailto link; line breaks become "%0d%0a".
QString MailEncode(const QString& text);

// "mailto:<address>?subject=<subject>&body=<body>" with both encoded.
QString MailLink(const QString& address, const QString& subject, const QString& body);

// The main window's error mail: a request for a description, the debug log
// (its end, at most kMailLogChars characters) and the machine's facts.
QString ErrorMailLink(const QString& address, const QString& subject, const QString& debugLog,
                      const QString& osDescription, qint64 totalMemory, qint64 freeMemory,
                      const QString& processor);
inline constexpr int kMailLogChars = 16000;

// The same filled from this installation and machine (secrets masked).
QString ErrorMailLink(const TDatModule& dm, const QString& subject);

// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 #1 SMP ..."
QString OsDescription();

} // namespace kres::diag
