#pragma once
// "Zpracování zásilek": writes the XML documents of the listed items and
// ends with OK, Cancel after "Zrušit", or Abort after an error.
#include "letters/XMLAllProcess.h"
#include "letters/views/Zpravy.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QProgressBar;
class QPushButton;
class TSqlDataModule;

class TDlgExecuteXML : public QDialog
{
    Q_OBJECT
public:
    TDlgExecuteXML(TSqlDataModule& sql, const TXMLCesty& cesty, QWidget* parent = nullptr);
    ~TDlgExecuteXML() override;

    // The item keys to write; filled by the caller before the dialog is shown.
    QStringList ListXML;

    // Modal results.
    enum
    {
        mrOk = 1,
        mrCancel = 2,
        mrAbort = 3
    };

    void SetMessageHandler(TZpravaHandler h) { m_zprava = std::move(h); }
    TXMLAllProcess* XMLProcess() const { return m_process.get(); }
    QProgressBar* Progress() const { return m_progress; }
    QPushButton* ZrusitButton() const { return m_zrusit; }
    int FinishModalResult() const { return FFinishModalResult; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void Zrusit();
    void OnError();
    void OnThreadFinished();
    void Detach(bool all);
    void Ukonci();

    TSqlDataModule& m_sql;
    TXMLCesty m_cesty;
    std::unique_ptr<TXMLAllProcess> m_process;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_zrusit = nullptr;
    bool FClosing = false;
    int FFinishModalResult = mrOk;
    bool m_started = false;
    bool m_zobrazujeChybu = false;
    bool m_dobehlo = false;
    TZpravaHandler m_zprava;
};
