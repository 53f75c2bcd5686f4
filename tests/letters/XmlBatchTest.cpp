// The XML documents of stored letters: what the template receives, that the
// document validates and gives back every byte, the failure states, and a
// batch stopped between items.
#include "letters/JednorazovePodani.h"
#include "letters/VelmoraXml.h"
#include "letters/XMLAllProcess.h"
#include "letters/ZamekDavky.h"
#include "tests/letters/LettersDb.h"
#include "tests/letters/LettersFixtures.h"
#include "xml/XsdValidator.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kres::letters;
using kres::test::ReadFile;
using kres::test::WaitFor;
using kres::test::WriteFile;
using kres::test::letters::TLettersInstall;
using kres::test::letters::TPdfSpec;
using kres::test::letters::WritePdf;

namespace {

// Quotes, a semicolon, angle brackets, an ampersand, a CDATA end and Czech letters: every element
// built from this text must give it back unchanged.
const QString kZly = QString::fromUtf8("Ž\"l'u;ť <o>&amp ]]> kůň");

QString TemplatePath()
{
    // The template comes from the folder named by KRES_TEMPLATE_DIR at build time.
    return QStringLiteral(KRES_TEMPLATE_DIR "/VelmoraNew.xml");
}

// A letters install plus a temporary folder for the input files of the letters it stores.
struct TBatch : TLettersInstall
{
    QTemporaryDir files;

    // Template path, the data folder where each document is written under its key, and the logo
    // folder.
    TXMLCesty Cesty() { return {TemplatePath(), dm->DataDir(), dm->LogoDir()}; }

    // Stores one item straight through the statements of the forms.
    QString Store(TVelmoraPolozka p, const QList<TSouborPolozky>& soubory,
                  TFormular f = TFormular::Jednorazovy)
    {
        // Each call takes a fresh key from NovyKlic and the install's company code and user; the
        // item is passed by value, so callers can store the same item again under a new key. The
        // key is also the document's file name in the data folder.
        p.xmlsoubor = NovyKlic(Conn());
        p.kodzakzak = dm->dataApl.Kodzak;
        p.uzivatel = dm->dataApl.User;
        QString chyba;
        EXPECT_EQ(ZapisPrikazy(Conn(), PrikazyPolozky(p, soubory, f, dm->dataApl.Kodzak), chyba), 0)
            << chyba.toStdString();
        return p.xmlsoubor;
    }
    TSouborPolozky File(const QString& path, int poradi, int typtisku = 0)
    {
        // A file of one page at the given position; typtisku defaults to 0.
        TSouborPolozky s;
        s.nazev = QFileInfo(path).fileName();
        s.cesta = path;
        s.poradi = poradi;
        s.pocet_stran = 1;
        s.typtisku = typtisku;
        return s;
    }
    // Runs a batch to its end; the final state and the error text.
    std::pair<int, QString> Run(const QStringList& keys)
    {
        // Runs the keys in order on the worker and waits up to 60000 for ThreadFinished. A timeout
        // only fails the expectation, so the state and error text are still returned.
        TXMLAllProcess p(Sql(), Cesty());
        p.ListXML() = keys;
        bool done = false;
        QObject::connect(&p, &TWorkerOwner::ThreadFinished, [&] { done = true; });
        p.Start();
        EXPECT_TRUE(WaitFor([&] { return done; }, 60000));
        return {int(p.State()), p.ErrorMessage()};
    }
    QDomElement Doc(const QString& key)
    {
        QDomDocument d;
        QString msg;
        int line = 0;
        // Parses the written document; a parse failure reports Qt's message and line.
        EXPECT_TRUE(d.setContent(ReadFile(dm->DataDir() + key), &msg, &line))
            << msg.toStdString() << " line " << line;
        // Each parsed document stays in docs for the life of the fixture, next to the element
        // handed out.
        docs.push_back(d);
        return d.documentElement();
    }
    std::vector<QDomDocument> docs;
};

QString Text(const QDomElement& parent, const char* name)
{
    // The text of the first child element of that name; an absent element gives an empty string.
    return parent.firstChildElement(QLatin1String(name)).text();
}

} // namespace

