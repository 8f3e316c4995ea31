/*
 * Takes in resources that the peer uploads in segments, holds them to the announced limits and
 * answers requests to remove them. The first addResource request for an id goes through the checks
 * and the listener's decision in startResource, and later ones go to continueResource until no
 * bytes remain and finishResource completes the upload. receiving_ owns the resources still
 * arriving and received_ holds the ids of complete ones; resourceRemovedNotification takes ids out
 * of both. Removal requests for other resources are handed to the application, which answers when
 * it is ready and reports the removal separately.
 */
#include "unifiedprotocol/modules/resource_module_server.h"

#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/platform.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace unifiedprotocol {

namespace {

constexpr ModuleType kModule = MODULE_RESOURCE;
// The machine-readable reason in a removal notification, by which the client role recognises a
// failed upload. The text below goes into error replies instead.
constexpr const char* kAdditionFailed = "resourceAdditionFailed";
constexpr const char* kAdditionFailedText = "Resource Addition Failed";

} // namespace

// ---------------------------------------------------------------------------
// RemoveResourceRequest

ResourceModuleServer::RemoveResourceRequest::RemoveResourceRequest(
    std::string id, ResourceModuleServer* module, JsonRpcID requestId)
    : resourceID(std::move(id)), module_(module), id_(std::move(requestId))
{
}

// Answers the request once; a second call throws because the id has been cleared. The request
// holds a plain pointer to its module, so it must be answered while the module still exists.
void ResourceModuleServer::RemoveResourceRequest::sendReply()
{
    if (id_.getType() == JSONRPC_ID_NULL)
        throw InvalidOperationError(kModule, "Reply/error already sent for this request", UP_LOCATION);
    module_->removeResourceReply(this);
    // Cleared after the send has returned. If the send throws, the id is kept and the call can be
    // repeated.
    id_ = JsonRpcID();
}

// ---------------------------------------------------------------------------
// Construction

ResourceModuleServer::ResourceModuleServer(Platform* platform, Protocol* protocol) : Module(platform, protocol)
{
}

// The listener's last event. Whatever it throws is caught here, because an exception leaving a
// destructor would end the program.
ResourceModuleServer::~ResourceModuleServer()
{
    if (listener_) {
        try {
            listener_->moduleRemovedEvent();
        } catch (const std::exception& e) {
            platform_->log(LOG_ERROR, "Error received in ResourceModuleServer deletion: %s", e.what());
        } catch (...) {
            platform_->log(LOG_ERROR, "Error received in ResourceModuleServer deletion");
        }
    } else {
        platform_->log(LOG_ERROR, "~ResourceModuleServer:: EventListener not configured");
    }
}

// The pointer is kept without ownership. The listener has to outlive the module or be replaced by
// null first, since the destructor still calls it.
void ResourceModuleServer::setEventListener(ResourceModuleServerEventListener* listener)
{
    listener_ = listener;
}

ResourceModuleServer::ResourceModuleServerEventListener* ResourceModuleServer::getEventListener() const
{
    return listener_;
}

