#pragma once
// A JSON object whose members keep the order they were added in (Qt's own
// JSON types sort them) and are written with an indentation of two blanks.
// The "only when set" rules of the diagnostic documents live here.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace kres::diag {

class TJsonObject
{
public:
    TJsonObject();
    ~TJsonObject();
    TJsonObject(const TJsonObject& other);
    TJsonObject& operator=(const TJsonObject& other);

    // Written as it is, but only when not blank.
    TJsonObject& Text(const QString& key, const QString& value);
    TJsonObject& TextAlways(const QString& key, const QString& value);
    TJsonObject& Number(const QString& key, qint64 value);
    // Left out when 0.
    TJsonObject& NumberNonZero(const QString& key, qint64 value);
    TJsonObject& Bool(const QString& key, bool value);
    // An empty object is left out unless `always`.
    TJsonObject& Object(const QString& key, const TJsonObject& value, bool always = false);
    TJsonObject& Array(const QString& key, const QList<TJsonObject>& items);

    bool IsEmpty() const;
    QByteArray ToJson() const;

private:
    struct TMember;
    void write(QByteArray& out, int level) const;
    QList<std::shared_ptr<TMember>> m_members;
};

// A JSON string literal with the escapes the standard requires.
QByteArray JsonString(const QString& text);

} // namespace kres::diag
