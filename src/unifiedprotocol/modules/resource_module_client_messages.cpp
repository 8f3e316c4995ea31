/*
 * Sends removal requests, sets the sender's limits and works through what the peer sends back.
 * Replies enter through handleResponse and are sorted by method, while notifications enter through
 * handleMessage. An accepted segment takes its upload out of addQueue_ and either starts the next
 * segment or, with nothing remaining, puts the id into added_. A notification can also end things
 * from the peer's side: a failed addition clears the id out of addQueue_ and pending_, a plain
 * removal clears it out of added_. The timer check runs after changes to the queues, so that
 * pacing stops once there is nothing left to send.
 */
#include "unifiedprotocol/modules/resource_module_client.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <algorithm>
#include <vector>

namespace unifiedprotocol {

namespace {
constexpr ModuleType kModule = MODULE_RESOURCE;
// Compared with the reason of a resourceRemovedNotification. The server role sends the same text,
// so both sides have to change together.
constexpr const char* kAdditionFailed = "resourceAdditionFailed";
} // namespace

// ---------------------------------------------------------------------------
// Removing resources

void ResourceModuleClient::removeResource(const std::string& resourceID, void* context)
{
    validateEventListener("removeResource");
    if (resourceID.empty()) {
        platform_->log(LOG_ERROR, "[ResourceModuleClient: removeResource]: resourceID must be set");
        throw ParameterNotConfiguredError(kModule, ResourceNames::Member::resourceID, UP_LOCATION);
    }
    // An id counts as known when it is added, awaiting a reply or still pending, so an upload can
    // be called off before it is complete. The request is refused just when all three lookups
    // fail.
    if (added_.count(resourceID) == 0 && awaiting_.count(resourceID) == 0 && !isResourceInPendingQueue(resourceID)) {
        platform_->log(
            LOG_INFO, "[ResourceModuleClient: removeResource] resourceID = %s not added", resourceID.c_str());
        throw InvalidParameterError(kModule, ResourceNames::Member::resourceID, resourceID, UP_LOCATION);
    }
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ResourceNames::Method::removeResource);
    Json::Value params(Json::objectValue);
    params[ResourceNames::Member::resourceID] = resourceID;
    message.setParams(std::move(params));
    try {
        // The context travels with the request and returns in handleRemoveResourceReply. No binary
        // part is attached, hence the null pointer and the length 0.
        const JsonRpcID id = protocol_->sendRequestMessage(message, this, context, nullptr, 0);
        // Recorded after the send, because the id exists only once the protocol has returned it; a
        // send that throws leaves no entry. The resource stays in added_ until the peer's removal
        // notification arrives.
        removeRequests_[id] = resourceID;
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ResourceModuleClient: removeResource] %s", e.getText().c_str());
        // Transport errors are turned into the module's own error type, so callers need not catch
        // JsonRpcException.
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// Looks at added_ alone. With uploads pending or in flight but none finished, it throws instead of
// sending. added_ is left as it is here and emptied when the peer answers OK.
void ResourceModuleClient::removeAllResources(void* context)
{
    validateEventListener("removeAllResources");
    if (added_.empty()) {
        platform_->log(LOG_ERROR, "[ResourceModuleClient: removeResource]: resourceID must be set");
        throw ParameterNotConfiguredError(kModule, ResourceNames::Member::resourceID, UP_LOCATION);
    }
    JsonRpcMessage message;
    message.setType(JSONRPC_REQUEST);
    message.setMethod(ResourceNames::Method::removeAllResources);
    try {
        protocol_->sendRequestMessage(message, this, context, nullptr, 0);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ResourceModuleClient: removeAllResources] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// Accepts 0 up to the smaller of the bandwidth limit and kMaxSegmentSize. With the default limit
// of 2097152, a size of 1500000 passes the first check and fails the second, whose bound is
// 1048576. The value 0 is valid and means that nothing can be sent any more.
void ResourceModuleClient::setSenderMaxSegmentSize(uint32_t maxSegmentSize)
{
    // A segment larger than the budget of one period would not fit into any period.
    if (maxSegmentSize > bandwidthLimit_) {
        platform_->log(LOG_ERROR,
            "[ResourceModuleClient::setSenderMaxSegmentSize]:maxSegmentSize supported is "
            "%u Bytes",
            kMaxSegmentSize);
        throw InvalidParameterError(
            kModule, "maxSegmentSize", "maxSegmentSize is greater than max bandwidth per second", UP_LOCATION);
    }
    if (maxSegmentSize > kMaxSegmentSize) {
        platform_->log(LOG_ERROR,
            "[ResourceModuleClient::setSenderMaxSegmentSize]:maxSegmentSize supported is "
            "%u Bytes",
            kMaxSegmentSize);
        throw InvalidParameterError(kModule, "maxSegmentSize", std::to_string(maxSegmentSize), UP_LOCATION);
    }
    // Stored before the cleanup below, which reads the new value to decide whether anything has to
    // go.
    senderMaxSegmentSize_ = maxSegmentSize;
    if (!addQueue_.empty() || !pending_.empty())
        removeUnsendableResources();
}

// Acts just on a segment size of 0; with any other value the queued uploads can go on. It asks the
// peer to remove each one and leaves the queues themselves alone.
void ResourceModuleClient::removeUnsendableResources()
{
    if (senderMaxSegmentSize_ != 0)
        return;
    // The ids are copied first, so that the queues are not being walked while removeResource
    // sends. An id shared by two uploads is listed twice and gets two requests.
    std::vector<std::string> ids;
    for (const auto& entry : addQueue_)
        ids.push_back(entry.second->resourceID);
    for (const auto& resource : pending_)
        ids.push_back(resource->resourceID);
    // With a null context the listener cannot tell these replies by their context.
    for (const std::string& id : ids)
        removeResource(id, nullptr);
}

// Counterpart of the check in setSenderMaxSegmentSize: the budget may equal the segment size but
// not fall below it. With segments of 1000 bytes, 1000 is accepted and 999 throws. Bytes already
// counted in the running period stay counted.
void ResourceModuleClient::setBandwidthLimit(uint32_t bandwidthLimit)
{
    if (bandwidthLimit < segmentSize()) {
        platform_->log(LOG_WARNING,
            "[ResourceModuleClient: setBandwidthLimit] bandwidth limit should be "
            "greater than segment size");
        throw InvalidParameterError(kModule, "bandwidthLimit", "is less than segment size", UP_LOCATION);
    }
    bandwidthLimit_ = bandwidthLimit;
}

// True for finished uploads only. An id that is pending or in flight gives false, although
// removeResource would accept it.
bool ResourceModuleClient::doesResourceIDExist(const std::string& resourceID)
{
    if (added_.count(resourceID) != 0)
        return true;
    platform_->log(
        1, "[ResourceModuleClient::doesResourceIDExist]: resourceID <<%s>> does not exist", resourceID.c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Replies

void ResourceModuleClient::handleResponse(std::string method, const JsonRpcMessage& reply, void* context)
{
    // A reply whose JSON has the wrong type is logged and dropped here. Other exceptions,
    // including those a listener throws, pass through to the caller, and a method that matches
    // none of the three is ignored.
    try {
        if (method == ResourceNames::Method::addResource) {
            handleAddResourceReply(reply, context);
        } else if (method == ResourceNames::Method::removeResource) {
            handleRemoveResourceReply(reply, context);
        } else if (method == ResourceNames::Method::removeAllResources) {
            handleRemoveAllResourcesReply(reply, context);
        }
    } catch (const Json::LogicError& e) {
        platform_->log(LOG_ERROR, "[ResourceModuleClient: handleResponse]: error in response parsing = %s", e.what());
    }
}

// Runs once for each segment's reply, not once for each resource. If 1500 bytes remain after an
// accepted segment, the next one is sent and the listener hears nothing; if 0 remain, the resource
// is complete and is reported.
void ResourceModuleClient::handleAddResourceReply(const JsonRpcMessage& reply, void* context)
{
    // A missing entry is expected when a failed-addition notification has already dropped the
    // upload and its last reply comes in late. The listener gets no event for it from here.
    auto it = addQueue_.find(reply.getId());
    if (it == addQueue_.end()) {
        platform_->log(LOG_INFO,
            "[ResourceModuleClient::handleAddResourceReply] Resource is not present in "
            "_addResourceQueue");
        stopTimerWhenIdle();
        return;
    }
    // Ownership has to leave the map before the erase, which would otherwise free the resource
    // that is still needed below.
    std::unique_ptr<Resource> resource = std::move(it->second);
    addQueue_.erase(it);
    awaitingErase(resource->resourceID);
    if (reply.getType() != JSONRPC_ERROR) {
        if (resource->remaining > 0) {
            sendNextSegmentOrReport(std::move(resource));
            stopTimerWhenIdle();
            return;
        }
        // Entered before the listener is called, so that the listener can already remove the
        // resource from inside its event.
        added_.insert(resource->resourceID);
        AddResourceReply added;
        added.resourceID = resource->resourceID;
        // Copied out because the reset below frees the resource that holds it. Freeing comes
        // before the event, so the listener runs with the upload's memory already released.
        void* ownContext = resource->context;
        resource.reset();
        if (listener_ != nullptr) {
            listener_->resourceAddedEvent(added, ownContext);
        } else {
            platform_->log(LOG_ERROR, "[ResourceModuleClient::handleAddResourceReply]: _eventListener not set");
        }
    } else {
        AddResourceReply failed;
        // One refused segment ends the whole upload: the remaining bytes are not sent and the id
        // does not enter added_.
        parseErrorObject(reply, failed);
        resource.reset();
        if (listener_ != nullptr) {
            listener_->resourceAddedEvent(failed, context);
        } else {
            platform_->log(LOG_ERROR, "[ResourceModuleClient::handleAddResourceReply]: _eventListener not set");
        }
    }
    // Checked after the listener has run, since its event may have started another upload that
    // needs the timer.
    stopTimerWhenIdle();
}

// Leaves error untouched when the result is exactly "OK". An error reply is parsed into it, and a
// result of another type or text, such as "ok", sets received and the message "NotOk".
void ResourceModuleClient::readOkReply(const JsonRpcMessage& reply, ErrorParams& error, const char* operation)
{
    if (reply.getType() == JSONRPC_ERROR) {
        parseErrorObject(reply, error);
        return;
    }
    const Json::Value& result = reply.getResult();
    if (!result.isString()) {
        platform_->log(LOG_ERROR, "[ResourceModuleClient: %s]: Invalid response", operation);
    }
    // The type is tested again before asString, because an object or array would make asString
    // throw. A result that is not a string therefore writes both log lines.
    if (!(result.isString() && result.asString() == "OK")) {
        platform_->log(LOG_ERROR, "[ResourceModuleClient: %s]: Invalid response : NotOK", operation);
        error.received = true;
        error.message = "NotOk";
    }
}

void ResourceModuleClient::handleRemoveResourceReply(const JsonRpcMessage& reply, void* context)
{
    // Dropped first, so that the entry goes whatever the answer says and whether or not a listener
    // is set.
    removeRequests_.erase(reply.getId());
    validateEventListener("handleRemoveResourceReply");
    ErrorParams error;
    readOkReply(reply, error, "handleRemoveResourceReply");
    // Always delivered, also while other uploads are in flight: a held-back
    // reply would leave its caller waiting for an answer that never comes.
    listener_->removeResourceReplyEvent(error, context);
}

void ResourceModuleClient::handleRemoveAllResourcesReply(const JsonRpcMessage& reply, void* context)
{
    ErrorParams error;
    readOkReply(reply, error, "handleRemoveAllResourcesReply");
    // After an error the ids are kept, so the request can be repeated; removeAllResources refuses
    // to send when added_ is empty.
    if (!error.received)
        added_.clear();
    validateEventListener("handleRemoveAllResourcesReply");
    listener_->removeAllResourcesReplyEvent(error, context);
}

// ---------------------------------------------------------------------------
// Messages from the server role

void ResourceModuleClient::handleMessage(const JsonRpcMessage& message)
{
    handleMessage(message, nullptr, 0);
}

// The binary part is ignored, as the handlers read nothing but the JSON. Results and errors are
// not expected on this path, since handleResponse takes them.
void ResourceModuleClient::handleMessage(const JsonRpcMessage& message, const uint8_t*, uint32_t)
{
    switch (message.getType()) {
    case JSONRPC_REQUEST: handleRequest(message); break;
    case JSONRPC_NOTIFICATION: handleNotification(message); break;
    default: platform_->log(LOG_INFO, "[ResourceModule: handleMessage]: Invalid MessageType Received"); break;
    }
}

// Logged only; the peer gets no answer to its request.
void ResourceModuleClient::handleRequest(const JsonRpcMessage&)
{
    platform_->log(LOG_INFO,
        "[ResourceModule: handleRequest]: Request Message is not valid for Resource "
        "Client");
}

void ResourceModuleClient::handleNotification(const JsonRpcMessage& notification)
{
    try {
        const std::string& method = notification.getMethod();
        if (method == ResourceNames::Method::resourcesNotification) {
            handleResourcesNotification(notification);
        } else if (method == ResourceNames::Method::resourceRemovedNotification) {
            // The peer uses one method for two events, and the reason tells them apart: a failed
            // addition cancels an upload, anything else forgets a finished resource.
            if (getReason(notification) == kAdditionFailed) {
                handleResourceAdditionFailedNotification(notification);
            } else {
                handleResourceRemovedNotification(notification);
            }
        }
    } catch (const Json::LogicError& e) {
        platform_->log(
            LOG_ERROR, "[ResourceModuleClient: handleNotification]: error in notification parsing = %s", e.what());
    }
}

// A missing or null reason gives an empty string, which leads to the plain removal path. An object
// or array makes asString throw, and handleNotification then drops the notification.
std::string ResourceModuleClient::getReason(const JsonRpcMessage& notification)
{
    const Json::Value& params = notification.getParams();
    if (params.isMember(ResourceNames::Member::reason) && !params[ResourceNames::Member::reason].isNull()) {
        return params[ResourceNames::Member::reason].asString(); // numbers and booleans as text
    }
    return std::string();
}

// Collects into a local copy and stores it once every check has passed, so a malformed
// notification leaves the earlier limits in force.
void ResourceModuleClient::handleResourcesNotification(const JsonRpcMessage& notification)
{
    const Json::Value& params = notification.getParams();
    ResourceBufferingParameters limits;
    // isUInt refuses negative numbers, fractions, text and values above 4294967295, so the asUInt
    // below cannot throw.
    if (!params.isMember(ResourceNames::Member::maxSizeTotal) ||
        !params[ResourceNames::Member::maxSizeTotal].isUInt()) {
        platform_->log(LOG_ERROR, "[ResourceModuleClient::handleResourcesNotification]: Invalid maxSizeTotal");
        return;
    }
    limits.maxSizeTotal = params[ResourceNames::Member::maxSizeTotal].asUInt();
    if (!params.isMember(ResourceNames::Member::maxSizeSegment) ||
        !params[ResourceNames::Member::maxSizeSegment].isUInt()) {
        platform_->log(LOG_ERROR, "[ResourceModuleClient::handleResourcesNotification]: Invalid maxSizeSegment");
        return;
    }
    limits.maxSizeSegment = params[ResourceNames::Member::maxSizeSegment].asUInt();
    if (!params.isMember(ResourceNames::Member::supportedMimeTypes)) {
        platform_->log(LOG_ERROR,
            "[ResourceModuleClient::handleResourcesNotification]: Invalid "
            "supportedMimeTypes");
        return;
    }
    const Json::Value& types = params[ResourceNames::Member::supportedMimeTypes];
    // One type may come as a bare string instead of an array. A value of any other kind is let
    // through and leaves the set empty.
    if (types.isString()) {
        limits.supportedMimeTypes.insert(stringToMimeType(types.asString()));
    } else if (types.isArray()) {
        for (const Json::Value& type : types) {
            // One element of the wrong type rejects the whole notification, not just that element.
            if (!type.isString()) {
                platform_->log(LOG_WARNING,
                    "[ResourceModuleClient::handleResourcesNotification]: supportedMimeTypes "
                    "should be required type");
                return;
            }
            limits.supportedMimeTypes.insert(stringToMimeType(type.asString()));
        }
    }
    // Replaces the limits as a whole; types from an earlier notification are not merged in.
    remote_ = limits;
    validateEventListener("handleResourcesNotification");
    listener_->resourcesNotificationEvent(remote_);
}

// Takes a single id or an array, and the set folds duplicates together. Elements that are not
// strings are skipped and the others still count.
void ResourceModuleClient::handleResourceRemovedNotification(const JsonRpcMessage& notification)
{
    const Json::Value& params = notification.getParams();
    std::set<std::string> ids;
    if (params.isMember(ResourceNames::Member::resourcesID)) {
        const Json::Value& value = params[ResourceNames::Member::resourcesID];
        if (value.isString()) {
            ids.insert(value.asString());
        } else if (value.isArray()) {
            for (const Json::Value& element : value) {
                if (element.isString()) {
                    ids.insert(element.asString());
                } else {
                    platform_->log(LOG_WARNING,
                        "[ResourceModuleClient: handleResourceRemovedNotification]: "
                        "resourceID should be string");
                }
            }
        }
    } else {
        platform_->log(LOG_ERROR,
            "[ResourceModuleClient: handleResourceRemovedNotification]: Invalid "
            "resource ID");
    }
    if (params.isMember(ResourceNames::Member::reason) && !params[ResourceNames::Member::reason].isString()) {
        platform_->log(LOG_WARNING,
            "[ResourceModuleClient: handleResourceRemovedNotification]: reason should be "
            "string");
    }
    // Erasing an id that is not in added_ does nothing. Uploads still in the queues are not
    // touched, and the listener is called even if the set is empty.
    for (const std::string& id : ids)
        added_.erase(id);
    validateEventListener("handleResourceRemovedNotification");
    listener_->resourceRemovedNotificationEvent(ids);
}

void ResourceModuleClient::handleResourceAdditionFailedNotification(const JsonRpcMessage& notification)
{
    const Json::Value& params = notification.getParams();
    if (!params.isMember(ResourceNames::Member::resourcesID)) {
        platform_->log(LOG_ERROR,
            "[ResourceModuleClient: handleResourceAdditionFailedNotification]: Invalid "
            "resource ID");
        return;
    }
    const Json::Value& value = params[ResourceNames::Member::resourcesID];
    std::set<std::string> ids;
    // A bare string is not accepted here, unlike in a plain removal. The listener is then still
    // called, with an empty set.
    if (!value.isArray()) {
        platform_->log(LOG_WARNING,
            "[ResourceModuleClient: handleResourceAdditionFailedNotification]: param "
            "should be array type");
    } else {
        for (const Json::Value& element : value) {
            if (!element.isString()) {
                platform_->log(LOG_WARNING,
                    "[ResourceModuleClient: handleResourceAdditionFailedNotification]: "
                    "resourceID should be string type");
                continue;
            }
            const std::string id = element.asString();
            ids.insert(id);
            // addQueue_ is keyed by request id, so the whole map is searched, and the search goes
            // on after a match because two uploads can share a resource id. erase returns the next
            // valid position, which is why the loop header has no increment.
            for (auto it = addQueue_.begin(); it != addQueue_.end();) {
                if (it->second->resourceID == id) {
                    awaitingErase(id);
                    it = addQueue_.erase(it);
                } else {
                    ++it;
                }
            }
            // Drops waiting uploads with this id as well and keeps the others in their order.
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                               [&](const std::unique_ptr<Resource>& r) { return r->resourceID == id; }),
                pending_.end());
        }
        stopTimerWhenIdle();
    }
    validateEventListener("handleResourceAdditionFailedNotification");
    // Reported through the same event as a plain removal, so the listener cannot tell the two
    // apart from the ids alone.
    listener_->resourceRemovedNotificationEvent(ids);
}

} // namespace unifiedprotocol
