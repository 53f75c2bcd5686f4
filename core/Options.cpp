#include "core/Options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Empty segments are dropped, so "/path//pdf_dir/" and "path/pdf_dir" address the same element.
QStringList segments(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Returns the first matching child element, or a null element when there is none. exact compares
// with case, otherwise case is ignored.
QDomElement childNamed(const QDomNode& parent, const QString& name, bool exact)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (exact ? e.tagName() == name : e.tagName().compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return {};
}

QString cannotCreate(const QString& file)
{
    return QStringLiteral("Cannot create file \"%1\".").arg(file);
}

QString cannotOverwrite(const QString& file)
{
    return QStringLiteral("Cannot overwrite file \"%1\".").arg(file);
}

// Walks the elements without building anything, so a hostile nesting is
// refused before the DOM parser (slow on deep input) ever sees it.
bool nestedTooDeep(const QByteArray& data)
{
    QXmlStreamReader reader(data);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root is depth 1, so the 33rd nested level is the first refused when kMaxDepth is
            // 32.
            if (++depth > TOptions::kMaxDepth)
                return true;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Malformed input is left to the DOM parser, whose message names the place.
    return false;
}

void parseInto(QDomDocument& doc, const QByteArray& data, const QString& fileName)
{
    // Both failures carry damaged=true, which makes OpenOrRecover set the file aside instead of
    // falling back to memory.
    if (nestedTooDeep(data))
        throw EOptionsError(QStringLiteral("Soubor \"%1\" je vnořený hlouběji než %2 úrovní.")
                                .arg(fileName)
                                .arg(TOptions::kMaxDepth),
                            true);
    QString error;
    int line = 0;
    int column = 0;
    if (!doc.setContent(data, &error, &line, &column))
        throw EOptionsError(QStringLiteral("Soubor \"%1\" není platný XML (řádek %2, sloupec %3): %4")
                                .arg(fileName)
                                .arg(line)
                                .arg(column)
                                .arg(error),
                            true);
}

// The text Save writes: two spaces of indentation, CRLF line ends.
QByteArray serialized(const QDomDocument& doc)
{
    // toByteArray(2) indents by two spaces. Normalizing CRLF to LF first keeps the second replace
    // from turning an existing "\r\n" into "\r\r\n".
    QByteArray data = doc.toByteArray(2);
    data.replace("\r\n", "\n");
    data.replace("\n", "\r\n");
    return data;
}

// Runs the same depth check and parser that Load uses; the empty name is harmless because the
// message is discarded.
bool readsBack(const QByteArray& data)
{
    try {
        QDomDocument doc;
        parseInto(doc, data, QString());
        return true;
    } catch (const EOptionsError&) {
        return false;
    }
}

// The document's elements and texts only, without processing instructions and comments: the
// parser takes some of those (control characters in one) that it refuses once they are written.
QDomDocument elementsOnly(const QDomDocument& doc)
{
    // Only the root element is imported, so nodes beside it at document level, the XML declaration
    // among them, are dropped as well.
    QDomDocument out;
    out.appendChild(out.importNode(doc.documentElement(), true));
    // Recurses through the std::function it captures by reference. next is taken before any
    // removal, because a removed child no longer leads on to its former siblings.
    const std::function<void(QDomNode)> prune = [&prune](QDomNode node) {
        for (QDomNode child = node.firstChild(); !child.isNull();) {
            const QDomNode next = child.nextSibling();
            if (child.isComment() || child.isProcessingInstruction())
                node.removeChild(child);
            else
                prune(child);
            child = next;
        }
    };
    prune(out);
    return out;
}

} // namespace

// Has no XML declaration, so a file created from it is parsed with the UTF-8 default.
QByteArray TOptions::DefaultContent()
{
    return QByteArrayLiteral("<kresvolin>\r\n"
                             "<path>\r\n"
                             "<pdf_dir></pdf_dir>\r\n"
                             "<pdf_plist></pdf_plist>\r\n"
                             "<kvarn_xml_scan></kvarn_xml_scan>\r\n"
                             "</path>\r\n"
                             "<auto_load_user>0</auto_load_user>\r\n"
                             "<IDEStyle>Windows</IDEStyle>\r\n"
                             "</kresvolin>\r\n");
}

// Load may throw, so a TOptions either exists with a parsed document or is not constructed at all.
TOptions::TOptions(const QString& fileName) : fXmlFileName(fileName)
{
    Load();
}

