// The shared XML helpers: Base64 of files in CR LF lines, the writer's
// escaping, and XSD validation with the place of the first error.
#include "xml/Base64Writer.h"
#include "xml/XmlWriter.h"
#include "xml/XsdValidator.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace kres::xml;

namespace {

// Seeding with a fixed value gives the same bytes for a given seed on every run. bounded(256)
// yields 0..255, so every byte value can occur.
QByteArray RandomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

// What the lines must be: the plain encoding cut every 76 characters.
QByteArray Expected(const QByteArray& data)
{
    const QByteArray plain = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        // The separator goes only between pieces. For example, 57 bytes give 76 characters and so
        // one line with no trailing CR LF, and 0 bytes give an empty result.
        if (i > 0)
            out += "\r\n";
        out += plain.mid(i, 76);
    }
    return out;
}

} // namespace

// Sizes sit on both sides of one line (57 bytes give 76 characters) and of one block (57 × 2048 =
// 116736 bytes). Each size goes to a file, is encoded by Base64FileTo into a memory buffer and is
// checked four ways: against the reference, by decoding back, by line length and against
// Base64Lines on the same bytes.
TEST(Base64Writer, LinesMatchTheStandardEncoding)
{
    QTemporaryDir dir;
    // Around line and block boundaries (57 bytes a line, 2048 lines a block).
    for (qsizetype n : {0, 1, 2, 3, 56, 57, 58, 114, 116735, 116736, 116737, 1000003}) {
        // The seed is the size itself, so each size gets its own reproducible data.
        const QByteArray data = RandomBytes(n, quint32(n));
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(n));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();

        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        // The path is passed with spaces around it, so Base64FileTo is expected to trim it first.
        // An empty QString return means success.
        EXPECT_EQ(Base64FileTo(QStringLiteral("  ") + path + QStringLiteral(" "), buf), QString()) << n;
        EXPECT_EQ(out, Expected(data)) << n;
        EXPECT_EQ(QByteArray::fromBase64(out), data) << n;
        // Splitting on LF leaves the CR at the end of each line, hence 77 rather than 76.
        for (const QByteArray& line : out.split('\n'))
            EXPECT_LE(line.size(), 77);
        // The in-memory encoder must produce exactly the bytes the file route wrote.
        EXPECT_EQ(Base64Lines(data), out);
    }
    // Data arriving in odd pieces gives the same lines.
    const QByteArray data = RandomBytes(5000, 7);
    QByteArray pieces;
    // The callback receives each piece of encoded output. Returning true lets encoding continue.
    TBase64LineEncoder enc([&](const char* d, qsizetype n) {
        pieces.append(d, n);
        return true;
    });
    // Pieces of 13 bytes never line up with the 3-byte groups or the 57-byte lines, so the encoder
    // has to carry leftovers between Write calls. 5000 = 384 × 13 + 8, so the last piece is 8
    // bytes.
    for (qsizetype i = 0; i < data.size(); i += 13)
        enc.Write(data.constData() + i, qMin<qsizetype>(13, data.size() - i));
    // Flush writes out the held-back tail with its padding. Without it the last line would be
    // missing from pieces.
    enc.Flush();
    EXPECT_EQ(pieces, Expected(data));
}

// Each failing input must return its own message, with the path appended where there is one, and
// must write nothing to buf.
TEST(Base64Writer, ErrorTexts)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("chybi.pdf"));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // A path of only spaces counts as no path once trimmed.
    EXPECT_EQ(Base64FileTo(QStringLiteral("   "), buf), QStringLiteral("Chybí cesta k souboru."));
    EXPECT_EQ(Base64FileTo(missing, buf), QStringLiteral("Soubor neexistuje: ") + missing);
    EXPECT_EQ(Base64FileTo(dir.path(), buf), QStringLiteral("Cesta je adresář, ne soubor: ") + dir.path());
    // Root ignores file permissions and would open the locked file, so this case runs only for
    // other users.
    if (::geteuid() != 0) {
        const QString locked = dir.filePath(QStringLiteral("zamceny.pdf"));
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("abc");
        f.close();
        // Clearing every permission bit makes the existing file unreadable.
        QFile::setPermissions(locked, QFileDevice::Permissions());
        EXPECT_EQ(Base64FileTo(locked, buf),
                  QStringLiteral("Soubor je otevřen/uzamčen jinou aplikací: ") + locked);
    }
    // None of the failed calls above may have put any bytes into the buffer.
    EXPECT_TRUE(out.isEmpty());

    // A failing output stops the encoding with its own text.
    const QString data = dir.filePath(QStringLiteral("data.bin"));
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(RandomBytes(1000, 1));
    f.close();
    // This overload takes a write callback. Returning false makes the first write fail, which ends
    // the encoding with the write-error message plus the path.
    EXPECT_EQ(Base64FileTo(data, [](const char*, qsizetype) { return false; }),
              QStringLiteral("Chyba zápisu: ") + data);
}

