#pragma once
// The per-user options file "Kresvolin.xml": last folders, the login
// pre-fill switch and the visual style.
#include <QDomDocument>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// Raised when the options file cannot be read or written.
class EOptionsError : public std::runtime_error
{
public:
    explicit EOptionsError(const QString& message, bool damaged = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_damaged(damaged)
    {
    }
    const QString& Message() const { return m_message; }
    // The file was read but is not a usable XML document.
    bool Damaged() const { return m_damaged; }

private:
    QString m_message;
    bool m_damaged = false;
};

class TOptions
{
public:
    // Loads `fileName`, writing the default content first when it does not
    // exist. Throws EOptionsError when the file cannot be written or parsed.
    explicit TOptions(const QString& fileName);
    ~TOptions();
    TOptions(const TOptions&) = delete;
    TOptions& operator=(const TOptions&) = delete;

    // Opens the options for the program's start: a file that does not parse
    // is kept aside as "<file>.damaged" and replaced by the default content;
    // when no file can be read or written the defaults live in memory only.
    // `log` receives a line for each of these events.
    static std::unique_ptr<TOptions> OpenOrRecover(const QString& fileName,
                                                   const std::function<void(const QString&)>& log = {});

    // The exact content of a new file (UTF-8, CR LF line ends).
    static QByteArray DefaultContent();

    // A file beyond either limit is treated as damaged: the program's own file
    // is three levels deep and a few hundred bytes, while the DOM writer
    // recurses once per level and indents every level on save.
    static constexpr int kMaxDepth = 32;
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    const QString& FileName() const { return fXmlFileName; }

    QString PdfDir() const { return ReadValue(QStringLiteral("path/pdf_dir"), QString()); }
    void SetPdfDir(const QString& v) { WriteValue(QStringLiteral("path/pdf_dir"), v); }
    QString PdfPList() const { return ReadValue(QStringLiteral("path/pdf_plist"), QString()); }
    void SetPdfPList(const QString& v) { WriteValue(QStringLiteral("path/pdf_plist"), v); }
    QString KVARNXmlSken() const { return ReadValue(QStringLiteral("path/kvarn_xml_scan"), QString()); }
    void SetKVARNXmlSken(const QString& v) { WriteValue(QStringLiteral("path/kvarn_xml_scan"), v); }
    QString AutoLoadUser() const { return ReadValue(QStringLiteral("auto_load_user"), QStringLiteral("0")); }
    void SetAutoLoadUser(const QString& v) { WriteValue(QStringLiteral("auto_load_user"), v); }
    QString IDEStyle() const { return ReadValue(QStringLiteral("IDEStyle"), QStringLiteral("Windows")); }
    void SetIDEStyle(const QString& v) { WriteValue(QStringLiteral("IDEStyle"), v); }

    // Element text at `path` below the root ("a/b/c"): leading segments match
    // element names ignoring case, the last one exactly; `def` when missing.
    QString ReadValue(const QString& path, const QString& def) const;
    // Sets the text at `path`, creating missing elements. In memory until Save.
    // Throws EOptionsError for a path deeper than the file may be.
    void WriteValue(const QString& path, const QString& value);

    // Writes the document through "<file>.new". Throws EOptionsError
    // ("Cannot overwrite file ..." / "Cannot create file ...") unless
    // `ignoreErrors`.
    void Save(bool ignoreErrors);

private:
    struct InMemoryTag
    {
    };
    // Default content without touching the disk.
    TOptions(const QString& fileName, InMemoryTag);
    void Load();

    QDomDocument fXml;
    QString fXmlFileName;
    // Defaults kept in memory stand in for a file that could not be read;
    // they must never replace it.
    bool fInMemory = false;
};
