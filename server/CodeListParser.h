#pragma once
// Reading of the server's address list and code lists, apart from their
// download: each answer becomes the values or statements its table gets.
// Every function takes the answer as it came and refuses what it cannot use
// with a Czech message; nothing of a refused answer is kept.
#include "server/XmlAnswerReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

struct TDataNastaveni;

namespace kres::server {

// A statement with its values bound by position.
struct TBoundSql
{
    QString sql;
    QVariantList values;
};

// Address list: every known key found sets its address in `n`; keys that are
// missing keep theirs. False with `error` when the answer cannot be read.
bool CtiUrlSeznam(const QByteArray& data, TDataNastaveni& n, QString& error,
                  const TCancelled& cancelled = {});

// Postage types as "DELETE FROM typvyplatneho" and one INSERT per type, with
// the columns of database version `versionDb` (190 for "1_90").
bool CtiPostovne(const QByteArray& data, int versionDb, QList<TBoundSql>& statements, QString& error,
                 const TCancelled& cancelled = {});

// Countries as "DELETE FROM staty" and one INSERT per country.
bool CtiStaty(const QByteArray& data, QList<TBoundSql>& statements, QString& error,
              const TCancelled& cancelled = {});

// News as "DELETE FROM aktuality", the hash and changed marker of
// `nastaveni` and one INSERT per news item. `storedHash` is asked for the
// hash kept so far when the answer carries one.
bool CtiAktuality(const QByteArray& data, const std::function<QString()>& storedHash,
                  QList<TBoundSql>& statements, QString& error, const TCancelled& cancelled = {});

// Codes of the standard hybrid orders.
bool CtiStandZak(const QByteArray& data, QStringList& codes, QString& error,
                 const TCancelled& cancelled = {});

} // namespace kres::server
