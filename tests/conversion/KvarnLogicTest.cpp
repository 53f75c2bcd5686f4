// The conversion form's rules without files or a database: sheets and the
// envelope's limit, the address and submission checks in their order, the
// archive types, the inputs a postage type opens, the field values, the file
// names and the server's answer.
#include "conversion/FormField.h"
#include "conversion/Kontroly.h"
#include "conversion/KvarnZapis.h"
#include "conversion/PdfPrilohy.h"
#include "conversion/XMLResponse.h"
#include "db/SqlDataModule.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace kres::kvarn;

// gtest looks for `PrintTo` beside the type. With it, failed `QString` comparisons show the text
// in quotes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

TEST(KvarnSheets, CountAndEnvelopeLimit)
{
    struct Case
    {
        int pages, printing, conversion, sheets;
    };
    // One printing side per page when printing is 0, two per sheet when it is 1, so 4 → 2 and 5 →
    // 3. Conversion adds a sheet: 3 pages printed two-sided give 2 + 1 = 3. Zero pages still count
    // as one sheet, and 198 two-sided pages give 99.
    for (const Case& c :
         {Case{1, 1, 0, 1}, Case{0, 1, 0, 1}, Case{3, 1, 1, 3}, Case{4, 1, 0, 2}, Case{5, 1, 0, 3},
          Case{5, 0, 0, 5}, Case{5, 0, 1, 6}, Case{99, 0, 0, 99}, Case{198, 1, 0, 99}})
        EXPECT_EQ(SheetCount(c.pages, c.printing, c.conversion), c.sheets)
            << c.pages << " pages, printing " << c.printing << ", conversion " << c.conversion;

    struct Limit
    {
        quint8 cz, eu, svet;
        int limit;
    };
    // The limit is 99 when `kCZ` is set whatever `kSvet` is, and also with `kEu` unless `kSvet` is
    // 2. Every other case, and no type at all, gives the foreign limit.
    for (const Limit& l : {Limit{1, 0, 0, 99}, Limit{1, 0, 2, 99}, Limit{0, 1, 0, 99}, Limit{0, 1, 1, 99},
                           Limit{0, 1, 2, 8}, Limit{0, 0, 0, 8}, Limit{0, 0, 1, 8}}) {
        TTypVyplatneho t;
        t.kCZ = l.cz;
        t.kEu = l.eu;
        t.kSvet = l.svet;
        EXPECT_EQ(MaxSheetsPerEnvelope(&t), l.limit) << int(l.cz) << int(l.eu) << int(l.svet);
    }
    EXPECT_EQ(MaxSheetsPerEnvelope(nullptr), kListuZahranici);
}

