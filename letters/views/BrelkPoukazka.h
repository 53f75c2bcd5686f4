#pragma once
// "Poukázka": the money order of type A filled box by box over a picture of
// the printed form, with the counterfoil's previews kept up to date.
#include "letters/PoukazkaPole.h"
#include "letters/Zasilka.h"

#include <QDialog>
#include <QHash>

class QLabel;
class QLineEdit;

class TBrelkPoukazka : public QDialog
{
    Q_OBJECT
public:
    explicit TBrelkPoukazka(QWidget* parent = nullptr);

    // Spreads `value` over the boxes `name`0 .. `name`<last>; alignment "P"
    // fills from the right, empty from the left ("q" leaves a box empty).
    void rozlozEdtPole(const QString& name, const QString& value, const QString& alignment, int lastIndex);
    // A group joined back: 0 amount, 1 prefix, 2 account, 3 bank code,
    // 4 constant, 5 variable and 6 specific symbol (empty symbol boxes as "q").
    QString GetByIndex(int index) const;
    QString Castka() const { return GetByIndex(0); }
    QString PUcet() const { return GetByIndex(1); }
    QString Ucet() const { return GetByIndex(2); }
    QString KBanky() const { return GetByIndex(3); }
    QString KSymbol() const { return GetByIndex(4); }
    QString VarSymbol() const { return GetByIndex(5); }
    QString SpecSymbol() const { return GetByIndex(6); }

    // Refreshes the previews from the boxes and fields.
    void zobrazLCast();
    // "Prázdná poukázka": every field and preview emptied.
    void PrazdnaPoukazka();

    // The forms' filling and reading back of their record.
    void Naplnit(const TPoukazka& z);
    void Precist(TPoukazka& z) const;

    QLineEdit* Pole(const QString& name) const;
    QLabel* Popisek(const QString& name) const;

    // The picture of the printed form the boxes sit on.
    static QImage KresbaFormulare();
    static QSize VelikostFormulare() { return {749, 362}; }

private:
    QStringList Boxy(kres::letters::TSkupinaPoli s) const;
    void PosunFokus(QLineEdit* e, int krok);
    bool eventFilter(QObject* o, QEvent* e) override;

    QHash<QString, QLineEdit*> m_pole;
    QHash<QString, QLabel*> m_popisky;
};
