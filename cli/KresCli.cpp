/*
 * A static table of commands, each with its name, argument names, description, options, argument
 * counts and server need, drives both the help text and the parsing. Spust finds the command from
 * the first one or two words, then builds a QCommandLineParser from the common options plus the
 * command's own. TBeh then validates what the command line alone can show, opens the session, logs
 * in, checks the letters permission, and for server commands checks the online state. Only then
 * does it hand off to the command class. Every path returns through TCliVystup::Konec, so the JSON
 * object is printed exactly once.
 */
#include "cli/KresCli.h"

#include "cli/CliAdresy.h"
#include "cli/CliKosik.h"
#include "cli/CliLetters.h"
#include "cli/CliPrehled.h"
#include "cli/CliSession.h"
#include "cli/CliSync.h"
#include "core/AppTypes.h"
#include "core/DatModule.h"

#include <QCommandLineParser>
#include <QDate>
#include <QFileInfo>
#include <QJsonObject>

#include <optional>
#include <tuple>

namespace kres::cli {

namespace {

struct TVolba
{
    // Also the QCommandLineOption name; "help" additionally gets "h" when the parser is built.
    QString jmeno;   // without the dashes
    // A non-empty value makes the option take a value, and this text is shown as its value name in
    // help.
    QString hodnota; // the value's name; empty for a switch
    QString popis;
};

struct TPrikaz
{
    // The number of spaces in the name tells TBeh how many leading positional words are the
    // command. "addresses import" has one space, so two words are skipped.
    QString jmeno;     // "letters add"
    QString argumenty; // "FILE", "DOWNLOAD-DIR POSTING-NUMBER..."
    QString popis;
    QList<TVolba> volby;
    // Checked against the positional arguments left after the command words.
    int minArgs = 0;
    int maxArgs = 0;     // -1: any number
    bool server = false; // needs the server (not only the login)
};

// Built once, added to every command's parser, and listed in every help text.
const QList<TVolba>& SpolecneVolby()
{
    static const QList<TVolba> v = {
        {QStringLiteral("user"), QStringLiteral("NAME"), QStringLiteral("the user to log in as (required)")},
        {QStringLiteral("password-stdin"),
         {},
         QStringLiteral("read the password from the first line of standard input (otherwise from the "
                        "environment variable KRESVOLIN_PASSWORD)")},
        {QStringLiteral("app-dir"), QStringLiteral("DIR"),
         QStringLiteral("the Kresvolin program folder whose installation is used (default: the folder of "
                        "this program)")},
        {QStringLiteral("json"),
         {},
         QStringLiteral("print the result as one JSON object on standard output")},
        {QStringLiteral("help"), {}, QStringLiteral("show this help")},
    };
    return v;
}

// For the recipient it returns "recipient-id", "to-salutation", the seven "to-" address fields and
// "to-country", 10 options in all. For the sender it returns "sender-id" and the seven "from-"
// fields, 8 options, with no salutation or country.
QList<TVolba> AdresaVolby(bool adresat)
{
    const QString p = adresat ? QStringLiteral("to-") : QStringLiteral("from-");
    const QString kdo = adresat ? QStringLiteral("recipient's") : QStringLiteral("sender's");
    QList<TVolba> v;
    if (adresat)
        v << TVolba{QStringLiteral("recipient-id"), QStringLiteral("ID"),
                    QStringLiteral("the recipient from the address book (instead of the --to- options)")};
    else
        v << TVolba{QStringLiteral("sender-id"), QStringLiteral("ID"),
                    QStringLiteral("the sender from the address book (instead of the --from- options)")};
    if (adresat)
        v << TVolba{p + QStringLiteral("salutation"), QStringLiteral("TEXT"),
                    kdo + QStringLiteral(" salutation")};
    // The structured binding unpacks the name suffix, value name and description tail of each
    // tuple. The name gets the "to-"/"from-" prefix and the description gets
    // "recipient's"/"sender's".
    for (const auto& [n, h, d] :
         {std::tuple{"company", "TEXT", " company"}, std::tuple{"person", "TEXT", " person"},
          std::tuple{"street", "TEXT", " street"}, std::tuple{"house-no", "TEXT", " house number"},
          std::tuple{"orientation-no", "TEXT", " orientation number"}, std::tuple{"town", "TEXT", " town"},
          std::tuple{"postcode", "TEXT", " postcode"}})
        v << TVolba{p + QLatin1String(n), QLatin1String(h), kdo + QLatin1String(d)};
    if (adresat)
        v << TVolba{QStringLiteral("to-country"), QStringLiteral("ISO"),
                    QStringLiteral("recipient's country code (default: the home country)")};
    return v;
}

// Shared by "letters add" and "letters add-bulk", which both parse these options through
// TBeh::Dopis.
QList<TVolba> DopisVolby()
{
    return {
        {QStringLiteral("postage"), QStringLiteral("CODE"),
         QStringLiteral("the postage type by its code (see \"letters postage\")")},
        {QStringLiteral("print"), QStringLiteral("MODE"),
         QStringLiteral("individual (default: each file one-sided), one-sided or two-sided")},
        {QStringLiteral("barcode"), QStringLiteral("TEXT"), QStringLiteral("the recipient's barcode")},
        {QStringLiteral("c4"), {}, QStringLiteral("a C4 envelope")},
    };
}

// Built once by the immediately called lambda. Its order is the order of the help listing and of
// Prikazy, and Najdi returns pointers into it that stay valid because the list is static.
const QList<TPrikaz>& Tabulka()
{
    static const QList<TPrikaz> t = [] {
        QList<TPrikaz> t;
        t << TPrikaz{
            QStringLiteral("login"),
            {},
            QStringLiteral("Logs in as the login dialog does: the server's address list and code lists "
                           "are refreshed, then the user logs in online, or offline with the account "
                           "stored by an earlier login when the server cannot be reached. Every other "
                           "command logs in the same way first."),
            {},
            0,
            0,
            false};
        t << TPrikaz{
            QStringLiteral("addresses import"),
            QStringLiteral("FILE"),
            QStringLiteral("Imports an address file (fields separated by \";\") into the recipients' "
                           "book, or with --senders into the senders' book, as the import window does. "
                           "Lines in error are listed and skipped."),
            {{QStringLiteral("senders"), {}, QStringLiteral("import into the senders' book")},
             {QStringLiteral("duplicates"), QStringLiteral("RULE"),
              QStringLiteral("skip or overwrite an address whose company (or person) the book holds; "
                             "without it the duplicate check of the settings decides whether they are "
                             "looked for, and they are skipped")}},
            1,
            1,
            false};
        QList<TVolba> add = {{QStringLiteral("pdf"), QStringLiteral("FILE"),
                              QStringLiteral("a PDF file of the letter, in order (repeat for more files)")}};
        // A single letter takes the recipient options and the sender options.
        add << DopisVolby() << AdresaVolby(true) << AdresaVolby(false);
        t << TPrikaz{
            QStringLiteral("letters add"),
            {},
            QStringLiteral("Adds one letter to the basket with every check of the one-off letter form, "
                           "then writes its XML document."),
            add,
            0,
            0,
            false};
        QList<TVolba> bulk = {
            {QStringLiteral("csv"), QStringLiteral("FILE"),
             QStringLiteral("the letters: a header line naming the columns, then one letter a line; fields "
                            "separated by \";\". Columns: ") +
                 TCliLetters::SloupceCsv().join(QStringLiteral(", ")) +
                 QStringLiteral(
                     ". \"pdf\" (required) names the letter's files inside --pdf-dir, separated by "
                     "\"|\"; a letter takes its recipient from \"recipient_id\" or the address "
                     "columns, and the sender, postage and C4 of the options unless its columns "
                     "give them")},
            {QStringLiteral("pdf-dir"), QStringLiteral("DIR"),
             QStringLiteral("the folder of the PDF files")}};
        // The bulk command takes no recipient options, because each CSV line gives its recipient.
        bulk << DopisVolby() << AdresaVolby(false);
        t << TPrikaz{
            QStringLiteral("letters add-bulk"),
            {},
            QStringLiteral("Adds many letters to the basket, each with every check of the one-off letter "
                           "form. A line in error is reported with its line number and the form's "
                           "message; the other letters are added and their XML documents written."),
            bulk,
            0,
            0,
            false};
        t << TPrikaz{QStringLiteral("letters postage"),
                     {},
                     QStringLiteral("Lists the postage types the letter form offers for a country: code, "
                                    "category, description."),
                     {{QStringLiteral("country"), QStringLiteral("ISO"),
                       QStringLiteral("the recipient's country (default: the home country)")}},
                     0,
                     0,
                     false};
        t << TPrikaz{QStringLiteral("basket price"),
                     {},
                     QStringLiteral("Asks the server for the prices of the basket's letters and stores them; "
                                    "prints each price and the total."),
                     {},
                     0,
                     0,
                     true};
        t << TPrikaz{
            QStringLiteral("basket send"),
            {},
            QStringLiteral("Sends every letter of the basket that is not in error; refused letters are "
                           "listed with the server's reason and stay in the basket. A letter whose answer "
                           "was lost is marked as of unknown outcome and is not sent again; --verify sends "
                           "those letters with the duplicate check, so that the server refuses what it "
                           "already holds. Progress goes to standard error when it is a terminal."),
            {{QStringLiteral("dry-run"), {}, QStringLiteral("only price the basket; nothing is sent")},
             {QStringLiteral("verify"),
              {},
              QStringLiteral("send only the letters of unknown outcome, asking the server to refuse "
                             "duplicates")}},
            0,
            0,
            true};
        t << TPrikaz{
            QStringLiteral("overview export"),
            {},
            QStringLiteral("Exports the overview of sent letters of the posting dates given (one date "
                           "alone is that day), newest sent first."),
            {{QStringLiteral("from"), QStringLiteral("DATE"),
              QStringLiteral("first posting date (YYYY-MM-DD)")},
             {QStringLiteral("to"), QStringLiteral("DATE"), QStringLiteral("last posting date (YYYY-MM-DD)")},
             {QStringLiteral("format"), QStringLiteral("FORMAT"),
              QStringLiteral("csv or json (default json)")},
             {QStringLiteral("output"), QStringLiteral("FILE"),
              QStringLiteral("write to this file (default: standard output)")}},
            0,
            0,
            false};
        // minArgs 2 and maxArgs -1: the folder plus at least one posting number, with no upper
        // limit.
        t << TPrikaz{
            QStringLiteral("receipt"),
            QStringLiteral("DOWNLOAD-DIR POSTING-NUMBER..."),
            QStringLiteral("Downloads the posting receipts of the posting numbers into DOWNLOAD-DIR as "
                           "<number>.pdf."),
            {},
            2,
            -1,
            true};
        t << TPrikaz{
            QStringLiteral("cancel"),
            QStringLiteral("POSTING-NUMBER"),
            QStringLiteral("Cancels the sent letter with this posting number at the server; it is marked "
                           "cancelled here once the server has cancelled it."),
            {},
            1,
            1,
            true};
        t << TPrikaz{
            QStringLiteral("sync"),
            {},
            QStringLiteral("Runs one pass of the status synchronisation of the conversion items and waits "
                           "for its end."),
            {},
            0,
            0,
            true};
        return t;
    }();
    return t;
}

// Exact match on the full command name; returns nullptr when nothing matches.
const TPrikaz* Najdi(const QString& jmeno)
{
    for (const TPrikaz& p : Tabulka())
        if (p.jmeno == jmeno)
            return &p;
    return nullptr;
}

// Descriptions start at column 26. "  --user NAME" is 13 characters, so it is padded to 26 and
// followed by its text. "  --to-orientation-no TEXT" is exactly 26, so its description moves to
// the next line, indented 26 spaces.
QString Volby(const QList<TVolba>& volby)
{
    QString out;
    for (const TVolba& v : volby) {
        QString hlava = QStringLiteral("  --") + v.jmeno;
        if (!v.hodnota.isEmpty())
            hlava += u' ' + v.hodnota;
        out += hlava.size() < 26 ? hlava.leftJustified(26) + v.popis
                                 : hlava + QStringLiteral("\n") + QString(26, u' ') + v.popis;
        out += u'\n';
    }
    return out;
}

// Codes 0 to 4 are the TKod values.
const QString kKody =
    QStringLiteral("Exit codes:\n"
                   "  0  done\n"
                   "  1  usage: an unknown or wrong option, a missing argument, file or folder\n"
                   "  2  checks failed: the reasons are listed on standard error (a refused "
                   "login, a letter or line in error, a letter the server refused)\n"
                   "  3  server or network failure\n"
                   "  4  database failure\n"
                   "  143  ended by the signal SIGTERM\n");

const QString kHeslo = QStringLiteral(
    "The password is read from standard input (--password-stdin) or from the environment variable "
    "KRESVOLIN_PASSWORD, never from the command line; it is not logged or printed.\n");

// The dates the overview takes.
std::optional<QDate> Datum(const QString& text, bool& ok)
{
    // An empty text means the option was not given: nullopt with ok true. ok false is kept for
    // text that matches neither format.
    ok = true;
    if (text.isEmpty())
        return std::nullopt;
    // The trimmed text is tried first as year-month-day with dashes, then as day.month.year with
    // one- or two-digit day and month. The first valid date wins.
    for (const char* f : {"yyyy-MM-dd", "d.M.yyyy"}) {
        const QDate d = QDate::fromString(text.trimmed(), QLatin1String(f));
        if (d.isValid())
            return d;
    }
    ok = false;
    return std::nullopt;
}

class TBeh
{
public:
    // Holds references only, so the table entry, the parser and the output must outlive the run.
    TBeh(const TPrikaz& p, QCommandLineParser& parser, TCliVystup& out) : m_p(p), m_parser(parser), m_out(out)
    {
    }

