#pragma once
// The dialog in which the user renders a sample PDF and draws or types the
// sender window and the address window. The caller fills the eight fields
// before showing it and reads them back after it closed with OK; storing
// them is the caller's business.
#include "pdf/AddressWindows.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QLabel;
class TPagePositionView;
class TPageRender;

class TPDFPoziceAdres : public QDialog
{
    Q_OBJECT
public:
    // `tmpDir` receives the rendered page; `pdfFolder` is where the file
    // dialog starts (the options' PDF folder).
    TPDFPoziceAdres(const QString& tmpDir, const QString& pdfFolder, QWidget* parent = nullptr);

    // Starts rendering page 1 of `aFileName` at 150 dpi; the page is shown
    // with the windows of the fields once it is ready (PageRendered). The
    // dialog stays usable meanwhile.
    void InitView(const QString& aFileName);
    // What "Načíst PDF soubor" does once a file was chosen.
    void LoadPdf(const QString& aFileName);
    bool IsRendering() const;

    void SetFields(TTypOkna typ, const kres::pdf::TWindowFields& f);
    kres::pdf::TWindowFields Fields(TTypOkna typ) const;
    void SetPozice(const TBrelkPozice& p);
    TBrelkPozice Pozice() const; // parts that are no numbers read as 0

    // The folder of the last PDF chosen here, for the caller to keep in the options.
    const QString& PdfFolder() const { return m_pdfFolder; }
    const QString& FileName() const { return m_fileName; }

    // Redraws the windows from the fields (only those that pass the checks).
    void DrawFromFields();
    // "Uložit pozice": closes with OK when both windows are valid.
    bool SavePositions();

    // Warnings go through this (a message box unless replaced, e.g. by tests).
    void SetMessageHandler(std::function<void(const QString& caption, const QString& text)> h)
    {
        m_message = std::move(h);
    }

    TPagePositionView* PageView() const { return m_view; }
    QPushButton* ChoiceButton(TTypOkna typ) const { return typ == okOdesilatel ? m_odsButton : m_adrButton; }
    QLineEdit* Field(TTypOkna typ, int index) const; // 0 top, 1 left, 2 width, 3 height

    static QString MsgPageTooLarge()
    {
        return QStringLiteral("První stránka PDF je příliš velká, než aby ji bylo možné zobrazit. "
                              "Vyberte PDF s běžným formátem stránky, například A4.");
    }

Q_SIGNALS:
    // A render ended: `ok` when its page is now shown.
    void PageRendered(bool ok);

private:
    struct WindowEdits
    {
        QLineEdit* y = nullptr;
        QLineEdit* x = nullptr;
        QLineEdit* width = nullptr;
        QLineEdit* height = nullptr;
    };

    QWidget* BuildWindowGroup(TTypOkna typ, const QString& title, WindowEdits& edits, QPushButton*& choice);
    void ChooseWindow(TTypOkna typ);
    void OnWindowDrawn(int type, const QRect& px);
    void OnFieldEnter(TTypOkna typ);
    void BrowsePdf();
    void OnPageRendered(const QString& pdf, int code, const QImage& page);
    bool WindowValid(TTypOkna typ) const;
    const WindowEdits& Edits(TTypOkna typ) const { return typ == okOdesilatel ? m_ods : m_adr; }

    QString m_tmpDir;
    QString m_pdfFolder;
    QString m_fileName;
    TPageRender* m_render = nullptr;
    TPagePositionView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_odsButton = nullptr;
    QPushButton* m_adrButton = nullptr;
    WindowEdits m_ods;
    WindowEdits m_adr;
    std::function<void(const QString&, const QString&)> m_message;
};
