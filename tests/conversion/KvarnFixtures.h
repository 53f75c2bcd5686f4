/*
 * Writes small PDF files with qpdf to the specifications the conversion tests need. `TPdf`
 * describes the file, and `ZapisPdf` builds it in memory page by page, adds the optional catalog
 * entries, then writes it to the path and returns that path. Writing uses a fixed ID and
 * uncompressed streams, so equal specifications yield equal bytes and the padding grows the file
 * by about its size.
 */
#pragma once
// PDF files for the conversion tests (pages, paper, signature, encryption,
// an embedded file, padding), made with qpdf when a test needs them.
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>

namespace kres::test::kvarn {

struct TPdf
{
    int pages = 1;
    bool a4 = true;
    bool podepsany = false;
    bool sifrovany = false;
    bool vlozenySoubor = false;
    qint64 vypln = 0; // bytes of padding added to the file
};

inline QString ZapisPdf(const QString& path, const TPdf& s)
{
    using OH = QPDFObjectHandle;
    QPDF pdf;
    pdf.emptyPDF();
    // The media box sizes are in points: A4 is 595.276 × 841.89, and otherwise US Letter at 612 ×
    // 792.
    const std::string box = s.a4 ? "[0 0 595.276 841.89]" : "[0 0 612 792]";
    for (int i = 0; i < s.pages; ++i) {
        OH stream =
            OH::newStream(&pdf, "BT /F1 14 Tf 60 760 Td (Strana " + std::to_string(i + 1) + ") Tj ET");
        OH page = OH::parse("<< /Type /Page /MediaBox " + box + " >>");
        page.replaceKey("/Contents", stream);
        pdf.addPage(pdf.makeIndirectObject(page), false);
    }
    OH root = pdf.getRoot();
    if (s.podepsany) {
        // A form field of type /Sig whose value is a /Sig dictionary with fixed ByteRange and
        // Contents, hung under the catalog's /AcroForm.
        OH sig = pdf.makeIndirectObject(
            OH::parse("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter "
                      "/adbe.pkcs7.detached /ByteRange [0 10 20 10] /Contents <3082> >>"));
        OH field = OH::parse("<< /FT /Sig /T (Podpis) >>");
        field.replaceKey("/V", sig);
        OH fields = OH::newArray();
        fields.appendItem(pdf.makeIndirectObject(field));
        OH acro = OH::newDictionary();
        acro.replaceKey("/Fields", fields);
        root.replaceKey("/AcroForm", acro);
    }
    if (s.vlozenySoubor) {
        // An embedded file `priloha.txt` is listed in the catalog's /Names → /EmbeddedFiles name
        // tree as a name/filespec pair.
        OH ef = OH::newStream(&pdf, std::string("priloha"));
        OH spec = OH::parse("<< /Type /Filespec /F (priloha.txt) >>");
        OH efd = OH::newDictionary();
        efd.replaceKey("/F", ef);
        spec.replaceKey("/EF", efd);
        OH names = OH::newArray();
        names.appendItem(OH::newString("priloha.txt"));
        names.appendItem(pdf.makeIndirectObject(spec));
        OH tree = OH::newDictionary();
        tree.replaceKey("/Names", names);
        OH nd = OH::newDictionary();
        nd.replaceKey("/EmbeddedFiles", tree);
        root.replaceKey("/Names", nd);
    }
    if (s.vypln > 0)
        root.replaceKey("/KresPad",
                        pdf.makeIndirectObject(OH::newStream(&pdf, std::string(size_t(s.vypln), 'x'))));
    const std::string out = QFile::encodeName(path).toStdString();
    QPDFWriter w(pdf, out.c_str());
    w.setStaticID(true);
    w.setCompressStreams(false);
    if (s.sifrovany)
        w.setR6EncryptionParameters("", "vlastnik", true, false, true, false, false, false, qpdf_r3p_full,
                                    true);
    w.write();
    return path;
}

} // namespace kres::test::kvarn
