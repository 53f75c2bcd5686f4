// Basket pricing and letter sending: the prices follow one small tariff, an
// accepted letter goes into the item store under its order code, and a
// document the server has already accepted is answered with that acceptance.
#include "tools/standin/LetterApi.h"

#include "tools/standin/ReceiptPdf.h"
#include "tools/standin/XmlWriter.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <mutex>

namespace standin {
namespace {

// Tariff in hundredths of a crown.
qint64 Zaklad(int typ)
{
    // Maps a payment type to its base price in hundredths. Types 103 and 104 share 7400, and
    // 201–399 cost 9900. Every other type gets 4500, including the 105–200 and 400–402 that
    // ZnamyTyp still accepts.
    switch (typ) {
    case 101:
        return 2500;
    case 102:
        return 5900;
    case 103:
    case 104:
        return 7400;
    default:
        return typ >= 201 && typ <= 399 ? 9900 : 4500;
    }
}

// The price is the base plus 650 for each PDF after the first, 1500 for a printed money order and
// 1000 for a C4 envelope. For example, type 102 with three files and a money order gives 5900 +
// 1300 + 1500 = 8700.
qint64 Cena(int typ, int souboru, bool poukazka, bool c4)
{
    return Zaklad(typ) + 650 * qMax(0, souboru - 1) + (poukazka ? 1500 : 0) + (c4 ? 1000 : 0);
}

// "150,00": the server writes a decimal comma.
QString CenaText(qint64 setiny)
{
    // Splits hundredths into crowns and a two-digit remainder. 8700 gives "87,00" and 505 gives
    // "5,05".
    return QStringLiteral("%1,%2").arg(setiny / 100).arg(setiny % 100, 2, 10, QLatin1Char('0'));
}

bool ZnamyTyp(int typ)
{
    // A type counts as known only inside 101–402. Pricing and LetterSend both use this test, so
    // both accept and refuse the same types.
    return typ >= 101 && typ <= 402;
}

TAnswer Pricing(TServer& s, const TRequest& r)
{
    // The whole basket arrives as a JSON text in the "data" form field.
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(r.field(QStringLiteral("data")).toUtf8(), &e);
    // Anything but a JSON object is answered with HTTP 200 carrying a "chyba" object with code 3,
    // not with an HTTP error status.
    if (!d.isObject())
        return TAnswer{
            200,
            QJsonDocument(QJsonObject{{QStringLiteral("chyba"),
                                       QJsonObject{{QStringLiteral("kod"), s.Format().Integer(3)},
                                                   {QStringLiteral("popis"),
                                                    QStringLiteral("Neplatná hodnota údaje „data“.")}}}})
                .toJson(QJsonDocument::Compact),
            "application/json; charset=utf-8",
            {}};
    QJsonObject out;
    const QJsonObject items = d.object();
    // Each key of the basket is one item and is echoed as a key of the answer, so the caller can
    // match prices to its own keys.
    for (auto it = items.begin(); it != items.end(); ++it) {
        // Only the first object of each key's array is priced.
        const QJsonObject o = it.value().toArray().at(0).toObject();
        const QJsonArray pdf = o.value(QStringLiteral("pdf")).toArray();
        bool ok = false;
        // The type must be a JSON string. A JSON number yields an empty string here, so ok stays
        // false and the item gets no price.
        const int typ = o.value(QStringLiteral("typvyplatneho")).toString().toInt(&ok);
        // An item the tariff does not know gets no price.
        const bool platna = ok && ZnamyTyp(typ) && !pdf.isEmpty();
        // An unpriceable item still appears in the answer, with "cena" set to an empty string.
        out.insert(
            it.key(),
            QJsonObject{{QStringLiteral("cena"),
                         platna ? CenaText(Cena(typ, int(pdf.size()),
                                                o.value(QStringLiteral("poukazka")).toString() == u'1',
                                                o.value(QStringLiteral("obalkac4")).toString() == u'1'))
                                : QString()}});
    }
    return TAnswer{
        200, QJsonDocument(out).toJson(QJsonDocument::Compact), "application/json; charset=utf-8", {}};
}

// What the stand-in reads of a letter document.
struct TDopis
{
    // Set only when the root element is named velmora.
    bool velmora = false;
    int typ = 0;
    // False when typvyplatneho is missing or not an integer. LetterSend then refuses the letter
    // with code 21.
    bool typOk = false;
    bool poukazka = false;
    bool c4 = false;
    // Counts soubor elements directly under the root's soubory child.
    int souboru = 0;
    int typadr = 1; // a document without the element carries its address as text
    QString obec;
    QString chyba;
};

TDopis CtiDopis(const QByteArray& content)
{
    // Walks the document as a stream and keeps the names of the open elements in cesta. The walk
    // looks only at the root's children and at soubory/soubor.
    TDopis d;
    QXmlStreamReader x(content);
    QStringList cesta;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const QString n = x.name().toString();
            // More than 32 open ancestors ends the read with an error before the element is
            // pushed.
            if (cesta.size() > 32) {
                d.chyba = QStringLiteral("příliš hluboké vnoření");
                return d;
            }
            if (cesta.isEmpty())
                d.velmora = n == QLatin1String("velmora");
            cesta.append(n);
            // For a listed child of the root, readElementText consumes the element up to its end
            // tag. A listed child that has child elements makes the reader report an error, which
            // ends up in chyba.
            if (cesta.size() == 2) {
                if (n == QLatin1String("typvyplatneho"))
                    d.typ = x.readElementText().trimmed().toInt(&d.typOk);
                else if (n == QLatin1String("obalkac4"))
                    d.c4 = x.readElementText().trimmed() == u'1';
                else if (n == QLatin1String("tiskpoukazky"))
                    d.poukazka = x.readElementText().trimmed() == u'1';
                else if (n == QLatin1String("adrobec"))
                    d.obec = x.readElementText().trimmed();
                else if (n == QLatin1String("typadr")) {
                    bool ok = false;
                    const int t = x.readElementText().trimmed().toInt(&ok);
                    // A typadr that is not an integer becomes -1, which LetterSend refuses with
                    // code 13.
                    d.typadr = ok ? t : -1;
                }
                // After readElementText the loop never sees this element's EndElement, so its name
                // is popped here. Unread children such as soubory stay on the path, which lets
                // their children be recognised at depth 3.
                if (x.isEndElement())
                    cesta.removeLast();
            } else if (cesta.size() == 3 && cesta[1] == QLatin1String("soubory") &&
                       n == QLatin1String("soubor")) {
                ++d.souboru;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            // Guards against an end tag arriving with nothing on the path.
            if (!cesta.isEmpty())
                cesta.removeLast();
        }
    }
    // A parse error anywhere, including one from readElementText, turns the document into a
    // refusal with code 23.
    if (x.hasError())
        d.chyba = x.errorString();
    return d;
}

TAnswer Odmitnuti(int kod, const QString& text)
{
    // Writes the refusal as chyby/zasilka/chyba, each marked stav 1. The code appears both as an
    // attribute and as a child element.
    TXmlWriter x(QStringLiteral("odpoved"));
    x.start(QStringLiteral("chyby"));
    x.attr(QStringLiteral("stav"), QStringLiteral("1"));
    x.start(QStringLiteral("zasilka"));
    x.attr(QStringLiteral("stav"), QStringLiteral("1"));
    x.start(QStringLiteral("chyba"));
    x.attr(QStringLiteral("kod"), QString::number(kod));
    x.text(QStringLiteral("kod"), QString::number(kod));
    x.text(QStringLiteral("popis"), text);
    x.end();
    x.end();
    x.end();
    return TAnswer::Xml(x.finish());
}

TAnswer Prijeti(const TItem& item)
{
    // On acceptance chyby carries stav 0 and stays empty. The letter's details go into a sibling
    // zasilka element.
    TXmlWriter x(QStringLiteral("odpoved"));
    x.start(QStringLiteral("chyby"));
    x.attr(QStringLiteral("stav"), QStringLiteral("0"));
    x.end();
    x.start(QStringLiteral("zasilka"));
    x.text(QStringLiteral("kod_objednavky"), item.id);
    x.text(QStringLiteral("podaci_cislo"), item.postingNumber);
    x.text(QStringLiteral("podaci_posta"), item.office);
    x.text(QStringLiteral("cena"), item.price + QStringLiteral(" Kč"));
    x.text(QStringLiteral("datum_podani"), item.data.value(QStringLiteral("datum_podani")).toString());
    x.end();
    return TAnswer::Xml(x.finish());
}

TAnswer LetterSend(TServer& s, const TRequest& r)
{
    // One document at a time: a repeated upload must find the first one stored.
    static std::mutex zamek;
    // The lock spans the whole handler. Without it, two uploads could both miss the duplicate
    // lookup or both count the same number of letters and build the same id.
    const std::lock_guard lock(zamek);
    const TUploadedFile f = r.files.value(QStringLiteral("soubor"));
    const QString user = r.account->user;
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(f.content, QCryptographicHash::Sha256).toHex());

