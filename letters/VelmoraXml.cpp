/*
 * Writes one XML document per letter item, named by its key, by streaming a template through
 * QXmlStreamReader into TXmlWriter and filling chosen elements from the item's velmora row.
 * Children of the document element are filled by name, the first poukazka and its address blocks
 * come from the pk_ columns, and soubory gets one child per brelk_soubory file carrying the file's
 * bytes in base64. A stack of frames records how each open element's children are treated. The
 * template is read and validated once per object; output goes to key.part and is renamed to the
 * key only after a complete, flushed write, and NastavStav records the item's processing state.
 */
#include "letters/VelmoraXml.h"

#include "db/SqlDataModule.h"
#include "db/Sqlite.h"
#include "xml/Base64Writer.h"
#include "xml/XmlWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

using kres::xml::TXmlWriter;

namespace kres::letters {

QString CestaSablony(const QString& appDir)
{
    QString dir = appDir;
    // An empty appDir leaves the path relative; otherwise exactly one slash joins the two parts.
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir + QStringLiteral("template/VelmoraNew.xml");
}

namespace {

// The item row as texts by column name (NULL as empty text).
using TRadek = QHash<QString, QString>;

// One file of the item; ods and adr hold the sender and recipient boxes as x, y, width, height.
struct TSoubor
{
    QString cesta;
    QString typtisku;
    QString ods[4];
    QString adr[4];
};

// Texts of the document element's children, by element name; the fields of
// the addresses only in their text modes.
std::optional<QString> HodnotaKorene(const QString& name, const TRadek& r)
{
    // Element name to column for children filled on every item; tiskpoukazky and adriso are the
    // names that differ from their columns.
    static const QHash<QString, QString> kVzdy = {
        {QStringLiteral("typvyplatneho"), QStringLiteral("typvyplatneho")},
        {QStringLiteral("typtisku"), QStringLiteral("typtisku")},
        {QStringLiteral("obalkac4"), QStringLiteral("obalkac4")},
        {QStringLiteral("tiskpoukazky"), QStringLiteral("poukazka")},
        {QStringLiteral("typods"), QStringLiteral("typods")},
        {QStringLiteral("typadr"), QStringLiteral("typadr")},
        {QStringLiteral("adriso"), QStringLiteral("adresat_iso")},
        {QStringLiteral("carovy_kod_adresata"), QStringLiteral("carovy_kod_adresata")},
    };
    static const QHash<QString, QString> kOds = {
        {QStringLiteral("odsfirma"), QStringLiteral("odesilatel_firma")},
        {QStringLiteral("odsosoba"), QStringLiteral("odesilatel_osoba")},
        {QStringLiteral("odsulice"), QStringLiteral("odesilatel_ulice")},
        {QStringLiteral("odscp"), QStringLiteral("odesilatel_cpop")},
        {QStringLiteral("odsco"), QStringLiteral("odesilatel_cori")},
        {QStringLiteral("odsobec"), QStringLiteral("odesilatel_obec")},
        {QStringLiteral("odspsc"), QStringLiteral("odesilatel_psc")},
    };
    static const QHash<QString, QString> kAdr = {
        {QStringLiteral("adrosloveni"), QStringLiteral("adresat_osloveni")},
        {QStringLiteral("adrfirma"), QStringLiteral("adresat_firma")},
        {QStringLiteral("adrosoba"), QStringLiteral("adresat_osoba")},
        {QStringLiteral("adrulice"), QStringLiteral("adresat_ulice")},
        {QStringLiteral("adrcp"), QStringLiteral("adresat_cpop")},
        {QStringLiteral("adrco"), QStringLiteral("adresat_cori")},
        {QStringLiteral("adrobec"), QStringLiteral("adresat_obec")},
        {QStringLiteral("adrpsc"), QStringLiteral("adresat_psc")},
    };
    // Order matters: the always-filled names win, then sluzby and the two fixed zeros. Sender
    // fields need typods 1 and recipient fields typadr 1. Otherwise nullopt keeps the template's
    // element, so typods "3" leaves odsfirma as written. A column missing from the row gives empty
    // text and so an empty element.
    if (auto it = kVzdy.constFind(name); it != kVzdy.cend())
        return r.value(*it);
    if (name == QLatin1String("sluzby"))
        return r.value(QStringLiteral("sluzba_apost")).trimmed();
    if (name == QLatin1String("uredni_psani") || name == QLatin1String("typ_vyhodnoceni"))
        return QStringLiteral("0");
    if (auto it = kOds.constFind(name); it != kOds.cend() && r.value(QStringLiteral("typods")).toInt() == 1)
        return r.value(*it);
    if (auto it = kAdr.constFind(name); it != kAdr.cend() && r.value(QStringLiteral("typadr")).toInt() == 1)
        return r.value(*it);
    return std::nullopt;
}

const QHash<QString, QString>& PoukazkaPole()
{
    static const QHash<QString, QString> m = {
        {QStringLiteral("castka"), QStringLiteral("pk_castka")},
        {QStringLiteral("predcisli_uctu"), QStringLiteral("pk_pred_uctu")},
        {QStringLiteral("ucet"), QStringLiteral("pk_ucet")},
        {QStringLiteral("kod_banky"), QStringLiteral("pk_kod_banky")},
        {QStringLiteral("variabilni_symbol"), QStringLiteral("pk_variabilni_symbol")},
        {QStringLiteral("specificky_symbol"), QStringLiteral("pk_specificky_symbol")},
        {QStringLiteral("konstantni_symbol"), QStringLiteral("pk_konstantni_symbol")},
        {QStringLiteral("zprava_pro_prijemce1"), QStringLiteral("pk_zprava_prijemce1")},
        {QStringLiteral("zprava_pro_prijemce2"), QStringLiteral("pk_zprava_prijemce2")},
        {QStringLiteral("ucel_platby"), QStringLiteral("pk_ucel_platby")},
    };
    return m;
}

// How the children of an open element are treated.
enum TKontext
{
    kKoren,       // the document element: children filled by name
    kKopie,       // copied as they are
    kSoubory,     // copied, then the files appended
    kPoukazka,    // the money order: children filled by name, first of each
    kAdrMajitele, // adr1..adr4 from pk_adr1..4
    kOdesilatel,  // adr1..adr4 from pk_ods1..4
};

// Frames are pushed only for elements whose children are read one by one; the top frame decides
// how the next start tag is handled.
struct TRamec
{
    TKontext k;
    QSet<QString> hotovo; // names already filled (first of each only)
};

// A plain file name that stays inside its folder.
bool ProstyNazev(const QString& name)
{
    // Rejects empty names, either separator, "." and ".." and an embedded NUL; "a/b" and "..\x"
    // both fail.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QChar(0));
}

bool NactiRadek(TDbConnection& conn, const QString& key, TRadek& radek)
{
    TDbStatement st(conn, QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :xml"));
    st.Bind(QStringLiteral(":xml"), key);
    int rows = 0;
    while (st.Step()) {
        // A key with more than one row counts as no row, so the template is copied unfilled and
        // the partly filled radek goes unused.
        if (++rows > 1)
            return false;
        // Column names are lowercased for the lookups below; NULL becomes a null text, which reads
        // the same as empty.
        for (int i = 0; i < st.ColumnCount(); ++i)
            radek.insert(st.ColumnName(i).toLower(), st.IsNull(i) ? QString() : st.Text(i));
    }
    return rows == 1;
}

std::vector<TSoubor> NactiSoubory(TDbConnection& conn, const QString& key)
{
    std::vector<TSoubor> out;
    // poradi fixes the order of the soubor children and which file comes first, the only one given
    // position elements.
    TDbStatement st(conn,
                    QStringLiteral("SELECT cesta,typtisku,poradi,ods_x,ods_y,ods_width,ods_height,adr_x,"
                                   "adr_y,adr_width,adr_height FROM brelk_soubory WHERE xmlsoubor = :xml "
                                   "ORDER BY poradi"));
    st.Bind(QStringLiteral(":xml"), key);
    while (st.Step()) {
        TSoubor s;
        // The path as stored; a name may begin or end with a space. Spacing
        // around it is dropped only when no file has the path as written.
        const QString cesta = st.Text(0);
        s.cesta = QFileInfo(cesta).isFile() ? cesta : cesta.trimmed();
        s.typtisku = st.Text(1);
        for (int i = 0; i < 4; ++i) {
            // Columns 3 to 6 are the sender box and 7 to 10 the recipient box.
            s.ods[i] = st.Text(3 + i);
            s.adr[i] = st.Text(7 + i);
        }
        out.push_back(s);
    }
    return out;
}

void Pozice(TXmlWriter& w, const QString& name, const QString (&v)[4])
{
    w.StartElement(name);
    w.TextElement(u"x", v[0]);
    w.TextElement(u"y", v[1]);
    w.TextElement(u"width", v[2]);
    w.TextElement(u"height", v[3]);
    w.EndElement();
}

} // namespace

TVelmoraXml::TVelmoraXml(const QString& templatePath, const QString& dataDir, const QString& logoDir)
    : m_templatePath(templatePath), m_dataDir(dataDir), m_logoDir(logoDir)
{
    // Only non-empty folders get a trailing slash; an empty one leaves key and logo names relative
    // to the current directory.
    if (!m_dataDir.isEmpty() && !m_dataDir.endsWith(u'/'))
        m_dataDir += u'/';
    if (!m_logoDir.isEmpty() && !m_logoDir.endsWith(u'/'))
        m_logoDir += u'/';
}

bool TVelmoraXml::NactiSablonu()
{
    // Only success is cached; a failed load is tried again on the next Zapis.
    if (m_templateLoaded)
        return true;
    QFile f(m_templatePath);
    if (!f.open(QIODevice::ReadOnly)) {
        m_chyba = QStringLiteral("Nelze načíst šablonu: %1 (%2)").arg(m_templatePath, f.errorString());
        return false;
    }
    m_template = f.readAll();
    // Checked whole once, so that a broken template never leaves half a document.
    QXmlStreamReader r(m_template);
    while (!r.atEnd())
        r.readNext();
    if (r.hasError()) {
        m_chyba = QStringLiteral("Nelze načíst šablonu: %1 (řádek %2, sloupec %3: %4)")
                      .arg(m_templatePath)
                      .arg(r.lineNumber())
                      .arg(r.columnNumber())
                      .arg(r.errorString());
        return false;
    }
    m_templateLoaded = true;
    return true;
}

TVelmoraXml::TVysledek TVelmoraXml::Zapis(TDbConnection& conn, const QString& key)
{
    m_chyba.clear();
    if (!NactiSablonu())
        return vxChybaSablony;
    // The key becomes a file name under m_dataDir, so a key with a separator or a dot name is
    // refused before any file is opened.
    if (!ProstyNazev(key)) {
        m_chyba = QStringLiteral("Neplatný název souboru zásilky: ") + key;
        return vxChybaSouboru;
    }

    TRadek radek;
    // Without exactly one row the template is still written, unfilled and without files, and the
    // result is vxBezRadku rather than an error.
    const bool sRadkem = NactiRadek(conn, key, radek);
    std::vector<TSoubor> soubory;
    if (sRadkem)
        soubory = NactiSoubory(conn, key);

    const QString cil = m_dataDir + key;
    // The .part beside the target keeps a failed run from leaving a half-written document under
    // the key; Truncate clears a leftover .part.
    const QString docasny = cil + QStringLiteral(".part");
    QFile out(docasny);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_chyba = QStringLiteral("Nelze vytvořit soubor: %1 (%2)").arg(docasny, out.errorString());
        return vxChybaZapisu;
    }
    TXmlWriter w(out);
    auto selhani = [&](const QString& text) {
        // A source that could not be read is the letter's; a writer that failed is the disk's.
        const bool zapis = !w.Ok() || out.error() != QFileDevice::NoError;
        m_chyba =
            zapis ? QStringLiteral("Nelze zapsat soubor: %1 (%2)").arg(docasny, out.errorString()) : text;
        // The partial .part is closed and deleted before the error is returned.
        out.close();
        out.remove();
        return zapis ? vxChybaZapisu : vxChybaSouboru;
    };

