/*
 * Draws the connection indicator as a round dot pixmap beside an Online/Offline text. Nastav
 * redraws both and stores the state that Online returns.
 */
#include "hybrid/views/StavSpojeni.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

TStavSpojeni::TStavSpojeni(QWidget* parent) : QWidget(parent)
{
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(4, 0, 4, 0);
    l->setSpacing(4);
    m_tecka = new QLabel(this);
    m_text = new QLabel(this);
    l->addWidget(m_tecka);
    l->addWidget(m_text);
    // Starts with the offline look until the owner calls Nastav.
    Nastav(false);
}

void TStavSpojeni::Nastav(bool online)
{
    m_online = online;
    // The dot size follows the font, e.g. a 16 px font height gives 10 px, and it never goes below
    // 8 px.
    const int s = qMax(8, fontMetrics().height() - 6);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is created at device pixel size and tagged with the ratio, so the dot stays sharp
    // on high-DPI screens.
    QPixmap dot(QSize(s, s) * dpr);
    dot.setDevicePixelRatio(dpr);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(online ? QColor(0x2e, 0x9d, 0x3a) : QColor(0x9a, 0x9a, 0x9a));
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    p.end();
    m_tecka->setPixmap(dot);
    m_text->setText(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
}

QString TStavSpojeni::Text() const
{
    return m_text->text();
}
