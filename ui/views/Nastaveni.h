#pragma once
// The settings dialog after login: the "Internet" page of TProxyNastaveni
// plus the update check, the duplicate check, the visual style, the scan
// folder of bulk conversion mail and the user's own address windows.
#include "pdf/AddressWindows.h"
#include "server/views/ProxyNastaveni.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TPDFPoziceAdres;

class TNastaveni : public TProxyNastaveni
{
    Q_OBJECT
public:
    TNastaveni(TDatModule& dm, TSqlDataModule& db, QWidget* parent = nullptr);

    QCheckBox* UpdateBox() const { return fAktualizace; }
    QCheckBox* DuplicityBox() const { return fDuplicita; }
    QComboBox* StyleList() const { return fStyle; }
    QLineEdit* ScanFolderEdit() const { return fSken; }
    // 0 top, 1 left, 2 height, 3 width, in the order the page shows them.
    QLineEdit* WindowField(TTypOkna typ, int index) const;
    QPushButton* DefaultButton(TTypOkna typ) const { return Group(typ).preset; }
    QPushButton* FromPdfButton() const { return fZPdf; }

    kres::pdf::TWindowFields WindowFields(TTypOkna typ) const;
    void SetWindowFields(TTypOkna typ, const kres::pdf::TWindowFields& f);

    // Shows the address-window editor; true when it closed with OK. Tests
    // replace it.
    void SetPdfEditorRunner(std::function<bool(TPDFPoziceAdres&)> run) { m_runEditor = std::move(run); }

    // "Získat pozice z PDF": the editor with the eight values, taken back on OK.
    void EditInPdf();

protected:
    bool ApplyPages() override;

private:
    struct WindowGroup
    {
        QLineEdit* y = nullptr;
        QLineEdit* x = nullptr;
        QLineEdit* height = nullptr;
        QLineEdit* width = nullptr;
        QPushButton* preset = nullptr;
    };

    QWidget* BuildUpdatePage();
    QWidget* BuildProgramPage();
    QWidget* BuildWindowsPage();
    QWidget* BuildWindowGroup(TTypOkna typ, const QString& title, QWidget* parent);
    const WindowGroup& Group(TTypOkna typ) const { return typ == okOdesilatel ? m_ods : m_adr; }
    void LoadWindow(TTypOkna typ, bool preset);
    void BrowseScanFolder();
    // Checks and stores one window; false when it was refused.
    bool StoreWindow(TTypOkna typ);

    QCheckBox* fAktualizace = nullptr;
    QCheckBox* fDuplicita = nullptr;
    QComboBox* fStyle = nullptr;
    QLineEdit* fSken = nullptr;
    QToolButton* fSkenBrowse = nullptr;
    QPushButton* fZPdf = nullptr;
    WindowGroup m_ods;
    WindowGroup m_adr;
    std::function<bool(TPDFPoziceAdres&)> m_runEditor;
};
