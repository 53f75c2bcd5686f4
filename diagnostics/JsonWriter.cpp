/*
 * Builds JSON text by hand so that members come out in the order they were added. Each adder
 * appends one TMember record, and the conditional adders skip blank text, zero numbers and empty
 * objects. ToJson then walks the records recursively through write, escaping keys and strings with
 * JsonString. Copies of an object share its member records; no method changes a record after it is
 * appended.
 */
#include "diagnostics/JsonWriter.h"

namespace kres::diag {

// One key and its value; write reads only the field that matches kind, and the others keep their
// defaults.
struct TJsonObject::TMember
{
    enum TKind
    {
        Text,
        Number,
        Bool,
        Object,
        Array
    };
    QString key;
    TKind kind = Text;
    QString text;
    qint64 number = 0;
    bool flag = false;
    TJsonObject object;
    QList<TJsonObject> items;
};

TJsonObject::TJsonObject() = default;
TJsonObject::~TJsonObject() = default;
TJsonObject::TJsonObject(const TJsonObject& other) = default;
TJsonObject& TJsonObject::operator=(const TJsonObject& other) = default;

TJsonObject& TJsonObject::Text(const QString& key, const QString& value)
{
    // Whitespace-only text counts as blank, but a kept value is written untrimmed, e.g. " x "
    // stays " x ".
    if (!value.trimmed().isEmpty())
        TextAlways(key, value);
    return *this;
}

TJsonObject& TJsonObject::TextAlways(const QString& key, const QString& value)
{
    auto m = std::make_shared<TMember>();
    m->key = key;
    m->kind = TMember::Text;
    m->text = value;
    m_members.append(m);
    return *this;
}

TJsonObject& TJsonObject::Number(const QString& key, qint64 value)
{
    auto m = std::make_shared<TMember>();
    m->key = key;
    m->kind = TMember::Number;
    m->number = value;
    m_members.append(m);
    return *this;
}

TJsonObject& TJsonObject::NumberNonZero(const QString& key, qint64 value)
{
    if (value != 0)
        Number(key, value);
    return *this;
}

TJsonObject& TJsonObject::Bool(const QString& key, bool value)
{
    auto m = std::make_shared<TMember>();
    m->key = key;
    m->kind = TMember::Bool;
    m->flag = value;
    m_members.append(m);
    return *this;
}

TJsonObject& TJsonObject::Object(const QString& key, const TJsonObject& value, bool always)
{
    // With always set, an empty object is still written, as "{}".
    if (value.IsEmpty() && !always)
        return *this;
    auto m = std::make_shared<TMember>();
    m->key = key;
    m->kind = TMember::Object;
    m->object = value;
    m_members.append(m);
    return *this;
}

TJsonObject& TJsonObject::Array(const QString& key, const QList<TJsonObject>& items)
{
    auto m = std::make_shared<TMember>();
    m->key = key;
    m->kind = TMember::Array;
    m->items = items;
    m_members.append(m);
    return *this;
}

bool TJsonObject::IsEmpty() const
{
    return m_members.isEmpty();
}

QByteArray JsonString(const QString& text)
{
    QByteArray out = "\"";
    qsizetype runStart = 0;
    // Characters that need no escape are copied as whole runs, converted to UTF-8 once per run.
    // Surrogates are never escaped, so a pair is never split between runs and encodes correctly.
    auto flush = [&](qsizetype upTo) {
        if (upTo > runStart)
            out += QStringView(text).mid(runStart, upTo - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const char* escape = nullptr;
        switch (u) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'\b':
            escape = "\\b";
            break;
        case u'\f':
            escape = "\\f";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        default:
            if (u >= 0x20)
                continue;
        }
        flush(i);
        runStart = i + 1;
        if (escape)
            out += escape;
        else
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0')).toLatin1();
    }
    flush(text.size());
    out += '"';
    return out;
}

void TJsonObject::write(QByteArray& out, int level) const
{
    if (m_members.isEmpty()) {
        out += "{}";
        return;
    }
    // Members sit (level + 1) * 2 blanks in and the closing brace sits level * 2 in, so at level 0
    // an object with one number reads "{\n  \"a\": 1\n}".
    const QByteArray pad((level + 1) * 2, ' ');
    out += "{\n";
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        const TMember& m = *m_members.at(i);
        out += pad + JsonString(m.key) + ": ";
        switch (m.kind) {
        case TMember::Text:
            out += JsonString(m.text);
            break;
        case TMember::Number:
            out += QByteArray::number(m.number);
            break;
        case TMember::Bool:
            out += m.flag ? "true" : "false";
            break;
        case TMember::Object:
            m.object.write(out, level + 1);
            break;
        case TMember::Array:
            if (m.items.isEmpty()) {
                out += "[]";
                break;
            }
            out += "[\n";
            for (qsizetype j = 0; j < m.items.size(); ++j) {
                // Each array item gets two more blanks than its key and is written two levels
                // deeper, so under a top-level key an item's members sit six blanks in and its
                // brace sits four in.
                out += pad + "  ";
                m.items.at(j).write(out, level + 2);
                out += j + 1 < m.items.size() ? ",\n" : "\n";
            }
            out += pad + "]";
            break;
        }
        out += i + 1 < m_members.size() ? ",\n" : "\n";
    }
    out += QByteArray(level * 2, ' ') + "}";
}

QByteArray TJsonObject::ToJson() const
{
    QByteArray out;
    write(out, 0);
    return out;
}

} // namespace kres::diag
