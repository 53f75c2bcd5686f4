// The reading half of PriceBasket.h: the pricing answer apart from the
// request and the database.
#include "letters/PriceBasket.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cctype>

namespace kres::letters {
namespace {

// A reader of just enough JSON to keep a number's literal: Qt's reader turns
// every number into a double, and a price must not pass through one.
class TJsonCtecka
{
public:
    // The reader keeps only a reference, so the byte array must outlive it. In CtiCeny the answer
    // outlives the reader.
    explicit TJsonCtecka(const QByteArray& data) : m_d(data) {}

    // One node of the parsed tree. text holds a string's decoded value or a number's literal as
    // written. cleny holds an object's members in document order, and duplicate names are kept.
    // Arrays, true, false and null are all Jine and keep no content.
    struct THodnota
    {
        enum TTyp
        {
            Nic,
            Retezec,
            Cislo,
            Objekt,
            Jine
        } typ = Nic;
        QString text; // string or number literal
        QList<QPair<QString, THodnota>> cleny;
    };

    // Reads one value from the start and then allows only whitespace up to the end. For example,
    // "{} x" fails with the trailing-characters error.
    bool Cti(THodnota& h)
    {
        if (!Hodnota(h, 0))
            return false;
        Mezery();
        return m_i == m_d.size() || Chyba("za dokumentem následují další znaky");
    }
    const QString& ChybaText() const { return m_chyba; }

private:
    // Only the first failure is recorded, and every caller returns its false as is, so the message
    // names the innermost problem. The position is a byte offset, not a character index.
    bool Chyba(const char* text)
    {
        if (m_chyba.isEmpty())
            m_chyba = QStringLiteral("Odpověď není platný JSON (%1, znak %2).")
                          .arg(QString::fromUtf8(text))
                          .arg(m_i);
        return false;
    }
    // Skips only the four JSON whitespace bytes.
    void Mezery()
    {
        while (m_i < m_d.size() &&
               (m_d[m_i] == ' ' || m_d[m_i] == '\t' || m_d[m_i] == '\n' || m_d[m_i] == '\r'))
            ++m_i;
    }
    bool Hodnota(THodnota& h, int hloubka)
    {
        // Each object or array adds one level. Input nested deeper than 64 levels fails here
        // instead of recursing further.
        if (hloubka > 64)
            return Chyba("příliš hluboké vnoření");
        Mezery();
        if (m_i >= m_d.size())
            return Chyba("chybí hodnota");
        const char c = m_d[m_i];
        if (c == '{') {
            h.typ = THodnota::Objekt;
            ++m_i;
            Mezery();
            // An empty object returns at once with no members.
            if (m_i < m_d.size() && m_d[m_i] == '}') {
                ++m_i;
                return true;
            }
            for (;;) {
                Mezery();
                QString nazev;
                // A member must start with a quote. A trailing comma, as in {"a":1,}, therefore
                // fails here with the expected-string error.
                if (!Retezec(nazev))
                    return false;
                Mezery();
                if (m_i >= m_d.size() || m_d[m_i] != ':')
                    return Chyba("chybí dvojtečka");
                ++m_i;
                THodnota v;
                if (!Hodnota(v, hloubka + 1))
                    return false;
                h.cleny.append({nazev, std::move(v)});
                Mezery();
                if (m_i < m_d.size() && m_d[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                if (m_i < m_d.size() && m_d[m_i] == '}') {
                    ++m_i;
                    return true;
                }
                return Chyba("neukončený objekt");
            }
        }
        // An array is parsed only so that it can be skipped. Its elements are checked for syntax
        // and then dropped.
        if (c == '[') {
            h.typ = THodnota::Jine;
            ++m_i;
            Mezery();
            if (m_i < m_d.size() && m_d[m_i] == ']') {
                ++m_i;
                return true;
            }
            for (;;) {
                THodnota v;
                if (!Hodnota(v, hloubka + 1))
                    return false;
                Mezery();
                if (m_i < m_d.size() && m_d[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                if (m_i < m_d.size() && m_d[m_i] == ']') {
                    ++m_i;
                    return true;
                }
                return Chyba("neukončené pole");
            }
        }
        if (c == '"') {
            h.typ = THodnota::Retezec;
            return Retezec(h.text);
        }
        // The number is taken as the longest run of digits, signs, dots and exponent letters,
        // without checking the number grammar. The literal is kept as written, so 12.50 stays
        // "12.50" and never becomes the double 12.5.
        if (c == '-' || (c >= '0' && c <= '9')) {
            const qsizetype z = m_i;
            while (m_i < m_d.size() && (std::isdigit(uchar(m_d[m_i])) || m_d[m_i] == '-' || m_d[m_i] == '+' ||
                                        m_d[m_i] == '.' || m_d[m_i] == 'e' || m_d[m_i] == 'E'))
                ++m_i;
            h.typ = THodnota::Cislo;
            h.text = QString::fromLatin1(m_d.mid(z, m_i - z));
            return true;
        }
        // mid compares the next n bytes. A truncated "nul" at the end of the input matches none of
        // the words and reaches the unknown-value error.
        for (const char* slovo : {"true", "false", "null"}) {
            const qsizetype n = qstrlen(slovo);
            if (m_d.mid(m_i, n) == slovo) {
                m_i += n;
                h.typ = THodnota::Jine;
                return true;
            }
        }
        return Chyba("neznámá hodnota");
    }
    // First finds where the literal ends, then lets Qt decode it. A backslash makes the next byte
    // be skipped. For example, in "a\"b" the escaped quote does not end the string; the last quote
    // does.
    bool Retezec(QString& out)
    {
        if (m_i >= m_d.size() || m_d[m_i] != '"')
            return Chyba("očekáván řetězec");
        const qsizetype z = m_i;
        ++m_i;
        bool escape = false;
        while (m_i < m_d.size()) {
            const char c = m_d[m_i++];
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"') {
                // Qt decodes the literal, escapes and all.
                const QJsonDocument d =
                    QJsonDocument::fromJson(QByteArray("[") + m_d.mid(z, m_i - z) + QByteArray("]"));
                // Qt refuses an invalid escape or raw control character, and then the wrapper is
                // not an array.
                if (!d.isArray())
                    return Chyba("neplatný řetězec");
                out = d.array().at(0).toString();
                return true;
            }
        }
        return Chyba("neukončený řetězec");
    }

    const QByteArray& m_d;
    qsizetype m_i = 0;
    QString m_chyba;
};

} // namespace

// The answer must be one object whose members are objects. For each member with a non-empty name,
// its "cena" member is appended as a (name, text) pair if it is a non-empty string or number
// literal. For example, {"a.xml":{"cena":12.50},"b":{"cena":null},"c":5} yields only
// ("a.xml","12.50"). ceny is not cleared first, so earlier entries stay.
bool CtiCeny(const QByteArray& answer, QList<QPair<QString, QString>>& ceny, QString& chyba)
{
    TJsonCtecka ctecka(answer);
    TJsonCtecka::THodnota koren;
    if (!ctecka.Cti(koren)) {
        chyba = ctecka.ChybaText();
        return false;
    }
    if (koren.typ != TJsonCtecka::THodnota::Objekt) {
        chyba = QStringLiteral("Odpověď serveru není objekt JSON.");
        return false;
    }
    for (const auto& [nazev, hodnota] : koren.cleny) {
        if (nazev.isEmpty() || hodnota.typ != TJsonCtecka::THodnota::Objekt)
            continue;
        for (const auto& [n, v] : hodnota.cleny)
            if (n == QLatin1String("cena")) {
                if ((v.typ == TJsonCtecka::THodnota::Retezec || v.typ == TJsonCtecka::THodnota::Cislo) &&
                    !v.text.isEmpty())
                    ceny.append({nazev, v.text});
                // Only the first "cena" of a member is looked at, even when it was not usable.
                break;
            }
    }
    return true;
}

} // namespace kres::letters
