#include "app/items/ui_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the resource's registration function at the
// place of use, so it must be used outside any namespace.
static void initDesktopResources() { Q_INIT_RESOURCE(desktop); }

namespace lumacast::ui {
void initResources() { initDesktopResources(); }
}  // namespace lumacast::ui
