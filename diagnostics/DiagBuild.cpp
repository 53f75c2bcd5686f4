/*
 * Runs CollectMetaInput and BuildDiagPackage on a worker thread and passes the outcome out through
 * the owner's signals. CreateWorker copies the owner's current request into each new worker, so
 * SetRequest must come before the worker starts. The worker holds a reference to the application
 * data, which is why the owner's destructor waits for it.
 */
#include "diagnostics/DiagBuild.h"

#include "diagnostics/StackTrace.h"

namespace kres::diag {

TDiagBuildThread::TDiagBuildThread(const TDatModule& dm, const TDiagBuildRequest& request, QObject* parent)
    : TWorkerThread(parent), m_dm(dm), m_request(request)
{
}

void TDiagBuildThread::Execute()
{
    SetState(dtsProcess);
    try {
        const TDiagMetaInput meta = CollectMetaInput(m_dm);
        const TDiagPackage package =
            BuildDiagPackage(meta, m_request.Mode, m_request.Options, m_request.SchemaId,
                             m_request.OutputFolder, m_request.Secrets);
        Q_EMIT PackageBuilt(meta, package);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        // TDiagError messages are written for the user and pass unchanged; any other exception
        // gets its class name from ExceptionClassName and a colon in front of its text.
        Q_EMIT PackageFailed(
            dynamic_cast<const TDiagError*>(&e) ? text : ExceptionClassName(e) + QStringLiteral(": ") + text);
    }
}

TDiagBuild::TDiagBuild(const TDatModule& dm, QObject* parent) : TWorkerOwner(parent), m_dm(dm)
{
    // Registration lets the two types travel in queued signals from the worker thread to the
    // owner's thread.
    qRegisterMetaType<kres::diag::TDiagMetaInput>();
    qRegisterMetaType<kres::diag::TDiagPackage>();
}

TDiagBuild::~TDiagBuild()
{
    // The worker reads the application data until it ends.
    Wait();
}

TWorkerThread* TDiagBuild::CreateWorker()
{
    auto* t = new TDiagBuildThread(m_dm, m_request);
    // Both connections are made before the worker is returned, so no result can be emitted before
    // anyone listens.
    connect(t, &TDiagBuildThread::PackageBuilt, this, &TDiagBuild::PackageBuilt);
    connect(t, &TDiagBuildThread::PackageFailed, this, &TDiagBuild::PackageFailed);
    return t;
}

} // namespace kres::diag