// Guard for operations that go on to use listener_ without checking it again.
void ResourceModuleServer::validateEventListener(const char* operation)
{
    if (!listener_) {
        platform_->log(LOG_ERROR, "[ResourceModuleServer: %s]: _eventListener not set", operation);
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
}

void ResourceModuleServer::sendErrorMessage(const ErrorCodes& code, const std::string& message, const JsonRpcID& id)
{
    protocol_->sendErrorPacket(code, message, id);
    platform_->log(LOG_INFO, "[ResourceModuleServer: sendErrorMessage]: sending Error Message");
}

// ---------------------------------------------------------------------------
// Limits

void ResourceModuleServer::setBufferingCapability(const ResourceBufferingParameters& parameters)
{
    // Checked before anything changes, because resources dropped at the end are reported to the
    // listener.
    validateEventListener("setBufferingCapability");
    if (parameters.maxSizeSegment > kMaxSegmentSize) {
        platform_->log(LOG_ERROR, "[ResourceModuleServer::setBufferingCapability]:maxSegmentSize supported is %u Bytes",
            kMaxSegmentSize);
        throw InvalidParameterError(
            kModule, ResourceNames::Member::maxSizeSegment, std::to_string(parameters.maxSizeSegment), UP_LOCATION);
    }
    // Equal sizes are allowed: a segment of 1000 with a total of 1000 passes, 1001 with 1000
    // throws.
    if (parameters.maxSizeSegment > parameters.maxSizeTotal) {
        platform_->log(
            LOG_ERROR, "[ResourceModuleServer::setBufferingCapability]:maxSizeSegment must be less than maxSizeTotal");
        throw InvalidParameterError(
            kModule, ResourceNames::Member::maxSizeSegment, ResourceNames::Member::maxSizeTotal, UP_LOCATION);
    }

    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(ResourceNames::Method::resourcesNotification);
    Json::Value params(Json::objectValue);
    params[ResourceNames::Member::maxSizeTotal] = parameters.maxSizeTotal;
    params[ResourceNames::Member::maxSizeSegment] = parameters.maxSizeSegment;
    Json::Value types(Json::arrayValue);
    for (MimeType type : parameters.supportedMimeTypes)
        types.append(mimeTypeToString(type));
    // The peer is always sent at least one type; an empty set is announced as MIME_ANY. buffering_
    // keeps the set empty.
    if (types.empty())
        types.append(mimeTypeToString(MIME_ANY));
    params[ResourceNames::Member::supportedMimeTypes] = types;
    message.setParams(params);

    // Resources in reception that the new limits exclude are given up.
    ResourceRemovedParams dropped;
    dropped.reason = kAdditionFailed;
    // Each resource is measured on its own against the new total, not the sum of them all. With a
    // new total of 5000, one of 6000 bytes goes and one of 4000 stays. A segment size of 0 gives
    // up all of them, as no further bytes could arrive.
    for (const auto& entry : receiving_) {
        if (parameters.maxSizeSegment == 0 || entry.second->totalSize > parameters.maxSizeTotal)
            dropped.resourceIDs.insert(entry.first);
    }

    // In force from here on, before the peer is told, and they stay so if the send below throws.
    buffering_ = parameters;
    try {
        protocol_->sendResponseMessage(message);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ResourceModuleServer::setBufferingCapability] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
    if (!dropped.resourceIDs.empty()) {
        // This call also erases the ids from receiving_ and so frees the partial resources. It
        // comes after the loop above has finished walking that map, and the listener hears of the
        // loss last.
        resourceRemovedNotification(dropped);
        listener_->resourceAdditionFailedEvent(dropped);
    }
}

// ---------------------------------------------------------------------------
// Requests from the client role

void ResourceModuleServer::handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length)
{
    if (message.getType() == JSONRPC_REQUEST) {
        handleRequest(message, binary, length);
        return;
    }
    platform_->log(LOG_INFO, "[ResourceModule: handleMessage]: Invalid MessageType Received");
}

// Sorts requests by method; an unknown method is ignored without a reply.
void ResourceModuleServer::handleRequest(const JsonRpcMessage& request, const uint8_t* data, uint32_t length)
{
    try {
        const std::string& method = request.method();
        if (method == ResourceNames::Method::removeResource)
            handleRemoveResourceRequest(request);
        else if (method == ResourceNames::Method::removeAllResources)
            handleRemoveAllResourcesRequest(request);
        else if (method == ResourceNames::Method::addResource)
            handleAddResourceRequest(request, data, length);
    } catch (const Json::LogicError& e) {
        // A value of the wrong JSON type, such as an array as resourceID, ends up here. The peer
        // gets an error reply, so that its request does not stay open.
        platform_->log(LOG_ERROR, "[ResourceModuleServer: handleRequest]: error in request parsing = %s", e.what());
        sendErrorMessage(
            ERR_INVALID_PARAMETER_RECEIVED, errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + e.what(), request.id());
    }
}

