/*
 * Report module kept once per owner. Of finds the owner's direct child or creates one. Preview
 * opens the dialog modally, or hands it to a test hook. ChooseFile proposes a path in the last
 * folder used and remembers the folder of each path chosen.
 */
#include "reports/views/TiskReport.h"

#include "reports/ReportPainter.h"
#include "reports/views/ReportPreview.h"
#include "ui/views/FileDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>

using namespace kres::reports;

TTiskReport& TTiskReport::Of(QObject* owner)
{
    // Only direct children are searched, and a new module is parented to owner, which then owns
    // it; owner must not be null.
    if (auto* r = owner->findChild<TTiskReport*>(QString(), Qt::FindDirectChildrenOnly))
        return *r;
    return *new TTiskReport(owner);
}

TTiskReport::TTiskReport(QObject* parent) : QObject(parent), m_saveFolder(QDir::homePath())
{
    setObjectName(QStringLiteral("TiskReport"));
}

void TTiskReport::Preview(const TReportDocument& doc, QWidget* parent)
{
    auto* dlg = new TReportPreview(*this, doc, parent);
    // The dialog deletes itself on close in both the modal and the hooked path.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    // With a hook set, the dialog is shown without a modal loop and Preview returns as soon as the
    // hook returns.
    if (m_previewHook) {
        dlg->show();
        m_previewHook(*dlg);
        return;
    }
    dlg->exec();
}

bool TTiskReport::Print(const TReportDocument& doc, QPrinter& printer)
{
    // Succeeds when at least one page was painted; 0 means painting could not start.
    return PaintReport(doc, printer) > 0;
}

QString TTiskReport::ChooseFile(QWidget* parent, const QString& caption, const QString& proposedName,
                                const QString& filter)
{
    // The proposed name is placed in the remembered folder.
    const QString proposed = QDir(m_saveFolder).filePath(proposedName);
    const QString path = m_chooser ? m_chooser(caption, proposed, filter)
                                   : TFileDialogs::GetSaveFileName(parent, caption, proposed, filter);
    // A cancelled choice (empty path) leaves the folder as it was.
    if (!path.isEmpty())
        m_saveFolder = QFileInfo(path).absolutePath();
    return path;
}
