#pragma once
// Downloading posting receipts by posting number, one after the other on a
// worker thread. A receipt is a PDF; a short answer is the server's error
// document for that number, and the run goes on with the next one. A failed
// transfer ends the run.
#include "core/Worker.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TDatModule;

using TPodListekThreadState = TThreadState;

// What a run needs, copied on the user interface thread.
struct TPodListekZadani
{
    QString url; // Url_web + Url_podlistek
    QString user;
    QString password;
    QString pathSave; // a file (one receipt) or a folder
};

namespace kres::letters {

// Answers shorter than this are error documents, never receipts.
inline constexpr qsizetype kMinVelikostListku = 8000;
inline const QString kNecitelnaOdpovedListku = QStringLiteral("Nepodařilo se načíst odpověď ze serveru.");

// The item error of an error document: "<number>, <code>: <text>", or the
// unreadable-answer text.
QString ChybaListku(const QString& podCislo, const QByteArray& odpoved);

// Where the receipt of `podCislo` goes: the chosen file itself when it is
// the only number and the path names a file with an extension, otherwise
// "<number>.pdf" inside the chosen folder. Empty when the number would
// leave the folder.
QString CilListku(const QString& pathSave, const QString& podCislo, int pocetCisel);

} // namespace kres::letters

class TPodListekThread : public TWorkerThread
{
    Q_OBJECT
public:
    TPodListekThread(TDatModule& dm, TPodListekZadani zadani, QStringList data, QObject* parent = nullptr);

protected:
    void Execute() override;

private:
    TDatModule& m_dm;
    TPodListekZadani m_zadani;
    QStringList m_data;
    QString fItem;
    QString fErrorItem;
    QByteArray fDataItem;
};

class TPodListek : public TWorkerOwner
{
    Q_OBJECT
public:
    TPodListek(TDatModule& dm, const QString& pathSave, QObject* parent = nullptr);
    ~TPodListek() override;

    void AddItem(const QString& number) { fData.append(number); }
    int GetMaxItemList() const { return int(fData.size()); }
    bool GetPaused() const { return Paused(); }
    const QString& PathSave() const { return fPathSave; }
    const QString& Item() const { return fItem; }
    const QString& ErrorMessage() const { return fErrorMessage; }
    qint64 TotalSize() const { return fTotalSize; }
    qint64 DownloadedSize() const { return fDownloadedSize; }

    static TPodListekZadani Zadani(const TDatModule& dm, const QString& pathSave);

protected:
    TWorkerThread* CreateWorker() override;

private:
    TDatModule& m_dm;
    QString fPathSave;
    QStringList fData;
    QString fItem;
    QString fErrorMessage;
    qint64 fTotalSize = 0;
    qint64 fDownloadedSize = 0;
};
