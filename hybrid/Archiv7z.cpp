/*
 * Packs a list of files into a multi-volume 7z archive by running 7zz as a child process, with the
 * file names passed through a temporary UTF-8 list file. Zabal builds the list (SeznamSouboru) and
 * the argument vector (Argumenty), and both use NaSeznam to decide where each name goes. It then
 * polls the running process, turns its progress output into byte counts through PosledniProcenta,
 * and checks the caller's stop callback between polls. When packing fails, m_chyba holds a Czech
 * message made from the exit code and the condensed error output, and m_preruseno marks a stop by
 * the caller.
 */
#include "hybrid/Archiv7z.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kres::hybrid {

namespace {

// How long 7zz may take to end once it was told to stop.
constexpr int kKonecMs = 5000;
// Longest single wait for 7zz output, so the stop callback is asked again at least this often
// while 7zz prints nothing.
constexpr int kKrokMs = 100;

// Maps 7zz exit codes 1, 2, 7, 8 and 255 to their own texts and any other code to its number.
// Zabal also uses the 255 text when it stops 7zz at the caller's request.
QString TextChyby(int kod)
{
    switch (kod) {
    case 1:
        return QStringLiteral("některé soubory nebyly zabaleny");
    case 2:
        return QStringLiteral("závažná chyba");
    case 7:
        return QStringLiteral("chybné parametry programu");
    case 8:
        return QStringLiteral("nedostatek paměti");
    case 255:
        return QStringLiteral("balení bylo přerušeno");
    default:
        return QStringLiteral("chyba %1").arg(kod);
    }
}

// The lines 7zz wrote to its error output, without blanks and repeats.
QString Zhustit(const QByteArray& chyby)
{
    // Example: error output "E: x\r\nE: x\n\nW: y" splits into "E: x", "E: x", "" and "W: y", and
    // that gives "E: x W: y".
    QStringList radky;
    for (const QString& r : QString::fromUtf8(chyby).split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
        const QString t = r.trimmed();
        if (!t.isEmpty() && !radky.contains(t))
            radky << t;
    }
    return radky.join(u' ');
}

} // namespace

TArchiv7z::TArchiv7z(TArchiv7zNastaveni nastaveni) : m_nastaveni(std::move(nastaveni)) {}

QString TArchiv7z::Program() const
{
    // A configured program wins. Otherwise 7zz is looked up on the search path, and if it is not
    // found the bare name is handed to QProcess, whose start failure then becomes the error text
    // in Zabal.
    if (!m_nastaveni.program.isEmpty())
        return m_nastaveni.program;
    const QString nalezeny = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    return nalezeny.isEmpty() ? QStringLiteral("7zz") : nalezeny;
}

QStringList TArchiv7z::Argumenty(const QString& archiv, const QStringList& soubory,
                                 const QString& seznam) const
{
    // -v sets the volume size in bytes (the default 157286400 gives 150 MiB volumes). -bso0, -bsp1
    // and -bse2 drop normal messages, send progress to standard output for PosledniProcenta and
    // send errors to standard error for Zhustit. The UTF-8 charset switches match the UTF-8 list
    // file.
    QStringList a{QStringLiteral("a"), QStringLiteral("-t7z"),
                  QStringLiteral("-mx%1").arg(m_nastaveni.uroven),
                  QStringLiteral("-v%1b").arg(m_nastaveni.velikostSvazku),
                  // Names are names: "*" or "?" in them match nothing else.
                  QStringLiteral("-spd"), QStringLiteral("-bso0"), QStringLiteral("-bsp1"),
                  QStringLiteral("-bse2"), QStringLiteral("-sccUTF-8"), QStringLiteral("-scsUTF-8"),
                  QStringLiteral("-y"), QFileInfo(archiv).absoluteFilePath()};
    // Absolute paths: 7zz stores the bare name, and no name can pass for a
    // switch ("-x") or a list file ("@list"), so no "--" is needed (it
    // would turn the list file itself into a name).
    if (!seznam.isEmpty())
        a << u'@' + QFileInfo(seznam).absoluteFilePath();
    // Without a list file every name goes on the command line. With one, only the names NaSeznam
    // refuses go there, so each name appears exactly once across the list and the arguments.
    for (const QString& s : soubory)
        if (seznam.isEmpty() || !NaSeznam(s))
            a << QFileInfo(s).absoluteFilePath();
    return a;
}

bool TArchiv7z::NaSeznam(const QString& cesta)
{
    // Example: "a.pdf " would lose its trailing space as a list line and so name another file, so
    // it is refused and passed as an argument instead.
    return !cesta.isEmpty() && !cesta.back().isSpace() && !cesta.contains(u'\n') && !cesta.contains(u'\r');
}

QByteArray TArchiv7z::SeznamSouboru(const QStringList& soubory)
{
    QByteArray out;
    // Each accepted path becomes one absolute, UTF-8, newline-terminated line.
    for (const QString& s : soubory)
        if (NaSeznam(s))
            out += QFileInfo(s).absoluteFilePath().toUtf8() + '\n';
    return out;
}

