#pragma once
// Base of modules known by name rather than by a ModuleType (the base unit).
// Their creator owns them; the Protocol only routes to them.
#include "unifiedprotocol/engine/module.h"

namespace unifiedprotocol {

class ExtensionModule : public Module {
public:
    ExtensionModule(Platform* platform, Protocol* protocol, int32_t extensionNumber)
        : Module(platform, protocol), extensionNumber_(extensionNumber)
    {
    }
    ~ExtensionModule() override = default;

    int32_t getExtensionNumber() const { return extensionNumber_; }

private:
    int32_t extensionNumber_;
};

} // namespace unifiedprotocol
