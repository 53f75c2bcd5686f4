#pragma once
// Builds the diagnostic package on a worker thread, so that hashing the
// program and packing the logs never stall the window.
#include "core/Worker.h"
#include "diagnostics/DiagPackage.h"

#include <QMetaType>

class TDatModule;

namespace kres::diag {

struct TDiagBuildRequest
{
    int Mode = drLast7d;
    TDiagContextOptions Options;
    QString SchemaId = QString::fromLatin1(kDiagSchemaId);
    QString OutputFolder;
    QList<QByteArray> Secrets;
};

class TDiagBuildThread : public TWorkerThread
{
    Q_OBJECT
public:
    // Reads the folders, the user and the settings of `dm`; copies the rest.
    TDiagBuildThread(const TDatModule& dm, const TDiagBuildRequest& request, QObject* parent = nullptr);

Q_SIGNALS:
    void PackageBuilt(const kres::diag::TDiagMetaInput& meta, const kres::diag::TDiagPackage& package);
    void PackageFailed(const QString& message);

protected:
    void Execute() override;

private:
    const TDatModule& m_dm;
    const TDiagBuildRequest m_request;
};

class TDiagBuild : public TWorkerOwner
{
    Q_OBJECT
public:
    explicit TDiagBuild(const TDatModule& dm, QObject* parent = nullptr);
    ~TDiagBuild() override;
    void SetRequest(const TDiagBuildRequest& request) { m_request = request; }

Q_SIGNALS:
    void PackageBuilt(const kres::diag::TDiagMetaInput& meta, const kres::diag::TDiagPackage& package);
    void PackageFailed(const QString& message);

protected:
    TWorkerThread* CreateWorker() override;

private:
    const TDatModule& m_dm;
    TDiagBuildRequest m_request;
};

} // namespace kres::diag

Q_DECLARE_METATYPE(kres::diag::TDiagMetaInput)
Q_DECLARE_METATYPE(kres::diag::TDiagPackage)
