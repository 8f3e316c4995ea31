/*
 * Builds one JSON-RPC notification from fixed version strings and the room name, hands it to the
 * protocol, and turns a library Exception into a false return.
 */
#include "base_unit_role.h"

#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace peers {

using namespace unifiedprotocol;

bool BaseUnitRole::announce()
{
    namespace M = VantaboardNames::Member;
    JsonRpcMessage notification;
    notification.setType(JSONRPC_NOTIFICATION);
    notification.setMethod(VantaboardNames::Method::baseUnitNotification);
    Json::Value params(Json::objectValue);
    params[M::baseUnitVersion] = "2.4.0";
    params[M::clientVersion] = "2.4.0";
    params[M::buttonFirmwareVersion] = "1.7";
    params[M::roomName] = kRoomName;
    notification.setParams(params);
    try {
        protocol_->sendResponseMessage(notification);
    } catch (const Exception&) {
        // Only the library's Exception ends here; an exception of an unrelated type would still
        // reach the caller.
        return false;
    }
    return true;
}

} // namespace peers
