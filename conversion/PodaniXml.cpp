/*
 * Builds the submission document by streaming the template through a reader into a writer. The
 * template is first parsed whole to reject bad XML. Then each child of the root is copied,
 * replaced by a matching field's value, or, for "soubory", extended with one Base64 "soubor" per
 * file. Output goes through QSaveFile, so the target changes only on commit. ValidateXmlAgainstXsd
 * wraps the schema validator and adds the failing line of the file to its message.
 */
#include "conversion/PodaniXml.h"

#include "core/Logging.h"
#include "xml/Base64Writer.h"
#include "xml/XmlWriter.h"
#include "xml/XsdValidator.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>

using kres::xml::TXmlWriter;

namespace kres::kvarn {

namespace {

QString VeSlozce(const QString& appDir, const QString& name)
{
    QString dir = appDir;
    // A slash is added only when missing; an empty appDir gives the relative "template/...".
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir + QStringLiteral("template/") + name;
}

bool JenMezery(QStringView text)
{
    // Empty text also counts as whitespace only.
    for (QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

// Copies the element the reader stands on, with everything inside it.
void KopirujElement(QXmlStreamReader& r, TXmlWriter& w)
{
    w.StartElement(r.qualifiedName());
    w.Attributes(r.attributes());
    // depth counts open elements, starting at 1 for the one already written. The loop ends on its
    // matching end tag, leaving the reader on that EndElement.
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            w.StartElement(r.qualifiedName());
            w.Attributes(r.attributes());
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            w.EndElement();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (r.isCDATA())
                w.CData(r.text());
            else if (!r.isWhitespace())
                w.Characters(r.text());
            break;
        case QXmlStreamReader::EntityReference:
            w.Characters(r.text());
            break;
        case QXmlStreamReader::Comment:
            w.Comment(r.text());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            w.ProcessingInstruction(r.processingInstructionTarget(), r.processingInstructionData());
            break;
        default:
            break;
        }
    }
}

// The children of "soubory" left in the template, then one "soubor" per file.
QString ZapisSoubory(QXmlStreamReader& r, TXmlWriter& w, const QList<TPDFPrilohy>& rows)
{
    w.StartElement(r.qualifiedName());
    w.Attributes(r.attributes());
    // Nested elements are consumed by KopirujElement, so the first EndElement met here is the one
    // closing "soubory".
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::EndElement)
            break;
        if (t == QXmlStreamReader::StartElement) {
            w.Raw("\n    ", 5);
            KopirujElement(r, w);
        } else if (t == QXmlStreamReader::Characters && !r.isWhitespace()) {
            w.Characters(r.text());
        }
    }
    for (const TPDFPrilohy& row : rows) {
        w.Raw("\n    ", 5);
        w.StartElement(u"soubor");
        w.Attribute(u"name", QFileInfo(row.cPathFileName).fileName());
        w.Attribute(u"konverze", QString::number(row.aKonvStrana));
        w.Raw("\n      ", 7);
        w.TextElement(u"typtisku", QString::number(row.aCBStrana));
        w.Raw("\n      ", 7);
        w.StartElement(u"dataSoubor");
        // A non-empty return is an error message that aborts the whole build. The uncommitted file
        // is then never saved.
        if (QString e = kres::xml::Base64FileTo(row.cPathFileName, w, kres::xml::kBase64NoLineBreaks);
            !e.isEmpty())
            return e;
        w.EndElement();
        w.Raw("\n    ", 5);
        w.EndElement();
        // A writer failure returns empty and leaves the caller's w.Ok() check to report it.
        if (!w.Ok())
            return {};
    }
    // The closing tag gets its own indented line only when files were written.
    if (!rows.isEmpty())
        w.Raw("\n  ", 3);
    w.EndElement();
    return {};
}

} // namespace

QString CestaSablony(const QString& appDir)
{
    return VeSlozce(appDir, QStringLiteral("KVARN.xml"));
}

QString CestaSchematu(const QString& appDir)
{
    return VeSlozce(appDir, QStringLiteral("KVARN.xsd"));
}

