// kresvolin-cli: the work of the Kresvolin windows from scripts.
#include "cli/KresCli.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kresvolin-cli"));
    return kres::cli::TKresCli::Spust(QCoreApplication::arguments());
}
