#include "addresses/ImportDB.h"

#include "addresses/ImportFile.h"
#include "core/Logging.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QVariantList>

#include <optional>

using namespace kres::addr;

namespace {

// Messages beyond this many are only counted: the window stays usable
// with a file full of bad lines.
constexpr int kMaxZprav = 500;

struct TKlice
{
    QHash<QString, qint64> firma;
    QHash<QString, qint64> osoba;
};

// Every firm and person of the book with the lowest id holding it. An
// in-memory set makes the duplicate search independent of indexes on the
// table; it reflects the book as it was when the import began.
TKlice nactiKlice(TDbConnection& conn, TAdresar adresar)
{
    TKlice k;
    TDbStatement st(
        conn, adresar == TAdresar::Adresati
                  ? QStringLiteral("SELECT adresati_id, firma, osoba FROM adresati ORDER BY adresati_id")
                  : QStringLiteral("SELECT odesilatele_id, firma, osoba FROM odesilatele "
                                   "ORDER BY odesilatele_id"));
    while (st.Step()) {
        const qint64 id = st.Int(0);
        if (!st.IsNull(1)) {
            const QString f = st.Text(1);
            if (!k.firma.contains(f))
                k.firma.insert(f, id);
        }
        if (!st.IsNull(2)) {
            const QString o = st.Text(2);
            if (!k.osoba.contains(o))
                k.osoba.insert(o, id);
        }
    }
    return k;
}

std::optional<TAdresaPole> nactiAktualni(TDbConnection& conn, TAdresar adresar, qint64 id)
{
    TDbStatement st(conn,
                    adresar == TAdresar::Adresati
                        ? QStringLiteral("SELECT osloveni, firma, osoba, ulice, obec, cp, co, psc, "
                                         "iso,adresati_id FROM adresati WHERE adresati_id = :id")
                        : QStringLiteral("SELECT osloveni, firma, osoba, ulice, obec, cp, co, "
                                         "psc,odesilatele_id FROM odesilatele WHERE odesilatele_id = :id"));
    st.Bind(QStringLiteral(":id"), id);
    if (!st.Step())
        return std::nullopt;
    TAdresaPole p;
    p.osloveni = st.Text(0);
    p.firma = st.Text(1);
    p.osoba = st.Text(2);
    p.ulice = st.Text(3);
    p.obec = st.Text(4);
    p.cp = st.Text(5);
    p.co = st.Text(6);
    p.psc = st.Text(7);
    if (adresar == TAdresar::Adresati)
        p.iso = st.Text(8);
    return p;
}

} // namespace

TImportDB::TImportDB(const TImportParametry& p, QObject* uiKontext, TResitelDuplicit resitel, QObject* parent)
    : TWorkerThread(parent), FParams(p), m_uiKontext(uiKontext), m_resitel(std::move(resitel))
{
}

TOdpovedDuplicity TImportDB::zeptejSe(const TDotazDuplicity& d)
{
    TOdpovedDuplicity odpoved = TOdpovedDuplicity::Ne;
    if (!m_resitel || !m_uiKontext)
        return odpoved;
    CallBlocking(m_uiKontext, [&]() {
        // A stop requested meanwhile must not wait for a dialog.
        if (!IsStopRequested())
            odpoved = m_resitel(d);
    });
    return odpoved;
}