// Problems are collected in error and not thrown, so the caller has to test that string before it
// uses the resource.
void ResourceModuleServer::createResourceFromJson(const Json::Value& params, Resource& resource, std::string& error)
{
    readJsonString(params, ResourceNames::Member::resourceID, resource.resourceID, error);
    readJsonString(params, ResourceNames::Member::description, resource.description, error);
    readJsonString(params, ResourceNames::Member::mimeType, resource.mimeType, error);
    readJsonUInt(params, ResourceNames::Member::totalSize, resource.totalSize, error);
    readJsonUInt(params, ResourceNames::Member::nrOfSegments, resource.nrOfSegments, error);
    readJsonUInt(params, ResourceNames::Member::segment, resource.segment, error);
    if (!error.empty()) {
        platform_->log(LOG_WARNING,
            "[ResourceModuleServer: createResourceFromJson] invalid parameter receivd in handle request : %s",
            error.c_str());
    }
}

void ResourceModuleServer::handleAddResourceRequest(const JsonRpcMessage& request, const uint8_t* data, uint32_t length)
{
    // Without data the length cannot be relied on; 0 makes the later steps take no bytes.
    if (!data)
        length = 0;
    const Json::Value& params = request.params();
    std::string id;
    // A missing or null id becomes the empty string and a number becomes its text. The result is
    // the key under which the upload is tracked.
    if (params.isMember(ResourceNames::Member::resourceID) && !params[ResourceNames::Member::resourceID].isNull())
        id = params[ResourceNames::Member::resourceID].asString();
    // The record in receiving_ decides whether this is a first or a later segment, not the segment
    // number. An id that is already complete therefore starts a new upload.
    if (receiving_.count(id) == 0)
        startResource(request, id, data, length);
    else
        continueResource(request, id, data, length);
}

// Runs the checks from cheap to costly: the JSON fields, the segment number, the sizes, the
// listener's decision and last the memory. Until the upload is stored in receiving_ the local
// pointer owns it, so each early return frees it.
void ResourceModuleServer::startResource(
    const JsonRpcMessage& request, const std::string& id, const uint8_t* data, uint32_t length)
{
    auto resource = std::make_unique<Resource>();
    std::string error;
    createResourceFromJson(request.params(), *resource, error);
    if (!error.empty()) {
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
            errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + ": Invalid parameter receieved in hanle request" +
                error,
            request.id());
        return;
    }
    // Uses the text of the map key, so that the record and its entry in receiving_ agree on the
    // id.
    resource->resourceID = id;
    // A number above 1 without a record belongs to an upload that was given up or never begun. If
    // segment 3 arrives after the resource was dropped, it is refused here and not taken for a
    // beginning. Both 0 and 1 pass as a first segment.
    if (resource->segment > 1) {
        sendErrorMessage(ERR_RESOURCE_ADDITION_FAILED, kAdditionFailedText, request.id());
        return;
    }
    // The peer chooses the sizes; nothing beyond what was announced is
    // accepted, so an oversize file is refused here instead of being taken in
    // part and acknowledged.
    std::string refusal;
    // With maxSizeTotal 10000 and 6000 bytes in reception, a new resource of 4000 just fits and
    // one of 5000 is refused. The sum is formed in 64 bits: 4000000000 + 1000000000 would wrap to
    // 705032704 in 32 bits and slip under the limit.
    if (resource->totalSize == 0)
        refusal = "totalSize is 0";
    else if (resource->totalSize > buffering_.maxSizeTotal)
        refusal = "totalSize " + std::to_string(resource->totalSize) + " exceeds maxSizeTotal " +
            std::to_string(buffering_.maxSizeTotal);
    else if (length > buffering_.maxSizeSegment)
        refusal = "segment of " + std::to_string(length) + " bytes exceeds maxSizeSegment " +
            std::to_string(buffering_.maxSizeSegment);
    else if (uint64_t{resource->totalSize} + bytesInFlight() > buffering_.maxSizeTotal)
        // The announced total bounds what all resources in reception hold
        // together; otherwise many one-byte first segments would each reserve
        // a whole resource.
        refusal = "totalSize " + std::to_string(resource->totalSize) + " with " + std::to_string(bytesInFlight()) +
            " bytes in reception exceeds maxSizeTotal " + std::to_string(buffering_.maxSizeTotal);
    if (!refusal.empty()) {
        platform_->log(
            LOG_ERROR, "[ResourceModuleServer: handleAddResourceRequest]: %s refused: %s", id.c_str(), refusal.c_str());
        sendErrorMessage(ERR_RESOURCE_ADDITION_FAILED, std::string(kAdditionFailedText) + ". " + refusal, request.id());
        return;
    }

    validateEventListener("handleAddResourceRequest");
    // These are the answers if the listener changes nothing: the resource is accepted, collected
    // in a buffer and delivered whole at the end.
    bool accept = true;
    bool deliverSegments = false;
    ErrorCodes code = ERR_RESOURCE_ADDITION_FAILED;
    std::string message;
    listener_->addResourceRequestEvent(resource.get(), resource->totalSize, accept, deliverSegments, code, message);
    // Counts down to 0 as bytes arrive. totalSize minus remaining is the position of the next
    // byte, which continueResource depends on.
    resource->remaining = resource->totalSize;
    if (!accept) {
        // A listener may refuse with a code alone; the peer then gets the standard text for that
        // code.
        if (message.empty())
            message = errorCodeToString(code);
        sendErrorMessage(code, message, request.id());
        return;
    }

    // Only the bytes still expected are taken; a longer segment is cut.
    const uint32_t taken = std::min(length, resource->remaining);
    // Two ways to deliver: either the module gathers the bytes in one buffer, or each segment goes
    // straight to the listener and is not kept here.
    if (!deliverSegments) {
        // The full size is reserved with the first segment, so later ones need no growing. The
        // size comes from the peer, and nothrow turns a failed allocation into an error reply
        // instead of an exception.
        resource->buffer = new (std::nothrow) uint8_t[resource->totalSize];
        if (!resource->buffer) {
            platform_->log(LOG_ERROR, "[ResourceModuleServer: handleAddResourceRequest]: no memory for %u bytes",
                resource->totalSize);
            sendErrorMessage(ERR_RESOURCE_ADDITION_FAILED, kAdditionFailedText, request.id());
            return;
        }
        // Also marks the mode: continueResource and finishResource read this flag to tell a
        // buffered upload from a streamed one.
        resource->ownsBuffer = true;
        // data may be null when nothing was sent, and memcpy must not be given a null pointer even
        // for 0 bytes.
        if (taken > 0)
            std::memcpy(resource->buffer, data, taken);
    } else {
        listener_->segmentReceivedEvent(
            resource.get(), resource->totalSize, resource->nrOfSegments, resource->segment, data, taken, 0);
    }
    resource->remaining -= taken;
    if (resource->remaining > 0) {
        // Acknowledged before it is stored. If the send throws, the resource is freed and the
        // upload is over.
        sendAddResourceAck(request.id());
        receiving_[id] = std::move(resource);
        return;
    }
    // Reached when the first segment held everything, for example 500 of 500 bytes. Such a
    // resource never enters receiving_.
    finishResource(request, std::move(resource));
}

