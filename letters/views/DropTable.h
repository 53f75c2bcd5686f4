#pragma once
// A table that takes PDF files dropped from the desktop (as copies, never
// moving them), optionally only on its empty area, and a header whose first
// section is a tick box for all rows.
#include <QHeaderView>
#include <QTableView>

class TDropTable : public QTableView
{
    Q_OBJECT
public:
    explicit TDropTable(QWidget* parent = nullptr);
    // Dropped files are taken only below the last row.
    void NastavJenPrazdneMisto(bool v) { m_jenPrazdne = v; }

Q_SIGNALS:
    void SouboryPusteny(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool Prijme(const QPoint& pos) const;
    bool m_jenPrazdne = false;
};

class TZaskrtavaciZahlavi : public QHeaderView
{
    Q_OBJECT
public:
    explicit TZaskrtavaciZahlavi(QWidget* parent = nullptr);
    bool Zaskrtnuto() const { return m_zaskrtnuto; }
    void NastavZaskrtnuto(bool v);

Q_SIGNALS:
    void Prepnuto(bool zaskrtnuto);

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool m_zaskrtnuto = false;
};