void TImportDB::Execute()
{
    TImportSouhrn s;
    SetState(dtsPreparing);
    int zprav = 0;
    auto zprava = [&](int radek, const QString& text) {
        if (++zprav <= kMaxZprav)
            Q_EMIT Zprava(radek, text);
    };
    auto konec = [&](TThreadState stav) {
        if (zprav > kMaxZprav)
            Q_EMIT Zprava(0, QStringLiteral("Dalších %1 zpráv se nezobrazuje.").arg(zprav - kMaxZprav));
        Q_EMIT Dokonceno(s);
        SetState(stav);
    };
    auto fatalni = [&](const QString& text) {
        Q_EMIT SetStav(siChyba, text);
        GetLog().Warning(kres::logtags::BRELK, QStringLiteral("Import adres: ") + text);
        s.selhalo = true;
        konec(dtsFailed);
    };

    const TAdresar adresar = AdresarZTabulky(FParams.tabulka);
    QByteArray data;
    {
        QFile f(FParams.soubor);
        if (!f.open(QIODevice::ReadOnly))
            return fatalni(QStringLiteral("Nepodařilo se otevřít soubor"));
        data = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return fatalni(QStringLiteral("Nepodařilo se otevřít soubor"));
    }
    const TImportniText text = DekodujImportniSoubor(data);
    data.clear();
    if (!text.chyba.isEmpty())
        return fatalni(text.chyba);
    if (text.radky.isEmpty())
        return fatalni(QStringLiteral("Soubor je prázdný"));
    s.radku = int(text.radky.size());
    Q_EMIT SetStav(siPocetZaznamu, QString::number(s.radku));
    Q_EMIT ProgressMax(s.radku);

    // The structure of every line is checked first: such an error writes nothing at all.
    for (const TImportniRadek& r : text.radky) {
        if ((r.cislo & 1023) == 0 && !CheckPoint()) {
            s.preruseno = true;
            zprava(r.cislo, QStringLiteral("Import přerušen při kontrole souboru, nic nebylo zapsáno."));
            return konec(dtsAborted);
        }
        const QString chyba = ChybaStruktury(r);
        if (!chyba.isEmpty())
            return fatalni(chyba);
    }

    TDbConnection conn;
    TKlice klice;
    qint64 dalsiIdOdesilatele = 1;
    try {
        conn.Open(FParams.db);
        if (FParams.duplicita)
            klice = nactiKlice(conn, adresar);
        if (adresar == TAdresar::Odesilatele) {
            TDbStatement st(conn, QStringLiteral("SELECT MAX(odesilatele_id) FROM odesilatele"));
            if (st.Step() && !st.IsNull(0))
                dalsiIdOdesilatele = st.Int(0) + 1;
        }
    } catch (const TDbError& e) {
        return fatalni(QStringLiteral("Nepodařilo se připojit k databázi: ") + e.Message());
    }

    SetState(dtsProcess);
    // Counts of the open transaction: taken back when the engine drops it.
    int vlozenoVDavce = 0;
    int aktualizovanoVDavce = 0;
    int prvniRadekDavky = 0;
    try {
        const bool adr = adresar == TAdresar::Adresati;
        TDbStatement vloz(
            conn, adr ? QStringLiteral("INSERT INTO adresati (osloveni, firma, osoba, ulice, cp, co, "
                                       "obec, psc, iso) VALUES (?,?,?,?,?,?,?,?,?)")
                      : QStringLiteral("INSERT INTO odesilatele (odesilatele_id, firma, osoba, ulice, "
                                       "cp, co, obec, psc) VALUES (?,?,?,?,?,?,?,?)"));
        TDbStatement uprav(
            conn, adr ? QStringLiteral("UPDATE adresati SET osloveni = ?,firma = ?,osoba = ?,ulice = "
                                       "?,cp = ?,co = ?,obec = ?,psc = ?,iso = ? WHERE adresati_id = ?")
                      : QStringLiteral("UPDATE odesilatele SET firma = ?,osoba = ?,ulice = ?,cp = ?,"
                                       "co = ?,obec = ?,psc = ? WHERE odesilatele_id = ?"));

        std::optional<TDbTransaction> tr;
        int vDavce = 0;
        QElapsedTimer davkaOd;
        QElapsedTimer hlaseni;
        hlaseni.start();
        std::optional<TOdpovedDuplicity> provsechny;

        auto nahlas = [&](int radek) {
            Q_EMIT Progress(radek);
            Q_EMIT SetStav(siNaimportovano, QString::number(s.Naimportovano()));
            hlaseni.restart();
        };
        // Lines of a batch the engine threw away are reported, never counted as stored.
        auto ztracenaDavka = [&](int radek, const QString& chyba) {
            s.vlozeno -= vlozenoVDavce;
            s.aktualizovano -= aktualizovanoVDavce;
            tr.reset();
            fatalni(
                QStringLiteral("Chyba při importu. Překontrolujte si strukturu souboru. Řádky %1–%2 nebyly "
                               "zapsány: %3")
                    .arg(prvniRadekDavky)
                    .arg(radek)
                    .arg(chyba));
        };
        auto potvrd = [&]() -> bool {
            if (!tr)
                return true;
            try {
                tr->Commit();
            } catch (const TDbError& e) {
                ztracenaDavka(s.posledniRadek, e.Message());
                return false;
            }
            tr.reset();
            vDavce = vlozenoVDavce = aktualizovanoVDavce = 0;
            prvniRadekDavky = 0;
            return true;
        };

        for (const TImportniRadek& radek : text.radky) {
            const int cislo = radek.cislo;
            if (!CheckPoint()) {
                s.preruseno = true;
                break;
            }
            const TKontrolaRadku k = KontrolaRadku(radek, adresar);
            if (k.druh == TKontrolaRadku::Prazdny) {
                s.posledniRadek = cislo;
                continue;
            }
            if (k.druh == TKontrolaRadku::Chyba || k.druh == TKontrolaRadku::Struktura) {
                ++s.chyb;
                zprava(cislo, k.zprava);
                Q_EMIT SetStav(siPocetChyb, QString::number(s.chyb));
                s.posledniRadek = cislo;
                continue;
            }
            for (const QString& v : k.varovani)
                zprava(cislo, v);

            qint64 existujici = 0;
            if (FParams.duplicita) {
                const TKlicDuplicity klic = KlicDuplicity(k.pole.firma, k.pole.osoba);
                existujici = (klic.podleFirmy ? klice.firma : klice.osoba).value(klic.hodnota, 0);
            }
            bool aktualizovat = false;
            if (existujici) {
                TOdpovedDuplicity odpoved = provsechny.value_or(TOdpovedDuplicity::Ne);
                std::optional<TAdresaPole> aktualni;
                if (!provsechny) {
                    aktualni = nactiAktualni(conn, adresar, existujici);
                } else {
                    TDbStatement st(
                        conn, adr ? QStringLiteral("SELECT 1 FROM adresati WHERE adresati_id = ?")
                                  : QStringLiteral("SELECT 1 FROM odesilatele WHERE odesilatele_id = ?"));
                    st.Bind(1, existujici);
                    if (st.Step())
                        aktualni = TAdresaPole{};
                }
                if (aktualni) {
                    ++s.duplicit;
                    Q_EMIT SetStav(siPocetDuplicit, QString::number(s.duplicit));
                    if (!provsechny) {
                        // Nobody else should wait on our write lock while the user thinks.
                        if (!potvrd())
                            return;
                        TDotazDuplicity d;
                        d.radek = cislo;
                        d.adresar = adresar;
                        d.importovany = k.pole;
                        d.aktualni = *aktualni;
                        nahlas(s.posledniRadek);
                        odpoved = zeptejSe(d);
                        if (odpoved == TOdpovedDuplicity::AnoVsem)
                            provsechny = TOdpovedDuplicity::Ano;
                        else if (odpoved == TOdpovedDuplicity::NeVsem)
                            provsechny = TOdpovedDuplicity::Ne;
                    }
                    aktualizovat = odpoved == TOdpovedDuplicity::Ano || odpoved == TOdpovedDuplicity::AnoVsem;
                    if (!aktualizovat) {
                        s.posledniRadek = cislo;
                        continue;
                    }
                }
            }

            if (!tr) {
                tr.emplace(conn);
                prvniRadekDavky = cislo;
                davkaOd.start();
            }
            const TAdresaPole& p = k.pole;
            try {
                if (aktualizovat) {
                    uprav.Reset();
                    QVariantList hodnoty;
                    if (adr)
                        hodnoty << p.osloveni;
                    hodnoty << p.firma << p.osoba << p.ulice << p.cp << p.co << p.obec
                            << (adr ? p.psc : p.psc.left(kSirkaPscOdesilateleUprava));
                    if (adr)
                        hodnoty << p.iso;
                    hodnoty << existujici;
                    for (int n = 0; n < hodnoty.size(); ++n)
                        uprav.Bind(n + 1, hodnoty[n]);
                    uprav.Execute();
                    ++s.aktualizovano;
                    ++aktualizovanoVDavce;
                    if (!adr && p.psc.size() > kSirkaPscOdesilateleUprava)
                        zprava(cislo, QStringLiteral(
                                          "Řádek %1: psč odesílatele se při přepsání zkracuje na %2 znaků.")
                                          .arg(cislo)
                                          .arg(kSirkaPscOdesilateleUprava));
                } else {
                    vloz.Reset();
                    QVariantList hodnoty;
                    if (adr)
                        hodnoty << p.osloveni;
                    else
                        hodnoty << dalsiIdOdesilatele;
                    hodnoty << p.firma << p.osoba << p.ulice << p.cp << p.co << p.obec << p.psc;
                    if (adr)
                        hodnoty << p.iso;
                    for (int n = 0; n < hodnoty.size(); ++n)
                        vloz.Bind(n + 1, hodnoty[n]);
                    vloz.Execute();
                    if (!adr)
                        ++dalsiIdOdesilatele;
                    ++s.vlozeno;
                    ++vlozenoVDavce;
                }
            } catch (const TDbError& e) {
                s.posledniRadek = cislo;
                if (!conn.InTransaction())
                    return ztracenaDavka(cislo, e.Message());
                // The engine undid this statement alone; the others go on.
                ++s.chyb;
                zprava(cislo, QStringLiteral(
                                  "Řádek %1: Chyba při importu. Překontrolujte si strukturu souboru. (%2)")
                                  .arg(cislo)
                                  .arg(e.Message()));
                Q_EMIT SetStav(siPocetChyb, QString::number(s.chyb));
            }
            s.posledniRadek = cislo;
            ++vDavce;
            if (vDavce >= FParams.davka || davkaOd.elapsed() >= FParams.davkaMs) {
                if (!potvrd())
                    return;
            }
            if (hlaseni.elapsed() >= 100)
                nahlas(cislo);
        }
        if (!potvrd())
            return;
        nahlas(s.posledniRadek);
    } catch (const TDbError& e) {
        // The open transaction went with the exception.
        s.vlozeno -= vlozenoVDavce;
        s.aktualizovano -= aktualizovanoVDavce;
        QString text = QStringLiteral("Chyba při importu: ") + e.Message();
        if (prvniRadekDavky)
            text += QStringLiteral(" Řádky od %1 nebyly zapsány.").arg(prvniRadekDavky);
        return fatalni(text);
    }

    if (s.preruseno)
        zprava(s.posledniRadek,
               QStringLiteral("Import přerušen po řádku %1; zapsané řádky v adresáři zůstávají.")
                   .arg(s.posledniRadek));
    Q_EMIT SetStav(siNaimportovano, QString::number(s.Naimportovano()));
    Q_EMIT SetStav(siPocetChyb, QString::number(s.chyb));
    Q_EMIT SetStav(siPocetDuplicit, QString::number(s.duplicit));
    GetLog().Info(kres::logtags::BRELK, QStringLiteral("Import adres %1: %2 řádků, vloženo %3, přepsáno %4, "
                                                       "duplicit %5, chyb %6%7")
                                            .arg(FParams.tabulka)
                                            .arg(s.radku)
                                            .arg(s.vlozeno)
                                            .arg(s.aktualizovano)
                                            .arg(s.duplicit)
                                            .arg(s.chyb)
                                            .arg(s.preruseno ? QStringLiteral(", přerušen") : QString()));
    konec(s.preruseno ? dtsAborted : dtsFinished);
}

// ---------------------------------------------------------------- owner

TImportOwner::TImportOwner(QObject* parent) : TWorkerOwner(parent)
{
    qRegisterMetaType<TImportSouhrn>();
}

TWorkerThread* TImportOwner::CreateWorker()
{
    m_souhrn = {};
    auto* w = new TImportDB(m_params, this, m_resitel);
    connect(w, &TImportDB::SetStav, this, &TImportOwner::SetStav);
    connect(w, &TImportDB::Zprava, this, &TImportOwner::Zprava);
    connect(w, &TImportDB::Dokonceno, this, [this](const TImportSouhrn& s) {
        m_souhrn = s;
        Q_EMIT Dokonceno(s);
    });
    return w;
}