// Adds up the announced sizes, not the bytes that have arrived, since a buffered resource takes
// its full size from the start. Streamed ones count too. The 64-bit sum keeps several large sizes
// from wrapping.
uint64_t ResourceModuleServer::bytesInFlight() const
{
    uint64_t total = 0;
    for (const auto& entry : receiving_)
        total += entry.second->totalSize;
    return total;
}

// The id must be in receiving_, as the lookup result is used unchecked; handleAddResourceRequest
// makes sure of it.
void ResourceModuleServer::continueResource(
    const JsonRpcMessage& request, const std::string& id, const uint8_t* data, uint32_t length)
{
    // Out of the map while the listener runs, so that nothing it calls can
    // free the record under us.
    auto entry = receiving_.find(id);
    std::unique_ptr<Resource> resource = std::move(entry->second);
    // From here the local pointer is the sole owner, so each early return below ends the upload.
    // Later segments numbered above 1 are then refused by startResource.
    receiving_.erase(entry);

    // Where this segment begins, worked out before remaining is reduced: 2500 in total with 1500
    // remaining gives offset 1000. Bytes are placed in order of arrival, and the segment number
    // plays no part in it.
    const uint32_t offset = resource->totalSize - resource->remaining;
    std::string error;
    // Just the two segment fields are read again. totalSize stays as the first segment set it, so
    // the buffer and the offsets keep fitting together.
    readJsonUInt(request.params(), ResourceNames::Member::nrOfSegments, resource->nrOfSegments, error);
    readJsonUInt(request.params(), ResourceNames::Member::segment, resource->segment, error);
    if (!error.empty()) {
        platform_->log(
            LOG_WARNING, "[ResourceModuleServer: handleAddResourceRequest] invalid parameter: %s", error.c_str());
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
            errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + ": Invalid parameter receieved in hanle request" +
                error,
            request.id());
        return;
    }
    // Tested against the current limit, which setBufferingCapability may have changed since the
    // upload began.
    if (length > buffering_.maxSizeSegment) {
        platform_->log(LOG_ERROR,
            "[ResourceModuleServer: handleAddResourceRequest]: segment of %u bytes for %s refused", length, id.c_str());
        sendErrorMessage(ERR_RESOURCE_ADDITION_FAILED,
            std::string(kAdditionFailedText) + ". segment exceeds maxSizeSegment " +
                std::to_string(buffering_.maxSizeSegment),
            request.id());
        return;
    }

    // Keeps offset plus taken within totalSize. With 500 bytes remaining, a segment of 800 gives
    // up its first 500 and the rest is ignored.
    const uint32_t taken = std::min(length, resource->remaining);
    if (resource->ownsBuffer) {
        if (taken > 0)
            std::memcpy(resource->buffer + offset, data, taken);
    } else {
        listener_->segmentReceivedEvent(
            resource.get(), resource->totalSize, resource->nrOfSegments, resource->segment, data, taken, offset);
    }
    resource->remaining -= taken;
    if (resource->remaining > 0) {
        sendAddResourceAck(request.id());
        // Back under the same key, where the next segment will look for it.
        receiving_[id] = std::move(resource);
        return;
    }
    finishResource(request, std::move(resource));
}

