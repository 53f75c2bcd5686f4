/*
 * Builds a throwaway installation for the letter tests that store items. The constructor opens the
 * database, replaces the postage types and countries with kPostage, sets a logged-in user with its
 * codes, and creates the data and logo folders. Tests then reach the data module through Sql and
 * Conn. They read results back with Row, Rows and Stav, which bind named parameters by key.
 */
#pragma once
// A logged-in user on a temporary installation with postage types, countries
// and a logo folder, for the letter tests that store items.
#include "db/SqlDataModule.h"
#include "letters/VelmoraZapis.h"
#include "tests/db/DbFixture.h"

#include <QDir>
#include <QVariantMap>

#include <ostream>

// Lets gtest print a QString in failure messages as quoted UTF-8 text instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kres::test::letters {

// Replaces both tables outright, so every test sees the same set: active and inactive types, one
// conversion type with prevod 1, and five countries, CZ not among them.
inline const char* const kPostage = R"(
DELETE FROM typvyplatneho;
INSERT INTO typvyplatneho (typ,popis,popis_zkrac,druh_zasilky,sluzby,prevod,aktivni) VALUES
 (101,'Obyčejné psaní','Obyč.',0,'',0,1),
 (102,'Doporučené psaní','Dop.',1,'',0,1),
 (104,'Doporučené psaní s dodejkou','Dodejka',4,'',0,1),
 (107,'Doporučené psaní s dodejkou do vlastních rukou','Dodejka DVR',4,'8',0,1),
 (108,'Nenabízené psaní','Staré',1,'',0,0),
 (201,'Obyčejné psaní do zahraničí – EU','Obyč. EU',2,'',0,1),
 (203,'Doporučené psaní s dodejkou do zahraničí – EU','Dodejka EU',6,'8',0,1),
 (204,'Doporučené psaní s dodejkou do zahraničí – EU, bez DVR','Dodejka EU',6,'',0,1),
 (303,'Doporučené psaní s dodejkou do zahraničí – svět','Dodejka svět',9,'8',0,1),
 (401,'Konverze – obyčejné psaní','Konverze',0,'O',1,0);
DELETE FROM staty;
INSERT INTO staty (iso,iso3,nazev_statu,nazev_statu_2,dodejka,do_vl_rukou,doporucene,eu,svet) VALUES
 ('DE','DEU','Německo','Německo',1,0,1,1,0),
 ('SK','SVK','Slovensko','Slovensko',1,1,1,1,0),
 ('AT','AUT','Rakousko','Rakousko',0,2,1,1,0),
 ('PL','POL','Polsko','Polsko',1,2,1,1,0),
 ('US','USA','Spojené státy americké','USA',1,0,1,0,1);
)";

class TLettersInstall : public TempInstall
{
public:
    TLettersInstall()
    {
        // Open returns the data module whose connection runs the inserts; naplnVyplatne runs after
        // them so it reads the replaced types.
        TSqlDataModule& sql = Open();
        sql.FDCon().Exec(QString::fromUtf8(kPostage));
        sql.naplnVyplatne();
        dm->dataApl.User = QStringLiteral("novak");
        dm->dataApl.Kodzak = QStringLiteral("482910");
        dm->dataApl.Idregistrace = QStringLiteral("7731");
        dm->dataApl.Prihlasen = true;
        dm->SetIsOfflineMode(false);
        QDir().mkpath(dm->DataDir());
        QDir().mkpath(dm->LogoDir());
#ifdef KRES_TEMPLATE_DIR
        // The template beside the program, as the build puts it.
        QDir().mkpath(dm->AppDir() + QStringLiteral("template"));
        // QFile::copy refuses to overwrite, so an existing template is left as it is.
        QFile::copy(QStringLiteral(KRES_TEMPLATE_DIR "/VelmoraNew.xml"),
                    dm->AppDir() + QStringLiteral("template/VelmoraNew.xml"));
#endif
    }
    TSqlDataModule& Sql()
    {
        return *db;
    }
    TDbConnection& Conn()
    {
        return db->FDCon();
    }

    // Only the first result row is read; with no row the map is empty, and a missing key then
    // reads as an invalid QVariant.
    QVariantMap Row(const QString& sql, const QVariantMap& params = {})
    {
        QVariantMap out;
        TDbStatement st(Conn(), sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            st.Bind(it.key(), it.value());
        if (st.Step())
            for (int i = 0; i < st.ColumnCount(); ++i)
                out.insert(st.ColumnName(i), st.Value(i));
        return out;
    }
    QList<QVariantMap> Rows(const QString& sql, const QVariantMap& params = {})
    {
        QList<QVariantMap> out;
        TDbStatement st(Conn(), sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            st.Bind(it.key(), it.value());
        while (st.Step()) {
            QVariantMap m;
            for (int i = 0; i < st.ColumnCount(); ++i)
                m.insert(st.ColumnName(i), st.Value(i));
            out << m;
        }
        return out;
    }
    // The -1 default covers a missing row; a row whose zpracovani is NULL gives a null variant and
    // so 0.
    int Stav(const QString& key)
    {
        return Row(QStringLiteral("SELECT zpracovani FROM velmora WHERE xmlsoubor = :k"), {{"k", key}})
            .value(QStringLiteral("zpracovani"), -1)
            .toInt();
    }
};

} // namespace kres::test::letters
