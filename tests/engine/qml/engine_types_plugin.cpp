// The engine's QML types as a plugin, so that qmltestrunner (which knows no
// types of ours) imports them the way the application registers them. One
// build of this file serves one import name (ENGINE_QML_URI).
#include <QQmlExtensionPlugin>
#include <QtQml>

#include "engine/client_info.h"
#include "engine/device.h"
#include "engine/result_codes.h"

class EngineTypesPlugin : public QQmlExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

 public:
  void registerTypes(const char* uri) override {
    registerEngineMetaTypes();
    if (qstrcmp(uri, "ClientInfo") == 0) qmlRegisterType<ClientInfo>(uri, 1, 0, "ClientInfo");
    if (qstrcmp(uri, "Device") == 0) qmlRegisterType<Device>(uri, 1, 0, "Device");
  }
};

#include "engine_types_plugin.moc"
