// Server answers are read with a nesting limit and can be called off.
#include "server/XmlAnswerReader.h"

#include <QDomDocument>

#include <gtest/gtest.h>

using kres::server::kXmlAnswerMaxDepth;
using kres::server::ParseXmlAnswer;
using kres::server::TXmlAnswerReader;

namespace {

// `depth` elements inside each other.
QByteArray Nested(int depth)
{
    // For depth 3 this gives "<x><x><x></x></x></x>": all opening tags, then all closing ones, so
    // the deepest element sits at exactly `depth` levels.
    return QByteArray("<x>").repeated(depth) + QByteArray("</x>").repeated(depth);
}

} // namespace

TEST(XmlAnswer, NestingUpToTheLimitIsReadDeeperIsRefused)
{
    // Each case holds a piece the error text must contain. An empty piece matches any text,
    // including the empty error of a success.
    const struct
    {
        const char* name;
        QByteArray data;
        bool ok;
        const char* message; // part of the error text
    } cases[] = {
        {"flat answer", "<urlseznam><url a=\"web\">x</url></urlseznam>", true, ""},
        {"at the limit", Nested(kXmlAnswerMaxDepth), true, ""},
        {"one level more", Nested(kXmlAnswerMaxDepth + 1), false, "vnořená hlouběji než 64 úrovní"},
        {"hostile depth", Nested(80000), false, "vnořená hlouběji než 64 úrovní"},
        {"not XML", "Service Unavailable", false, "není platné XML"},
        {"empty", "", false, "není platné XML"},
        {"cut off", "<a><b>text</b>", false, "není platné XML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDomDocument doc;
        QString error;
        EXPECT_EQ(ParseXmlAnswer(c.data, doc, &error), c.ok);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        // A failed read must leave the document without a root element, so no half-read answer
        // reaches a caller.
        EXPECT_EQ(doc.documentElement().isNull(), !c.ok);
    }
}

TEST(XmlAnswer, CancelledReadStops)
{
    QDomDocument doc;
    QString error;
    EXPECT_FALSE(ParseXmlAnswer("<a><b/></a>", doc, &error, [] { return true; }));
    EXPECT_EQ(error, QStringLiteral("Zpracování odpovědi serveru bylo přerušeno"));

    // Asked while reading, not only at the start.
    int asked = 0;
    const QByteArray many = "<a>" + QByteArray("<b/>").repeated(5000) + "</a>";
    // The callback says no three times and stop on the fourth call. `asked` ending at 4 shows it
    // is asked repeatedly during reading and never again after it said stop.
    TXmlAnswerReader reader(many, [&asked] { return ++asked > 3; });
    while (!reader.atEnd())
        reader.readNext();
    EXPECT_TRUE(reader.WasCancelled());
    EXPECT_EQ(asked, 4);
}

TEST(XmlAnswer, ElementTextIncludesDescendantsAndKeepsTheDepthCheck)
{
    // The first url's text joins its own text with the child <b>'s and decodes the entity. The
    // second, empty url gives a null string.
    TXmlAnswerReader ok("<r><url a=\"web\">https://<b>host</b>/ &amp; x</url><url/></r>");
    QStringList texts;
    while (!ok.atEnd())
        if (ok.readNext() == QXmlStreamReader::StartElement && ok.Depth() == 2)
            texts << ok.readElementText();
    EXPECT_FALSE(ok.hasError()) << ok.ErrorMessage().toStdString();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("https://host/ & x"), QString()}));

    // Inside the url at depth 2, kXmlAnswerMaxDepth more levels exceed the limit, so the depth
    // check must hold within readElementText too.
    TXmlAnswerReader deep("<r><url>" + Nested(kXmlAnswerMaxDepth) + "</url></r>");
    while (!deep.atEnd())
        if (deep.readNext() == QXmlStreamReader::StartElement && deep.Depth() == 2)
            deep.readElementText();
    EXPECT_TRUE(deep.hasError());
    EXPECT_TRUE(deep.ErrorMessage().contains(QStringLiteral("hlouběji")));
}
