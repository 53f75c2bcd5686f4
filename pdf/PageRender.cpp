/*
 * Runs RenderFirstPage and then loads the image on a worker thread made by QThread::create, with
 * only one worker at a time. Start runs a request at once when idle; otherwise it stores the
 * request as the waiting one. OnThreadFinished is queued back to this object's thread, deletes the
 * worker, and either runs the waiting request or emits Finished.
 */
#include "pdf/PageRender.h"

#include "pdf/GsRender.h"

#include <QFile>
#include <QImageReader>
#include <QThread>

TPageRender::TPageRender(QObject* parent) : QObject(parent) {}

TPageRender::~TPageRender()
{
    // Dropping the waiting request and the connection first keeps OnThreadFinished from starting
    // another worker during destruction.
    m_waiting.reset();
    if (m_thread) {
        m_thread->disconnect(this);
        m_thread->wait();
        delete m_thread;
    }
}

void TPageRender::Start(const QString& pdf, const QString& outputFile, const QString& device, int dpi)
{
    Request r{pdf, outputFile, device, dpi};
    if (m_thread) {
        m_waiting = std::make_unique<Request>(r);
        return;
    }
    Run(r);
}

void TPageRender::Run(const Request& r)
{
    m_running = r;
    auto result = std::make_shared<Result>();
    m_result = result;
    m_thread = QThread::create([r, result] {
        result->code = RenderFirstPage(r.pdf, r.outputFile, QString(), r.device, r.dpi);
        if (result->code == gsOk) {
            QImageReader reader(r.outputFile);
            reader.setAutoTransform(false);
            result->page = reader.read();
        }
        // The picture lives on in memory; the file would only pile up.
        QFile::remove(r.outputFile);
    });
    connect(m_thread, &QThread::finished, this, &TPageRender::OnThreadFinished, Qt::QueuedConnection);
    m_thread->start();
}

void TPageRender::OnThreadFinished()
{
    QThread* done = m_thread;
    m_thread = nullptr;
    done->wait();
    delete done;
    const Request finished = m_running;
    // Taken before Run, which replaces m_result; a superseded result is dropped without being
    // emitted.
    const std::shared_ptr<Result> result = std::move(m_result);
    if (m_waiting) {
        // A newer choice supersedes this picture.
        const Request next = *m_waiting;
        m_waiting.reset();
        Run(next);
        return;
    }
    Q_EMIT Finished(finished.pdf, result->code, result->page);
}
