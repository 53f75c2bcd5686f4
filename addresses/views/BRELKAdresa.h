#pragma once
// The address edit dialog shared by both books.
#include "addresses/AddressRecords.h"
#include "addresses/AddressStore.h"
#include "addresses/AdresaKontrola.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TBRELKAdresa : public QDialog
{
    Q_OBJECT
public:
    enum class Rezim
    {
        Adresat,
        Odesilatel
    };

    TBRELKAdresa(Rezim rezim, const QList<kres::addr::TStat>& staty, QWidget* parent = nullptr);

    void SetPole(const TAdresaPole& p);
    TAdresaPole Pole() const;
    // The chosen country's ISO code; empty for the home country.
    QString CBISOStaty() const;
    // Selects the entry of that code; a code the list lacks is added first.
    void setCBISO(const QString& iso);
    void SetUliceMax(int n);

    QString Zprava() const;
    bool JeCervene(TAdresaPolozka p) const;
    QLineEdit* Editor(TAdresaPolozka p) const;

    void accept() override;

private:
    void nastavCervene(QLineEdit* e, bool cervene);
    void zmenaStatu();

    Rezim m_rezim;
    QLineEdit* eOsloveni;
    QLineEdit* eFirma;
    QLineEdit* eOsoba;
    QLineEdit* eUlice;
    QLineEdit* eCp;
    QLineEdit* eCo;
    QLineEdit* eObec;
    QLineEdit* ePsc;
    QComboBox* cbStat;
    QLabel* lZprava;
    QPushButton* bOk;
    QPushButton* bZrusit;
};
