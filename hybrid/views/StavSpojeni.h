#pragma once
// The connection glyph of the status bars: a coloured dot and "Online" or "Offline".
#include <QWidget>

class QLabel;

class TStavSpojeni : public QWidget
{
    Q_OBJECT
public:
    explicit TStavSpojeni(QWidget* parent = nullptr);
    void Nastav(bool online);
    bool Online() const { return m_online; }
    QString Text() const;

private:
    QLabel* m_tecka = nullptr;
    QLabel* m_text = nullptr;
    bool m_online = false;
};
