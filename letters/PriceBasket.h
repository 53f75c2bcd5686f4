#pragma once
// Prices of the basket: one request carrying every sendable item of the user
// as JSON, one price per item in the answer, stored as exact four-decimal
// amounts on a worker thread.
#include "core/Worker.h"
#include "letters/Cena.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class TDatModule;
class TDbConnection;
class TSqlDataModule;

namespace kres::letters {

// The request's "data": one member per item of `uzivatel` in state 40 without
// an error, in basket order, each with its files in order.
QByteArray CenaJson(TDbConnection& conn, const QString& uzivatel);

// Members of the answer that carry a price: name and the "cena" text as the
// server wrote it (a number keeps its literal). Members with an empty name or
// price, or whose value is no object, are left out. False with `chyba` when
// the answer is no JSON object.
bool CtiCeny(const QByteArray& answer, QList<QPair<QString, QString>>& ceny, QString& chyba);

} // namespace kres::letters

using TPriceBasketThreadState = TThreadState;

// What a pricing run needs, copied on the user interface thread.
struct TPriceBasketZadani
{
    QString url; // Url_web + Url_cena
    QString kodzak;
    QString uzivatel;
};

class TPriceBasketThread : public TWorkerThread
{
    Q_OBJECT
public:
    TPriceBasketThread(TDatModule& dm, TSqlDataModule& sql, TPriceBasketZadani zadani,
                       QObject* parent = nullptr);

Q_SIGNALS:
    // "key;price text" of each price stored.
    void DataJSON(const QString& pair);

protected:
    void Execute() override;

private:
    bool Posli(TDbConnection& conn);
    bool Zpracuj(TDbConnection& conn);

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    TPriceBasketZadani m_zadani;
    QByteArray fDataJSON;
};

class TPriceBasket : public TWorkerOwner
{
    Q_OBJECT
public:
    TPriceBasket(TDatModule& dm, TSqlDataModule& sql, QObject* parent = nullptr);
    ~TPriceBasket() override;

    // The address, customer code and user of the logged-in user.
    static TPriceBasketZadani Zadani(const TDatModule& dm);

Q_SIGNALS:
    void DataJSON(const QString& pair);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TDatModule& m_dm;
    TSqlDataModule& m_sql;
};
