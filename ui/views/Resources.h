#pragma once
// The views' resources (icon, change log) live in a static library; the
// views register them before first use.
namespace kres::ui {
void InitResources();
} // namespace kres::ui