TEST(XmlBatch, LetterWithTwoPdfsLogoAndMoneyOrder)
{
    TBatch b;
    TPdfSpec big;
    big.pages = 3;
    big.exactSize = 200000;
    // A file name with quotes, a semicolon, angle brackets, an ampersand and a CDATA end, to check
    // that the name attribute survives.
    const QString p1 = WritePdf(b.files.filePath(QStringLiteral("Dopis \"A\"; <1> & ]]> část.pdf")), big);
    const QString p2 = WritePdf(b.files.filePath(QStringLiteral("příloha.pdf")), TPdfSpec{2});
    // Arbitrary logo bytes, high bytes included, compared byte for byte after base64 decoding.
    const QByteArray logo = QByteArray("\xFF\xD8\xFF\xE0 logo bytes ") + QByteArray(5000, '\x7F');
    ASSERT_TRUE(WriteFile(b.dm->LogoDir() + QStringLiteral("240101120000042.jpg"), logo));

    TVelmoraPolozka p;
    p.typvyplatneho = 104;
    p.typtisku = 2;
    // The service text and the logo name carry spaces that the document drops: sluzby reads "8"
    // and the logo file is found; the barcode keeps its spaces.
    p.sluzba_apost = QStringLiteral(" 8  ");
    p.druh_zasilky = 4;
    p.obalkac4 = true;
    p.typods = 3;
    p.typadr = 1;
    p.logo = QStringLiteral(" 240101120000042.jpg ");
    p.adresat = {QStringLiteral("Vážená paní"), kZly,
                 QStringLiteral("Eva Malá"),    QStringLiteral("Dlouhá"),
                 QStringLiteral("12"),          QStringLiteral("3"),
                 QStringLiteral("Praha"),       QStringLiteral("11000")};
    // Sender text with typods 3: the document leaves odsfirma empty and carries the logo in
    // odsobrazek.
    p.odesilatel = {QStringLiteral("Neviditelná firma")};
    p.adresat_iso = QStringLiteral("CZ");
    p.carovy_kod_adresata = QStringLiteral(" A&B<C> ");
    p.poukazka = true;
    p.pk.PK_castka = QStringLiteral("1250");
    p.pk.PK_pred_ucet = QStringLiteral("19");
    p.pk.PK_ucet = QStringLiteral("2000145399");
    p.pk.PK_kodbanky = QStringLiteral("0800");
    p.pk.PK_zprava1 = kZly;
    p.pk.PK_adr1 = QStringLiteral("Alfa s.r.o.");
    p.pk.PK_adr4 = QStringLiteral("110 00 Praha");
    p.pk.PK_ods2 = QStringLiteral("Jan Novák");
    p.pk.PK_ucelplatby = QStringLiteral("Nájem");
    // DoplnSymboly fills the symbols that the document must carry as checked below.
    p.pk.DoplnSymboly();
    TSouborPolozky f1 = b.File(p1, 0);
    // ods[0], ods[3] and adr[2] appear as the x, height and width of the first file's positions;
    // the second file, without them, gets no position elements.
    f1.ods[0] = 7;
    f1.ods[3] = 37;
    f1.adr[2] = 71;
    const QString key = b.Store(p, {f1, b.File(p2, 1, 1)}, TFormular::Hromadny);

    const auto [state, err] = b.Run({key});
    EXPECT_EQ(state, dtsFinished) << err.toStdString();
    // State 40 is where a written item ends.
    EXPECT_EQ(b.Stav(key), 40);

    const QString path = b.dm->DataDir() + key;
    // The written document must validate against the template's schema; a failure reports the line
    // and column.
    kres::xml::TXsdValidator xsd;
    ASSERT_TRUE(xsd.LoadSchema(QStringLiteral(KRES_TEMPLATE_DIR "/VelmoraNew.xsd")))
        << xsd.LastError().message.toStdString();
    EXPECT_TRUE(xsd.ValidateFile(path)) << xsd.LastError().message.toStdString() << " at "
                                        << xsd.LastError().line << ":" << xsd.LastError().column;

    const QDomElement root = b.Doc(key);
    EXPECT_EQ(root.tagName(), QStringLiteral("velmora"));
    EXPECT_EQ(Text(root, "typvyplatneho"), QStringLiteral("104"));
    EXPECT_EQ(Text(root, "sluzby"), QStringLiteral("8"));
    EXPECT_EQ(Text(root, "typtisku"), QStringLiteral("2"));
    EXPECT_EQ(Text(root, "obalkac4"), QStringLiteral("1"));
    EXPECT_EQ(Text(root, "tiskpoukazky"), QStringLiteral("1"));
    // Fields the item never set come out as 0.
    EXPECT_EQ(Text(root, "uredni_psani"), QStringLiteral("0"));
    EXPECT_EQ(Text(root, "typ_vyhodnoceni"), QStringLiteral("0"));
    EXPECT_EQ(Text(root, "typods"), QStringLiteral("3"));
    EXPECT_EQ(Text(root, "odsfirma"), QString()) << "sender text only in text mode";
    EXPECT_EQ(QByteArray::fromBase64(Text(root, "odsobrazek").toLatin1()), logo);
    EXPECT_EQ(Text(root, "typadr"), QStringLiteral("1"));
    EXPECT_EQ(Text(root, "adrosloveni"), QStringLiteral("Vážená paní"));
    EXPECT_EQ(Text(root, "adrfirma"), kZly);
    EXPECT_EQ(Text(root, "adrosoba"), QStringLiteral("Eva Malá"));
    EXPECT_EQ(Text(root, "adrulice"), QStringLiteral("Dlouhá"));
    EXPECT_EQ(Text(root, "adrcp"), QStringLiteral("12"));
    EXPECT_EQ(Text(root, "adrco"), QStringLiteral("3"));
    EXPECT_EQ(Text(root, "adrobec"), QStringLiteral("Praha"));
    EXPECT_EQ(Text(root, "adrpsc"), QStringLiteral("11000"));
    EXPECT_EQ(Text(root, "adriso"), QStringLiteral("CZ"));
    EXPECT_EQ(Text(root, "carovy_kod_adresata"), QStringLiteral(" A&B<C> "));

    const QDomElement pk = root.firstChildElement(QStringLiteral("poukazka"));
    EXPECT_EQ(Text(pk, "castka"), QStringLiteral("1250"));
    EXPECT_EQ(Text(pk, "predcisli_uctu"), QStringLiteral("19"));
    EXPECT_EQ(Text(pk, "ucet"), QStringLiteral("2000145399"));
    EXPECT_EQ(Text(pk, "kod_banky"), QStringLiteral("0800"));
    EXPECT_EQ(Text(pk, "variabilni_symbol"), QStringLiteral("qqqqqqqqqq"));
    EXPECT_EQ(Text(pk, "konstantni_symbol"), QStringLiteral("qqqq"));
    EXPECT_EQ(Text(pk, "zprava_pro_prijemce1"), kZly);
    EXPECT_EQ(Text(pk, "ucel_platby"), QStringLiteral("Nájem"));
    const QDomElement maj = pk.firstChildElement(QStringLiteral("adresa_majitele_uctu"));
    EXPECT_EQ(Text(maj, "adr1"), QStringLiteral("Alfa s.r.o."));
    EXPECT_EQ(Text(maj, "adr4"), QStringLiteral("110 00 Praha"));
    EXPECT_EQ(Text(pk.firstChildElement(QStringLiteral("odesilatel")), "adr2"), QStringLiteral("Jan Novák"));

    const QDomElement soubory = root.firstChildElement(QStringLiteral("soubory"));
    QList<QDomElement> s;
    for (QDomElement e = soubory.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        s << e;
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].tagName(), QStringLiteral("soubor"));
    EXPECT_EQ(s[0].attribute(QStringLiteral("name")), QFileInfo(p1).fileName());
    // The mimeType attribute is present but empty.
    EXPECT_TRUE(s[0].hasAttribute(QStringLiteral("mimeType")));
    EXPECT_EQ(s[0].attribute(QStringLiteral("mimeType")), QString());
    EXPECT_EQ(Text(s[0], "typtisku"), QStringLiteral("0"));
    EXPECT_EQ(Text(s[0].firstChildElement(QStringLiteral("odspozice")), "x"), QStringLiteral("7"));
    EXPECT_EQ(Text(s[0].firstChildElement(QStringLiteral("odspozice")), "height"), QStringLiteral("37"));
    EXPECT_EQ(Text(s[0].firstChildElement(QStringLiteral("adrpozice")), "width"), QStringLiteral("71"));
    EXPECT_TRUE(s[1].firstChildElement(QStringLiteral("odspozice")).isNull());
    EXPECT_TRUE(s[1].firstChildElement(QStringLiteral("adrpozice")).isNull());
    EXPECT_EQ(Text(s[1], "typtisku"), QStringLiteral("1"));
    EXPECT_EQ(QByteArray::fromBase64(Text(s[0], "dataSoubor").toLatin1()), ReadFile(p1));
    EXPECT_EQ(QByteArray::fromBase64(Text(s[1], "dataSoubor").toLatin1()), ReadFile(p2));

    // The file holds the encoding in CR LF lines of 76 characters.
    const QByteArray raw = ReadFile(path);
    const QByteArray enc = QByteArray(ReadFile(p1).toBase64());
    EXPECT_TRUE(raw.contains(enc.left(76) + "\r\n" + enc.mid(76, 76) + "\r\n"));
}

