/*
 * Adds letters to the basket the way the one-off form does. Vstup builds the form's input from a
 * TCliDopis, filling in address-book entries, cutting fields to the form's lengths, and choosing
 * the country and the postage type. Pridej then has TJednorazovePodani check and store the letter.
 * The required order is: ZacniDavku takes the batch lock, Pridej runs for each letter, Davka runs
 * the XML batch over the stored keys, and UzavriDavku reports which keys really reached the
 * basket. PridejHromadne reads the whole CSV file before taking the lock, so errors in the header
 * or rows stop it before anything is stored.
 */
#include "cli/CliLetters.h"

#include "addresses/AddressStore.h"
#include "addresses/ImportFile.h"
#include "cli/CliSession.h"
#include "core/DatModule.h"
#include "db/SqlDataModule.h"
#include "letters/KosikPolozky.h"
#include "letters/VelmoraXml.h"
#include "letters/Vyplatne.h"
#include "letters/XMLAllProcess.h"
#include "letters/ZamekDavky.h"
#include "platform/FileUtils.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

using namespace kres::letters;

namespace kres::cli {

namespace {

// The text a field of the form would hold: cut where the field stops.
QString Pole(const QString& text, int delka, const QString& nazev, TCliVystup& out, const QString& kde)
{
    if (delka <= 0 || text.size() <= delka)
        return text;
    out.Poznamka(QStringLiteral("%1%2 cut to %3 characters").arg(kde, nazev).arg(delka));
    return text.left(delka);
}

QStringList Adresat(const TAdresaPole& a, TCliVystup& out, const QString& kde)
{
    // The list's order is the order of the form's recipient fields. Only the recipient has a
    // salutation; the sender list has seven fields.
    const TDelkyPoli& d = kDelkyAdresata;
    return {Pole(a.osloveni, d[spOsloveni], QStringLiteral("salutation"), out, kde),
            Pole(a.firma, d[spFirma], QStringLiteral("company"), out, kde),
            Pole(a.osoba, d[spOsoba], QStringLiteral("person"), out, kde),
            Pole(a.ulice, d[spUlice], QStringLiteral("street"), out, kde),
            Pole(a.cp, d[spCp], QStringLiteral("house_no"), out, kde),
            Pole(a.co, d[spCo], QStringLiteral("orientation_no"), out, kde),
            Pole(a.obec, d[spObec], QStringLiteral("town"), out, kde),
            Pole(a.psc, d[spPsc], QStringLiteral("postcode"), out, kde)};
}

QStringList Odesilatel(const TAdresaPole& a, TCliVystup& out, const QString& kde)
{
    // This uses the sender's own length table, so the same text may be cut at a different length
    // than for a recipient.
    const TDelkyPoli& d = kDelkyOdesilatele;
    return {Pole(a.firma, d[spFirma], QStringLiteral("sender company"), out, kde),
            Pole(a.osoba, d[spOsoba], QStringLiteral("sender person"), out, kde),
            Pole(a.ulice, d[spUlice], QStringLiteral("sender street"), out, kde),
            Pole(a.cp, d[spCp], QStringLiteral("sender house_no"), out, kde),
            Pole(a.co, d[spCo], QStringLiteral("sender orientation_no"), out, kde),
            Pole(a.obec, d[spObec], QStringLiteral("sender town"), out, kde),
            Pole(a.psc, d[spPsc], QStringLiteral("sender postcode"), out, kde)};
}

} // namespace

TCliLetters::TCliLetters(TDatModule& dm, TSqlDataModule& sql, TCliVystup& out)
    : m_dm(dm), m_sql(sql), m_out(out)
{
    // The country list is loaded once per object. When loading throws, the list falls back to a
    // single entry, the home country, so Vstup and Vyplatne still have a first entry to use.
    try {
        m_staty = kres::addr::NactiISOStaty(m_sql.FDCon());
    } catch (const std::exception& e) {
        // As the form: the home country alone.
        TSqlDataModule::ErrLog(&e, QStringLiteral("kresvolin-cli"));
        m_staty = {DomaciStat()};
    }
}

bool TCliLetters::Vstup(const TCliDopis& d, TJednorazovyVstup& v, QString& chyba)
{
    // A book id, when given, replaces every inline field with the stored entry. An id the book
    // lacks stops the letter with a message and returns false.
    TAdresaPole adr = d.adresat;
    if (d.adresatId) {
        const std::optional<TAdresaPole> z = kres::addr::NactiAdresata(m_sql.FDCon(), *d.adresatId);
        if (!z) {
            chyba = QStringLiteral("No recipient %1 in the address book.").arg(*d.adresatId);
            return false;
        }
        adr = *z;
    }
    TAdresaPole ods = d.odesilatel;
    if (d.odesilatelId) {
        const std::optional<TAdresaPole> z =
            kres::addr::NactiZaznam(m_sql.FDCon(), TAdresar::Odesilatele, *d.odesilatelId);
        if (!z) {
            chyba = QStringLiteral("No sender %1 in the address book.").arg(*d.odesilatelId);
            return false;
        }
        ods = *z;
    }
    v.carovyKod = Pole(d.carovyKod, kDelkaCarovehoKodu, QStringLiteral("barcode"), m_out, m_kde);
    v.obalkaC4 = d.obalkaC4;
    v.odesilatel = Odesilatel(ods, m_out, m_kde);
    v.adresat = Adresat(adr, m_out, m_kde);
    // The country list of the form: the home country first; a code it does not
    // list leaves nothing selected, as an empty choice in the form does.
    const TISOStaty* stat = &m_staty.first();
    if (!adr.iso.trimmed().isEmpty()) {
        stat = nullptr;
        for (const TISOStaty& s : std::as_const(m_staty))
            if (s.iso.str().compare(adr.iso.trimmed(), Qt::CaseInsensitive) == 0) {
                stat = &s;
                break;
            }
    }
    v.statVybran = stat != nullptr;
    v.iso = stat ? stat->iso.str() : QString();
    // Only a postage type the form offers for the country can be chosen.
    v.vyplatne = nullptr;
    // The search walks the categories offered for the country (the home country when nothing is
    // selected) and, within each, the postage types, comparing each record's vTyp with the code.
    // Inside one category the last match is kept, and the search stops at the first category that
    // yields one. An unknown code leaves the pointer null, and Zkontroluj judges the input as it
    // does a form with no postage chosen.
    if (d.vyplatne) {
        const TISOStaty zeme = stat ? *stat : DomaciStat();
        for (const TListItem& k : KategorieProStat(m_sql, zeme)) {
            for (const TListItem& t : VyplatneProKategorii(m_sql, int(k.value), zeme)) {
                const TTypVyplatneho* z = VyplatneZaznam(m_sql, t.value);
                if (z && z->vTyp == *d.vyplatne)
                    v.vyplatne = z;
            }
            if (v.vyplatne)
                break;
        }
    }
    return true;
}

TCliVysledekDopisu TCliLetters::Pridej(const TCliDopis& d)
{
    TCliVysledekDopisu r;
    TJednorazovePodani podani;
    // The print mode and the files are set first, because Zkontroluj checks them together with the
    // input.
    podani.NastavTisk(d.tisk);
    for (const QString& f : d.pdf)
        podani.PridejSoubor(f);
    TJednorazovyVstup v;
    if (!Vstup(d, v, r.zprava))
        return r;
    // File errors are gathered here but are kept in the result only when the check below fails.
    for (const TPDFPrilohy& s : std::as_const(podani.soubory))
        if (!s.Platny())
            r.soubory << s.cFileName.str() + QStringLiteral(": ") + s.aPDFErrorMessage.str();
    const TKontrolaPolozky k = podani.Zkontroluj(v);
    if (!k.ok) {
        r.zprava = k.zprava;
        return r;
    }
    // The check passed, so the per-file notes are dropped.
    r.soubory.clear();
    QString chyba;
    if (!podani.Uloz(m_sql.FDCon(), v, m_dm.dataApl, r.key, chyba)) {
        r.chybaDb = true;
        r.zprava = QStringLiteral("Chyba při ukládání do DB: ") + chyba;
        // A database failure clears the key, so a failed letter never carries a key that the batch
        // could pick up.
        r.key.clear();
        return r;
    }
    r.ok = true;
    return r;
}

bool TCliLetters::ZacniDavku(TZamekDavky& zamek)
{
    if (!zamek.Zacni(m_sql.FDCon(), m_dm.DataDir())) {
        m_out.Chyba(zamek.Chyba());
        return false;
    }
    return true;
}

bool TCliLetters::Davka(const QStringList& keys)
{
    // No keys means there is nothing to write: the batch is not started and the call succeeds.
    if (keys.isEmpty())
        return true;
    TXMLAllProcess davka(m_sql, {CestaSablony(m_dm.AppDir()), m_dm.DataDir(), m_dm.LogoDir()});
    davka.ListXML() = keys;
    QString chyba;
    QEventLoop loop;
    QObject::connect(&davka, &TWorkerOwner::Progress, &loop,
                     [&](qint64 i) { m_out.Prubeh(QStringLiteral("XML"), i + 1, keys.size()); });
    QObject::connect(&davka, &TWorkerOwner::ErrorReported, &loop, [&](const QString& t) { chyba = t; });
    QObject::connect(&davka, &TWorkerOwner::ThreadFinished, &loop, &QEventLoop::quit);
    davka.Start();
    loop.exec();
    // The last reported error is kept. Either that error or a state other than dtsFinished makes
    // the batch fail, even when the worker reached its end.
    if (davka.State() != dtsFinished || !chyba.isEmpty()) {
        m_out.Chyba(QStringLiteral("Zpracování zásilek: ") +
                    (chyba.isEmpty() ? QStringLiteral("the batch did not finish") : chyba));
        return false;
    }
    return true;
}

void TCliLetters::VypisKosik()
{
    const QList<TKosikData> kosik = NactiKosik(m_sql.FDCon(), m_dm.dataApl.User.str());
    int chybnych = 0;
    QJsonArray polozky;
    for (const TKosikData& k : kosik) {
        // The count of faulty items is shown only when it is non-zero, for example "Počet zásilek:
        // 5 (chybných: 2)".
        chybnych += k.Chybna() ? 1 : 0;
        polozky.append(QJsonObject{{QStringLiteral("key"), k.pFileName},
                                   {QStringLiteral("pdf"), k.pPDFSoubor},
                                   {QStringLiteral("postage"), k.pTypVyplatneho},
                                   {QStringLiteral("sheets"), k.pListu},
                                   {QStringLiteral("pages"), k.pStran},
                                   {QStringLiteral("errorCode"), k.pCodeError},
                                   {QStringLiteral("error"), k.pError}});
    }
    m_out.Radek(QStringLiteral("Počet zásilek: %1").arg(kosik.size()) +
                (chybnych ? QStringLiteral(" (chybných: %1)").arg(chybnych) : QString()));
    m_out.Hodnota(QStringLiteral("basket"), polozky);
}

int TCliLetters::PridejJeden(const TCliDopis& d)
{
    // The prefix is cleared so that cut-field notes for a single letter carry no line number.
    m_kde.clear();
    TZamekDavky zamek(m_dm.DataDir());
    if (!ZacniDavku(zamek))
        return kDatabaze;
    const TCliVysledekDopisu r = Pridej(d);
    if (!r.ok) {
        for (const QString& s : r.soubory)
            m_out.Chyba(s);
        m_out.Chyba(r.zprava);
        return r.chybaDb ? kDatabaze : kKontroly;
    }
    // The batch is closed even when the XML batch failed, so the lock's cleanup and the read-back
    // of the written keys always run.
    const bool davka = Davka({r.key});
    const TKonecDavky konec = UzavriDavku(m_sql.FDCon(), m_dm.DataDir(), {r.key});
    if (!konec.chyba.isEmpty())
        m_out.Chyba(QStringLiteral("Chyba při ukládání do DB: ") + konec.chyba);
    // A close error gives kDatabaze. Otherwise a failed batch, or a key not written, gives
    // kKontroly.
    if (!davka || !konec.nezapsane.isEmpty())
        return konec.chyba.isEmpty() ? kKontroly : kDatabaze;
    m_out.Radek(QStringLiteral("Přidáno do košíku: ") + r.key);
    m_out.Hodnota(QStringLiteral("added"), QJsonArray{r.key});
    VypisKosik();
    return kHotovo;
}

int TCliLetters::Vyplatne(const QString& iso)
{
    const TISOStaty* stat = &m_staty.first();
    // Unlike Vstup, this loop does not break, so among several case-insensitive matches the last
    // one is used. An empty code means the first entry.
    if (!iso.trimmed().isEmpty()) {
        stat = nullptr;
        for (const TISOStaty& s : std::as_const(m_staty))
            if (s.iso.str().compare(iso.trimmed(), Qt::CaseInsensitive) == 0)
                stat = &s;
    }
    if (!stat) {
        m_out.Chyba(QStringLiteral("--country: unknown country code ") + iso);
        return kPouziti;
    }
    QJsonArray a;
    for (const TListItem& k : KategorieProStat(m_sql, *stat))
        for (const TListItem& t : VyplatneProKategorii(m_sql, int(k.value), *stat)) {
            const TTypVyplatneho* z = VyplatneZaznam(m_sql, t.value);
            if (!z)
                continue;
            // Each row is tab-separated as code, category, text, so a script can pick the code
            // that the postage option expects.
            m_out.Radek(QStringLiteral("%1\t%2\t%3").arg(z->vTyp).arg(k.text, t.text));
            a.append(QJsonObject{{QStringLiteral("postage"), z->vTyp},
                                 {QStringLiteral("category"), k.text},
                                 {QStringLiteral("text"), t.text}});
        }
    m_out.Hodnota(QStringLiteral("postage"), a);
    return kHotovo;
}

const QStringList& TCliLetters::SloupceCsv()
{
    // Header names are compared with this list after being trimmed and lowercased, so " PDF " is
    // accepted as "pdf".
    static const QStringList s = {
        QStringLiteral("pdf"),      QStringLiteral("recipient_id"),   QStringLiteral("salutation"),
        QStringLiteral("company"),  QStringLiteral("person"),         QStringLiteral("street"),
        QStringLiteral("house_no"), QStringLiteral("orientation_no"), QStringLiteral("town"),
        QStringLiteral("postcode"), QStringLiteral("country"),        QStringLiteral("sender_id"),
        QStringLiteral("postage"),  QStringLiteral("barcode"),        QStringLiteral("c4"),
    };
    return s;
}

int TCliLetters::PridejHromadne(const QString& csv, const QString& pdfDir, const TCliDopis& vychozi)
{
    // The file, the folder and the decoding are all checked before any parsing; each of these
    // fails with kPouziti.
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly)) {
        m_out.Chyba(QStringLiteral("--csv: cannot read ") + csv);
        return kPouziti;
    }
    if (!QFileInfo(pdfDir).isDir()) {
        m_out.Chyba(QStringLiteral("--pdf-dir: no such folder: ") + pdfDir);
        return kPouziti;
    }
    const kres::addr::TImportniText text = kres::addr::DekodujImportniSoubor(f.readAll());
    if (!text.chyba.isEmpty()) {
        m_out.Chyba(QStringLiteral("--csv: ") + text.chyba);
        return kPouziti;
    }
    QHash<QString, int> sloupce;
    int hlavicka = 0;
    QList<TCliDopis> dopisy;
    QList<int> radky;
    bool chyby = false;
    auto chybaRadku = [&](int radek, const QString& zprava) {
        m_out.Chyba(QStringLiteral("line %1: %2").arg(radek).arg(zprava));
        chyby = true;
    };
    for (const kres::addr::TImportniRadek& r : text.radky) {
        // Blank lines are skipped unless decoding flagged them, in which case the error is
        // reported.
        if (r.text.trimmed().isEmpty() && r.chyba.isEmpty())
            continue;
        if (!r.chyba.isEmpty()) {
            chybaRadku(r.cislo, r.chyba);
            continue;
        }
        const QStringList pole = kres::addr::RozdelRadek(r.text).pole;
        // The first non-blank line that decoded cleanly is the header. An unknown column stops the
        // whole run. When a name appears twice, the later index wins, because insert overwrites.
        if (!hlavicka) {
            hlavicka = r.cislo;
            for (int i = 0; i < pole.size(); ++i) {
                const QString n = pole[i].trimmed().toLower();
                if (!SloupceCsv().contains(n)) {
                    m_out.Chyba(QStringLiteral("--csv: line %1: unknown column \"%2\" (columns: %3)")
                                    .arg(r.cislo)
                                    .arg(pole[i], SloupceCsv().join(QStringLiteral(", "))));
                    return kPouziti;
                }
                sloupce.insert(n, i);
            }
            if (!sloupce.contains(QStringLiteral("pdf"))) {
                m_out.Chyba(QStringLiteral("--csv: the header line has no \"pdf\" column"));
                return kPouziti;
            }
            continue;
        }
        // A missing column, or a row shorter than the header, reads as an empty value.
        auto hodnota = [&](const char* n) {
            const int i = sloupce.value(QLatin1String(n), -1);
            return i >= 0 && i < pole.size() ? pole[i].trimmed() : QString();
        };
        TCliDopis d = vychozi;
        // The defaults' files are never used; each row names its own files, and a row without any
        // is left to the form's check.
        d.pdf.clear();
        bool ok = true;
        const int pdfSloupec = sloupce.value(QStringLiteral("pdf"), -1);
        const QString pdfPole = pdfSloupec >= 0 && pdfSloupec < pole.size() ? pole[pdfSloupec] : QString();
        // The pdf cell holds file names separated by '|'. For example, "a.pdf| b.pdf " gives
        // "a.pdf" and " b.pdf ", and the latter is trimmed unless a file named " b.pdf " exists.
        // An empty path from FileInFolder means the name points outside the folder. The first bad
        // name rejects the row.
        for (const QString& zapsano : pdfPole.split(u'|', Qt::SkipEmptyParts)) {
            if (zapsano.trimmed().isEmpty())
                continue;
            // A name may begin or end with a space; only when no file has the
            // name as written is the spacing around it taken for padding.
            const QString nazev = QFileInfo(kres::platform::FileInFolder(pdfDir, zapsano)).isFile()
                                      ? zapsano
                                      : zapsano.trimmed();
            const QString cesta = kres::platform::FileInFolder(pdfDir, nazev);
            if (cesta.isEmpty()) {
                chybaRadku(r.cislo, QStringLiteral("\"%1\" is no file name inside --pdf-dir").arg(nazev));
                ok = false;
                break;
            }
            if (!QFileInfo(cesta).isFile()) {
                chybaRadku(r.cislo, QStringLiteral("no such file in --pdf-dir: ") + nazev);
                ok = false;
                break;
            }
            d.pdf << cesta;
        }
        // An empty cell keeps the default value; text that is not a number rejects the row. The
        // three ids are read in order, and reading stops at the first bad one.
        auto cislo = [&](const char* n, std::optional<qint64>& cil) {
            const QString t = hodnota(n);
            if (t.isEmpty())
                return;
            bool jeCislo = false;
            const qint64 v = t.toLongLong(&jeCislo);
            if (!jeCislo) {
                chybaRadku(r.cislo, QStringLiteral("%1 \"%2\" is no number").arg(QLatin1String(n), t));
                ok = false;
                return;
            }
            cil = v;
        };
        if (ok)
            cislo("recipient_id", d.adresatId);
        if (ok)
            cislo("sender_id", d.odesilatelId);
        if (ok)
            cislo("postage", d.vyplatne);
        if (!ok)
            continue;
        // A non-empty recipient_id clears the default inline recipient. Otherwise any id is
        // dropped and the recipient comes from the row's columns, with absent columns giving empty
        // fields, so the defaults' recipient is never used. The sender keeps its default unless
        // sender_id is given.
        if (sloupce.contains(QStringLiteral("recipient_id")) && !hodnota("recipient_id").isEmpty())
            d.adresat = {};
        else
            d.adresatId.reset();
        if (!d.adresatId) {
            d.adresat.osloveni = hodnota("salutation");
            d.adresat.firma = hodnota("company");
            d.adresat.osoba = hodnota("person");
            d.adresat.ulice = hodnota("street");
            d.adresat.cp = hodnota("house_no");
            d.adresat.co = hodnota("orientation_no");
            d.adresat.obec = hodnota("town");
            d.adresat.psc = hodnota("postcode");
            d.adresat.iso = hodnota("country");
        }
        // The barcode and C4 values override the defaults only when their columns exist; C4 is
        // true only for exactly "1".
        if (sloupce.contains(QStringLiteral("barcode")))
            d.carovyKod = hodnota("barcode");
        if (sloupce.contains(QStringLiteral("c4")))
            d.obalkaC4 = hodnota("c4") == QLatin1String("1");
        dopisy << d;
        radky << r.cislo;
    }
    // A file with no usable line, for example an empty one, has no header and stops the run here.
    if (!hlavicka) {
        m_out.Chyba(QStringLiteral("--csv: the file has no header line"));
        return kPouziti;
    }

    // The lock is taken only now, after every row has been parsed.
    TZamekDavky zamek(m_dm.DataDir());
    if (!ZacniDavku(zamek))
        return kDatabaze;
    QStringList keys;
    QList<int> radkyKlicu;
    QJsonArray pridane;
    QJsonArray odmitnute;
    bool chybaDb = false;
    for (int i = 0; i < dopisy.size(); ++i) {
        // Notes from cut fields carry the row's line number while that row is being stored.
        m_kde = QStringLiteral("line %1: ").arg(radky[i]);
        m_out.Prubeh(QStringLiteral("letters"), i + 1, dopisy.size());
        const TCliVysledekDopisu r = Pridej(dopisy[i]);
        if (r.ok) {
            keys << r.key;
            radkyKlicu << radky[i];
            continue;
        }
        for (const QString& s : r.soubory)
            chybaRadku(radky[i], s);
        chybaRadku(radky[i], r.zprava);
        chybaDb = chybaDb || r.chybaDb;
        odmitnute.append(QJsonObject{{QStringLiteral("line"), radky[i]},
                                     {QStringLiteral("message"), r.zprava},
                                     {QStringLiteral("files"), QJsonArray::fromStringList(r.soubory)}});
    }
    m_kde.clear();
    const bool davka = Davka(keys);
    // What reached the basket, read back: an interrupted batch leaves the rest out, and nothing behind.
    const TKonecDavky konec = UzavriDavku(m_sql.FDCon(), m_dm.DataDir(), keys);
    for (int i = 0; i < keys.size(); ++i) {
        if (konec.zapsane.contains(keys[i])) {
            pridane.append(
                QJsonObject{{QStringLiteral("line"), radkyKlicu[i]}, {QStringLiteral("key"), keys[i]}});
            continue;
        }
        const QString zprava = QStringLiteral("nepřidáno: příprava zásilek do košíku skončila dříve");
        chybaRadku(radkyKlicu[i], zprava);
        odmitnute.append(QJsonObject{{QStringLiteral("line"), radkyKlicu[i]},
                                     {QStringLiteral("message"), zprava},
                                     {QStringLiteral("files"), QJsonArray()}});
    }
    if (!konec.chyba.isEmpty()) {
        m_out.Chyba(QStringLiteral("Chyba při ukládání do DB: ") + konec.chyba);
        chybaDb = true;
    }
    // The second number counts the rows that parsed cleanly; rows rejected while parsing are not
    // included in it.
    m_out.Radek(QStringLiteral("Přidáno do košíku: %1 z %2").arg(konec.zapsane.size()).arg(dopisy.size()));
    m_out.Hodnota(QStringLiteral("added"), pridane);
    m_out.Hodnota(QStringLiteral("refused"), odmitnute);
    VypisKosik();
    // The exit codes take precedence in this order: kDatabaze, then kKontroly, then kHotovo.
    if (chybaDb)
        return kDatabaze;
    return chyby || !davka ? kKontroly : kHotovo;
}

} // namespace kres::cli
