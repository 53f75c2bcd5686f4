#pragma once
// What the submission forms need to know about a PDF before they accept it:
// pages and their sizes, encryption, embedded files, signatures.
// One instance per analysis: construct, Start once, read the results.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// One box of a page in PDF points: lower-left and upper-right corners.
struct TPDFBox
{
    double L = 0;
    double B = 0;
    double R = 0;
    double T = 0;
    bool Valid = false;
};

// One entry of the page list; sizes rounded to whole points.
struct TPdfPage
{
    int Width = 0;
    int Height = 0;
    int Rotate = 0;
};

// How the certificates of signers would be checked for revocation. Kept
// for the callers' settings; signatures are counted, not validated.
enum class TRevocationCheck
{
    None,
    Auto,
    AllCRL,
    AllOCSP,
    AnyCRL,
    AnyOCSP
};

class TPdfInfo
{
public:
    // The code of a file that cannot be opened at all (missing, not a PDF,
    // damaged beyond repair); the forms show their own text for it.
    static constexpr int kErrCannotOpen = 0xB0010;

    TPdfInfo();
    ~TPdfInfo();
    TPdfInfo(const TPdfInfo&) = delete;
    TPdfInfo& operator=(const TPdfInfo&) = delete;

    // Analyses one file. Never throws for a bad document: see ErrCode/Err.
    void Start(const QString& aFileName);

    const QString& FileName() const { return fFileName; }
    const QString& Err() const { return fErr; }
    // 0 when read; a positive engine code (kErrCannotOpen for unopenable
    // files); -1 for any other failure.
    int ErrCode() const { return fErrCode; }
    int PageCount() const { return fPageCount; }
    // Absent (false) before a document was loaded.
    bool HasPagesList() const { return fHasPages; }
    const QList<TPdfPage>& PagesList() const { return fPages; }
    int AttachedCount() const { return int(fAttachments.size()); }
    int SignCount() const { return fSignCount; }
    bool IsSigned() const { return fIsSigned; }
    bool IsEncrypted() const { return fIsEncrypted; }
    const QString& VersionPDF() const { return fVersion; }
    // Problems the engine repaired while reading (damaged cross-reference
    // table and the like); the document was still read.
    const QStringList& Warnings() const { return fWarnings; }

    bool OfflineMode = false;
    TRevocationCheck RevocationCheck = TRevocationCheck::None;
    bool ForceCompleteChainValidation = false;
    bool IgnoreChainValidationErrors = false;
    bool DefaultValidateSignature = true;
    bool DefaultValidateChain = true;

    // Indexed queries: zero/empty for an index out of range or without a document.
    int GetPagesRotate(int i) const;
    int GetPagesWidth(int i) const;
    int GetPagesHeight(int i) const;
    int PagesRotate(int i) const { return GetPagesRotate(i); }
    int PagesWidth(int i) const { return GetPagesWidth(i); }
    int PagesHeight(int i) const { return GetPagesHeight(i); }
    TPDFBox GetMediaBox(int i) const;
    TPDFBox GetCropBox(int i) const;
    TPDFBox MediaBox(int i) const { return GetMediaBox(i); }
    TPDFBox CropBox(int i) const { return GetCropBox(i); }
    QString GetAttachmentName(int i) const;
    // The size the file declares for the attachment; without one, the
    // decoded length, or -1 when that exceeds kMaxAttachmentBytes.
    qint64 GetAttachmentSize(int i) const;
    // The decoded bytes; empty when they cannot be read or exceed kMaxAttachmentBytes.
    QByteArray GetAttachmentData(int i) const;
    QString AttachmentName(int i) const { return GetAttachmentName(i); }
    qint64 AttachmentSize(int i) const { return GetAttachmentSize(i); }
    QByteArray AttachmentData(int i) const { return GetAttachmentData(i); }

    bool IsPageA4(int Idx) const;
    // Pages that are not A4; -1 without a document.
    int VerifyFormatPaper() const;
    // Pages the hybrid printer refuses (odd rotation, wider than 612.283 or
    // higher than 856 points); -1 without a document.
    int VerifyFormatPaperHP() const;

    // The page's width (height) in points, or in millimetres when Convert
    // is "mm" (any case): whole when Rounding, else up to three decimals in
    // the user's locale. Empty for a bad index or without a document.
    QString GetPagesWidth(int Page, const QString& Convert, bool Rounding) const;
    QString GetPagesHeight(int Page, const QString& Convert, bool Rounding) const;

    // Writes every embedded file into `Path` (created when missing) under its
    // own name, overwriting. Names that would leave the folder are refused
    // and listed in RefusedAttachments; files that could not be written
    // (a name the file system refuses, a full disk, more than
    // kMaxAttachmentBytes) are listed in FailedAttachments. Returns the
    // number written.
    int SaveAllAttachmed(const QString& Path);
    const QStringList& RefusedAttachments() const { return fRefused; }
    const QStringList& FailedAttachments() const { return fFailed; }

    // Embedded files are extracted up to this size; larger ones give no data.
    static constexpr qint64 kMaxAttachmentBytes = 64 * 1024 * 1024;

    // Parses one box corner as the engine reports it: "12.5" and "12,5" both
    // give 12.5; false when the text is no number.
    static bool ParseBoxValue(const QString& text, double& value);
    // True when a file name can be written inside a folder without leaving it.
    static bool IsSafeAttachmentName(const QString& name);

private:
    struct Engine;
    // LLX, LLY, URX, URY as read; `readable` only when all four were numbers.
    struct RawBox
    {
        double v[4] = {0, 0, 0, 0};
        bool readable = false;
    };
    struct PageEntry
    {
        RawBox media;
        RawBox crop;
    };
    struct AttachmentEntry
    {
        QString name;
        qint64 declaredSize = -1; // /Params /Size, -1 when absent
    };

    void Reset();
    void ReadDocument();
    static TPDFBox BoxFromRaw(const RawBox& raw);
    QString PageSizeText(int points, const QString& convert, bool rounding) const;
    bool CanWriteAttachment(int i, const QString& folder) const;

    QString fFileName;
    QString fErr;
    int fErrCode = 0;
    int fPageCount = 0;
    bool fHasPages = false;
    QList<TPdfPage> fPages;
    QList<PageEntry> fBoxes;
    QList<AttachmentEntry> fAttachments;
    int fSignCount = 0;
    bool fIsSigned = false;
    bool fIsEncrypted = false;
    QString fVersion;
    QStringList fWarnings;
    QStringList fRefused;
    QStringList fFailed;
    std::unique_ptr<Engine> fEngine;
};
