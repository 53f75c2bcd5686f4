#pragma once
// What each request of the operator's server must carry, and how the server
// answers one that does not: the credential variant of its endpoint, the
// fields, file parts and query items it needs, and its refusal in the
// request's own answer format. The server checks this before any handler
// runs, so a handler only ever sees requests that passed.
#include "tools/standin/Standin.h"

#include <QStringList>

#include <functional>

namespace standin {

enum class TCredentials
{
    None,
    A,     // "user" and "passwd"
    B,     // "user" and "password"
    Basic, // HTTP basic authentication
};

struct TRequirement
{
    enum TWhere
    {
        Field, // a text part of the form
        File,  // a part that carries a file name
        Query, // an item of the address's query
    };
    TWhere where = Field;
    QString name;
    QStringList values;      // accepted values; empty: any
    bool mayBeEmpty = false; // present but empty passes
    bool optional = false;   // may be absent; checked when present
    QString pattern;         // the whole value must match; empty: any
};

struct TRefusal
{
    enum TReason
    {
        Passed,
        Credentials, // missing, of the other variant, unknown user or wrong password
        Missing,     // a required part is absent (or empty)
        WrongValue,
    };
    TReason reason = Passed;
    QString name; // the part concerned
    int code = 0; // error code for answers that carry one
    QString text; // the server's message

    bool refused() const { return reason != Passed; }
    QString ReasonName() const;
};

using TRefuser = std::function<TAnswer(const TRefusal&)>;

struct TEnvelope
{
    QString request; // handler name
    TCredentials credentials = TCredentials::None;
    QList<TRequirement> requirements;
    TRefuser refuse; // empty: "400 Bad Request"
};

// The envelope of a request by handler name; null for an unknown name.
const TEnvelope* RequestEnvelope(const QString& request);
// Every request the client sends, in the order of the request table.
const QList<TEnvelope>& RequestTable();

// Checks `request` against `envelope`; when it passes and the envelope asks
// for credentials, `account` is the account they belong to.
TRefusal CheckEnvelope(const TServer& server, const TEnvelope& envelope, const TRequest& request,
                       const TAccount*& account);

} // namespace standin
