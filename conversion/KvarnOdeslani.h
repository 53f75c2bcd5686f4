#pragma once
// Sending a conversion submission in the background: the document is written
// into the data folder, checked, stored, posted to the server (request type
// 7) and the server's answer recorded; the document is deleted afterwards
// whatever happened.
#include "conversion/Podani.h"
#include "conversion/XMLResponse.h"
#include "core/Worker.h"

#include <QByteArray>

class TCommonHttp;
class TDatModule;
class TSqlDataModule;

namespace kres::kvarn {

// Where a send ended.
enum TKrokOdeslani
{
    koOdeslano,   // accepted (status 0)
    koOdmitnuto,  // the server answered with another status (stored)
    koGenerovani, // the document could not be written
    koVelikost,   // larger than 20 MB
    koValidace,   // breaks the schema
    koUlozeni,    // not stored (nothing was sent)
    koPrenos,     // the request failed: stored with status "99"
    koOdpoved,    // the answer could not be read
    koZapisStavu  // the answer could not be stored
};

struct TVysledekOdeslani
{
    TKrokOdeslani krok = koGenerovani;
    TZprava zprava;
    TXMLResponse odpoved;
    QString xmlsoubor;
};

// Posts the document at `path` with the user's credentials to Url_kvarn +
// Url_kvarn_api. True when the transfer succeeded without an error text.
bool PostSubmission(TCommonHttp& http, TDatModule& dm, const QString& path, QByteArray& answer);

// Every step of a send on the calling thread, with `conn` for the database;
// `http` carries the request (a stop aborts it). The document at
// dataDir + xmlsoubor is gone when this returns.
TVysledekOdeslani SendSubmission(TDatModule& dm, TDbConnection& conn, TCommonHttp& http, const TPodani& p,
                                 const std::function<bool()>& zastaveno = {});

class TKvarnOdeslani : public TWorkerOwner
{
    Q_OBJECT
public:
    TKvarnOdeslani(TDatModule& dm, TSqlDataModule& sql, QObject* parent = nullptr);

    // Starts a send; false while one is running.
    bool Odesli(const TPodani& p);

Q_SIGNALS:
    // Once per send, on the owner's thread.
    void Odeslano(const kres::kvarn::TVysledekOdeslani& vysledek);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TPodani m_podani;
};

} // namespace kres::kvarn
