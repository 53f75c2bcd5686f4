#pragma once
// Envelope preview: renders page 1 of a letter's PDF, cuts out what shows
// through the address and sender windows, and checks that the address
// window is not blank. The owner lives on the user interface thread; the
// work runs on one worker per preview.
#include "core/Worker.h"

#include <QImage>
#include <QRect>
#include <QString>

// How the recipient address appears on the envelope.
enum TTypeADR
{
    aNeni,
    aText,
    aVyrez,
    aPozice
};
// How the sender appears on the envelope.
enum TTypeODS
{
    oNeni,
    oText,
    oVyrez,
    oLogo,
    oPozice
};

// Result codes of a cut-out.
enum TVyrezResult
{
    vrOk = 0,
    vrBlank = -1,    // the address window is blank paper
    vrNoRender = -2, // the page could not be rendered
    vrNoImage = -3,  // the cut-out picture is missing
};

namespace kres::pdf {

// Near-white pixels (red above 230, green above 200: white, also yellowish
// paper) in per cent of the picture.
double WhiteShare(const QImage& img);
// An address window with more than 98.1 % near-white pixels is blank.
bool IsBlankWindow(const QImage& img);
// The window `px` of `page` as a 24-bit picture; parts beyond the page are paper white.
QImage CropWindow(const QImage& page, const QRect& px);
// Size the cut-outs are scaled to when they exceed 281 × 162 pixels.
QSize ScaledAdrSize(int ppi);
QSize ScaledOdsSize(int ppi);
inline constexpr int kCutOutMaxWidth = 281;
inline constexpr int kCutOutMaxHeight = 162;

// Renders N + ".jpg" from the working copy N (reusing one rendered from the
// same source at the same resolution in this session). Returns 0 when a page
// picture exists afterwards, vrNoRender when no interpreter could be started.
int RenderPreviewPage(const QString& workingCopy, const QString& sourceFile, int ppi);

// The cut-outs: write N + "_adr.bmp" / N + "_ods.bmp"; `outPath` gets the
// picture's path on success.
int AddressCutOut(const QString& workingCopy, const QString& sourceFile, const QRect& windowMm, int ppi,
                  QString& outPath);
int SenderCutOut(const QString& workingCopy, const QString& sourceFile, const QRect& windowMm, int ppi,
                 QString& outPath);

} // namespace kres::pdf

class TPreviewAddressThread : public TWorkerThread
{
    Q_OBJECT
public:
    struct Params
    {
        QString sourceFile;
        QString fileName; // working copy N
        QString logoPath;
        TTypeADR typeAdr = aNeni;
        TTypeODS typeOds = oNeni;
        int pixelsPerInch = 96;
        QRect adrRec; // the user's own windows, mm
        QRect odsRec;
    };
    explicit TPreviewAddressThread(const Params& p, QObject* parent = nullptr);

Q_SIGNALS:
    void AdrResult(int code, const QString& path);
    void OdsResult(int code, const QString& path);

protected:
    void Execute() override;

private:
    Params m_p;
};

class TPreviewAddress : public TWorkerOwner
{
    Q_OBJECT
public:
    TPreviewAddress(const QString& aSourceFile, int aPixelsPerInch, TTypeODS aTypOds, TTypeADR aTypAdr,
                    const QString& aLogo, const QString& aTmpDir, const QString& aLogoDir,
                    QObject* parent = nullptr);
    // Stops the worker and deletes the working copy (never the letter
    // itself); pictures stay.
    ~TPreviewAddress() override;

    // The user's own windows in millimetres (left, top, width, height).
    void SetAdrPoz(const QRect& mm) { nAdrRec = mm; }
    void SetOdsPoz(const QRect& mm) { nOdsRec = mm; }
    bool GetPaused() const { return Paused(); }

    const QString& SourceFile() const { return fSourceFile; }
    const QString& FileName() const { return fFileName; }
    const QString& PreviewAdr() const { return fPreviewAdr; }
    const QString& PreviewOds() const { return fPreviewOds; }
    int ADRErrorNumber() const { return fADRErrorNumber; }
    int ODSErrorNumber() const { return fODSErrorNumber; }
    TTypeADR TypeAdr() const { return fTypeAdr; }
    TTypeODS TypeOds() const { return fTypeOds; }

Q_SIGNALS:
    void ADRErrorNumberChanged(int code);
    void ODSErrorNumberChanged(int code);

protected:
    TWorkerThread* CreateWorker() override;

private:
    QString fSourceFile;
    QString fFileName;
    QString fLogo;
    QString fLogoDir;
    TTypeADR fTypeAdr;
    TTypeODS fTypeOds;
    int fPixelsPerInch;
    QRect nAdrRec;
    QRect nOdsRec;
    QString fPreviewAdr;
    QString fPreviewOds;
    int fADRErrorNumber = 0;
    int fODSErrorNumber = 0;
};
