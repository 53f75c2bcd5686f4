#pragma once
// The views' resources (icon, change log) live in a static library; the
// program and the views register them before first use.
#include <QIcon>

namespace kres::ui {
void InitResources();
// The program's icon from the PNG sizes rendered at build time: loading it
// needs no image or icon-engine plugin.
QIcon AppIcon();
} // namespace kres::ui
