#pragma once
// PDF files of chosen pages, sizes, encryption and byte length for the letter
// tests, made with qpdf when a test needs them.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>

namespace kres::test::letters {

struct TPdfSpec
{
    int pages = 1;
    double width = 595.276; // A4 in points
    double height = 841.89;
    bool encrypted = false;    // owner password only: opens without one
    bool embeddedFile = false; // one embedded file in the name tree
    qint64 exactSize = 0;      // pads the file to this many bytes (0: as it comes)
    QByteArray text = "Dopis"; // drawn on every page
};

inline qint64 WritePdfOnce(const QString& path, const TPdfSpec& s, qint64 padding)
{
    using OH = QPDFObjectHandle;
    QPDF pdf;
    pdf.emptyPDF();
    OH font = pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    for (int i = 0; i < s.pages; ++i) {
        const std::string content =
            "BT /F1 14 Tf 60 760 Td (" + s.text.toStdString() + " " + std::to_string(i + 1) + ") Tj ET";
        OH stream = OH::newStream(&pdf, content);
        OH page = OH::parse("<< /Type /Page /MediaBox [0 0 " + std::to_string(s.width) + " " +
                            std::to_string(s.height) + "] >>");
        OH res = OH::parse("<< /Font << >> >>");
        res.getKey("/Font").replaceKey("/F1", font);
        page.replaceKey("/Resources", res);
        page.replaceKey("/Contents", stream);
        pdf.addPage(pdf.makeIndirectObject(page), false);
    }
    OH root = pdf.getRoot();
    if (s.embeddedFile) {
        OH ef = OH::newStream(&pdf, std::string("vlozeny soubor"));
        ef.getDict().replaceKey("/Type", OH::newName("/EmbeddedFile"));
        OH spec = OH::parse("<< /Type /Filespec /F (vlozeny.txt) >>");
        OH efd = OH::newDictionary();
        efd.replaceKey("/F", ef);
        spec.replaceKey("/EF", efd);
        OH names = OH::newArray();
        names.appendItem(OH::newString("vlozeny.txt"));
        names.appendItem(pdf.makeIndirectObject(spec));
        OH tree = OH::newDictionary();
        tree.replaceKey("/Names", names);
        OH nd = OH::newDictionary();
        nd.replaceKey("/EmbeddedFiles", tree);
        root.replaceKey("/Names", nd);
    }
    if (padding > 0)
        root.replaceKey("/KresPad",
                        pdf.makeIndirectObject(OH::newStream(&pdf, std::string(size_t(padding), 'x'))));
    const std::string out = QFile::encodeName(path).toStdString();
    QPDFWriter w(pdf, out.c_str());
    w.setStaticID(true);
    w.setCompressStreams(false);
    w.setStreamDataMode(qpdf_s_uncompress);
    if (s.encrypted)
        w.setR6EncryptionParameters("", "vlastnik", true, false, true, false, false, false, qpdf_r3p_full,
                                    true);
    w.write();
    return QFileInfo(path).size();
}

// Writes the file and returns its path.
inline QString WritePdf(const QString& path, const TPdfSpec& s)
{
    qint64 size = WritePdfOnce(path, s, 0);
    if (s.exactSize > 0) {
        qint64 padding = s.exactSize - size - 64;
        for (int i = 0; i < 8 && size != s.exactSize; ++i) {
            size = WritePdfOnce(path, s, padding);
            padding += s.exactSize - size;
        }
    }
    return path;
}

} // namespace kres::test::letters
