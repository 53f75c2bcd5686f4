#pragma once
// "Informace o zásilce v poštovní přepravě": the tracking record of one parcel
// fetched in the background and shown as a page.
#include <QByteArray>
#include <QDialog>
#include <QUrl>

class TBusyIndicator;
class TDatModule;
class THtmlView;
class TParcelHistoryDownload;

class TStavZasilky : public QDialog
{
    Q_OBJECT
public:
    explicit TStavZasilky(TDatModule& dm, QWidget* parent = nullptr);
    ~TStavZasilky() override;

    // Shows the tracking record of `rrNumber` modally (the overviews' entry;
    // they check the login and the connection first).
    static void Execute(TDatModule& dm, const QString& rrNumber, QWidget* parent = nullptr);

    // Posting number of the parcel; set before showing.
    const QString& RRNumber() const { return FRRNumber; }
    void SetRRNumber(const QString& v) { FRRNumber = v; }
    bool ViewState() const { return fViewState; }

    // Builds the page from the tracking answer and shows it, unless a page has
    // been shown already.
    void ViewBrowser(const QByteArray& aData);
    // Shows a page built from a tracking answer, unless one has been shown already.
    void ShowPage(const QString& page);

    // Tracking server of the options (element "parcel_history_url"), or the default.
    static QString TrackingHost(const TDatModule& dm);

    THtmlView* Browser() const { return WebBrowser1; }
    TBusyIndicator* Indicator() const { return ActivityIndicator1; }
    bool Downloading() const;

Q_SIGNALS:
    // The error box is about to be shown (tests close it).
    void DownloadFailed(const QString& message);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void startDownload();
    void onFailed(const QString& message);

    TDatModule& m_dm;
    THtmlView* WebBrowser1;
    TBusyIndicator* ActivityIndicator1;
    TParcelHistoryDownload* m_download;
    QString FRRNumber;
    bool fViewState = false;
    // The activation that follows our own error box does not start another
    // attempt; the user would otherwise be caught in a loop of error boxes.
    bool m_skipActivation = false;
};
