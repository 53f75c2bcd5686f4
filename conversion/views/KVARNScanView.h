#pragma once
// "Sken <dmID>": the scan of a converted item. A stored scan is shown at
// once; otherwise it is downloaded first (in the background). When the
// viewer cannot show it, a link hands the file to the desktop.
#include "conversion/KVARNSken.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPdfDocument;
class QPdfView;
class QStackedWidget;
class TBusyIndicator;
class TDatModule;
class TSqlDataModule;

namespace kres::kvarn {
class TKvarnPozadavek;
}

class TKVARNScanView : public QDialog
{
    Q_OBJECT
public:
    TKVARNScanView(TDatModule& dm, TSqlDataModule& sql, QWidget* parent = nullptr);
    ~TKVARNScanView() override;

    // Shows `file` when it exists, else asks the server for the scans of
    // `dmID` (scanned at `office`) and shows the first one.
    void Init(const QString& dmID, const QString& office, const QString& file);
    // Init and modal display.
    static void Execute(TDatModule& dm, TSqlDataModule& sql, const QString& dmID, const QString& office,
                        const QString& file, QWidget* parent = nullptr);

    bool Stahuje() const;
    bool PanelViditelny() const;
    QString ChybaText() const;
    QString Soubor() const { return m_soubor; }
    QPdfView* Prohlizec() const { return m_view; }
    QLabel* Odkaz() const { return m_odkaz; }
    // How the link opens the file (the desktop by default).
    void SetOpener(std::function<bool(const QString&)> f) { m_otevri = std::move(f); }

Q_SIGNALS:
    // The download ended (shown or failed).
    void Hotovo();

private:
    void Zobraz(const QString& file);
    void Chyba(const kres::kvarn::sken::TVysledek& v, const QString& file = QString());
    void PoStazeni();

    TDatModule& m_dm;
    TSqlDataModule& m_sql;
    QString m_dmID;
    QString m_soubor;
    QStackedWidget* m_stack;
    QPdfDocument* m_doc;
    QPdfView* m_view;
    QWidget* m_panel;
    QLabel* m_nadpis;
    QLabel* m_text;
    QLabel* m_odkaz;
    QWidget* m_cekani;
    TBusyIndicator* m_busy;
    kres::kvarn::TKvarnPozadavek* m_pozadavek;
    std::shared_ptr<kres::kvarn::sken::TVysledek> m_vysledek;
    std::function<bool(const QString&)> m_otevri;
};
