/*
 * Registers the views' resource bundle once, on the first InitResources call only.
 */
#include "ui/views/Resources.h"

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

} // namespace kres::ui
