// kresvolin-cli: the work of the Kresvolin windows from scripts.
#include "cli/KresCli.h"
#include "core/Termination.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kresvolin-cli"));
    // SIGTERM ends the command's waiting; its workers stop and the session
    // closes as after a failure.
    const TTerminationWatch termination;
    return kres::cli::TKresCli::Spust(QCoreApplication::arguments());
}