TEST(KvarnChecks, Addresses)
{
    struct Case
    {
        TDruhAdresy druh;
        TAdresaVstup a;
        QString iso;
        QString message; // empty: passes
        QList<kres::letters::TPoleAdresy> red;
    };
    using namespace kres::letters;
    // A sender that passes. Each case below changes one member through a pointer to member.
    const TAdresaVstup ok{QStringLiteral("Firma"), QString(), QStringLiteral("Brno"),
                          QStringLiteral("60200")};
    auto with = [&](QString TAdresaVstup::*m, const QString& v) {
        TAdresaVstup a = ok;
        a.*m = v;
        return a;
    };
    // A postal code must have exactly five characters for a sender and for a CZ recipient. For SK
    // or GB recipients other lengths pass, but an empty code still fails for DE. Blank "  " counts
    // as missing, and so does the one-letter " B " as a town.
    const Case cases[] = {
        {daOdesilatel, ok, {}, {}, {}},
        {daOdesilatel,
         with(&TAdresaVstup::psc, QStringLiteral("602001")),
         {},
         "PSČ musí mít pět znaků",
         {paPsc}},
        {daOdesilatel,
         with(&TAdresaVstup::psc, QStringLiteral("6020")),
         {},
         "PSČ musí mít pět znaků",
         {paPsc}},
        {daOdesilatel, with(&TAdresaVstup::psc, QStringLiteral("  ")), {}, "Musí být zadané PSČ", {paPsc}},
        {daOdesilatel,
         with(&TAdresaVstup::firma, QString()),
         {},
         "Musí být zadaná firma, nebo osoba",
         {paFirma, paOsoba}},
        {daOdesilatel,
         with(&TAdresaVstup::obec, QStringLiteral(" B ")),
         {},
         "Musí být zadaná obec",
         {paObec}},
        {daAdresat,
         with(&TAdresaVstup::psc, QStringLiteral("6020")),
         QStringLiteral("CZ"),
         "PSČ musí mít pět znaků",
         {paPsc}},
        {daAdresat, with(&TAdresaVstup::psc, QStringLiteral("6020")), QStringLiteral("SK"), {}, {}},
        {daAdresat, with(&TAdresaVstup::psc, QStringLiteral("SW1A 1AA")), QStringLiteral("GB"), {}, {}},
        {daAdresat,
         with(&TAdresaVstup::psc, QString()),
         QStringLiteral("DE"),
         "Musí být zadané PSČ",
         {paPsc}},
    };
    for (const Case& c : cases) {
        const TKontrola k = CheckAddress(c.druh, c.a, true, c.iso);
        EXPECT_EQ(k.ok, c.message.isEmpty()) << c.a.psc.toStdString() << " " << c.iso.toStdString();
        EXPECT_EQ(k.zprava, c.message);
        EXPECT_EQ(k.cervena, c.red);
        // The title depends only on whether the address is the sender's or the recipient's.
        EXPECT_EQ(k.nadpis, c.druh == daOdesilatel ? "Chyba u odesílatele" : "Chyba u adresáta");
    }
}

TEST(KvarnChecks, SubmissionStopsAtTheFirstFailureInOrder)
{
    TTypVyplatneho domaci;
    domaci.kCZ = 1;
    TTypVyplatneho zahranicni;
    TPodaniVstup ok;
    ok.typ = &domaci;
    ok.soucty.souboru = 2;
    // The valid baseline sits at the limits (99 sheets with limit 99, PDF size exactly
    // `kMaxVelikostPdf`), so both limits are inclusive. Spaces, `-` and `~` are accepted in the
    // barcode.
    ok.soucty.listu = 99;
    ok.soucty.velikostPlatnych = kMaxVelikostPdf;
    ok.limitListu = 99;
    ok.odesilatel = {QStringLiteral("Firma"), QString(), QStringLiteral("Brno"), QStringLiteral("60200")};
    ok.adresat = {QString(), QStringLiteral("Jan Novák"), QStringLiteral("Praha"), QStringLiteral("11000")};
    ok.iso = QStringLiteral("CZ");
    ok.adrCarKod = QStringLiteral("  ABC-123 ~  ");

    struct Case
    {
        const char* name;
        std::function<void(TPodaniVstup&)> change;
        QString message;
        int icon;
        TKdeChyba where;
    };
    const QString printable = kres::letters::MsgCarovyKod();
    // The cases follow the order of the checks: postage type, size, sheets, files, sender,
    // recipient, country, barcodes. Size and sheets are errors; the rest are warnings. `kde` names
    // the input to flag.
    const Case cases[] = {
        {"valid", [](TPodaniVstup&) {}, {}, ikVarovani, kdNic},
        {"no postage type", [](TPodaniVstup& v) { v.typ = nullptr; }, MsgBezVyplatneho(), ikVarovani,
         kdVyplatne},
        {"size one byte over", [](TPodaniVstup& v) { v.soucty.velikostPlatnych += 1; }, MsgVelikostPdf(),
         ikChyba, kdNic},
        {"size wins over sheets",
         [](TPodaniVstup& v) {
             v.soucty.velikostPlatnych += 1;
             v.soucty.listu = 100;
         },
         MsgVelikostPdf(), ikChyba, kdNic},
        {"sheets over the limit", [](TPodaniVstup& v) { v.limitListu = 8; }, MsgMocListuObalky(), ikChyba,
         kdNic},
        {"no file", [](TPodaniVstup& v) { v.soucty.souboru = 0, v.soucty.listu = 0; }, MsgBezSouboru(),
         ikVarovani, kdNic},
        {"a row in error", [](TPodaniVstup& v) { v.soucty.chybnyRadek = true; }, MsgBezSouboru(), ikVarovani,
         kdNic},
        {"sender", [](TPodaniVstup& v) { v.odesilatel.psc = QStringLiteral("1100"); },
         "PSČ musí mít pět znaků", ikVarovani, kdOdesilatel},
        {"recipient", [](TPodaniVstup& v) { v.adresat.obec.clear(); }, "Musí být zadaná obec", ikVarovani,
         kdAdresat},
        {"foreign type without a country",
         [&](TPodaniVstup& v) {
             v.typ = &zahranicni;
             v.statVybran = false;
         },
         kres::letters::MsgZahranici(), ikVarovani, kdStat},
        {"sender barcode", [](TPodaniVstup& v) { v.odsCarKod = QStringLiteral("Čárový"); }, printable,
         ikVarovani, kdOdsCarKod},
        {"recipient barcode with a tab", [](TPodaniVstup& v) { v.adrCarKod = QStringLiteral("AB\tC"); },
         printable, ikVarovani, kdAdrCarKod},
    };
    for (const Case& c : cases) {
        TPodaniVstup v = ok;
        c.change(v);
        const TKontrola k = CheckSubmission(v);
        EXPECT_EQ(k.zprava, c.message) << c.name;
        EXPECT_EQ(k.ok, c.message.isEmpty()) << c.name;
        if (!k.ok) {
            EXPECT_EQ(k.ikona, c.icon) << c.name;
            EXPECT_EQ(k.kde, c.where) << c.name;
        }
    }
    // The barcode box is the plain warning listing the allowed characters.
    TPodaniVstup v = ok;
    v.adrCarKod = QStringLiteral("ěšč");
    const TKontrola k = CheckSubmission(v);
    EXPECT_TRUE(k.prostyDialog);
    EXPECT_TRUE(k.zprava.startsWith(
        QStringLiteral("Čárový kód musí obsahovat pouze tisknutelné znaky:\n (mezera)!")));
    EXPECT_FALSE(k.zprava.contains(u'&'));
}

