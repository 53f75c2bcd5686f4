#pragma once
// The two shapes the real server's answers are known to come in, switched by
// tests: XML indented or compact, and JSON integers as text or as numbers.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

namespace standin {

struct TAnswerFormat
{
    bool compactXml = false;
    bool jsonIntegersAsText = false;

    // An integer member of a JSON answer in the current shape.
    QJsonValue Integer(qint64 value) const
    {
        return jsonIntegersAsText ? QJsonValue(QString::number(value)) : QJsonValue(value);
    }

    QJsonObject ToJson() const;
    // Takes the members present in `o`; false (nothing changed) on an unknown value.
    bool Apply(const QJsonObject& o);
};

// The same document with whitespace-only text dropped and written compact or
// indented; anything that is not well-formed XML comes back unchanged.
QByteArray ReformatXml(const QByteArray& xml, bool indented);

} // namespace standin