int TArchiv7z::PosledniProcenta(QByteArray& vystup)
{
    // A progress record starts with optional blanks and then one to three digits followed by "%".
    static const QRegularExpression procenta(QStringLiteral("^\\s*(\\d{1,3})%"));
    int posledni = -1;
    qsizetype zacatek = 0;
    // Backspace, CR and LF each end a record. Everything up to the last such character is
    // complete.
    for (qsizetype i = 0; i < vystup.size(); ++i) {
        const char c = vystup.at(i);
        if (c != '\b' && c != '\r' && c != '\n')
            continue;
        const QString zaznam = QString::fromUtf8(vystup.mid(zacatek, i - zacatek));
        // Example: "  5%\b\b\b\b 12%\b\b\b\b 1" yields the records "  5%", three empty ones and "
        // 12%", so 12 is returned and " 1" stays for the next call. A record such as "999%" is
        // capped at 100.
        if (const auto m = procenta.match(zaznam); m.hasMatch())
            posledni = qMin(100, m.captured(1).toInt());
        zacatek = i + 1;
    }
    // Only complete records are removed, so a record split across two reads is parsed once it has
    // been finished.
    vystup.remove(0, zacatek);
    return posledni;
}

bool TArchiv7z::Zabal(const QString& archiv, const QStringList& soubory, const TPrubeh& prubeh,
                      const TPreruseni& preruseni)
{
    // The state is reset on every call, so Chyba() and Preruseno() always describe the last
    // packing.
    m_chyba.clear();
    m_preruseno = false;
    if (soubory.isEmpty()) {
        m_chyba = QStringLiteral("Zakázka neobsahuje žádný soubor.");
        return false;
    }
    // The total only scales the percentages into bytes. A file QFileInfo cannot size adds nothing,
    // because qMax turns any negative size into 0.
    qint64 celkem = 0;
    for (const QString& s : soubory)
        celkem += qMax<qint64>(0, QFileInfo(s).size());

    // The names go through a list file: a large order would not fit on a
    // command line.
    QTemporaryFile seznam(QDir::tempPath() + QStringLiteral("/kresvolin-7z-XXXXXX.txt"));
    // The list file is closed before 7zz opens it, but the QTemporaryFile object keeps its name
    // and removes the file when Zabal returns by any path.
    if (!seznam.open() || seznam.write(SeznamSouboru(soubory)) < 0 || !seznam.flush()) {
        m_chyba = QStringLiteral("Seznam souborů nelze zapsat: %1").arg(seznam.errorString());
        return false;
    }
    seznam.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // File names are UTF-8 whatever the user's locale says.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.setProgram(Program());
    p.setArguments(Argumenty(archiv, soubory, seznam.fileName()));
    // Read-only because nothing is ever written to 7zz's input.
    p.start(QIODevice::ReadOnly);
    // The stop timeout doubles as the start timeout.
    if (!p.waitForStarted(kKonecMs)) {
        m_chyba = QStringLiteral("Program %1 nelze spustit: %2").arg(p.program(), p.errorString());
        return false;
    }

    QByteArray vystup;
    int naposledy = -1;
    while (p.state() != QProcess::NotRunning) {
        // The stop callback is checked before each wait. 7zz gets kKonecMs to exit after
        // terminate() and is then killed, and the result is false with the 255 text.
        if (preruseni && preruseni()) {
            m_preruseno = true;
            p.terminate();
            if (!p.waitForFinished(kKonecMs)) {
                p.kill();
                p.waitForFinished(kKonecMs);
            }
            m_chyba = TextChyby(255);
            return false;
        }
        // The output gathered so far is added to whatever partial record remains from the previous
        // pass.
        p.waitForReadyRead(kKrokMs);
        vystup += p.readAllStandardOutput();
        const int pct = PosledniProcenta(vystup);
        // The callback runs only when the percentage changes. Example: a total of 2000 bytes at
        // 37% reports 740 of 2000.
        if (pct >= 0 && pct != naposledy && prubeh) {
            naposledy = pct;
            prubeh(celkem * pct / 100, celkem);
        }
    }
    // Standard error is buffered by QProcess and read once, after 7zz has ended.
    const QByteArray chyby = p.readAllStandardError();
    // A crash or kill is reported without an exit code, because a code after an abnormal exit
    // means nothing.
    if (p.exitStatus() != QProcess::NormalExit) {
        m_chyba = QStringLiteral("Program %1 skončil předčasně.").arg(p.program());
        return false;
    }
    if (p.exitCode() != 0) {
        const QString detail = Zhustit(chyby);
        m_chyba = TextChyby(p.exitCode()) + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
        return false;
    }
    // 7zz may end without printing 100%, so success always finishes with a report of the full
    // total.
    if (prubeh && naposledy != 100)
        prubeh(celkem, celkem);
    return true;
}

} // namespace kres::hybrid
