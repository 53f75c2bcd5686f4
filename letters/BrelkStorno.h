#pragma once
// Cancelling one sent letter at the server, by its order code. The server's
// "0" cancels it; only then is the item marked cancelled (46) here.
#include "core/Worker.h"
#include "server/CommonHttp.h"

#include <QString>

namespace kres::letters {

// The server's state code and its text from a cancellation answer. False with
// `chyba` when the answer is no readable XML.
bool CtiOdpovedStorna(const QByteArray& answer, QString& stav, QString& popis, QString& chyba);

} // namespace kres::letters

class TDatModule;
class TSqlDataModule;

class TBrelkStorno : public TCommonHttp
{
public:
    // Takes the user and the address from `dm` now (user interface thread).
    TBrelkStorno(TDatModule& dm, TSqlDataModule& sql);
    ~TBrelkStorno() override;

    void SetIdOrder(const QString& v) { fIdOrder = v; }
    const QString& IdOrder() const { return fIdOrder; }
    // The server's state code ("0" = cancelled) and its text.
    const QString& State() const { return fState; }
    const QString& StateCaption() const { return fStateCaption; }

    // Asks the server and, on its "0", marks the item cancelled here. True
    // when the server answered (the caller reads State); false when the
    // request failed or the answer could not be read (logged, LastErrorMsg).
    bool Storno();

    // The two halves of Storno: the request, on any one thread; and the
    // local mark on the main connection (user interface thread).
    bool Odeslat();
    void ZapisStorno();

    static inline const QString kStornovano = QStringLiteral("0");
    // The server's "already cancelled": a retry after a lost answer.
    static inline const QString kUzStornovano = QStringLiteral("5");
    // The server holds the item as cancelled, by this request or an earlier one.
    bool Zruseno() const { return fState == kStornovano || fState == kUzStornovano; }

private:
    TSqlDataModule& m_sql;
    QString m_user;
    QString m_password;
    QString m_url;
    QString fIdOrder;
    QString fState;
    QString fStateCaption;
};

// One cancellation with its request on a worker thread, so that the window
// keeps painting while the server answers; the local mark follows on the
// user interface thread when the server said "0".
class TBrelkStornoRun : public TWorkerOwner
{
    Q_OBJECT
public:
    explicit TBrelkStornoRun(TBrelkStorno& storno, QObject* parent = nullptr);
    ~TBrelkStornoRun() override;

    // Starts and waits (running the event loop) until the answer is in;
    // the result of TBrelkStorno::Storno.
    bool Proved();

protected:
    TWorkerThread* CreateWorker() override;

private:
    TBrelkStorno& m_storno;
    bool m_odpoved = false;
};
