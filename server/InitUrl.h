#pragma once
// Refreshes the server addresses and code lists before a login attempt.
class TDatModule;
class TSqlDataModule;
class TInitAPLList;

// Address list, then postage types, then (database version 140 and above)
// countries. False when the address list could not be fetched; the program is
// then in offline mode and keeps its previous addresses.
bool InitUrl(TDatModule& dm, TSqlDataModule& db);
// The same with a caller's downloader, which another thread may abort.
bool InitUrl(TDatModule& dm, TInitAPLList& list);