    QXmlStreamReader r(m_template);
    r.setNamespaceProcessing(false);
    std::vector<TRamec> zasobnik;
    bool poukazkaHotova = false;
    // The money order is filled only when poukazka is 1 and the logo only when typods is 3; both
    // need a row.
    const bool sPoukazkou = sRadkem && radek.value(QStringLiteral("poukazka")).toInt() == 1;
    const bool sLogem = sRadkem && radek.value(QStringLiteral("typods")).toInt() == 3;

    auto zacni = [&](TKontext k) {
        w.StartElement(r.qualifiedName());
        w.Attributes(r.attributes());
        zasobnik.push_back({k, {}});
    };
    // The template's content is skipped through its end tag, so that tag never reaches the
    // EndElement case and no frame is pushed; the element ends with the given text, or empty.
    auto vypln = [&](const QString& text) {
        w.StartElement(r.qualifiedName());
        w.Attributes(r.attributes());
        if (!text.isEmpty())
            w.Characters(text);
        r.skipCurrentElement();
        w.EndElement();
    };

    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartDocument:
            // The reader leaves out what lies outside the document element; a
            // line break each side keeps the document's shape.
            w.WriteDeclaration(r.isStandaloneDocument() ? QStringLiteral("yes") : QString());
            w.Raw("\n", 1);
            break;
        case QXmlStreamReader::EndDocument:
            w.Raw("\n", 1);
            break;
        case QXmlStreamReader::DTD:
            w.Dtd(r.text());
            break;
        case QXmlStreamReader::Comment:
            w.Comment(r.text());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            w.ProcessingInstruction(r.processingInstructionTarget(), r.processingInstructionData());
            break;
        case QXmlStreamReader::Characters:
            if (r.isCDATA())
                w.CData(r.text());
            else
                w.Characters(r.text());
            break;
        case QXmlStreamReader::EntityReference:
            w.Characters(r.text());
            break;
        case QXmlStreamReader::StartElement: {
            const QString name = r.name().toString();
            // The first start tag is the document element.
            if (zasobnik.empty()) {
                zacni(kKoren);
                break;
            }
            TRamec& rodic = zasobnik.back();
            // Without a row, and inside copied or soubory content, every element is copied with
            // all its descendants.
            if (!sRadkem || rodic.k == kKopie || rodic.k == kSoubory) {
                zacni(kKopie);
                break;
            }
            if (rodic.k == kKoren) {
                // soubory's own children are copied; the files are appended when its end tag
                // arrives.
                if (name == QLatin1String("soubory")) {
                    zacni(kSoubory);
                } else if (name == QLatin1String("poukazka") && sPoukazkou && !poukazkaHotova) {
                    poukazkaHotova = true;
                    zacni(kPoukazka);
                } else if (name == QLatin1String("odsobrazek") && sLogem) {
                    // The trimmed logo name must be a plain name inside m_logoDir; an empty name
                    // passes an empty path to Base64FileTo.
                    const QString logo = radek.value(QStringLiteral("logo")).trimmed();
                    const QString cesta = m_logoDir + logo;
                    if (!logo.isEmpty() && !ProstyNazev(logo))
                        return selhani(
                            QStringLiteral("Chyba souboru: %1 (název loga vede mimo složku log)").arg(cesta));
                    w.StartElement(r.qualifiedName());
                    w.Attributes(r.attributes());
                    // The template's content is skipped, so the element holds only the encoded
                    // logo, and its end tag is written here.
                    r.skipCurrentElement();
                    if (QString e = kres::xml::Base64FileTo(logo.isEmpty() ? QString() : cesta, w);
                        !e.isEmpty())
                        return selhani(e);
                    w.EndElement();
                } else if (auto v = HodnotaKorene(name, radek)) {
                    vypln(*v);
                } else {
                    zacni(kKopie);
                }
                break;
            }
            // Inside the money order each known child is filled once; a repeat of a name, or an
            // unknown child, is copied as written.
            if (rodic.k == kPoukazka && !rodic.hotovo.contains(name)) {
                if (auto it = PoukazkaPole().constFind(name); it != PoukazkaPole().cend()) {
                    rodic.hotovo.insert(name);
                    vypln(radek.value(*it));
                    break;
                }
                if (name == QLatin1String("adresa_majitele_uctu") || name == QLatin1String("odesilatel")) {
                    rodic.hotovo.insert(name);
                    zacni(name == QLatin1String("odesilatel") ? kOdesilatel : kAdrMajitele);
                    break;
                }
            }
            if ((rodic.k == kAdrMajitele || rodic.k == kOdesilatel) && !rodic.hotovo.contains(name)) {
                static const QStringList kAdr = {QStringLiteral("adr1"), QStringLiteral("adr2"),
                                                 QStringLiteral("adr3"), QStringLiteral("adr4")};
                // The position in adr1..adr4 picks the column: adr3 under odesilatel reads
                // pk_ods3, under adresa_majitele_uctu pk_adr3.
                if (const qsizetype i = kAdr.indexOf(name); i >= 0) {
                    rodic.hotovo.insert(name);
                    vypln(radek.value(
                        (rodic.k == kOdesilatel ? QStringLiteral("pk_ods") : QStringLiteral("pk_adr")) +
                        QString::number(i + 1)));
                    break;
                }
            }
            zacni(kKopie);
            break;
        }
        case QXmlStreamReader::EndElement: {
            // The frame is popped before the files are added, so they follow soubory's copied
            // template content, just before its end tag.
            const TKontext k = zasobnik.empty() ? kKopie : zasobnik.back().k;
            if (!zasobnik.empty())
                zasobnik.pop_back();
            if (k == kSoubory) {
                // Each file gets an empty mimeType and only the base name of its path; positions
                // go to the first file only, and an unreadable file aborts the whole document.
                for (size_t i = 0; i < soubory.size(); ++i) {
                    const TSoubor& s = soubory[i];
                    w.StartElement(u"soubor");
                    w.Attribute(u"mimeType", u"");
                    w.Attribute(u"name", QFileInfo(s.cesta).fileName());
                    w.TextElement(u"typtisku", s.typtisku);
                    if (i == 0) {
                        Pozice(w, QStringLiteral("odspozice"), s.ods);
                        Pozice(w, QStringLiteral("adrpozice"), s.adr);
                    }
                    w.StartElement(u"dataSoubor");
                    if (QString e = kres::xml::Base64FileTo(s.cesta, w); !e.isEmpty())
                        return selhani(e);
                    w.EndElement();
                    w.EndElement();
                }
            }
            w.EndElement();
            break;
        }
        default:
            break;
        }
        // Checked after every token, so a disk error stops the copy at once instead of at the
        // final flush.
        if (!w.Ok())
            return selhani(QStringLiteral("Nelze zapsat soubor: %1 (%2)").arg(docasny, out.errorString()));
    }
    // A failing flush or close is a write error too, and the .part is removed in both cases.
    if (!out.flush() || out.error() != QFileDevice::NoError)
        return selhani(QStringLiteral("Nelze zapsat soubor: %1 (%2)").arg(docasny, out.errorString()));
    out.close();
    if (out.error() != QFileDevice::NoError) {
        m_chyba = QStringLiteral("Nelze zapsat soubor: %1 (%2)").arg(docasny, out.errorString());
        out.remove();
        return vxChybaZapisu;
    }
    // Replaces an older document of the same key in one step.
    if (std::rename(QFile::encodeName(docasny).constData(), QFile::encodeName(cil).constData()) != 0) {
        m_chyba = QStringLiteral("Nelze uložit soubor: %1 (%2)")
                      .arg(cil, QString::fromLocal8Bit(std::strerror(errno)));
        // The error text comes from the errno left by rename; the .part is dropped.
        QFile::remove(docasny);
        return vxChybaZapisu;
    }
    // A document written without a matching row is reported as vxBezRadku.
    return sRadkem ? vxZapsano : vxBezRadku;
}

bool TVelmoraXml::NastavStav(TDbConnection& conn, const QString& key, int zpracovani, QString* chyba)
{
    // Every row with the key is updated; a key with no row changes nothing and still returns true.
    const QString sql = QStringLiteral("UPDATE velmora SET zpracovani = :z WHERE xmlsoubor = :xml");
    try {
        TDbTransaction tr(conn);
        TDbStatement st(conn, sql);
        st.Bind(QStringLiteral(":z"), zpracovani);
        st.Bind(QStringLiteral(":xml"), key);
        st.Execute();
        tr.Commit();
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, sql);
        // chyba is optional, and the error is logged with the statement either way.
        if (chyba)
            *chyba = e.Message();
        return false;
    }
    return true;
}

} // namespace kres::letters
