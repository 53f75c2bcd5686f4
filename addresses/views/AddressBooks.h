#pragma once
// Entry points of the address books for the main window and the letter forms.
#include "addresses/AddressRecords.h"
#include "addresses/views/AddressEnv.h"

#include <QString>

#include <optional>

class QWidget;
class TDatModule;
class TSqlDataModule;

namespace kres::addr {

// The windows' view of the application: main connection, worker definition,
// logo folder and the duplicate check setting.
TAddressEnv AddressEnv(TDatModule& dm, TSqlDataModule& sql);

// Maintenance (main window menu).
void OpenRecipientBook(QWidget* parent, TDatModule& dm, TSqlDataModule& sql);
void OpenSenderBook(QWidget* parent, TDatModule& dm, TSqlDataModule& sql);
// `tabulka` is "adresati" or "odesilatele".
void OpenAddressImport(QWidget* parent, TDatModule& dm, TSqlDataModule& sql, const QString& tabulka);

// Picking (letter forms): the chosen record, nothing when the user cancelled.
std::optional<TAdrAdresar> PickRecipient(QWidget* parent, TDatModule& dm, TSqlDataModule& sql);
std::optional<TODSData> PickSender(QWidget* parent, TDatModule& dm, TSqlDataModule& sql);
// The logo's file name within TDatModule::LogoDir().
std::optional<QString> PickLogo(QWidget* parent, TDatModule& dm, TSqlDataModule& sql);

// The same on an explicit environment.
void OpenRecipientBook(QWidget* parent, const TAddressEnv& env);
void OpenSenderBook(QWidget* parent, const TAddressEnv& env);
void OpenAddressImport(QWidget* parent, const TAddressEnv& env, const QString& tabulka);
std::optional<TAdrAdresar> PickRecipient(QWidget* parent, const TAddressEnv& env);
std::optional<TODSData> PickSender(QWidget* parent, const TAddressEnv& env);
std::optional<QString> PickLogo(QWidget* parent, const TAddressEnv& env);

} // namespace kres::addr
