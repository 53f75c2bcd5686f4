#pragma once
// The rendered first page with the two windows on it; the user drags a
// rectangle for the chosen window.
#include "pdf/AddressWindows.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

// Drawing state of one window (pixels of the rendered page).
struct TWindowDrawState
{
    QPoint ptOrigin;
    QPoint ptMove;
    QRect Rect;
};
using TAdrPoz = TWindowDrawState;
using TOdsPoz = TWindowDrawState;

class TPagePositionView : public QWidget
{
    Q_OBJECT
public:
    explicit TPagePositionView(QWidget* parent = nullptr);

    void SetPage(const QImage& page);
    void ClearPage();
    const QImage& Page() const { return m_page; }
    bool HasPage() const { return !m_page.isNull(); }

    // 0: no drawing; okOdesilatel / okAdresat: the next drag sets that window.
    void SetDrawingWindow(int type);
    int DrawingWindow() const { return m_drawing; }

    void SetWindowRect(int type, const QRect& px);
    QRect WindowRect(int type) const;
    const TWindowDrawState& State(int type) const { return type == okOdesilatel ? m_ods : m_adr; }

    static QColor WindowColor(int type);

    QSize sizeHint() const override;

Q_SIGNALS:
    // A drag ended: the rectangle (already cut to the envelope's limits).
    void WindowDrawn(int type, const QRect& px);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPoint ClampToPage(const QPoint& p) const;
    TWindowDrawState& StateRef(int type) { return type == okOdesilatel ? m_ods : m_adr; }

    QImage m_page;
    TOdsPoz m_ods;
    TAdrPoz m_adr;
    int m_drawing = 0;
    bool m_dragging = false;
};
