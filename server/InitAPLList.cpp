#include "server/InitAPLList.h"

#include "core/DatModule.h"
#include "db/SqlDataModule.h"

#include "server/XmlAnswerReader.h"

#include <QDomDocument>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// An answer the client cannot use; nothing of it is written.
class TAnswerError : public std::runtime_error
{
public:
    explicit TAnswerError(const QString& m) : std::runtime_error(m.toStdString()), message(m) {}
    QString message;
};

QDomElement ParseRoot(const QByteArray& data, QDomDocument& doc, const std::atomic<bool>& aborted)
{
    QString message;
    if (!kres::server::ParseXmlAnswer(data, doc, &message, [&aborted] { return aborted.load(); }))
        throw TAnswerError(message);
    return doc.documentElement();
}

// Text of the first child element `name`; `present` tells whether it exists.
QString ChildText(const QDomElement& parent, const QString& name, bool* present = nullptr)
{
    const QDomElement e = parent.firstChildElement(name);
    if (present)
        *present = !e.isNull();
    return e.isNull() ? QString() : e.text();
}

qint64 ToInteger(const QString& text, const QString& what)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw TAnswerError(QStringLiteral("Hodnota „%1“ prvku %2 není celé číslo").arg(text, what));
    return v;
}

// A missing element counts as 0; a present one must hold an integer.
qint64 OptionalInteger(const QDomElement& parent, const QString& name, bool emptyIsZero = false)
{
    bool present = false;
    const QString text = ChildText(parent, name, &present);
    if (!present || (emptyIsZero && text.trimmed().isEmpty()))
        return 0;
    return ToInteger(text, name);
}

// "yyyy-mm-dd" with an optional "Thh:nn:ss[.fff]" and zone, as the
// database's "yyyy-mm-dd hh:nn:ss"; a missing value stays NULL.
QVariant XmlDateTime(const QString& text, const QString& what)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:T(\\d{2}):(\\d{2}):(\\d{2})(?:\\.\\d+)?)?(?:Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = re.match(t);
    const QDate date =
        m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    const QTime time = m.hasMatch() && m.lastCapturedIndex() >= 6
                           ? QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt())
                           : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        throw TAnswerError(QStringLiteral("Hodnota „%1“ prvku %2 není datum").arg(text, what));
    return kres::db::DateTimeText(QDateTime(date, time));
}

} // namespace

TInitAPLList::TInitAPLList(TDatModule& dm, TSqlDataModule& db) : m_dm(dm), m_db(db)
{
    SetOptions(dm);
    m_db.pripojDB(&fFDCon);
}

TInitAPLList::~TInitAPLList() = default;

int TInitAPLList::VersionDB()
{
    return TSqlDataModule::VersionNumber(m_db.GetVersionDB(fFDCon));
}

bool TInitAPLList::Fail(const QString& message)
{
    SetLastErrorMsg(message);
    return false;
}

bool TInitAPLList::Fetch(const QString& url, THttpMethod method, const QList<QPair<QString, QString>>& fields,
                         QByteArray& data)
{
    TCommonHttp http;
    http.SetOptions(m_dm);
    http.SetTimeouts(Timeouts());
    http.SetCaBundle(CaBundle());
    http.SetMaxAnswerSize(MaxAnswerSize());
    http.CreateMime();
    for (const auto& [name, value] : fields)
        http.SetMime(name, value);
    SetLastUrl(url);
    {
        QMutexLocker lock(&m_currentMutex);
        if (m_aborted)
            return Fail(QStringLiteral("Přenos byl přerušen"));
        m_current = &http;
    }
    const bool ok = http.DownloadPage(url, data, method);
    {
        QMutexLocker lock(&m_currentMutex);
        m_current = nullptr;
    }
    if (!ok)
        return Fail(http.LastErrorMsg());
    SetLastErrorMsg({});
    return true;
}

void TInitAPLList::AbortTransfer()
{
    QMutexLocker lock(&m_currentMutex);
    m_aborted = true;
    if (m_current)
        m_current->AbortTransfer();
}

bool TInitAPLList::Replace(const QList<TBoundSql>& statements)
{
    if (statements.size() <= 1)
        return true;
    try {
        TDbTransaction tx(fFDCon);
        for (const TBoundSql& s : statements) {
            TDbStatement st(fFDCon, s.sql);
            for (int i = 0; i < s.values.size(); ++i)
                st.Bind(i + 1, s.values.at(i));
            st.Execute();
        }
        tx.Commit();
        return true;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, statements.first().sql);
        return Fail(e.Message());
    }
}

