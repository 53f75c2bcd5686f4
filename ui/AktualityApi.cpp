/*
 * Reads the news rows and the news hash settings from the database and turns the rows into a
 * self-contained HTML page for the news tab. Each query catches the database error, logs it and
 * returns an empty or false result, so callers see a failure only as missing data. The object
 * either opens its own connection through the data module or works on one the caller owns, which
 * must stay open while the object lives.
 */
#include "ui/AktualityApi.h"

#include "db/SqlDataModule.h"

#include <QDateTime>
#include <QStringList>

namespace {

// Fixed head of the page; the body font matches the rest of the program.
const char* const kHead =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"windows-1250\">"
    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Aktuality</title>"
    "<meta name=\"description\" content=\"Seznam aktualit\"><meta name=\"author\" content=\"Tamborix\">"
    "<style> body {font-family: Arial, Geneva, sans-serif;font-size: 13px; } </style> </head><body>";

constexpr int kTypDulezita = 50;

} // namespace

// m_conn points at this object's own FConn, which pripojDB connects; copying is deleted, so the
// pointer can never end up aimed at another object's member.
TAktualityApi::TAktualityApi(TSqlDataModule& sql) : m_conn(&FConn)
{
    sql.pripojDB(&FConn);
}

TAktualityApi::TAktualityApi(TDbConnection& conn) : m_conn(&conn) {}

QString TAktualityApi::Hash() const
{
    try {
        TDbStatement st(*m_conn, QStringLiteral("SELECT aktuality_hash FROM nastaveni"));
        // No row in nastaveni gives an empty string, the same as an error.
        return st.Step() ? st.Text(0) : QString();
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("TAktualityApi::Hash"));
        return {};
    }
}

bool TAktualityApi::HashChange() const
{
    try {
        TDbStatement st(*m_conn, QStringLiteral("SELECT aktuality_zmena FROM nastaveni"));
        // A missing row, a NULL or a 0 all give false; any other integer gives true.
        return st.Step() && !st.IsNull(0) && st.Int(0) != 0;
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("TAktualityApi::HashChange"));
        return false;
    }
}

QString TAktualityApi::FormatDatum(const QString& datum)
{
    const QString t = datum.trimmed();
    // Patterns are tried in order, and the text is cut to the length of each pattern first, so
    // trailing parts are ignored: "2025-03-07 14:05:00.123" is cut to "2025-03-07 14:05:00",
    // matches the first pattern and becomes "7.3.2025".
    for (const char* fmt : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd"}) {
        const QDateTime dt =
            QDateTime::fromString(t.left(QString::fromLatin1(fmt).size()), QString::fromLatin1(fmt));
        if (dt.isValid())
            return dt.toString(QStringLiteral("d.M.yyyy"));
    }
    return t;
}

bool TAktualityApi::GetHTML(QString& aText) const
{
    aText.clear();
    QStringList lines;
    try {
        TDbStatement st(*m_conn,
                        QStringLiteral("SELECT typ,datum,text,odstavka_sluzby,odstavka_od,odstavka_do "
                                       "FROM aktuality ORDER BY datum DESC"));
        while (st.Step()) {
            // The head is added only with the first row, so a table with no rows leaves the list
            // empty and the method returns false with an empty text.
            if (lines.isEmpty())
                lines.append(QString::fromUtf8(kHead));
            // Type 50 gets a red heading; every other type gets the blue-grey one.
            const QString colour =
                st.Int(0) == kTypDulezita ? QStringLiteral("#ff0000") : QStringLiteral("#2e6c80");
            lines.append(QStringLiteral("<h4 style=\"color: ") + colour + QStringLiteral(";\">") +
                         FormatDatum(st.Text(1)) + QStringLiteral("</h4>"));
            lines.append(QStringLiteral("<p style=\"text-align: justify;\">") + st.Text(2) +
                         QStringLiteral("</p><hr />"));
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("TAktualityApi::GetHTML"));
        return false;
    }
    if (lines.isEmpty())
        return false;
    lines.append(QStringLiteral("</body></html>"));
    // Lines are joined with CRLF, and a CRLF also ends the last line.
    aText = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return true;
}