bool BuildSubmissionXml(const QString& templatePath, const TFormFields& fields,
                        const QList<TPDFPrilohy>& rows, const QString& target, QString* chyba)
{
    QString error;
    auto selhani = [&](const QString& text) {
        error = text;
        GetLog().Error(QString::fromLatin1(kres::logtags::KVARN),
                       QStringLiteral("Generování XML %1: %2").arg(target, text));
        if (chyba)
            *chyba = text;
        return false;
    };

    QFile tf(templatePath);
    if (!tf.open(QIODevice::ReadOnly))
        return selhani(QStringLiteral("Nelze načíst šablonu %1 (%2)").arg(templatePath, tf.errorString()));
    const QByteArray sablona = tf.readAll();
    tf.close();
    {
        // A broken template must never give half a document.
        QXmlStreamReader check(sablona);
        // The whole template is read once just to learn whether hasError is set.
        while (!check.atEnd())
            check.readNext();
        if (check.hasError())
            return selhani(QStringLiteral("Šablona %1 není platné XML (řádek %2, sloupec %3: %4)")
                               .arg(templatePath)
                               .arg(check.lineNumber())
                               .arg(check.columnNumber())
                               .arg(check.errorString()));
    }

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return selhani(QStringLiteral("Nelze vytvořit soubor %1 (%2)").arg(target, out.errorString()));
    TXmlWriter w(out);
    QXmlStreamReader r(sablona);
    // With namespace processing off, qualifiedName keeps the template's prefixes exactly as
    // written.
    r.setNamespaceProcessing(false);
    // vKoreni is true while inside the root element; comments outside it get a line break after
    // them.
    bool vKoreni = false;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartDocument:
            w.WriteDeclaration(r.isStandaloneDocument() ? QStringLiteral("yes") : QString());
            w.Raw("\n", 1);
            break;
        case QXmlStreamReader::Comment:
            w.Comment(r.text());
            if (!vKoreni)
                w.Raw("\n", 1);
            break;
        case QXmlStreamReader::ProcessingInstruction:
            w.ProcessingInstruction(r.processingInstructionTarget(), r.processingInstructionData());
            break;
        case QXmlStreamReader::Characters:
            if (vKoreni && !JenMezery(r.text()))
                w.Characters(r.text());
            break;
        case QXmlStreamReader::StartElement: {
            // The first start element is the root: it is opened here and its children are handled
            // by later passes.
            if (!vKoreni) {
                vKoreni = true;
                w.StartElement(r.qualifiedName());
                w.Attributes(r.attributes());
                break;
            }
            // Fields are matched on the local name, while the output keeps the qualified name.
            const QString name = r.name().toString();
            w.Raw("\n  ", 3);
            if (name == QLatin1String("soubory")) {
                if (QString e = ZapisSoubory(r, w, rows); !e.isEmpty())
                    return selhani(e);
                break;
            }
            // The last row naming the element wins.
            const TFormField* pole = nullptr;
            for (const TFormField& f : fields)
                if (f.XmlName == name)
                    pole = &f;
            if (!pole) {
                KopirujElement(r, w);
                break;
            }
            w.StartElement(r.qualifiedName());
            w.Attributes(r.attributes());
            // The template's content of the element is skipped, so the field value replaces it
            // entirely, untrimmed.
            r.skipCurrentElement();
            w.Characters(pole->Value);
            w.EndElement();
            break;
        }
        // Only the root's end reaches here, because every child is consumed by KopirujElement,
        // ZapisSoubory or skipCurrentElement.
        case QXmlStreamReader::EndElement:
            w.Raw("\n", 1);
            w.EndElement();
            w.Raw("\n", 1);
            vKoreni = false;
            break;
        default:
            break;
        }
        // Reading stops as soon as the writer fails.
        if (!w.Ok())
            break;
    }
    if (!w.Ok())
        return selhani(QStringLiteral("Nelze zapsat soubor %1 (%2)").arg(target, out.errorString()));
    // Only commit replaces the target; any earlier return leaves the uncommitted QSaveFile
    // discarded.
    if (!out.commit())
        return selhani(QStringLiteral("Nelze uložit soubor %1 (%2)").arg(target, out.errorString()));
    return true;
}

bool XmlPrilisVelky(const QString& path)
{
    // A missing file has size 0 and so does not count as too large.
    return QFileInfo(path).size() > kMaxVelikostXml;
}

QString MsgXmlPrilisVelky()
{
    return QStringLiteral("Byla překročena velikost XML souboru. Maximální velikost je 20 MB.");
}

namespace {

// The text of line `line` (from 1) of the file, at most `limit` characters:
// a line of Base64 can be megabytes long.
QString RadekSouboru(const QString& path, int line, int limit = 200)
{
    QFile f(path);
    // A line below 1 or a file that will not open gives empty text.
    if (line < 1 || !f.open(QIODevice::ReadOnly))
        return {};
    int current = 1;
    QByteArray out;
    char block[65536];
    for (;;) {
        const qint64 n = f.read(block, sizeof block);
        if (n <= 0)
            break;
        for (qint64 i = 0; i < n; ++i) {
            if (block[i] == '\n') {
                if (current == line)
                    return QString::fromUtf8(out).trimmed();
                ++current;
            } else if (current == line && out.size() < limit * 4) {
                out += block[i];
            }
        }
    }
    // Reached for a last line without a newline, or a line past the end, which gives empty text.
    return QString::fromUtf8(out).left(limit).trimmed();
}

} // namespace

TValidace ValidateXmlAgainstXsd(const QString& xml, const QString& xsd, const QString& ns)
{
    Q_UNUSED(ns); // the schema has no target namespace; libxml2 takes it from the schema itself
    TValidace v;
    kres::xml::TXsdValidator validator;
    // An empty xsd path skips loading a schema.
    if (!xsd.isEmpty() && !validator.LoadSchema(xsd)) {
        v.status = svNeplatny;
        v.message = QStringLiteral("Schéma %1 nelze načíst: %2").arg(xsd, validator.LastError().message);
        return v;
    }
    if (validator.ValidateFile(xml)) {
        v.ok = true;
        v.status = svPlatny;
        return v;
    }
    const kres::xml::TXsdError& e = validator.LastError();
    v.status = svNeplatny;
    v.line = e.line;
    v.column = e.column;
    // parseError picks the wording; both forms end with CRLF and the offending line's text.
    const QString format = e.parseError
                               ? QStringLiteral("Chyba při parsování: %1 (řádek %2, sloupec %3)%4%5")
                               : QStringLiteral("Neprošlo XSD validací: %1 (řádek %2, sloupec %3)%4%5");
    v.message = format.arg(e.message, QString::number(e.line), QString::number(e.column),
                           QStringLiteral("\r\n"), RadekSouboru(xml, e.line));
    return v;
}

} // namespace kres::kvarn
