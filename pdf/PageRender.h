#pragma once
// Renders page 1 of a PDF into a picture away from the user interface
// thread, one render at a time. A request made while one runs waits; a newer
// request replaces a waiting one, so only the last choice is shown.
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QThread;

class TPageRender : public QObject
{
    Q_OBJECT
public:
    explicit TPageRender(QObject* parent = nullptr);
    // Waits for a render in progress; pages are bounded, so this is short.
    ~TPageRender() override;

    // Renders `pdf` to `outputFile` with `device` at `dpi` (RenderFirstPage)
    // and loads the picture; the file is deleted once it is loaded.
    void Start(const QString& pdf, const QString& outputFile, const QString& device, int dpi);
    bool Busy() const { return m_thread != nullptr; }

Q_SIGNALS:
    // `code` is RenderFirstPage's result; `page` is null unless it was 0 and
    // the picture could be read.
    void Finished(const QString& pdf, int code, const QImage& page);

private:
    struct Request
    {
        QString pdf;
        QString outputFile;
        QString device;
        int dpi = 0;
    };
    struct Result
    {
        int code = 0;
        QImage page;
    };
    void Run(const Request& r);
    void OnThreadFinished();

    QThread* m_thread = nullptr;
    Request m_running;
    std::shared_ptr<Result> m_result;
    std::unique_ptr<Request> m_waiting;
};