    // A document already accepted. With the duplicate check asked for it is refused; without it the
    // server takes it as a new letter, and the customer pays twice.
    const bool kontrola = r.field(QStringLiteral("duplicita")) == QLatin1String("1");
    // A document counts as already accepted when the same user sent the same file name before; the
    // content hash then decides between code 30 and a repeat.
    if (const std::optional<TItem> drive = s.Store().FindIf(
            TItemKind::Letter, [&](const TItem& i) { return i.user == user && i.fileName == f.fileName; })) {
        // The same name with a different SHA-256 is always refused, whatever the duplicate flag
        // says.
        if (drive->data.value(QStringLiteral("sha256")).toString() != hash)
            return Odmitnuti(
                30,
                QStringLiteral("Zásilka se souborem %1 již byla přijata s jiným obsahem.").arg(f.fileName));
        if (kontrola) {
            // Counts each refused repeat on the stored letter.
            s.Store().Update(TItemKind::Letter, drive->id, [](TItem& i) {
                i.data.insert(QStringLiteral("opakovano"),
                              i.data.value(QStringLiteral("opakovano")).toInt() + 1);
            });
            return Odmitnuti(
                20, QStringLiteral("Duplicitní zásilka: dokument %1 již byl přijat.").arg(f.fileName));
        }
    }

