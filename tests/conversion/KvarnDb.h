/*
 * A logged-in session on a temporary installation, plus helpers that build submissions and read
 * the database back. TKvarnInstall opens the installation and fills in the login data. Podani
 * combines a file list, the valid inputs with any overrides, and the fixed values, and passes them
 * through the shipped field table into a TPodani. Row, Rows, Pocet and Zasilka run SQL on the same
 * connection, so tests can check what a submission stored.
 */
#pragma once
// A logged-in user on a temporary installation, and submissions put together
// the way the form collects them: the shipped field table, typed inputs, the
// fixed values and a file list.
#include "conversion/FormField.h"
#include "conversion/Podani.h"
#include "conversion/PrilohyModel.h"
#include "db/SqlDataModule.h"
#include "tests/conversion/KvarnFixtures.h"
#include "tests/db/DbFixture.h"

#include <QDir>
#include <QVariantMap>

#include <ostream>

// Google Test calls this when it prints a QString in a failed assertion; the quotes make empty or
// space-only values visible.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kres::test::kvarn {

// The inputs of a valid submission, by control name.
inline QHash<QString, QString> PlatneVstupy()
{
    // Keys with empty values still give every control an input. The recipient's name contains &, <
    // and >, which XML must escape.
    return {
        {"edtOdsFirma", "Dravena s.r.o."},
        {"edtOdsOsoba", ""},
        {"edtOdsUlice", "Nádražní"},
        {"edtOdsCP", "12"},
        {"edtOdsCO", "3a"},
        {"edtOdsObec", "Brno"},
        {"edtOdsCastObce", ""},
        {"edtOdsPsc", "60200"},
        {"edtOdsCarKod", ""},
        {"edtOdsDopln1", ""},
        {"edtOdsDopln2", ""},
        {"edtOdsDopln3", ""},
        {"edtAdrOsloveni", "Vážený pane"},
        {"edtAdrFirma", ""},
        {"edtAdrOsoba", "Jan Novák & syn <s.r.o.>"},
        {"edtAdrNahradni", ""},
        {"edtAdrUlice", "Lipová"},
        {"edtAdrCP", "5"},
        {"edtAdrCO", ""},
        {"edtAdrCastObce", ""},
        {"edtAdrObec", "Praha"},
        {"edtAdrPsc", "11000"},
        {"edtAdrCarKod", "BC123456"},
        {"edtOznaceniPS1", "Č.j. 12/2024"},
        {"edtOznaceniPS2", ""},
        {"edtOznaceniPS3", ""},
        {"chckC4", "1"},
    };
}

class TKvarnInstall : public TempInstall
{
public:
    TKvarnInstall()
    {
        Open();
        // Podani copies Kodzak and User from here into kodzak and uzivatel, so the submission
        // carries these login values.
        dm->dataApl.User = QStringLiteral("demo");
        dm->dataApl.Passwd = QStringLiteral("demo");
        dm->dataApl.Kodzak = QStringLiteral("102030");
        dm->dataApl.KvarnOpravneni = QStringLiteral("1");
        dm->dataApl.Prihlasen = true;
        QDir().mkpath(dm->DataDir());
    }
    TSqlDataModule& Sql() { return *db; }
    TDbConnection& Conn() { return db->FDCon(); }

    QString Pdf(const QString& name, const TPdf& s = {}) { return ZapisPdf(dir.filePath(name), s); }

    // A submission of `files` with the valid inputs changed by `zmeny`.
    kres::kvarn::TPodani Podani(const QStringList& files, const QHash<QString, QString>& zmeny = {},
                                int typZalozeni = kres::kvarn::tzUlozeniXml)
    {
        using namespace kres::kvarn;
        TPrilohyModel model;
        model.PridejSoubory(files);
        const TSoucty s = model.Soucty();
        QHash<QString, QString> vstupy = PlatneVstupy();
        // insert replaces a key that already exists, so zmeny can change a valid value or add a
        // control that is not in the list.
        for (auto it = zmeny.cbegin(); it != zmeny.cend(); ++it)
            vstupy.insert(it.key(), it.value());
        TPevneHodnoty p;
        p.typvyplatneho = QStringLiteral("104");
        p.druh_zasilky = QStringLiteral("4");
        p.sluzba_apost = QString();
        p.typtisku = 0;
        p.archivace = 1;
        // The page and sheet counts come from the totals of the same file list that supplies the
        // rows.
        p.pstran = QString::number(s.stran);
        p.plistu = QString::number(s.listu);
        p.kodzak = dm->dataApl.Kodzak;
        p.uzivatel = dm->dataApl.User;
        p.iso = QStringLiteral("CZ");
        // The same file name goes into podani, so Zasilka can later find the stored row by it.
        p.xmlsoubor = NovyXmlSoubor();
        p.typZalozeni = typZalozeni;

        TPodani podani;
        podani.fields = LoadFormFields(Conn());
        // The field table is loaded first; CollectFieldValues fills its entries from the inputs
        // and the fixed values.
        CollectFieldValues(podani.fields, vstupy, p);
        podani.rows = model.Radky();
        podani.xmlsoubor = p.xmlsoubor;
        podani.kodzak = p.kodzak;
        podani.templatePath = QStringLiteral(KRES_TEMPLATE_DIR "/KVARN.xml");
        podani.xsdPath = QStringLiteral(KRES_TEMPLATE_DIR "/KVARN.xsd");
        return podani;
    }

    // Each key in params binds the placeholder of that name, e.g. {"x", v} binds :x. Only the
    // first row is read, and the map is empty when the query returns no rows.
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
    int Pocet(const char* table)
    {
        // The table name is concatenated into the SQL, not bound, so it must be a literal name.
        return Row(QStringLiteral("SELECT count(*) AS n FROM ") + QLatin1String(table)).value("n").toInt();
    }
    QVariantMap Zasilka(const QString& xmlsoubor)
    {
        return Row(QStringLiteral("SELECT * FROM kvarn_zasilky WHERE xmlsoubor = :x"), {{"x", xmlsoubor}});
    }
};

} // namespace kres::test::kvarn