// Parses the default text without reading the file. fInMemory then makes Save refuse to write.
TOptions::TOptions(const QString& fileName, InMemoryTag) : fXmlFileName(fileName), fInMemory(true)
{
    parseInto(fXml, DefaultContent(), fileName);
}

TOptions::~TOptions() = default;

void TOptions::Load()
{
    QFile file(fXmlFileName);
    // A missing file is written with the defaults and then read like any other, so both cases pass
    // through the same parse.
    if (!QFileInfo::exists(fXmlFileName)) {
        QDir().mkpath(QFileInfo(fXmlFileName).absolutePath());
        // A short write also fails. This error is not marked damaged, so OpenOrRecover keeps the
        // defaults in memory and leaves the disk alone.
        if (!file.open(QIODevice::WriteOnly) || file.write(DefaultContent()) != DefaultContent().size())
            throw EOptionsError(cannotCreate(fXmlFileName));
        file.close();
    }
    if (!file.open(QIODevice::ReadOnly))
        throw EOptionsError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fXmlFileName, file.errorString()));
    // Read past the limit to see it crossed (the size on disk may change while reading), in
    // pieces: the file holds a few kilobytes, a buffer as large as the limit cost more than them.
    QByteArray data;
    char piece[16384];
    // Stops once data passes kMaxFileSize, so at most one extra piece is held. A 2 MiB file stops
    // after 1048576 + 16384 = 1064960 bytes.
    for (qint64 n; data.size() <= kMaxFileSize && (n = file.read(piece, sizeof piece)) > 0;)
        data.append(piece, n);
    // A file of exactly kMaxFileSize bytes is still accepted.
    if (data.size() > kMaxFileSize)
        throw EOptionsError(
            QStringLiteral("Soubor \"%1\" je větší než %2 bajtů.").arg(fXmlFileName).arg(kMaxFileSize), true);
    parseInto(fXml, data, fXmlFileName);
}

std::unique_ptr<TOptions> TOptions::OpenOrRecover(const QString& fileName,
                                                  const std::function<void(const QString&)>& log)
{
    auto note = [&](const QString& line) {
        if (log)
            log(line);
    };
    try {
        // A failure that is not damage, such as a file that cannot be created or opened, falls
        // back to memory without touching the file.
        return std::make_unique<TOptions>(fileName);
    } catch (const EOptionsError& e) {
        note(QStringLiteral("CHYBA: soubor nastavení nelze načíst: ") + e.Message());
        if (!e.Damaged())
            return std::unique_ptr<TOptions>(new TOptions(fileName, InMemoryTag{}));
    }
    // Keep the damaged file for inspection instead of overwriting it.
    const QString aside = fileName + QStringLiteral(".damaged");
    // Removes an earlier ".damaged" copy so the rename has a free name; only the newest damaged
    // file is kept.
    QFile::remove(aside);
    // A damaged file that cannot be moved would fail the next load as well, so memory is used
    // instead.
    if (!QFile::rename(fileName, aside)) {
        note(QStringLiteral(
            "CHYBA: poškozený soubor nastavení nelze odložit, nastavení platí jen do konce běhu."));
        return std::unique_ptr<TOptions>(new TOptions(fileName, InMemoryTag{}));
    }
    note(QStringLiteral("Poškozený soubor nastavení odložen jako ") + aside +
         QStringLiteral(", vytvořen výchozí."));
    try {
        // The second attempt finds no file and therefore writes and reads the default content.
        return std::make_unique<TOptions>(fileName);
    } catch (const EOptionsError& e) {
        note(QStringLiteral("CHYBA: výchozí soubor nastavení nelze vytvořit: ") + e.Message());
    }
    return std::unique_ptr<TOptions>(new TOptions(fileName, InMemoryTag{}));
}

QString TOptions::ReadValue(const QString& path, const QString& def) const
{
    const QStringList parts = segments(path);
    QDomElement node = fXml.documentElement();
    // An empty path returns def rather than the root's text.
    if (node.isNull() || parts.isEmpty())
        return def;
    for (int i = 0; i < parts.size(); ++i) {
        // Example: "PATH/pdf_dir" matches <path> regardless of case but needs <pdf_dir> spelled
        // exactly.
        node = childNamed(node, parts.at(i), i == parts.size() - 1);
        if (node.isNull())
            return def;
    }
    // text() joins all text below the element, nested elements' text included.
    return node.text();
}