bool TInitAPLList::naplnUrl()
{
    QByteArray data;
    if (!Fetch(m_dm.dataNastaveni.Url, hmPOST, {{QStringLiteral("type"), QStringLiteral("1")}}, data))
        return false;

    TDataNastaveni n = m_dm.dataNastaveni;
    const QList<QPair<const char*, QString TDataNastaveni::*>> keys = {
        {"web", &TDataNastaveni::Url_web},
        {"api", &TDataNastaveni::Url_api},
        {"ciselnik", &TDataNastaveni::Url_cisl},
        {"prehled", &TDataNastaveni::Url_prehled},
        {"podlistek", &TDataNastaveni::Url_podlistek},
        {"storno", &TDataNastaveni::Url_storno},
        {"verze", &TDataNastaveni::Url_verze},
        {"cena", &TDataNastaveni::Url_cena},
        {"api_hybrid", &TDataNastaveni::Url_api_hybrid},
        {"ciselnik_staty", &TDataNastaveni::Url_cisl_staty},
        {"aktuality", &TDataNastaveni::Url_aktuality},
        {"kvarn_web", &TDataNastaveni::Url_kvarn},
        {"kvarn_api", &TDataNastaveni::Url_kvarn_api},
        {"kvarn_prehled", &TDataNastaveni::Url_kvarn_prehled},
        {"kvarn_scan", &TDataNastaveni::Url_kvarn_scan},
        {"diagnostika", &TDataNastaveni::Url_diagnostika},
    };
    // The key is the value of an element's first attribute, in document order.
    kres::server::TXmlAnswerReader xml(data, [this] { return m_aborted.load(); });
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.Depth() == 2 &&
            xml.Xml().name() == QLatin1String("url")) {
            const QXmlStreamAttributes attrs = xml.Xml().attributes();
            const QString key = attrs.isEmpty() ? QString() : attrs.first().value().toString();
            const QString text = xml.readElementText().trimmed();
            for (const auto& [name, field] : keys)
                if (key == QLatin1String(name))
                    n.*field = text;
        }
    }
    if (xml.hasError())
        return Fail(xml.ErrorMessage());
    if (m_aborted)
        return Fail(QStringLiteral("Přenos byl přerušen"));
    m_dm.dataNastaveni = n;
    return true;
}

bool TInitAPLList::naplnPostovne()
{
    const int v = VersionDB();
    const TDataNastaveni& n = m_dm.dataNastaveni;
    QByteArray data;
    if (!Fetch(n.Url_web + n.Url_cisl, hmPOST,
               {{QStringLiteral("type"), v < 164 ? QStringLiteral("6") : QStringLiteral("7")}}, data))
        return false;
    try {
        QDomDocument doc;
        const QDomElement root = ParseRoot(data, doc, m_aborted);
        QList<TBoundSql> list{{QStringLiteral("DELETE FROM typvyplatneho;"), {}}};
        for (QDomElement p = root.firstChildElement(QStringLiteral("post")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("post"))) {
            // Code and kind are numbers in the table; the server's text is cut to its width first.
            const qint64 code =
                ToInteger(ChildText(p, QStringLiteral("code")).left(7), QStringLiteral("code"));
            const qint64 kind =
                ToInteger(ChildText(p, QStringLiteral("type")).left(2), QStringLiteral("type"));
            QVariantList values{code, ChildText(p, QStringLiteral("description_1")).left(200),
                                ChildText(p, QStringLiteral("description_2")).left(100), kind,
                                ChildText(p, QStringLiteral("service")).left(30)};
            QString columns = QStringLiteral("typ,popis,popis_zkrac,druh_zasilky,sluzby");
            const qint64 prevod = OptionalInteger(p, QStringLiteral("interpretation"));
            const auto aktivni = quint8(OptionalInteger(p, QStringLiteral("active")));
            const auto kvarn = quint8(OptionalInteger(p, QStringLiteral("kvarn")));
            const qint64 listu = OptionalInteger(p, QStringLiteral("kvarn_count_page"), true);
            if (v >= 120) {
                columns += QStringLiteral(",prevod");
                values << prevod;
            }
            if (v >= 164) {
                columns += QStringLiteral(",aktivni,kvarn_aktivni,kvarn_pocet_listu");
                values << aktivni << kvarn << listu;
            }
            const QString marks = QStringList(values.size(), QStringLiteral("?")).join(u',');
            list.append(
                {QStringLiteral("INSERT INTO typvyplatneho (%1) VALUES (%2);").arg(columns, marks), values});
        }
        return Replace(list);
    } catch (const TAnswerError& e) {
        return Fail(e.message);
    }
}

