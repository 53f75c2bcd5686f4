// Writes the PDF files the PDF tests and benchmarks read: page formats,
// rotations, boxes, encryption, attachments, signatures, damaged and
// hostile files, and letters for the envelope preview.
// Usage: kres_pdffixtures <output folder>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using OH = QPDFObjectHandle;

namespace {

// Output folder, set by main before MakeAll runs; every writer below joins its file name to it.
fs::path gOut;

// A4 in points: 210 mm and 297 mm times 72/25.4 give 595.276 and 841.89.
constexpr double kA4W = 595.276;
constexpr double kA4H = 841.89;
// Points per millimetre, used to turn the fixtures' millimetre layout into PDF user space.
constexpr double kPtPerMm = 72.0 / 25.4;

// Six significant digits: 595.276 prints as "595.276", 841.89 as "841.89", and whole values such
// as 612 without a decimal point, which keeps MediaBox arrays and page labels short.
std::string Num(double v)
{
    std::ostringstream s;
    s.precision(6);
    s << v;
    return s.str();
}

// Czech letters beyond Latin-1, placed at codes 128.. by the font's encoding.
const char32_t kCzech[] = {0x10C, 0x10D, 0x10E, 0x10F, 0x11A, 0x11B, 0x147, 0x148, 0x158,
                           0x159, 0x160, 0x161, 0x164, 0x165, 0x16E, 0x16F, 0x17D, 0x17E};
// The Differences array gives codes 128 onward the glyph names in the same order as kCzech, so
// entry k of kCzech is drawn by code 128 + k; the two lists must stay in step.
const char* kCzechGlyphs = "[128 /Ccaron /ccaron /Dcaron /dcaron /Ecaron /ecaron /Ncaron /ncaron /Rcaron "
                           "/rcaron /Scaron /scaron /Tcaron /tcaron /Uring /uring /Zcaron /zcaron]";

// PDF literal string of UTF-8 text in the fixtures' font encoding.
std::string PdfString(const std::string& utf8)
{
    std::string out = "(";
    // Decodes UTF-8 by hand, handling only one-, two- and three-byte sequences; the bounds checks
    // make sure the continuation bytes exist before they are read.
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        int len = 1;
        if (c >= 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            len = 3;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            // Example: the bytes C5 98 give (0x05 << 6) | 0x18 = 0x158, which is entry 8 of kCzech
            // and so becomes byte 136.
            cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            len = 2;
        }
        i += static_cast<size_t>(len);
        unsigned char b = '?';
        // Below 0x80 and from 0xA0 to 0xFF the code point equals its WinAnsi code and is copied;
        // 0x80 to 0x9F and anything not in kCzech stays '?'. Example: U+00E9 arrives as C3 A9 and
        // is written as byte 0xE9.
        if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
            b = static_cast<unsigned char>(cp);
        } else {
            for (size_t k = 0; k < sizeof(kCzech) / sizeof(kCzech[0]); ++k)
                if (kCzech[k] == cp)
                    b = static_cast<unsigned char>(128 + k);
        }
        // Parentheses and backslash delimit and escape PDF literal strings, so they get a
        // backslash in front.
        if (b == '(' || b == ')' || b == '\\')
            out += '\\';
        out += static_cast<char>(b);
    }
    return out + ")";
}

// Page content built in millimetres from the top-left corner.
class Content
{
public:
    // The page height in points is kept because PDF measures y upwards from the bottom, while
    // callers give distances from the top.
    explicit Content(double pageHeightPt) : m_h(pageHeightPt) {}
    Content& Text(double xMm, double topMm, double size, const std::string& text)
    {
        const double x = xMm * kPtPerMm;
        // Td places the baseline, so the font size is subtracted to bring the top of the text near
        // topMm. Example: A4, top 20 mm, size 14 gives y = 841.89 - 56.69 - 14 = 771.2.
        const double y = m_h - topMm * kPtPerMm - size;
        // Each call is its own BT/ET block using /F1, the name AddPage binds to the shared font.
        m_s << "BT /F1 " << Num(size) << " Tf " << Num(x) << ' ' << Num(y) << " Td " << PdfString(text)
            << " Tj ET\n";
        return *this;
    }
    Content& Lines(double xMm, double topMm, double size, const std::vector<std::string>& lines)
    {
        double top = topMm;
        for (const auto& l : lines) {
            Text(xMm, top, size, l);
            // Line pitch is 1.25 times the font size, turned back into millimetres: size 11
            // advances 13.75 pt, about 4.85 mm.
            top += size * 1.25 / kPtPerMm;
        }
        return *this;
    }
    Content& Rect(double xMm, double topMm, double wMm, double hMm, double gray)
    {
        // Fills in the given gray level (0 is black) and resets the fill to black for later text;
        // the PDF y is the bottom edge, top plus height. Example: Rect(20, 50, 80, 10, 0) on A4
        // has its bottom at 841.89 - 60 * 2.835 = 671.8.
        m_s << Num(gray) << " g " << Num(xMm * kPtPerMm) << ' ' << Num(m_h - (topMm + hMm) * kPtPerMm) << ' '
            << Num(wMm * kPtPerMm) << ' ' << Num(hMm * kPtPerMm) << " re f 0 g\n";
        return *this;
    }
    // Returns all operators written so far; the builder can keep going after this.
    std::string str() const { return m_s.str(); }

private:
    double m_h;
    std::ostringstream m_s;
};