TEST(XmlBatch, TemplateLeftAloneWhereTheItemSaysSo)
{
    TBatch b;
    const QString empty = b.files.filePath(QStringLiteral("prazdny.pdf"));
    // An empty PDF still gets its file element and an empty dataSoubor.
    ASSERT_TRUE(WriteFile(empty, {}));
    TVelmoraPolozka p;
    // With typadr 2 the recipient's company stays out of the document though it is given; the
    // country code still goes in.
    p.typadr = 2;
    p.typods = 2;
    p.adresat = {QStringLiteral("x"), QStringLiteral("Firma")};
    p.adresat_iso = QStringLiteral("DE");
    // Without a money order tiskpoukazky is 0 and the poukazka element keeps the template's 12
    // child nodes with their empty texts.
    p.poukazka = false;
    const QString key = b.Store(p, {b.File(empty, 0)});
    // A key without a row gets the template as it is and is not counted.
    const QString lost = QStringLiteral("240101120000zzzzz.xml");
    EXPECT_EQ(b.Run({key, lost}).first, dtsFinished);
    EXPECT_EQ(b.Stav(key), 40);

    const QDomElement root = b.Doc(key);
    EXPECT_EQ(Text(root, "adrfirma"), QString());
    EXPECT_EQ(Text(root, "adriso"), QStringLiteral("DE"));
    EXPECT_EQ(Text(root, "tiskpoukazky"), QStringLiteral("0"));
    const QDomElement pk = root.firstChildElement(QStringLiteral("poukazka"));
    EXPECT_EQ(pk.childNodes().count(), 12);
    EXPECT_EQ(Text(pk, "castka"), QString());
    const QDomElement data = root.firstChildElement(QStringLiteral("soubory"))
                                 .firstChildElement()
                                 .firstChildElement(QStringLiteral("dataSoubor"));
    ASSERT_FALSE(data.isNull());
    EXPECT_EQ(data.text(), QString());

    // The missing key's document is byte for byte the template.
    EXPECT_EQ(ReadFile(b.dm->DataDir() + lost), ReadFile(TemplatePath())) << "written unchanged";
}

