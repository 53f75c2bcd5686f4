/*
 * Combo box listing address-book entries from a loader function, refilled by Obnov each time the
 * popup opens and then left with no current item; choosing an entry emits Vybrano with the
 * matching record.
 */
#include "letters/views/VyberAdresy.h"

#include "letters/UlozeniAdresy.h"

TVyberAdresy::TVyberAdresy(TNacteni nacteni, QWidget* parent)
    : QComboBox(parent), m_nacteni(std::move(nacteni))
{
    setPlaceholderText(QStringLiteral("Vybrat z adresáře…"));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(18);
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < m_polozky.size())
            Q_EMIT Vybrano(m_polozky[i]);
    });
}

void TVyberAdresy::Obnov()
{
    // Blocked so that clearing and refilling emit no signals.
    const QSignalBlocker b(this);
    m_polozky = m_nacteni ? m_nacteni() : QList<TAdresaPole>();
    clear();
    for (const TAdresaPole& a : std::as_const(m_polozky))
        addItem(kres::letters::TextVyberu(a));
    setCurrentIndex(-1);
}

void TVyberAdresy::showPopup()
{
    Obnov();
    QComboBox::showPopup();
}
