#pragma once
// The question shown when an imported address matches one in the book.
#include "addresses/ImportDB.h"

#include <QDialog>

class QPushButton;

class TDuplicitaAdr : public QDialog
{
    Q_OBJECT
public:
    explicit TDuplicitaAdr(const TDotazDuplicity& d, QWidget* parent = nullptr);
    TOdpovedDuplicity Odpoved() const { return m_odpoved; }
    QPushButton* Tlacitko(TOdpovedDuplicity o) const;

    // Shows the question modally and returns the answer (closing it is "Ne").
    static TOdpovedDuplicity Zeptej(const TDotazDuplicity& d, QWidget* parent);

private:
    void odpovez(TOdpovedDuplicity o);

    TOdpovedDuplicity m_odpoved = TOdpovedDuplicity::Ne;
    QPushButton* bAno;
    QPushButton* bNe;
    QPushButton* bAnoVsem;
    QPushButton* bNeVsem;
};
