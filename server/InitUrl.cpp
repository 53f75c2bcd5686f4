/*
 * Refreshes the server data before a login. The address list must succeed; failures of the postage
 * and country lists are only logged, and the result stays true. The overload that takes the
 * modules builds its own downloader, whose constructor can throw TDbError. That case, like a
 * failed address list, switches the program to offline mode.
 */
#include "server/InitUrl.h"

#include "core/DatModule.h"
#include "db/SqlDataModule.h"
#include "server/InitAPLList.h"

bool InitUrl(TDatModule& dm, TInitAPLList& list)
{
    if (!list.naplnUrl()) {
        dm.SetIsOfflineMode(true);
        dm.Log(QStringLiteral("Seznam adres serveru se nepodařilo stáhnout: ") + list.LastErrorMsg());
        return false;
    }
    // The other lists keep their previous content when they fail.
    if (!list.naplnPostovne())
        dm.Log(QStringLiteral("Číselník výplatného se nepodařilo stáhnout: ") + list.LastErrorMsg());
    // Countries are requested only from version 140 on, although naplnStaty itself already skips
    // versions up to 132.
    if (list.VersionDB() >= 140 && !list.naplnStaty())
        dm.Log(QStringLiteral("Číselník států se nepodařilo stáhnout: ") + list.LastErrorMsg());
    return true;
}

bool InitUrl(TDatModule& dm, TSqlDataModule& db)
{
    try {
        TInitAPLList list(dm, db);
        return InitUrl(dm, list);
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("InitUrl"));
        dm.SetIsOfflineMode(true);
        return false;
    }
}