    int Spust()
    {
        const QString prefix = QStringLiteral("kresvolin-cli ") + m_p.jmeno + QStringLiteral(": ");
        // Every usage error gets the "kresvolin-cli COMMAND: " prefix and ends the command with
        // kPouziti.
        auto pouziti = [&](const QString& text) {
            m_out.Chyba(prefix + text);
            return m_out.Konec(kPouziti);
        };
        // Drops the command words. For "receipt DIR 1 2", "receipt" has no space, so mid(1) leaves
        // DIR, 1 and 2.
        const QStringList args = m_parser.positionalArguments().mid(m_p.jmeno.count(u' ') + 1);
        // section picks the name of the first missing argument from argumenty. A receipt with only
        // a folder has args.size() 1, which selects "POSTING-NUMBER...".
        if (args.size() < m_p.minArgs)
            return pouziti(QStringLiteral("missing %1 (see --help)")
                               .arg(m_p.argumenty.section(u' ', args.size(), args.size())));
        // args.value(maxArgs) is the first surplus argument. For cancel given two numbers, it
        // names the second.
        if (m_p.maxArgs >= 0 && args.size() > m_p.maxArgs)
            return pouziti(QStringLiteral("unexpected argument \"%1\"").arg(args.value(m_p.maxArgs)));

        // Everything the command line itself can tell is checked before the login.
        TCliDopis dopis;
        // Stays empty without --duplicates, leaving the decision to the settings.
        std::optional<bool> prepsat;
        std::optional<QDate> od;
        std::optional<QDate> doDne;
        QString format = QStringLiteral("json");
        // Both letter commands parse the shared letter options; the pdf and recipient checks
        // inside Dopis apply only to "letters add".
        if (m_p.jmeno.startsWith(QLatin1String("letters add"))) {
            const QString chyba = Dopis(dopis);
            if (!chyba.isEmpty())
                return pouziti(chyba);
        }
        if (m_p.jmeno == QLatin1String("letters add")) {
            if (dopis.pdf.isEmpty())
                return pouziti(QStringLiteral("--pdf is required"));
            for (const QString& f : std::as_const(dopis.pdf))
                if (!QFileInfo(f).isFile())
                    return pouziti(QStringLiteral("no such file: ") + f);
        }
        if (m_p.jmeno == QLatin1String("letters add-bulk")) {
            if (!m_parser.isSet(QStringLiteral("csv")) || !m_parser.isSet(QStringLiteral("pdf-dir")))
                return pouziti(QStringLiteral("--csv and --pdf-dir are required"));
            if (!QFileInfo(m_parser.value(QStringLiteral("csv"))).isFile())
                return pouziti(QStringLiteral("no such file: ") + m_parser.value(QStringLiteral("csv")));
            if (!QFileInfo(m_parser.value(QStringLiteral("pdf-dir"))).isDir())
                return pouziti(QStringLiteral("no such folder: ") +
                               m_parser.value(QStringLiteral("pdf-dir")));
        }
        if (m_p.jmeno == QLatin1String("addresses import")) {
            // args.first() exists here, because minArgs 1 was checked above.
            if (!QFileInfo(args.first()).isFile())
                return pouziti(QStringLiteral("no such file: ") + args.first());
            if (m_parser.isSet(QStringLiteral("duplicates"))) {
                const QString r = m_parser.value(QStringLiteral("duplicates"));
                if (r != QLatin1String("skip") && r != QLatin1String("overwrite"))
                    return pouziti(
                        QStringLiteral("--duplicates must be skip or overwrite, not \"%1\"").arg(r));
                prepsat = r == QLatin1String("overwrite");
            }
        }
        if (m_p.jmeno == QLatin1String("overview export")) {
            bool ok = true;
            od = Datum(m_parser.value(QStringLiteral("from")), ok);
            if (!ok)
                return pouziti(QStringLiteral("--from: not a date: ") +
                               m_parser.value(QStringLiteral("from")));
            doDne = Datum(m_parser.value(QStringLiteral("to")), ok);
            if (!ok)
                return pouziti(QStringLiteral("--to: not a date: ") + m_parser.value(QStringLiteral("to")));
            // At least one bound is needed; Export decides what a single bound means.
            if (!od && !doDne)
                return pouziti(QStringLiteral("give --from, --to or both"));
            if (m_parser.isSet(QStringLiteral("format")))
                format = m_parser.value(QStringLiteral("format"));
            if (format != QLatin1String("csv") && format != QLatin1String("json"))
                return pouziti(QStringLiteral("--format must be csv or json, not \"%1\"").arg(format));
        }
        if (m_p.jmeno == QLatin1String("receipt") && !QFileInfo(args.first()).isDir())
            return pouziti(QStringLiteral("no such folder: ") + args.first());

        TCliPrihlaseni prihlaseni;
        prihlaseni.appDir = m_parser.value(QStringLiteral("app-dir"));
        prihlaseni.user = m_parser.value(QStringLiteral("user"));
        prihlaseni.passwordStdin = m_parser.isSet(QStringLiteral("password-stdin"));
        // Checked before the session is opened, so a missing user never opens the database or
        // starts the log.
        if (prihlaseni.user.trimmed().isEmpty())
            return pouziti(QStringLiteral("--user is required"));

        // The session lives until this method returns. Every "return m_out.Konec(...)" below
        // prints before the session's destructor runs.
        TCliSession session(m_out);
        int kod = session.Otevri(prihlaseni);
        // The login runs only when the installation opened.
        if (kod == kHotovo)
            kod = session.Prihlas(prihlaseni);
        if (kod != kHotovo)
            return m_out.Konec(kod);
        TDatModule& dm = session.dm();
        // Every command that gets past the login reports "user" and "offline" in its JSON.
        m_out.Hodnota(QStringLiteral("user"), dm.dataApl.User.str());
        m_out.Hodnota(QStringLiteral("offline"), dm.IsOfflineMode());
        if (m_p.jmeno == QLatin1String("login")) {
            m_out.Radek(QStringLiteral("Přihlášen: ") + dm.dataApl.JmenoZak.str().trimmed() +
                        (dm.IsOfflineMode() ? QStringLiteral("  (režim offline)") : QString()));
            return m_out.Konec(kHotovo);
        }
        // The letter pages exist only for users with the letters permission.
        const bool dopisy = m_p.jmeno.startsWith(QLatin1String("letters")) ||
                            m_p.jmeno.startsWith(QLatin1String("basket")) ||
                            m_p.jmeno.startsWith(QLatin1String("overview")) ||
                            m_p.jmeno == QLatin1String("receipt") || m_p.jmeno == QLatin1String("cancel");
        // The commands "addresses import" and "sync" are not gated by this permission.
        if (dopisy && !dm.isAccessUser(oVelmora)) {
            m_out.Chyba(QStringLiteral("The account %1 has no permission to send letters.")
                            .arg(dm.dataApl.User.str()));
            return m_out.Konec(kKontroly);
        }
        // Only table entries with server true ask for the online state: basket price, basket send
        // (also with --dry-run), receipt, cancel and sync.
        if (m_p.server && (kod = session.Online()) != kHotovo)
            return m_out.Konec(kod);

        TSqlDataModule& sql = session.sql();
        if (m_p.jmeno == QLatin1String("addresses import"))
            kod = TCliAdresy(dm, sql, m_out)
                      .Import(args.first(), m_parser.isSet(QStringLiteral("senders")), prepsat);
        else if (m_p.jmeno == QLatin1String("letters add"))
            kod = TCliLetters(dm, sql, m_out).PridejJeden(dopis);
        else if (m_p.jmeno == QLatin1String("letters add-bulk"))
            kod = TCliLetters(dm, sql, m_out)
                      .PridejHromadne(m_parser.value(QStringLiteral("csv")),
                                      m_parser.value(QStringLiteral("pdf-dir")), dopis);
        else if (m_p.jmeno == QLatin1String("letters postage"))
            kod = TCliLetters(dm, sql, m_out).Vyplatne(m_parser.value(QStringLiteral("country")));
        else if (m_p.jmeno == QLatin1String("basket price"))
            kod = TCliKosik(dm, sql, m_out).Cena();
        else if (m_p.jmeno == QLatin1String("basket send"))
            kod = m_parser.isSet(QStringLiteral("dry-run"))
                      ? TCliKosik(dm, sql, m_out).Cena()
                      : TCliKosik(dm, sql, m_out).Odesli(m_parser.isSet(QStringLiteral("verify")));
        else if (m_p.jmeno == QLatin1String("overview export"))
            kod = TCliPrehled(dm, sql, m_out)
                      .Export(od, doDne, format, m_parser.value(QStringLiteral("output")));
        else if (m_p.jmeno == QLatin1String("receipt"))
            kod = TCliPrehled(dm, sql, m_out).Listky(args.first(), args.mid(1));
        else if (m_p.jmeno == QLatin1String("cancel"))
            kod = TCliPrehled(dm, sql, m_out).Storno(args.first());
        else if (m_p.jmeno == QLatin1String("sync"))
            kod = TCliSync(dm, sql, m_out).Pruchod();
        return m_out.Konec(kod);
    }

private:
    // The letter the options give; a usage error, or empty.
    QString Dopis(TCliDopis& d)
    {
        // Only the single-letter command takes --pdf; the bulk command names its files in the CSV.
        if (m_p.jmeno == QLatin1String("letters add"))
            d.pdf = m_parser.values(QStringLiteral("pdf"));
        if (m_parser.isSet(QStringLiteral("print"))) {
            const QString t = m_parser.value(QStringLiteral("print"));
            if (t == QLatin1String("individual"))
                d.tisk = kres::letters::trIndividualne;
            else if (t == QLatin1String("one-sided"))
                d.tisk = kres::letters::trJednostranne;
            else if (t == QLatin1String("two-sided"))
                d.tisk = kres::letters::trOboustranne;
            else
                return QStringLiteral("--print must be individual, one-sided or two-sided, not \"%1\"")
                    .arg(t);
        }
        d.obalkaC4 = m_parser.isSet(QStringLiteral("c4"));
        d.carovyKod = m_parser.value(QStringLiteral("barcode"));
        // Leaves cil empty when the option is unset. A set value that is not a whole number, such
        // as "12a", returns the usage message.
        auto cislo = [&](const char* n, std::optional<qint64>& cil) -> QString {
            const QString jmeno = QLatin1String(n);
            if (!m_parser.isSet(jmeno))
                return {};
            bool ok = false;
            cil = m_parser.value(jmeno).toLongLong(&ok);
            return ok ? QString() : QStringLiteral("--%1 must be a number").arg(jmeno);
        };
        // Checked in this order, stopping at the first error: postage, then recipient-id (only for
        // "letters add"), then sender-id.
        QString chyba = cislo("postage", d.vyplatne);
        if (chyba.isEmpty() && m_p.jmeno == QLatin1String("letters add"))
            chyba = cislo("recipient-id", d.adresatId);
        if (chyba.isEmpty())
            chyba = cislo("sender-id", d.odesilatelId);
        if (!chyba.isEmpty())
            return chyba;
        // Unset options read as empty strings.
        auto pole = [&](const char* n) { return m_parser.value(QLatin1String(n)); };
        bool inline_ = false;
        if (m_p.jmeno == QLatin1String("letters add")) {
            d.adresat = {pole("to-salutation"), pole("to-company"),  pole("to-person"),
                         pole("to-street"),     pole("to-house-no"), pole("to-orientation-no"),
                         pole("to-town"),       pole("to-postcode"), pole("to-country")};
            // Any non-empty recipient field counts as an inline address, including --to-country
            // alone.
            inline_ = d.adresat != TAdresaPole{};
            if (d.adresatId && inline_)
                return QStringLiteral("give --recipient-id or the --to- options, not both");
        }
        // The sender address never has a salutation or a country, so the first and last fields
        // stay empty.
        d.odesilatel = {{},
                        pole("from-company"),
                        pole("from-person"),
                        pole("from-street"),
                        pole("from-house-no"),
                        pole("from-orientation-no"),
                        pole("from-town"),
                        pole("from-postcode"),
                        {}};
        // Any non-empty --from- field conflicts with --sender-id.
        if (d.odesilatelId && d.odesilatel != TAdresaPole{})
            return QStringLiteral("give --sender-id or the --from- options, not both");
        return {};
    }

