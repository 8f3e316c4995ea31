#pragma once
// A connected client/server session pair with optional modules made at a
// chosen protocol version on both ends, and a reader for the packets each end
// has written, for tests of the feature modules.
#include "unifiedprotocol/engine/module_type.h"
#include "unifiedprotocol/engine/version.h"
#include "unifiedprotocol/support/session_pair.h"

#include <string>
#include <vector>

namespace unifiedprotocol::test {

// One control-channel packet as written: the JSON text and the binary part.
struct WrittenPacket {
    std::string text;
    std::string binary;
};

// Splits a stream of written bytes into its packets (keep-alives included,
// with empty text).
std::vector<WrittenPacket> splitPackets(const std::string& bytes);

class ModuleSession {
public:
    explicit ModuleSession(Version version = Version(1, 1));

    // Makes the module of this type on the client (client role) and the
    // server (server role) end; either may come back null for an unsupported
    // version.
    void createModules(ModuleType type);
    template <typename T> T* clientModule(ModuleType type)
    {
        return dynamic_cast<T*>(pair.client->getOptionalModule(type, ROLE_CLIENT));
    }
    template <typename T> T* serverModule(ModuleType type)
    {
        return dynamic_cast<T*>(pair.server->getOptionalModule(type, ROLE_SERVER));
    }

    // Packets written since the last mark (or since the session connected).
    std::vector<WrittenPacket> clientSent() const;
    std::vector<WrittenPacket> serverSent() const;
    // Texts of those packets; the last one, or "" when none.
    std::string lastClientText() const;
    std::string lastServerText() const;
    void mark();

    size_t pump() { return pair.pump(); }

    SessionPair pair;

private:
    size_t clientMark_ = 0;
    size_t serverMark_ = 0;
};

} // namespace unifiedprotocol::test