void TOptions::WriteValue(const QString& path, const QString& value)
{
    const QStringList parts = segments(path);
    // 31 segments plus the root make 32 levels, the most Load accepts; a 32nd segment would
    // produce a file that Load rejects as damaged.
    if (parts.size() >= kMaxDepth)
        throw EOptionsError(
            QStringLiteral("Cesta \"%1\" je hlubší než %2 úrovní.").arg(path).arg(kMaxDepth - 1));
    QDomElement node = fXml.documentElement();
    // A document without a root gets one named like the default content's root.
    if (node.isNull()) {
        node = fXml.createElement(QStringLiteral("kresvolin"));
        fXml.appendChild(node);
    }
    // An empty path returns after ensuring the root and changes nothing else.
    if (parts.isEmpty())
        return;
    for (int i = 0; i < parts.size(); ++i) {
        // Missing elements take the segment's spelling, while a leading segment that differs only
        // in case reuses the existing element.
        QDomElement next = childNamed(node, parts.at(i), i == parts.size() - 1);
        if (next.isNull()) {
            next = fXml.createElement(parts.at(i));
            node.appendChild(next);
        }
        node = next;
    }
    // Removes every child, text and elements alike. An empty value leaves the element in place but
    // empty.
    while (!node.firstChild().isNull())
        node.removeChild(node.firstChild());
    if (!value.isEmpty())
        node.appendChild(fXml.createTextNode(value));
}

void TOptions::Save(bool ignoreErrors)
{
    try {
        // An in-memory copy never writes, so defaults cannot replace a file that failed to load.
        if (fInMemory)
            throw EOptionsError(cannotOverwrite(fXmlFileName));
        const QString folder = QFileInfo(fXmlFileName).absolutePath();
        if (!QDir().mkpath(folder))
            throw EOptionsError(cannotCreate(fXmlFileName));

        const QString tmpName = fXmlFileName + QStringLiteral(".new");
        // A leftover ".new" file from an earlier run must go first; if it cannot be removed,
        // nothing is written.
        if (QFileInfo::exists(tmpName) && !QFile::remove(tmpName))
            throw EOptionsError(cannotCreate(tmpName));
        {
            // The text is always written as UTF-8: a declaration of another
            // encoding read from the file would garble every non-ASCII value
            // on the next start.
            const QDomNode first = fXml.firstChild();
            // Only a declaration at the very start of the document is changed, and its other
            // attributes stay as they are.
            if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml")) {
                QDomProcessingInstruction declaration = first.toProcessingInstruction();
                static const QRegularExpression encoding(
                    QStringLiteral("encoding\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
                // Example: version="1.0" encoding='ISO-8859-2' becomes version="1.0"
                // encoding="UTF-8".
                declaration.setData(
                    QString(declaration.data()).replace(encoding, QStringLiteral("encoding=\"UTF-8\"")));
            }
            // A file the next start could not read would be set aside as damaged, and every
            // option with it.
            QByteArray data = serialized(fXml);
            // If the full text does not parse back, comments and processing instructions are
            // dropped and the check is repeated. If even that fails, nothing is written.
            if (!readsBack(data))
                data = serialized(elementsOnly(fXml));
            if (!readsBack(data))
                throw EOptionsError(cannotCreate(fXmlFileName));
            QFile tmp(tmpName);
            // fsync puts the data on disk before the rename, so a crash after the swap does not
            // leave a file whose content was never written.
            if (!tmp.open(QIODevice::WriteOnly) || tmp.write(data) != data.size() || !tmp.flush() ||
                ::fsync(tmp.handle()) != 0) {
                tmp.close();
                QFile::remove(tmpName);
                throw EOptionsError(cannotCreate(fXmlFileName));
            }
        }
        // rename() swaps the complete new file in at once, so the options are
        // never without a file even when the program dies half-way.
        if (::rename(QFile::encodeName(tmpName).constData(), QFile::encodeName(fXmlFileName).constData()) !=
            0) {
            // A target that still exists could not be replaced. A missing target means the file
            // could not be created at all.
            const bool targetStuck = QFileInfo::exists(fXmlFileName);
            if (targetStuck) {
                if (!ignoreErrors)
                    QFile::remove(tmpName);
                throw EOptionsError(cannotOverwrite(fXmlFileName));
            }
            throw EOptionsError(cannotCreate(fXmlFileName));
        }
    } catch (const EOptionsError&) {
        // With ignoreErrors, every failure, the in-memory refusal included, is swallowed, and the
        // changes remain only in memory.
        if (!ignoreErrors)
            throw;
    }
}