    const TPrikaz& m_p;
    QCommandLineParser& m_parser;
    TCliVystup& m_out;
};

} // namespace

// Command names in table order.
QStringList TKresCli::Prikazy()
{
    QStringList out;
    for (const TPrikaz& p : Tabulka())
        out << p.jmeno;
    return out;
}

QString TKresCli::Napoveda(const QString& prikaz)
{
    // Each command is summarised by its description up to the first ". ". "Adds many letters to
    // the basket, each with every check of the one-off letter form. A line..." is cut after
    // "form." A description without ". " is shown whole, after the name padded to 48.
    if (prikaz.isEmpty()) {
        QString out = QStringLiteral("Usage: kresvolin-cli COMMAND [SUB-COMMAND] [OPTIONS] [ARGUMENTS]\n\n"
                                     "Runs the work of the Kresvolin windows from scripts: the same checks, "
                                     "database and server requests, "
                                     "on the same encrypted database and folders.\n\nCommands:\n");
        for (const TPrikaz& p : Tabulka()) {
            const QString hlava =
                QStringLiteral("  ") + p.jmeno + (p.argumenty.isEmpty() ? QString() : u' ' + p.argumenty);
            const qsizetype konecVety = p.popis.indexOf(QStringLiteral(". "));
            out += hlava.leftJustified(48) + (konecVety < 0 ? p.popis : p.popis.left(konecVety + 1)) + u'\n';
        }
        out += QStringLiteral("\n\"kresvolin-cli COMMAND --help\" describes a command and its options.\n\n"
                              "Options of every command:\n") +
               Volby(SpolecneVolby()) + u'\n' + kHeslo +
               QStringLiteral(
                   "Human-readable results go to standard output, errors (one a line) to standard error; "
                   "with --json the result is one JSON object with \"exitCode\" and \"errors\".\n\n") +
               kKody;
        return out;
    }
    const TPrikaz* p = Najdi(prikaz);
    // An unknown command name yields an empty help text.
    if (!p)
        return {};
    QString out = QStringLiteral("Usage: kresvolin-cli ") + p->jmeno + QStringLiteral(" [OPTIONS]") +
                  (p->argumenty.isEmpty() ? QString() : u' ' + p->argumenty) + QStringLiteral("\n\n") +
                  p->popis + QStringLiteral("\n\n");
    if (!p->volby.isEmpty())
        out += QStringLiteral("Options:\n") + Volby(p->volby) + u'\n';
    out += QStringLiteral("Options of every command:\n") + Volby(SpolecneVolby()) + u'\n' + kHeslo + u'\n' +
           kKody;
    return out;
}

int TKresCli::Spust(const QStringList& args)
{
    // Decided from the raw words before any parsing, so usage errors found before the parser is
    // built are already printed as JSON. Only the exact word "--json" counts.
    bool json = args.contains(QStringLiteral("--json"));
    TCliVystup out(json);
    return Spust(args, out);
}

int TKresCli::Spust(const QStringList& args, TCliVystup& out)
{
    // The command is the first one or two words.
    const QStringList slova = args.mid(1);
    const TPrikaz* p = nullptr;
    // A first word starting with '-', such as "--help", means no command was given.
    if (!slova.isEmpty() && !slova.first().startsWith(u'-')) {
        p = Najdi(slova.first());
        // A two-word name is tried only when the first word alone is no command: "basket send"
        // fails as "basket", then matches as "basket send".
        if (!p && slova.size() > 1)
            p = Najdi(slova.first() + u' ' + slova.at(1));
        if (!p) {
            // True when the word begins some two-word command, as "basket" does, so the error asks
            // for a sub-command instead of calling the command unknown.
            bool skupina = false;
            for (const TPrikaz& c : Tabulka())
                skupina = skupina || c.jmeno.startsWith(slova.first() + u' ');
            out.Chyba(skupina
                          ? QStringLiteral(
                                "kresvolin-cli %1: unknown or missing sub-command (see kresvolin-cli --help)")
                                .arg(slova.first())
                          : QStringLiteral("kresvolin-cli: unknown command \"%1\" (see kresvolin-cli --help)")
                                .arg(slova.first()));
            return out.Konec(kPouziti);
        }
    }
    if (!p) {
        // Without a command, only -h or --help succeeds. Any other word that starts with '-' is
        // reported as an unknown option.
        if (slova.contains(QStringLiteral("--help")) || slova.contains(QStringLiteral("-h"))) {
            out.Radek(Napoveda());
            if (out.Json())
                out.Hodnota(QStringLiteral("help"), Napoveda());
            return out.Konec(kHotovo);
        }
        // section cuts off anything after '=', so "--user=x" is reported as "--user".
        out.Chyba(slova.isEmpty()
                      ? QStringLiteral("kresvolin-cli: no command given (see kresvolin-cli --help)")
                      : QStringLiteral("kresvolin-cli: unknown option \"%1\" (see kresvolin-cli --help)")
                            .arg(slova.first().section(u'=', 0, 0)));
        return out.Konec(kPouziti);
    }

    QCommandLineParser parser;
    // Options after positional arguments are still parsed as options, and a single-dash word such
    // as "-user" is read as the long option "--user".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<TVolba> volby = SpolecneVolby();
    volby << p->volby;
    for (const TVolba& v : volby) {
        QStringList jmena = {v.jmeno};
        // "-h" is an alias of "--help" for every command.
        if (v.jmeno == QLatin1String("help"))
            jmena << QStringLiteral("h");
        parser.addOption(v.hodnota.isEmpty() ? QCommandLineOption(jmena, v.popis)
                                             : QCommandLineOption(jmena, v.popis, v.hodnota));
    }
    // parse receives the full list, including the program name and the command words. Any option
    // outside the common ones and this command's own fails here.
    if (!parser.parse(args)) {
        // The parser's text names the option but never its value (it may be a secret typed in the wrong
        // place).
        out.Chyba(QStringLiteral("kresvolin-cli %1: %2 (see --help)").arg(p->jmeno, parser.errorText()));
        return out.Konec(kPouziti);
    }
    // Help is checked only after a successful parse, so an unknown option next to --help is still
    // a usage error.
    if (parser.isSet(QStringLiteral("help"))) {
        out.Radek(Napoveda(p->jmeno));
        if (out.Json())
            out.Hodnota(QStringLiteral("help"), Napoveda(p->jmeno));
        return out.Konec(kHotovo);
    }
    return TBeh(*p, parser, out).Spust();
}

} // namespace kres::cli