TEST(XmlBatch, MissingLogoStopsTheBatchInState36)
{
    TBatch b;
    const QString pdf = WritePdf(b.files.filePath(QStringLiteral("a.pdf")), TPdfSpec{1});
    TVelmoraPolozka ok;
    const QString first = b.Store(ok, {b.File(pdf, 0)});
    TVelmoraPolozka p;
    p.typods = 3;
    p.logo = QStringLiteral("neni.jpg");
    // The logo is named but not in the logo folder.
    const QString broken = b.Store(p, {b.File(pdf, 0)});
    const QString after = b.Store(ok, {b.File(pdf, 0)});

    // The batch stops at the broken item: the first stays at 40 with its document, the broken one
    // goes to 36 with neither document nor partial file left, and the one after stays at 30
    // unwritten. The error names the full path of the missing logo.
    const auto [state, err] = b.Run({first, broken, after});
    EXPECT_EQ(state, dtsFailed);
    EXPECT_EQ(err, QStringLiteral("Soubor neexistuje: ") + b.dm->LogoDir() + QStringLiteral("neni.jpg"));
    EXPECT_EQ(b.Stav(first), 40);
    EXPECT_EQ(b.Stav(broken), 36);
    EXPECT_EQ(b.Stav(after), 30);
    EXPECT_TRUE(QFile::exists(b.dm->DataDir() + first));
    EXPECT_FALSE(QFile::exists(b.dm->DataDir() + broken));
    EXPECT_FALSE(QFile::exists(b.dm->DataDir() + broken + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(b.dm->DataDir() + after));

    // A missing PDF the same way.
    const QString gone = b.Store(ok, {b.File(b.files.filePath(QStringLiteral("smazany.pdf")), 0)});
    const auto [s2, e2] = b.Run({gone});
    EXPECT_EQ(s2, dtsFailed);
    EXPECT_EQ(e2, QStringLiteral("Soubor neexistuje: ") + b.files.filePath(QStringLiteral("smazany.pdf")));
    EXPECT_EQ(b.Stav(gone), 36);

    // A missing template changes no state.
    TXMLAllProcess p2(b.Sql(),
                      {b.files.filePath(QStringLiteral("zadna.xml")), b.dm->DataDir(), b.dm->LogoDir()});
    const QString waiting = b.Store(ok, {b.File(pdf, 0)});
    p2.ListXML() = {waiting};
    bool done = false;
    QObject::connect(&p2, &TWorkerOwner::ThreadFinished, [&] { done = true; });
    p2.Start();
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_EQ(p2.State(), dtsFailed);
    EXPECT_TRUE(p2.ErrorMessage().startsWith(QStringLiteral("Nelze načíst šablonu: ")));
    EXPECT_EQ(b.Stav(waiting), 30);
}

TEST(XmlBatch, StopFinishesTheItemInHandAndGoesNoFurther)
{
    TBatch b;
    const QString pdf = WritePdf(b.files.filePath(QStringLiteral("a.pdf")), TPdfSpec{1});
    // The second item's file is a pipe: its item is in hand until the test feeds it.
    const QString pipe = b.files.filePath(QStringLiteral("pipe.pdf"));
    // Opening a FIFO for reading blocks until a writer opens it, so the worker holds the second
    // item until the test writes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    TVelmoraPolozka p;
    QStringList keys{b.Store(p, {b.File(pdf, 0)}), b.Store(p, {b.File(pipe, 0)})};
    for (int i = 0; i < 3; ++i)
        keys << b.Store(p, {b.File(pdf, 0)});

    TXMLAllProcess proc(b.Sql(), b.Cesty());
    proc.ListXML() = keys;
    QSignalSpy progress(&proc, &TWorkerOwner::Progress);
    QSignalSpy errors(&proc, &TWorkerOwner::ErrorReported);
    bool done = false;
    QObject::connect(&proc, &TWorkerOwner::ThreadFinished, [&] { done = true; });
    proc.Start();
    // After the first Progress the test asks Stop and only then feeds the pipe, so the stop
    // arrives while the second item cannot have finished.
    ASSERT_TRUE(WaitFor([&] { return progress.size() >= 1; }));
    proc.Stop();
    const QByteArray fed = "%PDF-1.4 fed through a pipe";
    QFile w(pipe);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(fed);
    w.close();
    // Closing the writer ends the pipe's data, which lets the second item complete.
    ASSERT_TRUE(WaitFor([&] { return done; }));

    // Aborted without errors: both items begun reach 40, the fed bytes are the second document's
    // data, and the three after stay at 30 with no document.
    EXPECT_EQ(proc.State(), dtsAborted);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(b.Stav(keys[0]), 40);
    EXPECT_EQ(b.Stav(keys[1]), 40);
    for (int i = 2; i < keys.size(); ++i) {
        EXPECT_EQ(b.Stav(keys[i]), 30) << i;
        EXPECT_FALSE(QFile::exists(b.dm->DataDir() + keys[i]));
    }
    const QDomElement root = b.Doc(keys[1]);
    EXPECT_EQ(QByteArray::fromBase64(root.firstChildElement(QStringLiteral("soubory"))
                                         .firstChildElement()
                                         .firstChildElement(QStringLiteral("dataSoubor"))
                                         .text()
                                         .toLatin1()),
              fed);
}

// The batch process of the kill test: stores three letters, the second of
// which reads a pipe nobody feeds, and writes them under the batch lock.
TEST(XmlBatchKillChild, WriteTheBatch)
{
    // The variable is set only by the parent test, so a normal run skips this one.
    const QString root = qEnvironmentVariable("KRES_BATCH_ROOT");
    if (root.isEmpty())
        GTEST_SKIP() << "only as the child of the kill test";
    TPlatformFolders f;
    f.appDir = root + QStringLiteral("/app/");
    f.exeName = QStringLiteral("Kresvolin");
    f.roamingAppData = root + QStringLiteral("/roaming/");
    f.localAppData = root + QStringLiteral("/local/");
    f.commonAppData = root + QStringLiteral("/common/");
    // The folders under the parent's root give the child the parent's installation: the parent
    // reads its rows and partial files.
    TDatModule d(f);
    TSqlDataModule sql(d);
    TZamekDavky zamek(d.DataDir());
    // The batch lock is taken before any row is written, with 5000 passed to Ziskej.
    ASSERT_TRUE(zamek.Ziskej(5000));
    const QString pdf = qEnvironmentVariable("KRES_BATCH_PDF");
    const QString pipe = qEnvironmentVariable("KRES_BATCH_PIPE");
    QStringList keys;
    // pdf, pipe, pdf: the second item blocks on the unfed pipe, so the batch never finishes on its
    // own.
    for (const QString& soubor : {pdf, pipe, pdf}) {
        TVelmoraPolozka p;
        p.xmlsoubor = NovyKlic(sql.FDCon());
        p.uzivatel = QStringLiteral("novak");
        TSouborPolozky s;
        s.nazev = QFileInfo(soubor).fileName();
        s.cesta = soubor;
        s.pocet_stran = 1;
        QString chyba;
        // Items are stored through the bulk form's statements with an empty company code.
        ASSERT_EQ(ZapisPrikazy(sql.FDCon(), PrikazyPolozky(p, {s}, TFormular::Hromadny, QString()), chyba),
                  0);
        keys << p.xmlsoubor;
    }
    TXMLAllProcess proc(sql, {TemplatePath(), d.DataDir(), d.LogoDir()});
    proc.ListXML() = keys;
    QSignalSpy konec(&proc, &TWorkerOwner::ThreadFinished);
    proc.Start();
    // The wait is long on purpose; the parent kills this process first.
    EXPECT_TRUE(WaitFor([&] { return konec.count() > 0; }, 120000));
}

// A batch killed in the middle leaves rows in 30 and a partial document; the
// next batch of the installation clears them before it saves its own rows.
TEST(XmlBatch, AKilledRunLeavesNothingBehindForTheNextOne)
{
    TBatch b;
    const QString pdf = WritePdf(b.files.filePath(QStringLiteral("a.pdf")), TPdfSpec{1});
    const QString pipe = b.files.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KRES_BATCH_ROOT"), b.dir.path());
    env.insert(QStringLiteral("KRES_BATCH_PDF"), pdf);
    env.insert(QStringLiteral("KRES_BATCH_PIPE"), pipe);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The test binary runs itself, filtered to the child test; ForwardedChannels passes the
    // child's output through.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=XmlBatchKillChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    // cast lists the partial documents in the data folder; pocet counts rows in a given state.
    auto cast = [&] { return QDir(b.dm->DataDir()).entryList({QStringLiteral("*.part")}, QDir::Files); };
    auto pocet = [&](int stav) {
        return b.Row(QStringLiteral("SELECT count(*) AS n FROM velmora WHERE zpracovani = :z"), {{"z", stav}})
            .value(QStringLiteral("n"))
            .toInt();
    };
    // The first letter is in the basket and the second's document is begun: the child reads the pipe.
    ASSERT_TRUE(WaitFor([&] { return pocet(40) == 1 && cast().size() == 1; }, 60000));
    // Killed while blocked on the pipe: one row at 40, two at 30.
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(pocet(40), 1);
    EXPECT_EQ(pocet(30), 2);

    // The dead holder's lock is free; what it left goes, what it finished stays.
    TZamekDavky zamek(b.dm->DataDir());
    // The lock can be taken again once its holder has died.
    ASSERT_TRUE(zamek.Ziskej(5000));
    // The cleanup removes the two rows left at 30, their file rows and the partial document; the
    // finished row and its one document stay.
    EXPECT_EQ(UklidUviznute(b.Conn(), b.dm->DataDir()), 2);
    EXPECT_EQ(pocet(30), 0);
    EXPECT_EQ(pocet(40), 1);
    EXPECT_EQ(b.Row(QStringLiteral("SELECT count(*) AS n FROM brelk_soubory WHERE xmlsoubor NOT IN (SELECT "
                                   "xmlsoubor FROM velmora)"))
                  .value(QStringLiteral("n"))
                  .toInt(),
              0);
    EXPECT_TRUE(cast().isEmpty());
    EXPECT_EQ(QDir(b.dm->DataDir()).entryList({QStringLiteral("*.xml")}, QDir::Files).size(), 1);
}

// However a batch ends, the letters that did not reach 40 leave no row and no
// document, and those that did are reported as in the basket.
TEST(XmlBatch, ClosingABatchKeepsWhatReachedTheBasketAndClearsTheRest)
{
    TBatch b;
    const QString pdf = WritePdf(b.files.filePath(QStringLiteral("a.pdf")), TPdfSpec{1});
    TVelmoraPolozka p;
    QStringList keys;
    for (int i = 0; i < 3; ++i)
        keys << b.Store(p, {b.File(pdf, 0)}, TFormular::Hromadny);
    // A full disk under the second document: its partial file is /dev/full.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/dev/full"), b.dm->DataDir() + keys[1] + QStringLiteral(".part")));
    const auto [stav, chyba] = b.Run(keys);
    EXPECT_EQ(stav, dtsFailed);
    EXPECT_TRUE(chyba.contains(keys[1])) << chyba.toStdString();
    EXPECT_TRUE(chyba.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << chyba.toStdString();
    EXPECT_EQ(b.Stav(keys[0]), 40);
    // Not the letter's fault: no 36.
    EXPECT_EQ(b.Stav(keys[1]), 30);
    EXPECT_EQ(b.Stav(keys[2]), 30);

    // Closing the batch splits the keys by whether they reached 40: the written one stays, the
    // others lose their rows, partial files and documents; a clean close reports no error.
    const TKonecDavky konec = UzavriDavku(b.Conn(), b.dm->DataDir(), keys);
    EXPECT_EQ(konec.zapsane, QStringList{keys[0]});
    EXPECT_EQ(konec.nezapsane, keys.mid(1));
    EXPECT_TRUE(konec.chyba.isEmpty());
    for (const QString& k : keys.mid(1)) {
        EXPECT_TRUE(
            b.Row(QStringLiteral("SELECT * FROM velmora WHERE xmlsoubor = :k"), {{"k", k}}).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(b.dm->DataDir() + k + QStringLiteral(".part")));
        EXPECT_FALSE(QFileInfo::exists(b.dm->DataDir() + k));
    }
    EXPECT_TRUE(QFile::exists(b.dm->DataDir() + keys[0]));
}
