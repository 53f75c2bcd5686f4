#pragma once
// "Náhled obálky": what the window envelope will show of a letter. The
// caller sets the PDF, the logo and how each address appears, then shows it;
// afterwards ErrorMessage tells whether the address window was blank.
#include "pdf/PreviewAddress.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class TDatModule;
class TEnvelopeView;

class TBrelkNahledObalky : public QDialog
{
    Q_OBJECT
public:
    // Working files go to `tmpDir`; logos are looked up in `logoDir`.
    TBrelkNahledObalky(const QString& tmpDir, const QString& logoDir, QWidget* parent = nullptr);
    TBrelkNahledObalky(const TDatModule& dm, QWidget* parent = nullptr);
    ~TBrelkNahledObalky() override;

    QString PathFile;
    QString Logo;
    TTypeADR TypAdr = aNeni;
    TTypeODS TypOds = oNeni;
    // The lines as they will be printed, for the text modes.
    QStringList mmoAdr;
    QStringList mmoOds;
    // The user's own windows in millimetres.
    void SetAdrPoz(quint16 aX, quint16 aY, quint16 aWidth, quint16 aHeight);
    void SetOdsPoz(quint16 aX, quint16 aY, quint16 aWidth, quint16 aHeight);

    const QString& ErrorMessage() const { return m_errorMessage; }

    // Messages go through this (a message box unless replaced, e.g. by tests).
    void SetMessageHandler(std::function<void(const QString& caption, const QString& text)> h)
    {
        m_message = std::move(h);
    }

    TPreviewAddress* Preview() const { return m_preview.get(); }
    TEnvelopeView* Envelope() const { return m_envelope; }
    bool Finished() const { return m_finished; }

    static QString MsgAdrBlank() { return QStringLiteral("Adresa adresáta nesplňuje podmínky pro výřez."); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void StartPreview();
    void OnFinished();
    void ShowMessage(const QString& text);

    QString m_tmpDir;
    QString m_logoDir;
    QRect m_adrRec;
    QRect m_odsRec;
    QString m_errorMessage;
    TEnvelopeView* m_envelope = nullptr;
    std::unique_ptr<TPreviewAddress> m_preview;
    bool m_finished = false;
    std::function<void(const QString&, const QString&)> m_message;
};
