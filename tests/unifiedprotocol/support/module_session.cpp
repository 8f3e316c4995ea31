/*
 * Runs a session pair at one chosen protocol version and shows tests the packets each end wrote
 * after a marked point. The constructor connects the pair and sets the first mark, and
 * createModules() then adds the two roles. clientSent() and serverSent() cut the written bytes at
 * the mark and split the rest into packets.
 */
#include "unifiedprotocol/support/module_session.h"

#include "unifiedprotocol/engine/byte_order.h"

namespace unifiedprotocol::test {

std::vector<WrittenPacket> splitPackets(const std::string& bytes)
{
    std::vector<WrittenPacket> packets;
    size_t at = 0;
    // A packet is a 16-byte header, then text, then binary. The big-endian lengths stand at
    // offsets 2 and 6; with text 20 and binary 5 the next packet starts 41 bytes on.
    while (bytes.size() - at >= 16) {
        const auto* header = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        const size_t text = readUInt32BE(header + 2);
        const size_t binary = readUInt32BE(header + 6);
        // An incomplete packet at the end is left out. The loop condition keeps this subtraction
        // from wrapping.
        if (bytes.size() - at - 16 < text + binary)
            break;
        packets.push_back({bytes.substr(at + 16, text), bytes.substr(at + 16 + text, binary)});
        at += 16 + text + binary;
    }
    return packets;
}

ModuleSession::ModuleSession(Version version)
{
    const std::string text = versionToString(version);
    // Set before establish(), so the connect answer lists this version alone.
    pair.serverListener.answerVersions = {text};
    pair.establish();
    // The server agrees the version it answered with.
    pair.server->setNegotiatedVersion(version);
    mark();
}

void ModuleSession::createModules(ModuleType type)
{
    pair.client->createOptionalModule(type, ROLE_CLIENT);
    pair.server->createOptionalModule(type, ROLE_SERVER);
}

std::vector<WrittenPacket> ModuleSession::clientSent() const
{
    return splitPackets(pair.clientEnd->written().substr(clientMark_));
}

std::vector<WrittenPacket> ModuleSession::serverSent() const
{
    return splitPackets(pair.serverEnd->written().substr(serverMark_));
}

std::string ModuleSession::lastClientText() const
{
    auto packets = clientSent();
    return packets.empty() ? std::string() : packets.back().text;
}

std::string ModuleSession::lastServerText() const
{
    auto packets = serverSent();
    return packets.empty() ? std::string() : packets.back().text;
}

void ModuleSession::mark()
{
    // Only the start positions move; the ends keep their full history. Marks fall between packets,
    // as splitPackets() needs.
    clientMark_ = pair.clientEnd->written().size();
    serverMark_ = pair.serverEnd->written().size();
}

} // namespace unifiedprotocol::test
