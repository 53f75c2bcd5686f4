#pragma once
// Cancelling one sent letter at the server, by its order code. The server's
// "0" cancels it; only then is the item marked cancelled (46) here.
#include "server/CommonHttp.h"

#include <QString>

class TDatModule;
class TSqlDataModule;

class TBrelkStorno : public TCommonHttp
{
public:
    TBrelkStorno(TDatModule& dm, TSqlDataModule& sql);
    ~TBrelkStorno() override;

    void SetIdOrder(const QString& v) { fIdOrder = v; }
    // The server's state code ("0" = cancelled) and its text.
    const QString& State() const { return fState; }
    const QString& StateCaption() const { return fStateCaption; }

    // True when the server answered (the caller reads State); false when the
    // request failed or the answer could not be read (logged, LastErrorMsg).
    bool Storno();

    static inline const QString kStornovano = QStringLiteral("0");

private:
    void ZapisStorno();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    QString fIdOrder;
    QString fState;
    QString fStateCaption;
};