    // Validation runs in the order shown, so a document with several faults reports only the first
    // one.
    const TDopis d = CtiDopis(f.content);
    if (!d.chyba.isEmpty() || !d.velmora)
        return Odmitnuti(23, QStringLiteral("Soubor %1 není dokument zásilky.").arg(f.fileName));
    if (!d.typOk || !ZnamyTyp(d.typ))
        return Odmitnuti(21, QStringLiteral("Neznámý druh výplatného."));
    if (d.souboru == 0)
        return Odmitnuti(22, QStringLiteral("Zásilka neobsahuje žádný soubor PDF."));
    // Window and position modes carry the address on the page, not in the document.
    if (d.typadr == 1 && d.obec.isEmpty())
        return Odmitnuti(12, QStringLiteral("Chybí obec adresáta."));
    if (d.typadr < 0 || d.typadr > 3)
        return Odmitnuti(13, QStringLiteral("Neznámý způsob adresy."));

    // Numbered by the letters held (none is ever removed): one store write per
    // letter, as for a repeated one.
    const qint64 n = s.Store().List(TItemKind::Letter).size() + 1;
    TItem item;
    item.kind = TItemKind::Letter;
    item.id = QStringLiteral("VM%1").arg(n, 8, 10, QLatin1Char('0'));
    item.user = user;
    item.fileName = f.fileName;
    item.postingNumber = PostingNumber(QStringLiteral("RR"), n);
    item.office = QStringLiteral("Praha 1");
    item.price = CenaText(Cena(d.typ, d.souboru, d.poukazka, d.c4));
    // The acceptance moment and the submission date both come from the store's clock, so tests
    // that move the clock move these values too.
    const QDateTime now = s.Store().Now();
    item.accepted = now;
    item.data.insert(QStringLiteral("sha256"), hash);
    item.data.insert(QStringLiteral("typvyplatneho"), d.typ);
    item.data.insert(QStringLiteral("datum_podani"), now.date().toString(QStringLiteral("yyyy-MM-dd")));
    item.data.insert(QStringLiteral("opakovano"), 0);
    // Add refuses an id that already exists, and that refusal is answered with HTTP 500.
    if (!s.Store().Add(item))
        return TAnswer::Status(500, "store");
    return Prijeti(item);
}

TAnswer StornoOdpoved(const QString& stav, const QString& popis)
{
    TXmlWriter x(QStringLiteral("storno"));
    x.text(QStringLiteral("stav"), stav);
    x.text(QStringLiteral("popis"), popis);
    return TAnswer::Xml(x.finish());
}