bool TInitAPLList::naplnStaty()
{
    if (VersionDB() <= 132)
        return true;
    const TDataNastaveni& n = m_dm.dataNastaveni;
    QByteArray data;
    if (!Fetch(n.Url_web + n.Url_cisl_staty, hmPOST,
               {{QStringLiteral("typciselniku"), QStringLiteral("iso")}}, data))
        return false;
    try {
        QDomDocument doc;
        const QDomElement root = ParseRoot(data, doc, m_aborted);
        QList<TBoundSql> list{{QStringLiteral("DELETE FROM staty;"), {}}};
        for (QDomElement c = root.firstChildElement(QStringLiteral("ciselnik")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("ciselnik"))) {
            // Service flags that are not numbers are ignored (0).
            const QDomElement services = c.firstChildElement(QStringLiteral("zahranicni_sluzby"));
            auto flag = [&](const QString& name) {
                bool ok = false;
                const int v = ChildText(services, name).trimmed().toInt(&ok);
                return ok ? v : 0;
            };
            list.append(
                {QStringLiteral("INSERT INTO staty (iso,nazev_statu,dodejka,do_vl_rukou,doporucene,"
                                "nazev_statu_2,eu,svet) VALUES (?,?,?,?,?,?,?,?);"),
                 {ChildText(c, QStringLiteral("kod")).left(2),
                  ChildText(c, QStringLiteral("popis")).left(100), flag(QStringLiteral("dodejka")),
                  flag(QStringLiteral("do_vl_rukou")), flag(QStringLiteral("doporucene")),
                  ChildText(c, QStringLiteral("popis2")).left(100), OptionalInteger(c, QStringLiteral("eu")),
                  OptionalInteger(c, QStringLiteral("svet"))}});
        }
        return Replace(list);
    } catch (const TAnswerError& e) {
        return Fail(e.message);
    }
}

bool TInitAPLList::naplnAktuality()
{
    const TDataNastaveni& n = m_dm.dataNastaveni;
    QByteArray data;
    if (!Fetch(n.Url_web + n.Url_aktuality + QStringLiteral("?pocet=5&kodovani=utf-8"), hmGET, {}, data))
        return false;
    try {
        QDomDocument doc;
        const QDomElement root = ParseRoot(data, doc, m_aborted);
        QList<TBoundSql> list{{QStringLiteral("DELETE FROM aktuality;"), {}}};
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString tag = e.tagName();
            if (tag == QLatin1String("stav")) {
                if (e.text() != QLatin1String("ok"))
                    break;
            } else if (tag == QLatin1String("hash")) {
                const QString stored =
                    m_db.vratHodnotuZDB(fFDCon, QStringLiteral("SELECT aktuality_hash FROM nastaveni"),
                                        QStringLiteral("aktuality_hash"));
                list.append({QStringLiteral("UPDATE nastaveni SET aktuality_hash = ?, aktuality_zmena = ?;"),
                             {e.text(), e.text() == stored ? 0 : 1}});
            } else if (tag == QLatin1String("aktualita")) {
                const qint64 id =
                    ToInteger(e.attribute(QStringLiteral("id")), QStringLiteral("aktualita/@id"));
                const QString text = ChildText(e, QStringLiteral("text"));
                if (text.isEmpty())
                    continue;
                bool hasTyp = false;
                const QString typText = ChildText(e, QStringLiteral("typ"), &hasTyp);
                const qint64 typ = hasTyp ? ToInteger(typText, QStringLiteral("typ")) : 0;
                const QVariant datum = XmlDateTime(ChildText(e, QStringLiteral("datum_vlozeni")),
                                                   QStringLiteral("datum_vlozeni"));
                const QString hash = ChildText(e, QStringLiteral("hash")).left(32);
                const QDomElement outage = e.firstChildElement(QStringLiteral("odstavka"));
                const QString service = outage.attribute(QStringLiteral("sluzby")).left(20);
                if (!service.isEmpty()) {
                    list.append(
                        {QStringLiteral("INSERT INTO aktuality (aktualita_id,typ,hash,datum,text,"
                                        "odstavka_sluzby,odstavka_od,odstavka_do) VALUES (?,?,?,?,?,?,?,?);"),
                         {id, typ, hash, datum, text, service,
                          XmlDateTime(ChildText(outage, QStringLiteral("od")), QStringLiteral("od")),
                          XmlDateTime(ChildText(outage, QStringLiteral("do")), QStringLiteral("do"))}});
                } else {
                    list.append({QStringLiteral("INSERT INTO aktuality (aktualita_id,typ,hash,datum,text) "
                                                "VALUES (?,?,?,?,?);"),
                                 {id, typ, hash, datum, text}});
                }
            }
        }
        return Replace(list);
    } catch (const TAnswerError& e) {
        return Fail(e.message);
    }
}

bool TInitAPLList::naplnStandZak(const QString& aUser, const QString& aPasswd, QStringList& aList)
{
    const TDataNastaveni& n = m_dm.dataNastaveni;
    QByteArray data;
    if (!Fetch(n.Url_web + n.Url_api_hybrid, hmPOST,
               {{QStringLiteral("type"), QStringLiteral("7")},
                {QStringLiteral("user"), aUser},
                {QStringLiteral("passwd"), aPasswd},
                {QStringLiteral("typvystupu"), QStringLiteral("xml")},
                {QStringLiteral("krok"), QStringLiteral("7")}},
               data))
        return false;
    try {
        QDomDocument doc;
        const QDomElement root = ParseRoot(data, doc, m_aborted);
        QStringList codes;
        for (QDomElement e = root.firstChildElement(QStringLiteral("standzak")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("standzak")))
            codes << e.text();
        aList << codes;
        return true;
    } catch (const TAnswerError& e) {
        return Fail(e.message);
    }
}
