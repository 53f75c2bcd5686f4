#pragma once
// Validation of XML documents against an XSD schema (libxml2). The first
// problem is kept with its reason, line and column; documents are read in
// blocks, so their size does not matter.
#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

namespace kres::xml {

struct TXsdError
{
    QString message;
    int line = 0;
    int column = 0;
    // The document is not well formed (or unreadable), as against breaking the schema.
    bool parseError = false;
    bool isEmpty() const { return message.isEmpty(); }
};

class TXsdValidator
{
public:
    TXsdValidator();
    ~TXsdValidator();
    TXsdValidator(const TXsdValidator&) = delete;
    TXsdValidator& operator=(const TXsdValidator&) = delete;

    // Reads a schema; false (with LastError) when it is missing or invalid.
    // Included schemas are looked up beside the file.
    bool LoadSchema(const QString& xsdPath);
    bool LoadSchemaData(const QByteArray& xsd);
    bool HasSchema() const;

    // True when the document is well formed and valid against the schema.
    bool ValidateFile(const QString& xmlPath);
    bool ValidateData(const QByteArray& xml);
    bool Validate(QIODevice& in);

    // The first problem of the last call; empty after success.
    const TXsdError& LastError() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    TXsdError m_error;
};

} // namespace kres::xml
