#pragma once
// Sending the basket: the XML document of each item is posted on its own,
// the server's answer is written into the item's row (50 with the posting
// data, or the error code and text) and the document of an accepted item is
// removed. One worker thread per run; pause waits between items.
//
// A request whose answer is lost may have been carried out, so an item is
// marked "outcome unknown" (kodchyby -1) before its document goes and keeps
// that mark unless an answer says otherwise or the request surely never left.
// A plain run does not send such an item again; a verifying run sends it with
// the duplicate check, and the server's duplicate refusal then means that the
// letter was accepted before. The mark is also the claim: a second process
// sending the same basket skips what the first has in hand. A run can be
// killed at any moment: the row becomes 50 in one transaction before its
// document is removed, and a later run first removes documents left behind by
// items already in 50.
#include "core/Worker.h"
#include "letters/Cena.h"
#include "letters/OdpovedOdeslani.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TDatModule;
class TDbConnection;
class TSqlDataModule;

namespace kres::letters {

// "yymmddhhnnss" of `now` followed by the digits of `nahodne` (0..98).
QString IdKosiku(const QDateTime& now, int nahodne);

// Removes the documents of items that are already sent (left behind when a
// run ended between the row and the file). Returns how many.
int UklidOdeslanych(TDbConnection& conn, const QString& dataDir);

inline const QString kSouborNeexistuje =
    QStringLiteral("Soubor k odeslání neexistuje. S největší pravděpodobností byl přesunut, nebo smazán.");
inline const QString kOdeslanoNezapsano =
    QStringLiteral("Zásilka byla odeslána, ale nepodařilo se přepsat stav v aplikaci.");
inline const QString kOdmitnutoNezapsano =
    QStringLiteral("Zásilka nebyla odeslána. Nepodařilo se přepsat stav v aplikaci.");
inline const QString kNecitelnaOdpoved =
    QStringLiteral("Nepodařilo se načíst vrácenou XML odpověď ze serveru.");

// `kodchyby` of an item whose send had no readable answer.
inline constexpr int kKodNeznamyVysledek = -1;
// The server's code for a document it already holds (asked with "duplicita").
inline constexpr int kKodDuplicita = 20;
inline const QString kNeznamyVysledek =
    QStringLiteral("Není známo, zda server zásilku přijal (jeho odpověď se ztratila). Zásilku ověřte "
                   "tlačítkem „Ověřit odeslání“; bez kontroly duplicity se znovu neodešle.");
inline const QString kPrijatoDrive =
    QStringLiteral("Server zásilku přijal již dříve, odpověď na první odeslání se ztratila.");
inline const QString kOdesilaJinde =
    QStringLiteral("Zásilku právě odesílá jiný proces, nebo se mezitím změnil její stav.");

} // namespace kres::letters

using TBrelkSendThreadState = TThreadState;

// What a sending run needs, copied on the user interface thread.
struct TBrelkSendZadani
{
    QString url; // Url_web + Url_api
    QString user;
    QString password;
    bool duplicita = false;
    QString dataDir;
    // Items whose earlier send had no answer: sent with the duplicate check.
    bool overeni = false;
};

class TBrelkSendThread : public TWorkerThread
{
    Q_OBJECT
public:
    TBrelkSendThread(TDatModule& dm, TSqlDataModule& sql, TBrelkSendZadani zadani, QStringList data,
                     QObject* parent = nullptr);

    const QString& IDKosik() const { return fIDKosik; }

Q_SIGNALS:
    // The outcome of one item; `chyba` is empty when it was sent.
    void PolozkaHotova(const QString& key, bool ok, const QString& chyba);

protected:
    void Execute() override;

private:
    // True when the item reached state 50.
    bool Odesli(TDbConnection& conn, const QString& key);
    bool Zapis(TDbConnection& conn, const QString& key, const kres::letters::TOdpovedOdeslani& o);
    // Marks the item as sent with its outcome unknown; false when another run has it.
    bool Oznac(TDbConnection& conn, const QString& key);
    // Sets `kodchyby` and `strchyby` of the item; false on a database error.
    bool NastavChybu(TDbConnection& conn, const QString& key, int kod, const QString& text);
    // A verifying run's duplicate refusal: the letter was accepted before.
    bool ZapisPrijatoDrive(TDbConnection& conn, const QString& key);

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TBrelkSendZadani m_zadani;
    QStringList m_data;
    QString fErrorItem;
    QByteArray fDataItem;
    QString fIDKosik;
    QString fItem;
};

class TBrelkSend : public TWorkerOwner
{
    Q_OBJECT
public:
    TBrelkSend(TDatModule& dm, TSqlDataModule& sql, QObject* parent = nullptr);
    ~TBrelkSend() override;

    void AddItem(const QString& key) { fData.append(key); }
    int GetMaxItemList() const { return int(fData.size()); }
    const QStringList& Data() const { return fData; }
    bool GetPaused() const { return Paused(); }
    // The next run verifies items whose outcome is unknown (see the top).
    void SetOvereni(bool overeni) { m_overeni = overeni; }
    // The item of the last outcome and its error text.
    const QString& Item() const { return fItem; }
    const QString& ErrorMessage() const { return fErrorMessage; }

    static TBrelkSendZadani Zadani(const TDatModule& dm);

Q_SIGNALS:
    void ItemDone(const QString& key, bool ok, const QString& chyba);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    QStringList fData;
    QString fItem;
    QString fErrorMessage;
    bool m_overeni = false;
};
