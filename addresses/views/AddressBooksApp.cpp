// Kept apart from the rest so that code using explicit environments (tests)
// does not need the application modules linked in.
#include "addresses/views/AddressBooks.h"

#include "core/DatModule.h"
#include "db/SqlDataModule.h"

namespace kres::addr {

// Builds a new environment on every call, so each window sees the settings as they are when it
// opens; conn holds the address of the object that FDCon() refers to, so the environment is only
// usable while that object lives.
TAddressEnv AddressEnv(TDatModule& dm, TSqlDataModule& sql)
{
    TAddressEnv env;
    env.conn = &sql.FDCon();
    env.workerDb = sql.ConnectionDef(true);
    env.logoDir = dm.LogoDir();
    env.duplicita = dm.dataNastaveni.Duplicita;
    return env;
}

// Each wrapper below builds the environment with AddressEnv and forwards to the overload that
// takes an explicit environment, so the two sets of entry points behave alike.
void OpenRecipientBook(QWidget* parent, TDatModule& dm, TSqlDataModule& sql)
{
    OpenRecipientBook(parent, AddressEnv(dm, sql));
}

void OpenSenderBook(QWidget* parent, TDatModule& dm, TSqlDataModule& sql)
{
    OpenSenderBook(parent, AddressEnv(dm, sql));
}

void OpenAddressImport(QWidget* parent, TDatModule& dm, TSqlDataModule& sql, const QString& tabulka)
{
    OpenAddressImport(parent, AddressEnv(dm, sql), tabulka);
}

std::optional<TAdrAdresar> PickRecipient(QWidget* parent, TDatModule& dm, TSqlDataModule& sql)
{
    return PickRecipient(parent, AddressEnv(dm, sql));
}

std::optional<TODSData> PickSender(QWidget* parent, TDatModule& dm, TSqlDataModule& sql)
{
    return PickSender(parent, AddressEnv(dm, sql));
}

std::optional<QString> PickLogo(QWidget* parent, TDatModule& dm, TSqlDataModule& sql)
{
    return PickLogo(parent, AddressEnv(dm, sql));
}

} // namespace kres::addr
