#pragma once
// A drop-down of address-book entries that reloads the book every time it
// opens, with "no selection" as its resting state.
#include "addresses/AddressRecords.h"

#include <QComboBox>

#include <functional>

class TVyberAdresy : public QComboBox
{
    Q_OBJECT
public:
    using TNacteni = std::function<QList<TAdresaPole>()>;
    explicit TVyberAdresy(TNacteni nacteni, QWidget* parent = nullptr);

    // Reloads the entries (also done whenever the list opens).
    void Obnov();
    void ZrusVyber() { setCurrentIndex(-1); }
    const QList<TAdresaPole>& Polozky() const { return m_polozky; }

    void showPopup() override;

Q_SIGNALS:
    void Vybrano(const TAdresaPole& a);

private:
    TNacteni m_nacteni;
    QList<TAdresaPole> m_polozky;
};
