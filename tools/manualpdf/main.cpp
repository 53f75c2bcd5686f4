// kres-manualpdf IN.md OUT.pdf TITLE : typesets a Markdown text as an A4 PDF
// with page numbers. The file appears whole or not at all.
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

namespace {

int Fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "kres-manualpdf: %s: %s\n", what, qPrintable(detail));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: kres-manualpdf IN.md OUT.pdf TITLE\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);

    QFile source(in);
    if (!source.open(QIODevice::ReadOnly))
        return Fail("cannot read", in);
    const QString markdown = QString::fromUtf8(source.readAll());
    if (markdown.trimmed().isEmpty())
        return Fail("empty text", in);

    // Written into memory first: QPdfWriter reports no write errors.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromUtf8(argv[3]));
        writer.setCreator(QStringLiteral("Kresvolin"));
        writer.setResolution(300);
        // print() lays the text out with margins of its own (2 cm).
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QTextDocument doc;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10);
        doc.setDefaultFont(font);
        doc.setMarkdown(markdown);
        doc.print(&writer);
    }
    if (!pdf.startsWith("%PDF"))
        return Fail("no PDF was made from", in);

    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        return Fail("cannot write", out);
    return 0;
}
