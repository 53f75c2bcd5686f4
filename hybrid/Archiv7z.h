#pragma once
// Packs the files of a hybrid mail order into a multi-volume 7z archive with
// the 7zz program (an argument vector, never a shell line), reading its
// progress from what it prints.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kres::hybrid {

struct TArchiv7zNastaveni
{
    QString program;                   // empty: "7zz" from the search path
    qint64 velikostSvazku = 157286400; // 150 MiB
    int uroven = 4;                    // compression level
};

class TArchiv7z
{
public:
    // Bytes of the input packed so far and all of them.
    using TPrubeh = std::function<void(qint64 hotovo, qint64 celkem)>;
    // Asked while 7zz runs; true stops it.
    using TPreruseni = std::function<bool()>;

    explicit TArchiv7z(TArchiv7zNastaveni nastaveni = {});

    // Packs `soubory` (full paths), each under its bare file name, into the
    // volumes `archiv` + ".001", ".002", ... False with Chyba() when 7zz could
    // not be started, reported any problem (a missing file included) or was
    // stopped (Preruseno()).
    bool Zabal(const QString& archiv, const QStringList& soubory, const TPrubeh& prubeh = {},
               const TPreruseni& preruseni = {});

    const QString& Chyba() const { return m_chyba; }
    bool Preruseno() const { return m_preruseno; }
    const TArchiv7zNastaveni& Nastaveni() const { return m_nastaveni; }

    // The program that packs: the configured one, else 7zz from the search path.
    QString Program() const;
    // The arguments for packing `soubory` into `archiv`. With a list file
    // (`seznam` not empty) only the names NaSeznam refuses stay on the
    // command line, the others go into the list (SeznamSouboru).
    QStringList Argumenty(const QString& archiv, const QStringList& soubory,
                          const QString& seznam = {}) const;
    // A list line loses trailing blanks and ends at a line break.
    static bool NaSeznam(const QString& cesta);
    // The list file's contents for `soubory`: the names NaSeznam takes.
    static QByteArray SeznamSouboru(const QStringList& soubory);

    // Takes the complete progress records from `vystup` (7zz rewrites its
    // progress line with backspaces) and returns the last percentage among
    // them, -1 when there was none. An unfinished record stays in `vystup`.
    static int PosledniProcenta(QByteArray& vystup);

private:
    TArchiv7zNastaveni m_nastaveni;
    QString m_chyba;
    bool m_preruseno = false;
};

} // namespace kres::hybrid
