#pragma once
// The one-off letter form filled with what a command line gives for one
// letter, and "Přidat do košíku" pressed: what the window says and stores.
#include "addresses/AddressStore.h"
#include "cli/CliLetters.h"
#include "cli/CliSession.h"
#include "core/DatModule.h"
#include "db/SqlDataModule.h"
#include "letters/Vyplatne.h"
#include "letters/views/BrelkJednorazove.h"
#include "letters/views/DlgExecuteXML.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace kres::test::cli {

// The output of the command line, kept for the test.
class TZachyceno : public kres::cli::TCliVystup
{
public:
    using TCliVystup::TCliVystup;
    QStringList ven;
    QStringList err;

protected:
    void Ven(const QString& line) override { ven << line; }
    void Err(const QString& line) override { err << line; }
    bool Terminal() const override { return false; }
};

struct TVysledekFormulare
{
    bool ok = false;
    QString zprava;      // the warning shown, without its caption
    QStringList soubory; // "<file>: <error>" of the rows in error
};

inline TVysledekFormulare PresFormular(TDatModule& dm, TSqlDataModule& sql, const kres::cli::TCliDopis& d)
{
    TVysledekFormulare r;
    TBrelkJednorazove page(dm, sql);
    page.SetMessageHandler([&r](TZprava, const QString&, const QString& text) {
        r.zprava = text;
        return false; // "keep the files for the next letter?" no
    });
    page.initTypVyplatneho();
    page.Tisk()->setCurrentIndex(d.tisk);
    page.PridejSoubory(d.pdf);
    if (d.odesilatelId) {
        page.VyberOdesilatele(*kres::addr::NactiZaznam(sql.FDCon(), TAdresar::Odesilatele, *d.odesilatelId));
    } else {
        const TAdresaPole& o = d.odesilatel;
        for (const auto& [n, v] : {std::pair{"Firma", o.firma}, std::pair{"Osoba", o.osoba},
                                   std::pair{"Ulice", o.ulice}, std::pair{"Cp", o.cp}, std::pair{"Co", o.co},
                                   std::pair{"Obec", o.obec}, std::pair{"Psc", o.psc}})
            page.Pole(QStringLiteral("edtOds") + QLatin1String(n))->setText(v);
    }
    const TAdresaPole a = d.adresatId ? *kres::addr::NactiAdresata(sql.FDCon(), *d.adresatId) : d.adresat;
    for (const auto& [n, v] :
         {std::pair{"Osloveni", a.osloveni}, std::pair{"Firma", a.firma}, std::pair{"Osoba", a.osoba},
          std::pair{"Ulice", a.ulice}, std::pair{"Cp", a.cp}, std::pair{"Co", a.co},
          std::pair{"Obec", a.obec}, std::pair{"Psc", a.psc}})
        page.Pole(QStringLiteral("edtAdr") + QLatin1String(n))->setText(v);
    if (!a.iso.isEmpty()) {
        // A code the list does not have leaves no country selected.
        page.Stat()->setCurrentIndex(-1);
        page.VyberAdresata(a);
    }
    page.Pole(QStringLiteral("edtCarovyKod"))->setText(d.carovyKod);
    page.C4()->setChecked(d.obalkaC4);
    // The postage type: its category first, then the type itself.
    bool vybrano = false;
    for (int k = 0; d.vyplatne && !vybrano && k < page.Kategorie()->count(); ++k) {
        page.Kategorie()->setCurrentIndex(k);
        for (int t = 0; t < page.Druh()->count(); ++t) {
            const TTypVyplatneho* z =
                kres::letters::VyplatneZaznam(sql, page.Druh()->itemData(t).toLongLong());
            if (z && z->vTyp == *d.vyplatne) {
                page.Druh()->setCurrentIndex(t);
                vybrano = true;
                break;
            }
        }
    }
    if (!vybrano)
        page.Druh()->setCurrentIndex(-1);
    for (const TPDFPrilohy& s : std::as_const(page.Logika().soubory))
        if (!s.Platny())
            r.soubory << s.cFileName.str() + QStringLiteral(": ") + s.aPDFErrorMessage.str();
    page.SetBatchHook([](TDlgExecuteXML&) {});
    r.ok = page.PridatDoKosiku();
    if (r.ok) {
        r.zprava.clear();
        r.soubory.clear();
    }
    return r;
}

} // namespace kres::test::cli
