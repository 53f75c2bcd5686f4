// Stands in for Kresvolin where the updater looks for it: a process with that
// executable that listens for close requests the way the program does. It
// notes "<pid> <hash of its own file>" in $KRES_FAKE_MARKERS/started.<pid>,
// so a test can tell which file was started; with KRES_FAKE_IGNORE_CLOSE=1 it
// ignores the requests.
#include "platform/CloseRequest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool ignore = qEnvironmentVariable("KRES_FAKE_IGNORE_CLOSE") == QLatin1String("1");
    kres::platform::TCloseRequestListener listener(
        QCoreApplication::applicationDirPath(), [] { return QStringLiteral("Kresvolin - zkouška"); },
        [ignore] {
            if (!ignore)
                QCoreApplication::exit(0);
        });
    if (!listener.Listening())
        return 2;
    QFile self(QStringLiteral("/proc/self/exe"));
    if (!self.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray hash = QCryptographicHash::hash(self.readAll(), QCryptographicHash::Sha1).toHex();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QFile marker(QDir(qEnvironmentVariable("KRES_FAKE_MARKERS")).filePath(QStringLiteral("started.") + pid));
    if (!marker.open(QIODevice::WriteOnly))
        return 4;
    marker.write(pid.toUtf8() + ' ' + hash);
    marker.close();
    return app.exec();
}