void ResourceModuleServer::finishResource(const JsonRpcMessage& request, std::unique_ptr<Resource> resource)
{
    // A streamed resource gets no closing event, because the listener already had its last bytes
    // with the final segment.
    if (resource->ownsBuffer)
        listener_->resourceReceivedEvent(resource.get(), resource->buffer, resource->totalSize);
    // Sent after the listener has been given the data. On the client side this last reply is what
    // marks the resource as added.
    sendAddResourceAck(request.id());
    // Only the id is kept; the record goes when this method returns. Until this line a first-time
    // id is in neither collection, so calling resourceRemovedNotification for it from inside the
    // listener's event would throw.
    received_.insert(resource->resourceID);
}

// The client role compares the answer to a removal with exactly "OK", so the text must not vary.
// operation appears in the log alone.
void ResourceModuleServer::sendResult(const JsonRpcID& id, const char* operation)
{
    JsonRpcMessage reply;
    reply.setType(JSONRPC_RESULT);
    reply.setId(id);
    reply.setResult(Json::Value("OK"));
    try {
        protocol_->sendResponseMessage(reply);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ResourceModuleServer: %s ] %s", operation, e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

void ResourceModuleServer::sendAddResourceAck(const JsonRpcID& id)
{
    sendResult(id, "sendReplyFailure");
}

void ResourceModuleServer::handleRemoveResourceRequest(const JsonRpcMessage& request)
{
    validateEventListener("handleRemoveResourceRequest");
    const Json::Value& params = request.params();
    // The id has to be a string here, whereas addResource also turns a number into text.
    if (!params.isMember(ResourceNames::Member::resourceID) || !params[ResourceNames::Member::resourceID].isString()) {
        platform_->log(LOG_ERROR, "[ResourceModuleServer: handleRemoveResourceRequest]: Invalid resourceID");
        sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
            errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + "invalid parameter resourceID", request.id());
        return;
    }
    const std::string id = params[ResourceNames::Member::resourceID].asString();
    if (receiving_.count(id) != 0) {
        // A resource still arriving is given up at once: the removal is
        // answered, then the client hears that the addition failed.
        RemoveResourceRequest answer(id, this, request.id());
        // The answer object lives on the stack because it is used up at once, unlike the shared
        // one handed to the application below.
        answer.sendReply();
        ResourceRemovedParams removed;
        removed.resourceIDs.insert(id);
        removed.reason = kAdditionFailed;
        listener_->resourceAdditionFailedEvent(removed);
        // Comes last because it erases the id from receiving_ and throws if the id is no longer
        // there.
        resourceRemovedNotification(removed);
        return;
    }
    // Shared, so that the application can keep the request and answer later. An id unknown to this
    // module is passed on too. Answering does not take the id out of received_; that is left to
    // resourceRemovedNotification.
    listener_->removeResourceRequestEvent(std::make_shared<RemoveResourceRequest>(id, this, request.id()));
}