class Doc
{
public:
    Doc()
    {
        // emptyPDF gives a catalogue and an empty page tree, which AddPage and Pages rely on; the
        // font is made indirect once so every page shares one font object.
        pdf.emptyPDF();
        font = pdf.makeIndirectObject(
            OH::parse(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                                  "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences ") +
                      kCzechGlyphs + " >> >>"));
    }

    // Each page gets its own /Resources with /F1 pointing at the shared font; /Rotate is written
    // only when nonzero, so a page built with 0 has no key and can inherit one from the tree.
    OH AddPage(double w, double h, const std::string& content, int rotate = 0)
    {
        OH page = OH::newDictionary();
        page.replaceKey("/Type", OH::newName("/Page"));
        page.replaceKey("/MediaBox", OH::parse("[0 0 " + Num(w) + " " + Num(h) + "]"));
        OH resources = OH::newDictionary();
        OH fonts = OH::newDictionary();
        fonts.replaceKey("/F1", font);
        resources.replaceKey("/Font", fonts);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", pdf.newStream(content));
        if (rotate != 0)
            page.replaceKey("/Rotate", OH::newInteger(rotate));
        OH indirect = pdf.makeIndirectObject(page);
        // false appends the page after the existing ones instead of putting it first.
        pdf.addPage(indirect, false);
        // The indirect handle is returned so fixtures can add or replace keys on the page after it
        // is in the tree.
        return indirect;
    }

    OH AddTextPage(double w, double h, const std::string& label, int rotate = 0)
    {
        // The label sits 20 mm from the left and top in 14-point text.
        return AddPage(w, h, Content(h).Text(20, 20, 14, label).str(), rotate);
    }

    // The root /Pages node, for fixtures that edit the page tree itself.
    OH Pages() { return pdf.getRoot().getKey("/Pages"); }

    // Builds an embedded-file stream with /Params /Size equal to the byte count and wraps it in a
    // file specification whose /F and /UF both carry name.
    OH EmbeddedFile(const std::string& name, const std::string& data)
    {
        OH stream = pdf.newStream(data);
        stream.getDict().replaceKey("/Type", OH::newName("/EmbeddedFile"));
        OH params = OH::newDictionary();
        params.replaceKey("/Size", OH::newInteger(static_cast<long long>(data.size())));
        stream.getDict().replaceKey("/Params", params);
        OH fileEntry = OH::newDictionary();
        fileEntry.replaceKey("/Type", OH::newName("/Filespec"));
        fileEntry.replaceKey("/F", OH::newString(name));
        fileEntry.replaceKey("/UF", OH::newUnicodeString(name));
        OH ef = OH::newDictionary();
        ef.replaceKey("/F", stream);
        fileEntry.replaceKey("/EF", ef);
        return pdf.makeIndirectObject(fileEntry);
    }

    // Document-level embedded files as a flat name tree.
    void SetEmbeddedFiles(const std::vector<std::pair<std::string, OH>>& files)
    {
        // Keys and file specifications alternate in one /Names array in the order given, with no
        // /Kids; the catalogue's /Names dictionary is replaced whole.
        OH names = OH::newArray();
        for (const auto& [key, fileEntry] : files) {
            names.appendItem(OH::newString(key));
            names.appendItem(fileEntry);
        }
        OH tree = OH::newDictionary();
        tree.replaceKey("/Names", names);
        OH treeRef = pdf.makeIndirectObject(tree);
        OH nameDict = OH::newDictionary();
        nameDict.replaceKey("/EmbeddedFiles", treeRef);
        pdf.getRoot().replaceKey("/Names", nameDict);
    }

    bool Write(const std::string& file, const std::function<void(QPDFWriter&)>& configure = {})
    {
        const fs::path path = gOut / file;
        // The writer keeps the name until write(): it must outlive it.
        const std::string name = path.string();
        QPDFWriter w(pdf, name.c_str());
        // A static ID keeps repeated runs byte for byte identical.
        w.setStaticID(true);
        // Uncompressed streams and no object streams leave dictionaries and the cross-reference
        // table as plain text, which PatchSameLength and the damaged_xref fixture search in the
        // written file.
        w.setCompressStreams(false);
        w.setObjectStreamMode(qpdf_o_disable);
        // configure runs after the defaults, so a fixture can add encryption or override them.
        if (configure)
            configure(w);
        w.write();
        // Failures come as exceptions from QPDFWriter, which MakeAll reports; the result is always
        // true.
        return true;
    }

    QPDF pdf;
    OH font;
};