// Cancels the caller's letter while its state still allows it.
TAnswer LetterCancel(TServer& s, const TRequest& r)
{
    const QString id = r.field(QStringLiteral("zasilka")).trimmed();
    // Find first takes any rungs that fell due, so the flag checked below belongs to the current
    // state.
    const std::optional<TItem> item = s.Store().Find(TItemKind::Letter, id);
    // A letter owned by another user is answered exactly like an unknown one, with code 4.
    if (!item || item->user != r.account->user)
        return StornoOdpoved(QStringLiteral("4"), QStringLiteral("Zásilka %1 nebyla nalezena.").arg(id));
    if (item->cancelled)
        return StornoOdpoved(QStringLiteral("5"), QStringLiteral("Zásilka %1 již byla stornována.").arg(id));
    // Only a state whose rung carries the "cancellable" flag can be cancelled. The refusal with
    // code 6 quotes that state's text.
    if (!item->Has(QStringLiteral("cancellable")))
        return StornoOdpoved(QStringLiteral("6"),
                             QStringLiteral("Zásilku %1 již nelze stornovat, je ve stavu „%2“.")
                                 .arg(id, item->State() ? item->State()->text : QString()));
    TItemState zrusena;
    zrusena.code = QStringLiteral("90");
    zrusena.text = QStringLiteral("Stornováno");
    zrusena.detail = QStringLiteral("Zásilka byla stornována na žádost odesílatele.");
    // Cancel appends state 90 and clears the pending rungs, so the clock never moves the letter
    // on.
    if (!s.Store().Cancel(TItemKind::Letter, id, zrusena))
        return TAnswer::Status(500, "store");
    return StornoOdpoved(QStringLiteral("0"), QStringLiteral("Zásilka %1 byla stornována.").arg(id));
}

TAnswer ListekChyba(int kod, const QString& popis)
{
    TXmlWriter x(QStringLiteral("podlistek"));
    x.text(QStringLiteral("kod"), QString::number(kod));
    x.text(QStringLiteral("popis"), popis);
    return TAnswer::Xml(x.finish());
}

// The receipt PDF of the caller's letter once it has been posted.
TAnswer Receipt(TServer& s, const TRequest& r)
{
    const QString cislo = r.field(QStringLiteral("podcislo")).trimmed();
    const QString user = r.account->user;
    // Letters are looked up by posting number, and only among the caller's own.
    const std::optional<TItem> item = s.Store().FindIf(
        TItemKind::Letter, [&](const TItem& i) { return i.user == user && i.postingNumber == cislo; });
    if (!item)
        return ListekChyba(4, QStringLiteral("Podací číslo %1 nebylo nalezeno.").arg(cislo));
    // A cancelled letter is refused before its receipt flag is checked, so it answers 6 even if
    // its state still offers a receipt.
    if (item->cancelled)
        return ListekChyba(
            6, QStringLiteral("Zásilka %1 byla stornována, podací lístek se nevydává.").arg(cislo));
    if (!item->Has(QStringLiteral("receipt")))
        return ListekChyba(5,
                           QStringLiteral("Podací lístek k zásilce %1 zatím není k dispozici.").arg(cislo));
    // The PDF is drawn with the store's current time.
    return TAnswer{200, ReceiptPdf(*item, s.Store().Now()), "application/pdf", {}};
}

} // namespace

void RegisterLetterApi(TServer& s)
{
    // These two routes hand every POST on their path to their handler, without looking at the
    // request.
    s.AddHandler(QStringLiteral("letter-cancel"), LetterCancel);
    s.AddHandler(QStringLiteral("receipt"), Receipt);
    // One request each: the envelope answers a wrong "typ" or "typvystupu".
    s.AddRoute(QStringLiteral("POST"), QStringLiteral("/storno"),
               [](const TRequest&) { return QStringLiteral("letter-cancel"); });
    s.AddRoute(QStringLiteral("POST"), QStringLiteral("/podlistek"),
               [](const TRequest&) { return QStringLiteral("receipt"); });
    s.AddHandler(QStringLiteral("pricing"), Pricing);
    s.AddHandler(QStringLiteral("letter-send"), LetterSend);
    // /cena is priced only when "type" is "3". Any other value leaves the route with an empty
    // handler name.
    s.AddRoute(QStringLiteral("POST"), QStringLiteral("/cena"), [](const TRequest& r) {
        return r.field(QStringLiteral("type")) == QLatin1String("3") ? QStringLiteral("pricing") : QString();
    });
    // Letter sending is matched only when "aplikace" is "13".
    s.AddRoute(QStringLiteral("POST"), QStringLiteral("/api/velmora"), [](const TRequest& r) {
        return r.field(QStringLiteral("aplikace")) == QLatin1String("13") ? QStringLiteral("letter-send")
                                                                          : QString();
    });
}

} // namespace standin
