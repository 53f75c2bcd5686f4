#pragma once
// The small choice window of the picking mode, opened beside the mouse.
#include <QDialog>
#include <QPoint>

class QPushButton;

class TAdresatiDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TAdresatiDlg(QWidget* parent = nullptr);
    // Places the window 20 pixels right of `mys` (global coordinates).
    void UmistiK(const QPoint& mys);
    QPushButton* Vybrat() const { return bVybrat; }
    QPushButton* Zrusit() const { return bZrusit; }

private:
    QPushButton* bVybrat;
    QPushButton* bZrusit;
};
