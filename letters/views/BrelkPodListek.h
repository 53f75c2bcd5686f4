#pragma once
// "Stažení podacího lístku": downloads the receipts of the given posting
// numbers while it is shown, with the progress of the current one and the
// errors of those the server refused.
#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TDatModule;
class TPodListek;

class TBrelkPodListek : public QDialog
{
    Q_OBJECT
public:
    explicit TBrelkPodListek(TDatModule& dm, QWidget* parent = nullptr);
    ~TBrelkPodListek() override;

    void SetPathSave(const QString& v) { pPathSave = v; }
    void AddRRListItem(const QString& number) { pRRList.append(number); }
    // True until an error has been shown.
    bool StavPodCisla() const { return pStavThread; }

    TPodListek* Listek() const { return pListek; }
    QString ErrorText() const;
    bool ErrorsVisible() const;
    QPushButton* CloseButton() const { return m_zavrit; }
    QString CurrentNumber() const;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void Start();
    void Item(const QString& number);
    void Progress();
    void Error(const QString& text);
    void Finished();

    TDatModule& m_dm;
    TPodListek* pListek = nullptr;
    QString pPathSave;
    QStringList pRRList;
    bool pStavThread = true;
    bool m_started = false;
    int m_hotovo = 0;

    QProgressBar* m_celkem = nullptr;
    QProgressBar* m_procenta = nullptr;
    QLabel* lblPCislo = nullptr;
    QLabel* m_stav = nullptr;
    QPlainTextEdit* m_chyby = nullptr;
    QPushButton* m_zavrit = nullptr;
};
