#pragma once
// The command line of kresvolin-cli: its commands, their options and help,
// and the run of one command on the installation.
#include <QString>
#include <QStringList>

namespace kres::cli {

class TCliVystup;

class TKresCli
{
public:
    // Runs `args` (the program's name first); the exit code.
    static int Spust(const QStringList& args);
    // The same with the output given (tests).
    static int Spust(const QStringList& args, TCliVystup& out);

    // The help of the program (empty `prikaz`) or of one command ("letters add"); empty when unknown.
    static QString Napoveda(const QString& prikaz = {});
    // Every command, as "letters add".
    static QStringList Prikazy();
};

} // namespace kres::cli
