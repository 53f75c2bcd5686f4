/*
 * Inserts test letters straight into the velmora table, and each one's file row into
 * brelk_soubory. PridejZasilku writes one letter with all its columns bound as parameters.
 * PridejMesic calls it in a deterministic pattern over May 2024 and counts the rows of the given
 * user in states 50 or 46 into TMesicZasilek. Its extra state-30 rows and "cizi" rows share
 * baskets and days with the counted ones.
 */
#pragma once
// A realistic month of sent letters for the overview tests: baskets of a few
// items each over May 2024, some cancelled, some never sent, and another
// user's items in between.
#include "db/Sqlite.h"

#include <QDate>
#include <QString>

namespace kres::test::letters {

struct TMesicZasilek
{
    int polozek = 0; // rows of `uzivatel` in state 50 or 46
};

// Both inserts bind values as parameters, so quotes in codes or baskets are stored as written.
// sluzba_apost is "8" only for type 107 and empty otherwise.
inline void PridejZasilku(TDbConnection& conn, const QString& xml, const QString& uzivatel, int zpracovani,
                          const QString& kod, const QString& podcislo, const QString& kosik, const QDate& den,
                          int typ, int druh, const QString& cena, int listu = 1, int stran = 1)
{
    TDbStatement st(
        conn, QStringLiteral(
                  "INSERT INTO velmora (xmlsoubor,uzivatel,typvyplatneho,druh_zasilky,sluzba_apost,"
                  "plistu,pstran,zpracovani,kodpodzak,podcislo,podaci_posta,id_kosik,datum_podani,"
                  "odeslano,cena_celkem) VALUES (:x,:u,:t,:d,:sl,:l,:s,:z,:k,:p,'Praha 1',:b,:dp,:o,:c)"));
    // The sent time is 08:00 plus 60 s per character of the file name plus a hash remainder below
    // 3600 s. "M0000.xml" therefore gets a time from 08:09:00 to 09:08:59.
    st.Bind(QStringLiteral(":x"), xml)
        .Bind(QStringLiteral(":u"), uzivatel)
        .Bind(QStringLiteral(":t"), typ)
        .Bind(QStringLiteral(":d"), druh)
        .Bind(QStringLiteral(":sl"), typ == 107 ? QStringLiteral("8") : QString(""))
        .Bind(QStringLiteral(":l"), listu)
        .Bind(QStringLiteral(":s"), stran)
        .Bind(QStringLiteral(":z"), zpracovani)
        .Bind(QStringLiteral(":k"), kod)
        .Bind(QStringLiteral(":p"), podcislo)
        .Bind(QStringLiteral(":b"), kosik)
        .Bind(QStringLiteral(":dp"), den)
        .Bind(QStringLiteral(":o"), QDateTime(den, QTime(8, 0)).addSecs(60 * xml.size() + qHash(xml) % 3600))
        .Bind(QStringLiteral(":c"), cena);
    st.Execute();
    // :s is bound once and fills both file-name columns; the file's page count is the letter's
    // stran.
    TDbStatement f(conn, QStringLiteral("INSERT INTO brelk_soubory (soubor,soubor_dodzak,xmlsoubor,poradi,"
                                        "pocet_stran) VALUES (:s,:s,:x,0,:p)"));
    f.Bind(QStringLiteral(":s"), QStringLiteral("faktura_%1.pdf").arg(kod))
        .Bind(QStringLiteral(":x"), xml)
        .Bind(QStringLiteral(":p"), stran);
    f.Execute();
}

// May 2024 for `uzivatel`: 26 baskets on working days, 1 to 9 items each.
inline TMesicZasilek PridejMesic(TDbConnection& conn, const QString& uzivatel)
{
    TMesicZasilek m;
    // Pairs of (typ, druh), picked with (n * 3) % 5; the pairs with druh 4 give the category
    // filter its rows.
    static const int typy[][2] = {{101, 0}, {102, 1}, {104, 4}, {107, 4}, {201, 2}};
    static const char* const ceny[] = {"25.0", "59.0", "74.0", "87.5", "99.0", "65.5"};
    int n = 0;
    int kosiku = 0;
    // Weekends are skipped, and the loop stops at whichever comes first: the end of May or the
    // 26th basket.
    for (QDate den(2024, 5, 1); den.month() == 5 && kosiku < 26; den = den.addDays(1)) {
        if (den.dayOfWeek() > 5)
            continue;
        ++kosiku;
        // Basket id: "2405", the two-digit day, then 1000 + basket number. The first basket, on 1
        // May, is "2405011001".
        const QString kosik =
            QStringLiteral("2405%1%2").arg(den.day(), 2, 10, QLatin1Char('0')).arg(1000 + kosiku);
        // 1 to 9 items per basket; basket 1 gets 8, basket 2 gets 6 and basket 3 gets 4.
        const int polozek = 1 + (kosiku * 7) % 9;
        for (int i = 0; i < polozek; ++i, ++n) {
            const auto& t = typy[(n * 3) % 5];
            // n runs across baskets; n = 4, 15, 26 and so on get state 46, the rest 50.
            const int zpracovani = n % 11 == 4 ? 46 : 50;
            // Posting numbers are "RR", nine digits and "CZ": 13 characters, so every one of them
            // carries a tick box.
            PridejZasilku(conn, QStringLiteral("M%1.xml").arg(n, 4, 10, QLatin1Char('0')), uzivatel,
                          zpracovani, QStringLiteral("VM%1").arg(n + 1, 8, 10, QLatin1Char('0')),
                          QStringLiteral("RR%1CZ").arg(100000000 + n * 37, 9, 10, QLatin1Char('0')), kosik,
                          den, t[0], t[1], QString::fromLatin1(ceny[n % 6]), 1 + n % 3, 1 + n % 5);
            ++m.polozek;
        }
        // One item of the basket never left the basket stage, another user's item shares the day.
        if (kosiku % 5 == 0)
            PridejZasilku(conn, QStringLiteral("N%1.xml").arg(kosiku), uzivatel, 30, QString(), QString(),
                          kosik, den, 101, 0, QStringLiteral("25.0"));
        // Another user's row in the same basket and on the same day; the user's filters must
        // exclude it.
        PridejZasilku(conn, QStringLiteral("C%1.xml").arg(kosiku), QStringLiteral("cizi"), 50,
                      QStringLiteral("VX%1").arg(kosiku), QStringLiteral("RX%1").arg(kosiku), kosik, den, 101,
                      0, QStringLiteral("25.0"));
    }
    return m;
}

} // namespace kres::test::letters