void ResourceModuleServer::handleRemoveAllResourcesRequest(const JsonRpcMessage& request)
{
    // Unlike validateEventListener, this tells the peer before throwing, so its request does not
    // go unanswered.
    if (!listener_) {
        platform_->log(LOG_ERROR, "[ResourceModuleServer: handleRemoveAllResourcesRequest]: _eventListener not set");
        sendErrorMessage(
            ERR_MODULE_LISTENER_NOT_CONFIGURED, errorCodeToString(ERR_MODULE_LISTENER_NOT_CONFIGURED), request.id());
        throw ListenerNotConfiguredError(kModule, UP_LOCATION);
    }
    platform_->log(LOG_ROUTINE, "[ResourceModuleServer: handleRemoveAllResourcesRequest]: request to application");
    // Carries what a later answer needs: the module to send through and the id of the request. No
    // resource is dropped at this point.
    auto holder = std::make_shared<RemoveAllResourcesRequest>();
    holder->module = this;
    holder->id = request.id();
    listener_->removeAllResourcesRequestEvent(holder);
}

// Sends the answer and changes no record. A null request is ignored.
void ResourceModuleServer::removeResourceReply(RemoveResourceRequest* request)
{
    if (request)
        sendResult(request->getId(), "removeResourceReply");
}

// Here too the ids stay in receiving_ and received_ until resourceRemovedNotification names them.
void ResourceModuleServer::removeAllResourcesReply(RemoveAllResourcesRequest* request)
{
    if (request)
        sendResult(request->id, "removeAllResourcesReply");
}

// ---------------------------------------------------------------------------
// Removal notification

void ResourceModuleServer::resourceRemovedNotification(const ResourceRemovedParams& parameters)
{
    validateEventListener("resourceRemovedNotification");
    // An empty set is a caller's error and not a silent no-op, so setBufferingCapability tests for
    // one before it calls.
    if (parameters.resourceIDs.empty()) {
        platform_->log(LOG_ERROR, "[ResourceModuleServer: resourceRemovedNotification]: resourceID must be set");
        throw ParameterNotConfiguredError(kModule, ResourceNames::Member::resourceID, UP_LOCATION);
    }
    Json::Value ids(Json::arrayValue);
    for (const std::string& id : parameters.resourceIDs) {
        // Both erasures run before the test, because an id can be in both places: complete from an
        // earlier upload and arriving again in a new one.
        const bool wasReceiving = receiving_.erase(id) != 0;
        const bool wasReceived = received_.erase(id) != 0;
        // Callers must pass known ids only. The throw comes before anything is sent, but ids
        // earlier in the set have already been erased by then.
        if (!wasReceiving && !wasReceived)
            throw InvalidParameterError(kModule, ResourceNames::Member::resourceID, id, UP_LOCATION);
        ids.append(id);
    }
    JsonRpcMessage message;
    message.setType(JSONRPC_NOTIFICATION);
    message.setMethod(ResourceNames::Method::resourceRemovedNotification);
    Json::Value params(Json::objectValue);
    params[ResourceNames::Member::resourcesID] = ids;
    // Left out when empty; the client role treats a missing reason as a plain removal.
    if (!parameters.reason.empty())
        params[ResourceNames::Member::reason] = parameters.reason;
    message.setParams(params);
    try {
        protocol_->sendResponseMessage(message);
    } catch (const JsonRpcException& e) {
        platform_->log(LOG_WARNING, "[ResourceModuleServer::resourceRemovedNotification] %s", e.getText().c_str());
        throw JsonError(kModule, e.getMessage(), UP_LOCATION);
    }
}

// This role sends replies and notifications but no requests, so there is no response to match and
// the log entry is all that happens.
void ResourceModuleServer::handleResponse(std::string, const JsonRpcMessage&, void*)
{
    platform_->log(
        LOG_INFO, "[ResourceModule: handleResponse]:  Response received :Response is not valid for this module");
}

} // namespace unifiedprotocol
