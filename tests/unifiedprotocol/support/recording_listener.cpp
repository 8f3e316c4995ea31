/*
 * Turns protocol callbacks into a list of event names plus the latest arguments, and builds the
 * connect answers of a test server. While answerConnect is set, connect and media channel requests
 * are answered from inside their handlers, after the event is recorded. Resume requests are just
 * kept for the test to handle. count() and joined() query the list afterwards.
 */
#include "unifiedprotocol/support/recording_listener.h"

#include "unifiedprotocol/engine/vocabulary.h"

namespace unifiedprotocol::test {

void answerConnectRequest(const Protocol::IncomingConnectRequest& request, const std::vector<std::string>& versions,
                          const std::string& sessionId, bool useForMedia)
{
    namespace M = ProtocolNames::Member;
    JsonRpcMessage result;
    result.setType(JSONRPC_RESULT);
    result.setMethod(ProtocolNames::Method::connect);
    // JSON-RPC pairs a result with its request by id, so the request's own id must be sent back.
    result.setId(request.id);
    Json::Value params(Json::objectValue);
    Json::Value list(Json::arrayValue);
    for (const auto& version : versions)
        list.append(version);
    if (!versions.empty())
        params[M::supportedProtocols] = list;
    // An empty id leaves the member out instead of sending an empty string.
    if (!sessionId.empty())
        params[M::sessionID] = sessionId;
    params[M::vendor] = "Receiver vendor";
    params[M::productName] = "Receiver";
    // Left out rather than sent as false, so an ordinary connect answer has no such member.
    if (useForMedia)
        params[M::useForMedia] = true;
    result.setResult(params);
    request.protocol->sendResponseMessage(result);
}

void RecordingListener::channelConnectedEvent() { events.push_back("channelConnected"); }
void RecordingListener::channelDisconnectedEvent() { events.push_back("channelDisconnected"); }

void RecordingListener::connectRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest> request)
{
    events.push_back("connectRequest");
    // Stored before answering, so it is in place if the answer leads to further events. With
    // answerConnect off, a test can pass it to answerConnectRequest() later.
    lastRequest = request;
    if (answerConnect)
        answerConnectRequest(*request, answerVersions, answerSessionId);
}

void RecordingListener::resumeSessionRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest> request,
                                                  PacketChannel* channel)
{
    events.push_back("resumeSessionRequest");
    lastRequest = request;
    // Four handlers write lastChannel, so it shows the newest one only. The pointer is borrowed
    // and not deleted here.
    lastChannel = channel;
}

void RecordingListener::resumeSessionStartedEvent(PacketChannel* channel)
{
    events.push_back("resumeSessionStarted");
    lastChannel = channel;
}

void RecordingListener::resumeSessionClosedEvent() { events.push_back("resumeSessionClosed"); }

void RecordingListener::connectedEvent(ConnectReplyParams reply, void* context)
{
    events.push_back("connected");
    lastReply = reply;
    // Kept as a bare pointer for comparison with what the test passed in; it is not dereferenced.
    lastContext = context;
}

void RecordingListener::baseModuleCreatedEvent(BaseModule* module)
{
    events.push_back("baseModuleCreated");
    baseModule = module;
}

void RecordingListener::disconnectedEvent() { events.push_back("disconnected"); }

void RecordingListener::detachMediaChannelRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest> request,
                                                       PacketChannel* channel)
{
    events.push_back("detachMediaChannelRequest");
    lastRequest = request;
    lastChannel = channel;
    // Uses the same versions and session id as an ordinary connect, with the media flag added.
    if (answerConnect)
        answerConnectRequest(*request, answerVersions, answerSessionId, true);
}

void RecordingListener::detachedMediaChannelEvent(ConnectParams params, PacketChannel* channel)
{
    events.push_back("detachedMediaChannel");
    lastDetachedParams = params;
    lastChannel = channel;
}

size_t RecordingListener::count(const std::string& event) const
{
    // Names must match in full: counting "connected" does not include "channelConnected".
    size_t n = 0;
    for (const auto& e : events)
        if (e == event)
            ++n;
    return n;
}

std::string RecordingListener::joined() const
{
    std::string text;
    for (const auto& e : events) {
        // Puts commas between names only, as in "channelConnected,connected". No events give an
        // empty string.
        if (!text.empty())
            text += ',';
        text += e;
    }
    return text;
}

} // namespace unifiedprotocol::test
