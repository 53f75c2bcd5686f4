#pragma once
// Cancelling one sent conversion item at the server (request type 9). The
// local row changes only once the server said the item is cancelled.
#include "server/CommonHttp.h"

#include <QByteArray>
#include <QString>

class TDatModule;
class TDbConnection;

namespace kres::kvarn {

// The state the row gets after an accepted cancellation, and its text.
inline constexpr const char* kStavStorno = "1010";
inline constexpr const char* kTextStorno = "Storno zásilky";

// {"dmID": "<id>"}: the identifier as a JSON string, whatever it holds.
QByteArray StornoData(const QString& dmID);

class TKVARNStorno : public TCommonHttp
{
public:
    TKVARNStorno() = default;

    void SetdmID(const QString& v) { fdmID = v; }
    const QString& dmID() const { return fdmID; }
    // "1" once the server cancelled the item; "0" before any answer.
    const QString& State() const { return fState; }
    // The server's text, or the transfer's error.
    const QString& StateCaption() const { return fStateCaption; }

    // Posts the cancellation with the logged-in user's credentials to
    // Url_kvarn + Url_kvarn_prehled; on state "1" the item's row on `conn`
    // gets "1010" / "Storno zásilky". True only then.
    bool Storno(TDatModule& dm, TDbConnection& conn);

    // Reads a cancellation answer into State and StateCaption; false when it
    // is no such JSON document.
    bool ReadAnswer(const QByteArray& answer);

private:
    QString fdmID;
    QString fState = QStringLiteral("0");
    QString fStateCaption;
};

// Marks the item cancelled locally, bound and in one transaction; false (and
// logged) on a database error.
bool ZapisStorno(TDbConnection& conn, const QString& dmID);

} // namespace kres::kvarn