std::string ReadAll(const fs::path& p)
{
    // Binary mode so no byte is translated; the whole file is read into one string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::string& data)
{
    // Truncates, so the file ends up holding exactly data.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Replaces every occurrence by text of the same length, so every offset of
// the cross-reference table stays right.
bool PatchSameLength(const fs::path& p, const std::string& from, const std::string& to)
{
    // Different lengths would move every later object, so they are refused and the file is left
    // untouched.
    if (from.size() != to.size())
        return false;
    std::string data = ReadAll(p);
    bool any = false;
    // The search resumes after the inserted text, so a replacement that contains from is not
    // matched again. Returns whether any match was found; every caller here ignores it.
    for (size_t pos = data.find(from); pos != std::string::npos; pos = data.find(from, pos + to.size())) {
        data.replace(pos, from.size(), to);
        any = true;
    }
    WriteAll(p, data);
    return any;
}

// A file written object by object (objects numbered from 1), for structures
// the object model would refuse or build slowly: millions of references, no
// catalogue, streams that are already compressed.
void WriteRaw(const std::string& file, const std::vector<std::string>& objects,
              const std::string& trailerExtra)
{
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Offsets are taken before each "N 0 obj" line, where the table must point. Objects are
        // numbered by position, objects[0] being object 1, so the references in the raw fixtures
        // depend on this order.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // One subsection covering objects 0 to n, with the usual free entry for object 0.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // Each entry is exactly 20 bytes: a ten-digit offset, a five-digit generation, "n", a
        // space and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    // trailerExtra is pasted inside the trailer dictionary and so must start with a space, as "
    // /Root 1 0 R" does; startxref points at the "xref" keyword.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + trailerExtra + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    WriteAll(gOut / file, out);
}

std::string RawStream(const std::string& dict, const std::string& data)
{
    // The data is written as given, so already compressed bytes pass through unchanged and /Length
    // is their exact count.
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Refers to the page tree as object 2 and its content as object 4, so each WriteRaw caller puts
// the page tree second, this page third and kRawContent fourth.
const std::string kRawPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << >> "
                             "/Contents 4 0 R >>";
// A black filled rectangle, so the page draws something.
const std::string kRawContent = RawStream("", "0 g 70 700 200 40 re f");

// `zeros` zero bytes, deflated: a few hundred bytes per megabyte.
std::string DeflatedZeros(size_t zeros)
{
    // Zeros are fed in 1 MiB chunks, so memory holds one chunk plus the compressed output; min
    // cuts the last chunk. Example: 1 << 30 bytes take 1024 writes; 0 writes nothing and gives the
    // deflate stream of empty input.
    Pl_Buffer buffer("deflated");
    Pl_Flate flate("deflate", &buffer, Pl_Flate::a_deflate);
    const std::string chunk(size_t(1) << 20, '\0');
    for (size_t done = 0; done < zeros; done += chunk.size())
        flate.write(reinterpret_cast<const unsigned char*>(chunk.data()),
                    std::min(chunk.size(), zeros - done));
    flate.finish();
    // The buffer's bytes are copied out as a string.
    auto b = buffer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

void Letter(Doc& d, const std::string& heading, bool addressInWindow, bool customWindows)
{
    // One A4 letter page: sender block, recipient block, heading at 95 mm and 18 body lines of 11
    // pt from 110 mm, which at about 4.85 mm per line end near 197 mm.
    Content c(kA4H);
    // With customWindows both address blocks are always placed and addressInWindow is not
    // consulted.
    if (customWindows) {
        // Sender on the right, recipient on the left (another envelope type).
        c.Lines(125, 12, 9, {"Kresvolin a.s.", "Nádražní 1024/7", "602 00 Brno"});
        c.Lines(24, 52, 12, {"Ing. Jana Nováková", "Lipová 18", "779 00 Olomouc"});
    } else {
        c.Lines(10, 6, 9, {"Kresvolin a.s.", "Nádražní 1024/7", "602 00 Brno"});
        // Without addressInWindow the recipient block is left out, so the address window shows
        // nothing.
        if (addressInWindow)
            c.Lines(121, 54, 12, {"Ing. Jana Nováková", "Lipová 18", "779 00 Olomouc"});
    }
    c.Text(20, 95, 16, heading);
    std::vector<std::string> body;
    for (int i = 0; i < 18; ++i)
        body.push_back("Řádek " + std::to_string(i + 1) +
                       " textu dopisu, který leží mimo okénka obálky a nesmí být vidět.");
    c.Lines(20, 110, 11, body);
    d.AddPage(kA4W, kA4H, c.str());
}

struct Fixture
{
    // Used only in the error message; each make writes its own file under the same name.
    const char* name;
    std::function<void()> make;
};

void MakeAll()
{
    // Fixtures are made in this order; the first that throws stops the rest.
    std::vector<Fixture> fixtures = {
        {"a4_portrait.pdf",
         [] {
             Doc d;
             // A heading and a solid bar at known places for the rendering tests.
             Content c(kA4H);
             c.Text(20, 20, 36, "KRESVOLIN");
             c.Rect(20, 50, 80, 10, 0);
             d.AddPage(kA4W, kA4H, c.str());
             d.Write("a4_portrait.pdf");
         }},
        {"a4_landscape.pdf",
         [] {
             Doc d;
             d.AddTextPage(kA4H, kA4W, "A4 na sirku");
             d.Write("a4_landscape.pdf");
         }},
        {"letter.pdf",
         [] {
             Doc d;
             d.AddTextPage(612, 792, "US Letter");
             d.Write("letter.pdf");
         }},
        {"banner.pdf",
         [] {
             Doc d;
             d.AddTextPage(3000, 600, "transparent");
             d.Write("banner.pdf");
         }},
        {"sizes.pdf",
         [] {
             // One page per size around the A4 tolerance; the tests hold the expectations.
             Doc d;
             // Width and height in points; each page's label is the pair as Num prints it.
             const double sizes[][2] = {{595, 842}, {842, 595}, {612, 792},     {590, 830},  {576, 842},
                                        {577, 814}, {596, 842}, {597, 842},     {595, 843},  {595, 813},
                                        {814, 577}, {843, 595}, {596.4, 841.6}, {596.6, 842}};
             for (const auto& s : sizes)
                 d.AddTextPage(s[0], s[1], Num(s[0]) + " x " + Num(s[1]));
             d.Write("sizes.pdf");
         }},
        {"rotated.pdf",
         [] {
             Doc d;
             // The set includes 45, which is not a multiple of 90, and a negative value, next to
             // the usual right angles.
             for (int r : {90, 45, 180, 270, -90})
                 d.AddTextPage(kA4W, kA4H, "Rotate " + std::to_string(r), r);
             d.AddTextPage(612, 792, "Letter rotate 90", 90);
             d.Write("rotated.pdf");
         }},
        {"rotate_inherited.pdf",
         [] {
             Doc d;
             d.AddTextPage(kA4W, kA4H, "zdedena rotace");
             d.AddTextPage(kA4W, kA4H, "zdedena rotace 2");
             // The pages carry no /Rotate of their own, so this 45 reaches them only by
             // inheritance from the page tree root.
             d.Pages().replaceKey("/Rotate", OH::newInteger(45));
             d.Write("rotate_inherited.pdf");
         }},
        {"mixed.pdf",
         [] {
             Doc d;
             d.AddTextPage(kA4W, kA4H, "A4");
             d.AddTextPage(612, 792, "Letter");
             d.AddTextPage(kA4H, kA4W, "A4 landscape");
             d.AddTextPage(841.89, 1190.55, "A3");
             d.Write("mixed.pdf");
         }},
        {"cropbox.pdf",
         [] {
             Doc d;
             OH p = d.AddTextPage(595, 842, "crop box");
             // The crop box lies inside the 595 x 842 media box and has non-integer edges.
             p.replaceKey("/CropBox", OH::parse("[10 20 585.5 830]"));
             d.Write("cropbox.pdf");
         }},
        {"box_fallback.pdf",
         [] {
             Doc d;
             // Page 1: unreadable media box, good crop box. Page 2: neither readable.
             OH p1 = d.AddTextPage(595, 842, "media box vadny");
             // An array with a name where a number belongs.
             p1.replaceKey("/MediaBox", OH::parse("[0 0 595 /Vadne]"));
             p1.replaceKey("/CropBox", OH::parse("[0 0 595 842]"));
             OH p2 = d.AddTextPage(595, 842, "oba vadne");
             // Only three numbers; this page's crop box also starts with a string.
             p2.replaceKey("/MediaBox", OH::parse("[0 0 595]"));
             p2.replaceKey("/CropBox", OH::parse("[(x) 0 595 842]"));
             d.Write("box_fallback.pdf");
         }},
        {"box_comma.pdf",
         [] {
             // Some generators print reals in their locale: "12,5". Page 1 has
             // such a crop box, page 2 the same values with decimal points.
             Doc d;
             OH p1 = d.AddTextPage(595, 842, "carka");
             // Pages 1 and 2 differ in the second number (20.5 against 21.5), so the first patch
             // below matches page 1 only and page 2 keeps its decimal points.
             p1.replaceKey("/CropBox", OH::parse("[12.5 20.5 585 830]"));
             OH p2 = d.AddTextPage(595, 842, "tecka");
             p2.replaceKey("/CropBox", OH::parse("[12.5 21.5 585 830]"));
             // Page 3: "12,500" is twelve and a half, not twelve thousand.
             OH p3 = d.AddTextPage(595, 842, "carka a nuly");
             p3.replaceKey("/CropBox", OH::parse("[12.500 20.75 585 830]"));
             d.Write("box_comma.pdf");
             // Both patches keep the length, so the cross-reference offsets stay right; they find
             // their text because Write leaves dictionaries uncompressed.
             PatchSameLength(gOut / "box_comma.pdf", "12.5 20.5", "12,5 20,5");
             PatchSameLength(gOut / "box_comma.pdf", "12.500 20.75", "12,500 20,75");
         }},
        {"encrypted_owner.pdf",
         [] {
             Doc d;
             d.AddTextPage(kA4W, kA4H, "sifrovano bez uzivatelskeho hesla");
             d.AddTextPage(kA4W, kA4H, "strana 2");
             d.Write("encrypted_owner.pdf", [](QPDFWriter& w) {
                 // R6 encryption with an empty user password: the file opens without a password
                 // but is still encrypted.
                 w.setR6EncryptionParameters("", "vlastnik", true, false, true, false, false, false,
                                             qpdf_r3p_full, true);
             });
         }},
        {"encrypted_user.pdf",
         [] {
             Doc d;
             d.AddTextPage(kA4W, kA4H, "sifrovano heslem");
             d.Write("encrypted_user.pdf", [](QPDFWriter& w) {
                 // Here the user password is set, so the file opens only with a password.
                 w.setR6EncryptionParameters("tajne", "vlastnik", true, false, true, false, false, false,
                                             qpdf_r3p_full, true);
             });
         }},
        {"encrypted_unknown.pdf",
         [] {
             // Encrypted by a security handler nobody here knows.
             Doc d;
             d.AddTextPage(kA4W, kA4H, "neznamy zpusob sifrovani");
             d.Write("encrypted_unknown.pdf", [](QPDFWriter& w) {
                 w.setR6EncryptionParameters("", "vlastnik", true, false, true, false, false, false,
                                             qpdf_r3p_full, true);
             });
             // /Standard and /PubSecXX are both nine bytes long, so renaming the handler in the
             // encryption dictionary keeps every offset right.
             PatchSameLength(gOut / "encrypted_unknown.pdf", "/Filter /Standard", "/Filter /PubSecXX");
         }},
        {"attachments.pdf",
         [] {
             Doc d;
             OH page = d.AddTextPage(kA4W, kA4H, "prilohy");
             std::string bin(1000, '\0');
             // Bytes cycle through 0 to 250, so the attachment holds zero bytes and every other
             // value in that range.
             for (size_t i = 0; i < bin.size(); ++i)
                 bin[i] = static_cast<char>(i % 251);
             d.SetEmbeddedFiles({{"faktura.txt", d.EmbeddedFile("faktura.txt", "Faktura 2024\n")},
                                 {"data.bin", d.EmbeddedFile("data.bin", bin)}});
             // One more attached to the page through an annotation.
             OH annot = OH::parse("<< /Type /Annot /Subtype /FileAttachment /Rect [50 50 70 70] >>");
             // The page annotation reaches its file through /FS, outside the document-level name
             // tree.
             annot.replaceKey("/FS", d.EmbeddedFile("priloha.txt", "priloha na strance"));
             OH annots = OH::newArray();
             annots.appendItem(d.pdf.makeIndirectObject(annot));
             page.replaceKey("/Annots", annots);
             d.Write("attachments.pdf");
         }},
        {"signed.pdf",
         [] {
             // Signature fields: a signed one, an empty one, a signed one under
             // a parent field, and a text field. No real signature bytes: the
             // fields are counted, not validated.
             Doc d;
             d.AddTextPage(kA4W, kA4H, "podepsano");
             // Each call makes a new indirect signature dictionary; its values are placeholders,
             // not a real signature.
             auto sigValue = [&] {
                 return d.pdf.makeIndirectObject(
                     OH::parse("<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                               "/ByteRange [0 10 20 10] /Contents <3082> /M (D:20240101120000Z) >>"));
             };
             OH signedField = OH::parse("<< /FT /Sig /T (Podpis1) >>");
             signedField.replaceKey("/V", sigValue());
             OH emptyField = OH::parse("<< /FT /Sig /T (Podpis2) >>");
             // The child has no /FT of its own and is a signature field only through its parent.
             OH child = OH::parse("<< /T (Podpis3) >>");
             child.replaceKey("/V", sigValue());
             OH childRef = d.pdf.makeIndirectObject(child);
             OH parent = OH::parse("<< /FT /Sig /T (Skupina) >>");
             OH kids = OH::newArray();
             kids.appendItem(childRef);
             parent.replaceKey("/Kids", kids);
             OH parentRef = d.pdf.makeIndirectObject(parent);
             // The parent link is set once both objects are indirect, closing the child-parent
             // pair.
             childRef.replaceKey("/Parent", parentRef);
             OH text = OH::parse("<< /FT /Tx /T (Poznamka) /V (text) >>");
             OH fields = OH::newArray();
             fields.appendItem(d.pdf.makeIndirectObject(signedField));
             fields.appendItem(d.pdf.makeIndirectObject(emptyField));
             fields.appendItem(parentRef);
             fields.appendItem(d.pdf.makeIndirectObject(text));
             OH acro = OH::newDictionary();
             acro.replaceKey("/Fields", fields);
             acro.replaceKey("/SigFlags", OH::newInteger(3));
             d.pdf.getRoot().replaceKey("/AcroForm", acro);
             d.Write("signed.pdf");
         }},
        {"damaged_xref.pdf",
         [] {
             Doc d;
             d.AddTextPage(kA4W, kA4H, "poskozena tabulka xref");
             d.AddTextPage(kA4W, kA4H, "strana 2");
             d.Write("damaged_xref.pdf");
             // Every offset of the table points at nothing useful.
             const fs::path p = gOut / "damaged_xref.pdf";
             std::string data = ReadAll(p);
             // The last "\nxref\n" marks the table the writer produced; only entries after it are
             // changed.
             const size_t xref = data.rfind("\nxref\n");
             // Each in-use entry's ten-digit offset sits just before " 00000 n"; all of them get
             // the same value, while the trailer and startxref stay as written. pos > 10 keeps the
             // replacement inside the file.
             for (size_t pos = data.find(" 00000 n", xref); pos != std::string::npos && pos > 10;
                  pos = data.find(" 00000 n", pos + 8))
                 data.replace(pos - 10, 10, "0000000007");
             WriteAll(p, data);
         }},
        {"truncated.pdf",
         [] {
             Doc d;
             for (int i = 0; i < 10; ++i)
                 d.AddTextPage(kA4W, kA4H, "strana " + std::to_string(i + 1));
             d.Write("truncated.pdf");
             const fs::path p = gOut / "truncated.pdf";
             const std::string data = ReadAll(p);
             // Keeps the first 60 percent of the bytes, cutting off the end of the file where the
             // cross-reference table and trailer are.
             WriteAll(p, data.substr(0, data.size() * 6 / 10));
         }},
        {"notpdf.pdf", [] { WriteAll(gOut / "notpdf.pdf", "Toto neni PDF soubor, jen text.\n"); }},
        {"empty.pdf", [] { WriteAll(gOut / "empty.pdf", std::string()); }},
        {"pages1000.pdf",
         [] {
             Doc d;
             // A large ordinary document for timing page-by-page work.
             for (int i = 0; i < 1000; ++i)
                 d.AddTextPage(kA4W, kA4H, "Strana " + std::to_string(i + 1));
             d.Write("pages1000.pdf");
         }},
        {"hostile_loop.pdf",
         [] {
             // The page tree, a page's /Parent chain, the embedded-file name
             // tree and the form field tree all point back into themselves.
             Doc d;
             d.AddTextPage(kA4W, kA4H, "smycka");
             OH pages = d.Pages();
             // A second /Pages node that claims one page.
             OH node = d.pdf.makeIndirectObject(OH::parse("<< /Type /Pages /Count 1 >>"));
             OH orphan = d.pdf.makeIndirectObject(OH::parse("<< /Type /Page >>"));
             orphan.replaceKey("/Parent", node);
             // The node is its own parent and, below, one of its own kids.
             node.replaceKey("/Parent", node);
             OH nodeKids = OH::newArray();
             nodeKids.appendItem(orphan);
             nodeKids.appendItem(node);
             // The root appears among node's kids, and the root's kids list both itself and node,
             // so a walk down the tree keeps revisiting nodes.
             nodeKids.appendItem(pages);
             node.replaceKey("/Kids", nodeKids);
             pages.getKey("/Kids").appendItem(pages);
             pages.getKey("/Kids").appendItem(node);
             OH tree = d.pdf.makeIndirectObject(OH::newDictionary());
             OH treeKids = OH::newArray();
             treeKids.appendItem(tree);
             // A name-tree node whose only kid is itself.
             tree.replaceKey("/Kids", treeKids);
             OH nameDict = OH::newDictionary();
             nameDict.replaceKey("/EmbeddedFiles", tree);
             d.pdf.getRoot().replaceKey("/Names", nameDict);
             OH field = d.pdf.makeIndirectObject(OH::parse("<< /FT /Sig /T (smycka) >>"));
             OH fieldKids = OH::newArray();
             fieldKids.appendItem(field);
             // A signature field whose only kid is itself.
             field.replaceKey("/Kids", fieldKids);
             OH fields = OH::newArray();
             fields.appendItem(field);
             OH acro = OH::newDictionary();
             acro.replaceKey("/Fields", fields);
             d.pdf.getRoot().replaceKey("/AcroForm", acro);
             d.Write("hostile_loop.pdf");
         }},
        {"hostile_count.pdf",
         [] {
             // Declares two billion pages, and repeats one subtree so often
             // that walking it naively would visit 40^6 pages.
             Doc d;
             OH leaf = d.AddTextPage(kA4W, kA4H, "jedina strana");
             OH pages = d.Pages();
             OH child = leaf;
             // Six levels, each listing the one node below it 40 times, so the file stays small
             // while a walk that follows every kid visits 40^6 = 4,096,000,000 leaves.
             for (int level = 0; level < 6; ++level) {
                 OH node = d.pdf.makeIndirectObject(OH::parse("<< /Type /Pages /Count 2147483647 >>"));
                 OH kids = OH::newArray();
                 for (int i = 0; i < 40; ++i)
                     kids.appendItem(child);
                 node.replaceKey("/Kids", kids);
                 // The lower node's /Parent is overwritten each round, ending at the newest node
                 // above it.
                 child.replaceKey("/Parent", node);
                 child = node;
             }
             OH rootKids = OH::newArray();
             rootKids.appendItem(child);
             pages.replaceKey("/Kids", rootKids);
             // 2147483647 is the largest 32-bit signed integer.
             pages.replaceKey("/Count", OH::newInteger(2147483647));
             child.replaceKey("/Parent", pages);
             d.Write("hostile_count.pdf");
         }},
        {"hostile_attach.pdf",
         [] {
             Doc d;
             d.AddTextPage(kA4W, kA4H, "nebezpecne nazvy priloh");
             // Keys a to e; the file names hold parent steps, an absolute path, backslash
             // separators and a bare "..", with one plain name for comparison.
             d.SetEmbeddedFiles({{"a", d.EmbeddedFile("../../x", "mimo slozku")},
                                 {"b", d.EmbeddedFile("/tmp/kres_absolute_x", "absolutni cesta")},
                                 {"c", d.EmbeddedFile("..\\..\\y", "windows oddelovac")},
                                 {"d", d.EmbeddedFile("..", "tecky")},
                                 {"e", d.EmbeddedFile("ok.txt", "v poradku")}});
             d.Write("hostile_attach.pdf");
         }},
        {"no_root.pdf",
         [] {
             // Pages and a trailer, but no catalogue anywhere.
             WriteRaw("no_root.pdf",
                      {"<< /Producer (bez katalogu) >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                       kRawPage, kRawContent},
                      " /Info 1 0 R");
         }},
        {"hostile_kids.pdf",
         [] {
             // One page referenced three million times by one /Kids array.
             std::string kids;
             // "3 0 R " is 6 bytes, so this reserves the whole array in one allocation.
             kids.reserve(3000000 * 6);
             for (int i = 0; i < 3000000; ++i)
                 kids += "3 0 R ";
             WriteRaw("hostile_kids.pdf",
                      {"<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Count 3000000 /Kids [" + kids + "] >>", kRawPage, kRawContent},
                      " /Root 1 0 R");
         }},
        {"attachment_limits.pdf",
         [] {
             // Two attachments that expand to 1 GiB (one declares its size,
             // one does not), one whose name no file system takes, one
             // ordinary.
             const std::string bomb = DeflatedZeros(size_t(1) << 30);
             // With ".txt" the name is 304 characters long.
             const std::string longName(300, 'x');
             // Builds a file specification pointing at stream object number stream; the name goes
             // into literal strings as is, which the plain names used here allow.
             auto spec = [](const std::string& name, int stream) {
                 return "<< /Type /Filespec /F (" + name + ") /UF (" + name + ") /EF << /F " +
                        std::to_string(stream) + " 0 R >> >>";
             };
             // Object order fixes the references: catalogue 1, page tree 2, page 3, content 4,
             // then each specification followed by its stream as 5/6, 7/8, 9/10 and 11/12. The
             // same compressed gigabyte is stored twice.
             WriteRaw(
                 "attachment_limits.pdf",
                 {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a) 5 0 R (b) 7 0 R "
                  "(c) 9 0 R (d) 11 0 R] >> >> >>",
                  "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", kRawPage, kRawContent, spec("bomba.bin", 6),
                  RawStream("/Type /EmbeddedFile /Filter /FlateDecode /Params << /Size 1073741824 >>", bomb),
                  spec("bez_velikosti.bin", 8), RawStream("/Type /EmbeddedFile /Filter /FlateDecode", bomb),
                  spec(longName + ".txt", 10), RawStream("/Type /EmbeddedFile", "dlouhy nazev"),
                  spec("ok.txt", 12), RawStream("/Type /EmbeddedFile", "v poradku")},
                 " /Root 1 0 R");
         }},
        {"hostile_page_14400.pdf",
         [] {
             Doc d;
             // 14400 points a side is 200 inches, about 5.08 m.
             d.AddTextPage(14400, 14400, "obri stranka");
             d.Write("hostile_page_14400.pdf");
         }},
        {"hostile_page_99999.pdf",
         [] {
             Doc d;
             // 99999 points a side, about 35.3 m.
             d.AddTextPage(99999, 99999, "obri stranka");
             d.Write("hostile_page_99999.pdf");
         }},
        {"hostile_userunit.pdf",
         [] {
             // 1000 points, each 75 units large: 75,000 points a side.
             Doc d;
             OH p = d.AddTextPage(1000, 1000, "velka jednotka");
             // /UserUnit scales every unit of this page by 75.
             p.replaceKey("/UserUnit", OH::newInteger(75));
             d.Write("hostile_userunit.pdf");
         }},
        {"preview_address.pdf",
         [] {
             Doc d;
             // Address in the standard window position.
             Letter(d, "Vyúčtování služeb za leden", true, false);
             d.Write("preview_address.pdf");
         }},
        {"preview_blank.pdf",
         [] {
             Doc d;
             // Standard layout with no recipient block.
             Letter(d, "Dopis bez adresy v okénku", false, false);
             d.Write("preview_blank.pdf");
         }},
        {"preview_custom.pdf",
         [] {
             Doc d;
             // Recipient on the left and sender on the right.
             Letter(d, "Dopis pro obálku s okénkem vlevo", true, true);
             d.Write("preview_custom.pdf");
         }},
    };

    // Each failure is printed with the fixture's name and rethrown, so main returns 1 without
    // printing again.
    for (auto& f : fixtures) {
        try {
            f.make();
        } catch (const std::exception& e) {
            std::cerr << "kres_pdffixtures: " << f.name << ": " << e.what() << '\n';
            throw;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: kres_pdffixtures <output folder>\n";
        return 2;
    }
    gOut = argv[1];
    std::error_code ec;
    // The error_code form reports failure instead of throwing; an existing folder is not an error.
    fs::create_directories(gOut, ec);
    if (ec) {
        std::cerr << "kres_pdffixtures: cannot create " << gOut << ": " << ec.message() << '\n';
        return 1;
    }
    try {
        // A failed fixture ends the run with 1; files made before it stay in the folder.
        MakeAll();
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
