#pragma once
// A list header whose first section is a tick box for every row.
#include <QHeaderView>

#include <functional>

class TZaskrtavaciHlavicka : public QHeaderView
{
    Q_OBJECT
public:
    // `stav` tells how many rows are ticked; `zaskrtni` ticks or unticks all.
    TZaskrtavaciHlavicka(std::function<Qt::CheckState()> stav, std::function<void(bool)> zaskrtni,
                         QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    std::function<Qt::CheckState()> m_stav;
    std::function<void(bool)> m_zaskrtni;
};
