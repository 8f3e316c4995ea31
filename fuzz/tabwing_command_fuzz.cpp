// What a tablet sends: a discovery datagram or a command, from any host on
// the network. Replies stay within 31 bytes; a start names an IP address or
// is not acted on.
#include "discovery/services/tabwing_protocol.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // The name can be any environment value: take it from the input too.
    const auto reply = tabwing::discoveryReply(bytes, "10.0.0.2", bytes);
    if (reply && reply->size() > tabwing::kMaxReplyBytes)
        std::abort();
    const tabwing::Command command = tabwing::parseCommand(bytes);
    if (command.kind == tabwing::Command::None && !command.address.isEmpty())
        std::abort();
    (void)tabwing::isIpAddress(command.address);
    return 0;
}
