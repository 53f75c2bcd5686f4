#pragma once
// Drawing of a window envelope (862 × 384 at 96 pixels per inch) with what
// shows through its sender window and address window.
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class TEnvelopeView : public QWidget
{
    Q_OBJECT
public:
    explicit TEnvelopeView(QWidget* parent = nullptr);

    // Areas in the drawing (frame included) and their content rectangles.
    static QRect OdsFrame() { return QRect(26, 7, 283, 164); }
    static QRect AdrFrame() { return QRect(438, 189, 276, 106); }
    static QRect OdsContent() { return OdsFrame().adjusted(1, 1, -1, -1); }
    static QRect AdrContent() { return AdrFrame().adjusted(1, 1, -1, -1); }

    // What one area shows: nothing, text lines, a picture, or a note.
    void ClearOds()
    {
        m_ods = {};
        update();
    }
    void ClearAdr()
    {
        m_adr = {};
        update();
    }
    void SetOdsText(const QStringList& lines)
    {
        m_ods = {lines, {}, {}, false};
        update();
    }
    void SetAdrText(const QStringList& lines)
    {
        m_adr = {lines, {}, {}, false};
        update();
    }
    // `ownSize`: a logo keeps its own size unless it does not fit.
    void SetOdsImage(const QImage& img, bool ownSize = false)
    {
        m_ods = {{}, img, {}, ownSize};
        update();
    }
    void SetAdrImage(const QImage& img)
    {
        m_adr = {{}, img, {}, false};
        update();
    }
    void SetOdsNote(const QString& note)
    {
        m_ods = {{}, {}, note, false};
        update();
    }
    void SetAdrNote(const QString& note)
    {
        m_adr = {{}, {}, note, false};
        update();
    }

    // What an area shows, for checks.
    enum TAreaContent
    {
        acNothing,
        acText,
        acImage,
        acNote
    };
    TAreaContent OdsContentKind() const { return Kind(m_ods); }
    TAreaContent AdrContentKind() const { return Kind(m_adr); }

    void SetBusy(bool busy);
    bool IsBusy() const { return m_busy; }

    QSize sizeHint() const override { return QSize(862, 384); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Area
    {
        QStringList lines;
        QImage image;
        QString note;
        bool ownSize = false;
    };
    static TAreaContent Kind(const Area& a)
    {
        return !a.lines.isEmpty()  ? acText
               : !a.image.isNull() ? acImage
               : !a.note.isEmpty() ? acNote
                                   : acNothing;
    }
    void PaintArea(QPainter& p, const QRect& frame, const Area& a) const;
    void PaintBusy(QPainter& p) const;

    Area m_ods;
    Area m_adr;
    bool m_busy = false;
    int m_angle = 0;
    QTimer m_spin;
};
