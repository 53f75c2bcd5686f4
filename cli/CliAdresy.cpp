/*
 * Imports an address file from the command line by running a TImportOwner worker under a local
 * event loop that ends on its ThreadFinished. Progress, messages and error states from the worker
 * are passed to the TCliVystup as they come; the summary is printed as one line and as named
 * values, and the outcome becomes an exit code.
 */
#include "cli/CliAdresy.h"

#include "addresses/ImportDB.h"
#include "cli/CliSession.h"
#include "core/DatModule.h"
#include "db/SqlDataModule.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>

namespace kres::cli {

TCliAdresy::TCliAdresy(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out)
    : m_dm(dm), m_sql(sql), m_out(out)
{
}

int TCliAdresy::Import(const QString& soubor, bool odesilatele, std::optional<bool> prepsat)
{
    // A missing path or a directory is a usage error, caught before any import starts.
    if (!QFileInfo(soubor).isFile()) {
        m_out.Chyba(QStringLiteral("no such file: ") + soubor);
        return kPouziti;
    }
    TImportParametry p;
    p.soubor = soubor;
    p.tabulka = odesilatele ? QStringLiteral("odesilatele") : QStringLiteral("adresati");
    p.db = m_sql.ConnectionDef(true);
    // Duplicate checking is on whenever prepsat was given at all, otherwise as the settings say;
    // prepsat true answers every duplicate question AnoVsem, false or absent NeVsem.
    p.duplicita = prepsat.has_value() || m_dm.dataNastaveni.Duplicita;
    const TOdpovedDuplicity odpoved =
        prepsat.value_or(false) ? TOdpovedDuplicity::AnoVsem : TOdpovedDuplicity::NeVsem;
    TImportOwner owner;
    owner.SetParametry(p);
    owner.SetResitel([odpoved](const TDotazDuplicity&) { return odpoved; });
    QEventLoop loop;
    qint64 max = 0;
    QString selhani;
    QObject::connect(&owner, &TImportOwner::ProgressMax, &loop, [&](qint64 m) { max = m; });
    QObject::connect(&owner, &TImportOwner::Progress, &loop,
                     [&](qint64 v) { m_out.Prubeh(QStringLiteral("lines"), v, max); });
    QObject::connect(&owner, &TImportOwner::Zprava, &loop,
                     [&](int, const QString& text) { m_out.Chyba(text); });
    QObject::connect(&owner, &TImportOwner::SetStav, &loop, [&](int typ, const QString& text) {
        // Only non-empty siChyba texts are kept; the last one decides the file-or-database choice
        // below.
        if (typ == siChyba && !text.isEmpty()) {
            selhani = text;
            m_out.Chyba(text);
        }
    });
    QObject::connect(&owner, &TWorkerOwner::ThreadFinished, &loop, &QEventLoop::quit);
    owner.Start();
    loop.exec();
    const TImportSouhrn& s = owner.Souhrn();
    m_out.Radek(
        QStringLiteral("Počet záznamů: %1, naimportováno: %2 (vloženo %3, přepsáno %4), duplicit: %5, "
                       "chyb: %6")
            .arg(s.radku)
            .arg(s.Naimportovano())
            .arg(s.vlozeno)
            .arg(s.aktualizovano)
            .arg(s.duplicit)
            .arg(s.chyb));
    m_out.Hodnota(QStringLiteral("lines"), s.radku);
    m_out.Hodnota(QStringLiteral("inserted"), s.vlozeno);
    m_out.Hodnota(QStringLiteral("overwritten"), s.aktualizovano);
    m_out.Hodnota(QStringLiteral("duplicates"), s.duplicit);
    m_out.Hodnota(QStringLiteral("lineErrors"), s.chyb);
    if (s.selhalo || owner.State() == dtsFailed) {
        // Before the first line was written it is the file (its structure, its
        // encoding); from then on, or without a connection, the database.
        const bool soubor = s.posledniRadek == 0 && !selhani.contains(QStringLiteral("databáz"));
        return soubor ? kKontroly : kDatabaze;
    }
    // A run that did not fail but had line errors still returns kKontroly.
    return s.chyb ? kKontroly : kHotovo;
}

} // namespace kres::cli
