#pragma once
// The user interface's compiled-in resources: "/desktop/qml", "/desktop/images",
// "/desktop/i18n" and "/desktop/eula". A static library's resources are
// registered only when something refers to them, so the program calls this
// once before loading "qrc:/desktop/qml/main.qml".
namespace lumacast::ui {
void initResources();
}  // namespace lumacast::ui