TEST(KvarnChecks, ArchiveTypesFollowThePermission)
{
    auto codes = [](const TItemList& l) {
        QList<qint64> c;
        for (const TListItem& i : l)
            c << i.value;
        return c;
    };
    // Without the permission only codes 0 and 5 are offered.
    EXPECT_EQ(codes(ArchiveTypes(false)), (QList<qint64>{0, 5}));
    EXPECT_EQ(codes(ArchiveTypes(true)), (QList<qint64>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ArchiveTypes(true).at(2).text, "Vrací se na Tamborix, archivace 10 let");
}

TEST(KvarnChecks, InputsAPostageTypeOpens)
{
    struct Case
    {
        quint8 dodejka, doporucene, uredni, cz;
        bool archive;
        QSet<QString> inputs;
    };
    const QSet<QString> all(VolitelneVstupy().cbegin(), VolitelneVstupy().cend());
    const QSet<QString> designations{"edtOznaceniPS1", "edtOznaceniPS2", "edtOznaceniPS3"};
    // Registered letters open the first designation input. A delivery receipt on a non-domestic
    // type opens all three designations, and official letters open all 10 optional inputs.
    // Archiving follows registered mail.
    const Case cases[] = {
        {0, 0, 0, 1, false, {}},
        {0, 1, 0, 1, true, {"edtOznaceniPS1"}},
        {1, 1, 0, 1, true, {"edtOznaceniPS1"}},
        {1, 1, 0, 0, true, designations},
        {1, 1, 1, 1, true, all},
    };
    for (const Case& c : cases) {
        TTypVyplatneho t;
        t.kDodejka = c.dodejka;
        t.kDoporucene = c.doporucene;
        t.kUredniPsani = c.uredni;
        t.kCZ = c.cz;
        const TPovoleni p = PovoleniProTyp(t);
        EXPECT_EQ(p.archivace, c.archive);
        EXPECT_EQ(p.vstupy, c.inputs);
    }
    EXPECT_EQ(all.size(), 10);
}

TEST(KvarnFields, ValuesFromInputsAndFixedKeys)
{
    auto field = [](const char* name, quint8 visible) {
        TFormField f;
        f.FieldName = QString::fromUtf8(name);
        f.Visible = visible;
        f.Value = QStringLiteral("stale");
        return f;
    };
    // Every field starts as "stale", so the expected list also shows which values are overwritten
    // or cleared.
    TFormFields fields{field(" edtAdrFirma ", 1), field("typvyplatneho", 0), field("cbArchivace", 0),
                       field("archivace_typ", 0), field("status_code", 0),   field("status_message", 0),
                       field("typ_zalozeni", 0),  field("rzcbISO", 0),       field("typtisku", 1),
                       field("neznamy", 0),       field("edtNeexistuje", 1), field("chckC4", 1)};
    TPevneHodnoty p;
    p.typvyplatneho = QStringLiteral("104");
    p.archivace = 3;
    p.typZalozeni = tzUlozeniXml;
    p.iso = QStringLiteral("SK");
    p.typtisku = 2;
    const QHash<QString, QString> inputs{{QStringLiteral("edtAdrFirma"), QStringLiteral(" ACME ")},
                                         {QStringLiteral("typtisku"), QStringLiteral("z ovládacího prvku")},
                                         {QStringLiteral("chckC4"), QStringLiteral("1")}};
    CollectFieldValues(fields, inputs, p);
    // Traced: " edtAdrFirma " matches its input once trimmed, yet keeps the value " ACME "
    // untrimmed. Hidden fixed keys take the fixed values (archive 3 into both archive fields,
    // status 10 with its message, `tzUlozeniXml` as 1, SK). Visible `typtisku` takes its control
    // instead of 2. Unknown names end up empty.
    const QStringList values{" ACME ", "104", "3", "3", "10", "Uložen XML soubor. Čekání na stav.", "1", "SK",
                             // a fixed key on a visible row is a control name
                             "z ovládacího prvku", "", "", "1"};
    for (int i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields.at(i).Value, values.at(i)) << fields.at(i).FieldName.toStdString();
}

TEST(KvarnFields, FileNamesFollowThePatternAndNeverRepeat)
{
    const QDateTime now(QDate(2024, 5, 13), QTime(8, 5, 9));
    // 12 digits for 2024-05-13 08:05:09, six letters and ".xml" make 22 characters. 5000 calls at
    // the same instant must all differ.
    static const QRegularExpression pattern(QStringLiteral("^240513080509[a-zA-Z]{6}\\.xml$"));
    QSet<QString> names;
    for (int i = 0; i < 5000; ++i) {
        const QString n = NovyXmlSoubor(now);
        ASSERT_TRUE(pattern.match(n).hasMatch()) << n.toStdString();
        ASSERT_EQ(n.size(), 22);
        names.insert(n);
    }
    EXPECT_EQ(names.size(), 5000);
}

TEST(KvarnInsert, ColumnsComeFromTheTableOnly)
{
    const QStringList columns{"xmlsoubor", "adrFirma", "typ_zalozeni", "obalka_c4"};
    auto fields = [](const QStringList& sql) {
        TFormFields f;
        for (const QString& s : sql) {
            TFormField x;
            x.FieldName = QStringLiteral("pole_") + s;
            x.SqlName = s;
            f << x;
        }
        return f;
    };
    TVlozeni v;
    QString error;
    // The empty name is skipped, and " ADRFIRMA " is trimmed and matched to the table's spelling
    // "adrFirma" regardless of case. Columns are quoted, placeholders are numbered, and `radky`
    // keeps the indexes 0, 2 and 3 of the fields used.
    ASSERT_TRUE(SestavVlozeni(fields({"xmlsoubor", "", " ADRFIRMA ", "typ_zalozeni"}), columns, v, error));
    EXPECT_EQ(
        v.sql,
        "INSERT INTO kvarn_zasilky (\"xmlsoubor\", \"adrFirma\", \"typ_zalozeni\") VALUES (?1, ?2, ?3)");
    EXPECT_EQ(v.radky, (QList<int>{0, 2, 3}));

    struct Bad
    {
        QStringList sql;
        const char* message;
    };
    // An unknown column, a name carrying SQL (only a non-empty error is checked), two names equal
    // but for case, and names all empty or blank are each refused.
    const Bad bad[] = {
        {{"xmlsoubor", "neznamy"},
         "Pole „pole_neznamy“ tabulky kvarn_form odkazuje na sloupec „neznamy“, který tabulka kvarn_zasilky "
         "nemá."},
        {{"xmlsoubor) VALUES (1); DROP TABLE kvarn_zasilky; --"}, nullptr},
        {{"adrfirma", "adrFirma"},
         "Sloupec „adrFirma“ tabulky kvarn_zasilky je v tabulce kvarn_form uveden dvakrát."},
        {{"", " "}, "Tabulka kvarn_form neurčuje žádný sloupec tabulky kvarn_zasilky."},
    };
    for (const Bad& b : bad) {
        error.clear();
        EXPECT_FALSE(SestavVlozeni(fields(b.sql), columns, v, error)) << b.sql.join(',').toStdString();
        // A failure leaves no statement behind.
        EXPECT_TRUE(v.sql.isEmpty());
        if (b.message)
            EXPECT_EQ(error, QString::fromUtf8(b.message));
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

TEST(KvarnAnswer, ReadsEitherLayoutAndRefusesWhatTellsNothing)
{
    struct Case
    {
        const char* name;
        QByteArray xml;
        bool ok;
        int status = 0;
        const char* message = "";
        const char* id = "";
        const char* post = "";
        QDateTime date = {};
    };
    const QDateTime when(QDate(2024, 5, 13), QTime(9, 30, 0));
    // Tags may come in any order, with indentation and unknown nested children. Status text
    // surrounded by newlines parses as -5. A date must be "yyyy-MM-dd HH:mm:ss"; a missing one
    // leaves an invalid QDateTime. The key always comes from the argument.
    const Case cases[] = {
        {"compact",
         "<dataroot><status>0</status><message>OK</message><id_hp>7</id_hp><id_post>RR123</id_post>"
         "<date>2024-05-13 09:30:00</date><id>DM1</id></dataroot>",
         true, 0, "OK", "DM1", "RR123", when},
        {"indented, other order, unknown child",
         "<?xml version=\"1.0\"?>\n<dataroot>\n  <id>DM2</id>\n  <navic><a>1</a></navic>\n  <date>2024-05-13 "
         "09:30:00</date>\n  <status>\n-5\n</status>\n  <message>Duplicitní zásilka</message>\n</dataroot>\n",
         true, -5, "Duplicitní zásilka", "DM2", "", when},
        {"no date", "<dataroot><status>3</status></dataroot>", true, 3},
        {"status not a number", "<dataroot><status>x1</status></dataroot>", false},
        {"malformed date", "<dataroot><status>0</status><date>13.05.2024 09:30</date></dataroot>", false},
        {"no status", "<dataroot><message>OK</message><id>DM1</id></dataroot>", false},
        {"no dataroot", "<odpoved><status>0</status></odpoved>", false},
        {"not XML", "<html><body>Bad gateway", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        TXMLResponse r;
        r.rStatus = 99;
        QString error;
        EXPECT_EQ(ParseSubmissionResponse(c.xml, QStringLiteral("240513093000abcdef.xml"), r, &error), c.ok)
            << c.name;
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty()) << c.name;
            // A refused answer leaves the status preset to 99 untouched.
            EXPECT_EQ(r.rStatus, 99) << c.name << ": left alone";
            continue;
        }
        EXPECT_EQ(r.rStatus, c.status) << c.name;
        EXPECT_EQ(r.rMessage, QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(r.rIdDm, QString::fromUtf8(c.id)) << c.name;
        EXPECT_EQ(r.rId_post, QString::fromUtf8(c.post)) << c.name;
        EXPECT_EQ(r.rDate, c.date) << c.name;
        EXPECT_EQ(r.rXMLFile, "240513093000abcdef.xml");
    }

    // After a valid status come 100000 nested, unclosed `<a>`; the parse must report failure.
    QByteArray deep = "<dataroot><status>0</status><x>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    TXMLResponse r;
    EXPECT_FALSE(ParseSubmissionResponse(deep, QStringLiteral("f.xml"), r));
}
