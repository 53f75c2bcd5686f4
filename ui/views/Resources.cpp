#include "ui/views/Resources.h"

#include <QPixmap>
#include <QtGlobal>

static void initUiResources()
{
    Q_INIT_RESOURCE(ui);
}

namespace kres::ui {

void InitResources()
{
    static const bool once = (initUiResources(), true);
    Q_UNUSED(once);
}

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 256})
        icon.addPixmap(QPixmap(QStringLiteral(":/kres/ui/kresvolin_%1.png").arg(size)));
    return icon;
}

} // namespace kres::ui
