/*
 * Opens the address dialogs modally: the recipient book, the sender book and the import, plus
 * pickers that return the chosen record or logo file name, or nullopt when the dialog is not
 * accepted.
 */
#include "addresses/views/AddressBooks.h"

#include "addresses/views/BRELKAdresarAdr.h"
#include "addresses/views/BRELKAdresarOds.h"
#include "addresses/views/ImportAdres.h"

namespace kres::addr {

void OpenRecipientBook(QWidget* parent, const TAddressEnv& env)
{
    TBRELKAdresarAdr dlg(env, parent);
    dlg.Inicializace(QStringLiteral("adresati"), QStringLiteral("adresati_id"), QStringLiteral("Adresáti"),
                     QString());
    dlg.exec();
}

void OpenSenderBook(QWidget* parent, const TAddressEnv& env)
{
    TBRELKAdresarOds dlg(env, parent);
    dlg.exec();
}

void OpenAddressImport(QWidget* parent, const TAddressEnv& env, const QString& tabulka)
{
    TImportAdres dlg(env, parent);
    // Any table that AdresarZTabulky does not map to recipients is imported into the senders.
    const bool adr = AdresarZTabulky(tabulka) == TAdresar::Adresati;
    dlg.Inicializace(adr ? QStringLiteral("adresati") : QStringLiteral("odesilatele"),
                     adr ? QStringLiteral("adresati_id") : QStringLiteral("odesilatele_id"));
    dlg.exec();
}

std::optional<TAdrAdresar> PickRecipient(QWidget* parent, const TAddressEnv& env)
{
    TBRELKAdresarAdr dlg(env, parent);
    // Differs from OpenRecipientBook only in the fourth argument.
    dlg.Inicializace(QStringLiteral("adresati"), QStringLiteral("adresati_id"), QStringLiteral("Adresáti"),
                     QStringLiteral("adrrecord"));
    // Accepted with nothing selected at position 0 also counts as no choice.
    if (dlg.exec() != QDialog::Accepted || dlg.GetSelectedAdrItem(0).isEmpty())
        return std::nullopt;
    return dlg.VybranyAdresat();
}

std::optional<TODSData> PickSender(QWidget* parent, const TAddressEnv& env)
{
    TBRELKAdresarOds dlg(env, parent);
    dlg.oVyberAdresy(true);
    // Unlike the other pickers, an accepted dialog always returns whatever oODSData holds.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.oODSData();
}

std::optional<QString> PickLogo(QWidget* parent, const TAddressEnv& env)
{
    TBRELKAdresarOds dlg(env, parent);
    dlg.oVyberLoga(true);
    // An accepted dialog with an empty logo file name counts as no choice.
    if (dlg.exec() != QDialog::Accepted || dlg.oLogoSoubor().isEmpty())
        return std::nullopt;
    return dlg.oLogoSoubor();
}

} // namespace kres::addr