TEST(XmlWriter, HostileTextComesBackExactly)
{
    // The text mixes quotes, an apostrophe, markup, an entity-like sequence, the CDATA end marker,
    // CR LF, a tab, accented letters and a four-byte UTF-8 character. Each must survive as an
    // attribute, as element text and as CDATA.
    const QString hostile =
        QString::fromUtf8("Jiří \"Q\" O'Brien; <b>&amp; ]]> \r\n\tŽluťoučký kůň \xF0\x9F\x93\xA8");
    QByteArray doc;
    QBuffer buf(&doc);
    buf.open(QIODevice::WriteOnly);
    TXmlWriter w(buf);
    w.WriteDeclaration();
    w.StartElement(u"koren");
    w.Attribute(u"name", hostile);
    w.TextElement(u"text", hostile);
    // The reader loop appends every CDATA section it meets, so the writer may split the text at
    // the end marker into several sections and still pass.
    w.CData(hostile);
    // A double hyphen and a trailing hyphen are not allowed in an XML comment. The test only needs
    // the document to remain well formed.
    w.Comment(u"a -- b -");
    w.StartElement(u"prazdny");
    // The last element is opened with nothing inside. EndDocument must close it and its parent,
    // and the check below expects it written as an empty tag.
    w.EndDocument();
    ASSERT_TRUE(w.Ok());

    QXmlStreamReader r(doc);
    QStringList texts;
    QString attr;
    QString cdata;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"koren")
            attr = r.attributes().value(QStringLiteral("name")).toString();
        if (r.isStartElement() && r.name() == u"text")
            texts << r.readElementText();
        if (r.isCDATA())
            cdata += r.text();
    }
    ASSERT_FALSE(r.hasError()) << r.errorString().toStdString();
    EXPECT_EQ(attr, hostile);
    // Element text must also match exactly, so CR has to be written as a reference. A literal CR
    // LF would come back as LF, as the CDATA check shows.
    EXPECT_EQ(texts, QStringList{hostile});
    // CDATA keeps its text apart from CR, which the parser turns into LF.
    QString expectedCdata = hostile;
    expectedCdata.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(cdata, expectedCdata);
    EXPECT_TRUE(doc.contains("<prazdny/></koren>"));

    // Characters XML cannot carry are left out rather than breaking the document.
    EXPECT_EQ(TXmlWriter::Escape(QString::fromUtf8("a\x01"
                                                   "b") +
                                     QChar(0xD800) + u'c',
                                 false),
              QByteArray("abc"));
}

// The schema accepts a root a holding one or more n elements, each an integer. The same validator
// is reused, and each ValidateData call replaces LastError.
TEST(XsdValidator, ValidInvalidAndWhere)
{
    const QByteArray xsd = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="a">
    <xs:complexType><xs:sequence>
      <xs:element name="n" type="xs:integer" maxOccurs="unbounded"/>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>)";
    TXsdValidator v;
    ASSERT_TRUE(v.LoadSchemaData(xsd)) << v.LastError().message.toStdString();
    EXPECT_TRUE(v.ValidateData("<a><n>1</n><n>2</n></a>"));
    EXPECT_TRUE(v.LastError().isEmpty());

    EXPECT_FALSE(v.ValidateData("<a>\n<n>1</n>\n  <n>dva</n></a>"));
    EXPECT_EQ(v.LastError().line, 3);
    EXPECT_GT(v.LastError().column, 0);
    EXPECT_TRUE(v.LastError().message.contains(QStringLiteral("dva"))) << v.LastError().message.toStdString();

    // Not well formed: the parser's own error and place.
    EXPECT_FALSE(v.ValidateData("<a>\n<n>1</n>\n<n>2</x></a>"));
    EXPECT_EQ(v.LastError().line, 3);
    EXPECT_GT(v.LastError().column, 0);

    // Only the first problem is kept.
    EXPECT_FALSE(v.ValidateData("<a><n>x</n><n>y</n></a>"));
    EXPECT_TRUE(v.LastError().message.contains(u'x'));

    TXsdValidator bad;
    // The schema is unclosed and holds an unknown element, so loading fails and records an error.
    EXPECT_FALSE(
        bad.LoadSchemaData("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:nonsense/>"));
    EXPECT_FALSE(bad.LastError().isEmpty());
    // Without a loaded schema, validation rejects even a trivial document.
    EXPECT_FALSE(bad.ValidateData("<a/>"));
    EXPECT_FALSE(bad.LoadSchema(QStringLiteral("/nonexistent/schema.xsd")));
}
