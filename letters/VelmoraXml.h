#pragma once
// The XML document of one letter, made from the template "VelmoraNew.xml":
// the template is copied token by token, the elements the program fills get
// the item's values, and the PDF files (and a sender logo) are streamed into
// it as Base64, so memory does not grow with the files.
#include <QByteArray>
#include <QString>

class TDbConnection;

namespace kres::letters {

// The template's path below the program folder.
QString CestaSablony(const QString& appDir);

class TVelmoraXml
{
public:
    // `dataDir` receives the documents; logos are read from `logoDir`.
    TVelmoraXml(const QString& templatePath, const QString& dataDir, const QString& logoDir);

    enum TVysledek
    {
        vxZapsano,      // written from the item's row
        vxBezRadku,     // no single row for the key: the template was written unchanged
        vxChybaSouboru, // a PDF or the logo could not be read
        vxChybaSablony, // the template could not be read (nothing was written)
        vxChybaZapisu   // the document could not be written (a full disk, no rights): not the letter's fault
    };

    // Writes dataDir + key; a failed document leaves no file behind.
    TVysledek Zapis(TDbConnection& conn, const QString& key);
    const QString& Chyba() const { return m_chyba; }

    // Sets the item's processing state in a transaction of its own; database
    // errors are logged and otherwise ignored.
    // False with `chyba` = the engine's text when the row could not be changed.
    static bool NastavStav(TDbConnection& conn, const QString& key, int zpracovani, QString* chyba = nullptr);

private:
    bool NactiSablonu();

    QString m_templatePath;
    QString m_dataDir;
    QString m_logoDir;
    QByteArray m_template;
    bool m_templateLoaded = false;
    QString m_chyba;
};

} // namespace kres::letters
