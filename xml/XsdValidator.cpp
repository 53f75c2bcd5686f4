/*
 * Validates XML against an XSD schema with libxml2. The parser is initialised once per process
 * with an entity loader that refuses network access. Impl owns the parsed schema; each Load call
 * frees the old schema before reading a new one, so a failed load leaves HasSchema false. Validate
 * streams any QIODevice into libxml2 through read callbacks, and TErrorCatcher records the first
 * non-warning error into m_error while a parse or validation runs.
 */
#include "xml/XsdValidator.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <mutex>

namespace kres::xml {

namespace {

void InitLibxml()
{
    static std::once_flag once;
    // call_once runs initialisation only once, even when validators are built on several threads.
    std::call_once(once, [] {
        xmlInitParser();
        // Documents and schemas never reach out to the network.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    });
}

// Collects the first structured error raised while it is installed (the
// handler is per thread in libxml2).
struct TErrorCatcher
{
    TXsdError* target;
    bool caught = false;

    explicit TErrorCatcher(TXsdError* t) : target(t)
    {
        // The handler is installed both for the thread and on the schema contexts, so parser and
        // schema errors land in the same record. The destructor clears the thread's handler.
        xmlSetStructuredErrorFunc(this, &TErrorCatcher::OnError);
    }
    ~TErrorCatcher() { xmlSetStructuredErrorFunc(nullptr, nullptr); }

    static void OnError(void* ctx, xmlErrorPtr err)
    {
        auto* self = static_cast<TErrorCatcher*>(ctx);
        // Warnings and every error after the first are ignored, so the message describes the first
        // real problem.
        if (self->caught || !err || err->level == XML_ERR_WARNING)
            return;
        self->caught = true;
        self->target->message = QString::fromUtf8(err->message ? err->message : "").trimmed();
        self->target->line = err->line;
        self->target->column = err->int2;
        // Any domain other than schema validity, such as the parser's own, counts as a parse
        // error.
        self->target->parseError = err->domain != XML_FROM_SCHEMASV;
        if (self->target->message.isEmpty())
            self->target->message = QStringLiteral("Neznámá chyba XML (kód %1)").arg(err->code);
    }
};

int ReadDevice(void* ctx, char* buffer, int len)
{
    auto* dev = static_cast<QIODevice*>(ctx);
    const qint64 n = dev->read(buffer, len);
    // A read failure is passed to libxml2 as -1, and end of data as 0.
    return n < 0 ? -1 : int(n);
}

int CloseNothing(void*)
{
    // The device belongs to the caller, so closing it is left to the caller.
    return 0;
}

} // namespace

struct TXsdValidator::Impl
{
    xmlSchemaPtr schema = nullptr;
    ~Impl()
    {
        if (schema)
            xmlSchemaFree(schema);
    }
};

TXsdValidator::TXsdValidator() : m_impl(std::make_unique<Impl>())
{
    InitLibxml();
}

TXsdValidator::~TXsdValidator() = default;

bool TXsdValidator::HasSchema() const
{
    return m_impl->schema != nullptr;
}

namespace {

xmlSchemaPtr ParseSchema(xmlSchemaParserCtxtPtr pctx, TXsdError& error)
{
    if (!pctx)
        return nullptr;
    TErrorCatcher catcher(&error);
    xmlSchemaSetParserStructuredErrors(pctx, &TErrorCatcher::OnError, &catcher);
    xmlSchemaPtr s = xmlSchemaParse(pctx);
    // The parser context is freed whether or not parsing succeeded.
    xmlSchemaFreeParserCtxt(pctx);
    if (!s && error.isEmpty())
        error.message = QStringLiteral("Schéma nelze načíst.");
    return s;
}

} // namespace

bool TXsdValidator::LoadSchema(const QString& xsdPath)
{
    m_error = {};
    if (m_impl->schema) {
        xmlSchemaFree(m_impl->schema);
        m_impl->schema = nullptr;
    }
    // This is checked first so that a missing file gets a plain message before libxml2 is
    // involved.
    if (!QFileInfo(xsdPath).isFile()) {
        m_error.message = QStringLiteral("Soubor neexistuje: ") + xsdPath;
        return false;
    }
    // QFile::encodeName converts the path to the local file-name encoding for the C library.
    const QByteArray path = QFile::encodeName(xsdPath);
    m_impl->schema = ParseSchema(xmlSchemaNewParserCtxt(path.constData()), m_error);
    return m_impl->schema != nullptr;
}

bool TXsdValidator::LoadSchemaData(const QByteArray& xsd)
{
    m_error = {};
    if (m_impl->schema) {
        xmlSchemaFree(m_impl->schema);
        m_impl->schema = nullptr;
    }
    m_impl->schema = ParseSchema(xmlSchemaNewMemParserCtxt(xsd.constData(), int(xsd.size())), m_error);
    return m_impl->schema != nullptr;
}

bool TXsdValidator::Validate(QIODevice& in)
{
    m_error = {};
    if (!m_impl->schema) {
        m_error.message = QStringLiteral("Schéma není načteno.");
        return false;
    }
    xmlSchemaValidCtxtPtr vctx = xmlSchemaNewValidCtxt(m_impl->schema);
    if (!vctx) {
        m_error.message = QStringLiteral("Nedostatek paměti pro ověření.");
        return false;
    }
    int rc = -1;
    {
        TErrorCatcher catcher(&m_error);
        xmlSchemaSetValidStructuredErrors(vctx, &TErrorCatcher::OnError, &catcher);
        // The stream is freed by the validation, even when it fails.
        xmlParserInputBufferPtr input =
            xmlParserInputBufferCreateIO(&ReadDevice, &CloseNothing, &in, XML_CHAR_ENCODING_NONE);
        // If the input buffer cannot be made, rc stays -1 and the fallback message below reports
        // code -1.
        if (input)
            rc = xmlSchemaValidateStream(vctx, input, XML_CHAR_ENCODING_NONE, nullptr, nullptr);
    }
    // The catcher's scope has already ended, so the handler is removed before the context is
    // freed.
    xmlSchemaFreeValidCtxt(vctx);
    // A nonzero rc with no caught message still gets text, so LastError is not empty after a
    // failure here.
    if (rc != 0 && m_error.isEmpty())
        m_error.message = QStringLiteral("Dokument neodpovídá schématu (kód %1).").arg(rc);
    // Success needs both a zero result and no caught error.
    return rc == 0 && m_error.isEmpty();
}

bool TXsdValidator::ValidateFile(const QString& xmlPath)
{
    QFile f(xmlPath);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = {};
        m_error.message = QStringLiteral("Soubor nelze otevřít: ") + xmlPath;
        // An unreadable file is marked as a parse error, like a malformed one.
        m_error.parseError = true;
        return false;
    }
    return Validate(f);
}

bool TXsdValidator::ValidateData(const QByteArray& xml)
{
    // QBuffer needs a non-const array. QByteArray is implicitly shared, so the copy shares the
    // data until written, and reading does not write.
    QByteArray copy = xml;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    return Validate(b);
}

} // namespace kres::xml
