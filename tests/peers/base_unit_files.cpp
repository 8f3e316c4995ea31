/*
 * Offers one generated test file over the whiteboard module and sends it as addResource requests
 * when the other side asks for it. Attaching announces the file, a valid request starts a
 * transfer, and each response that is not an error triggers the next segment until all bytes are
 * covered. resourceID_ and segment_ describe a single transfer, so a new valid request starts over
 * from the first segment. Progress and failures leave through report_.
 */
#include "base_unit_files.h"

#include "json_lines.h"

#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/protocol.h"
#include "unifiedprotocol/engine/vocabulary.h"

namespace peers {

using namespace unifiedprotocol;

namespace {

// Bytes that differ at every position, so a shifted or repeated segment shows.
std::string fileBytes(uint32_t size)
{
    std::string bytes(size, '\0');
    // Takes the top byte of a wrapping 32-bit product, so the bytes begin 00 9e 3c, and a given
    // size yields the same content and hash each time.
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
    return bytes;
}

} // namespace

BaseUnitFiles::BaseUnitFiles(Platform* platform, Protocol* protocol, Report report, uint32_t size)
    : Module(platform, protocol), report_(std::move(report)), bytes_(fileBytes(size))
{
}

BaseUnitFiles::~BaseUnitFiles()
{
    detach();
}

// Withdraws this object from the whiteboard and the protocol, so neither calls back into it later.
// A second call, such as the destructor's, finds both pointers null and does nothing.
void BaseUnitFiles::detach()
{
    if (whiteboard_)
        whiteboard_->setEventListener(nullptr);
    whiteboard_ = nullptr;
    if (protocol_)
        protocol_->removeRequestsOfModule(this);
    protocol_ = nullptr;
}

void BaseUnitFiles::attach(WhiteBoardModuleServer* module)
{
    whiteboard_ = module;
    if (!whiteboard_)
        return;
    // Listening starts before the file is announced, so a prompt request is not missed.
    whiteboard_->setEventListener(this);
    FileAvailableNotificationParams file;
    file.fileID = kFileID;
    file.fileTitle = "Test file";
    file.fileDescription = std::to_string(bytes_.size()) + " bytes";
    Json::Value fields(Json::objectValue);
    fields["fileID"] = kFileID;
    fields["size"] = Json::UInt64(bytes_.size());
    fields["sha256"] = sha256Hex(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size());
    try {
        whiteboard_->sendFileAvailableNotification(file);
        report_("fileOffered", fields);
    } catch (const std::exception& error) {
        fields["error"] = error.what();
        report_("featureError", fields);
    }
}

void BaseUnitFiles::startSendingFileRequestEvent(
    std::shared_ptr<WhiteBoardModuleServer::IncomingStartSendingFile> request)
{
    Json::Value fields(Json::objectValue);
    fields["fileID"] = request->fileID;
    // Refuses before touching the transfer state, so a running transfer is not disturbed.
    if (request->fileID != kFileID) {
        report_("fileUnknown", fields);
        whiteboard_->sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED, "unknown file", request->id);
        return;
    }
    resourceID_ = "whiteboard-" + std::to_string(++requests_);
    segment_ = 0;
    fields["resourceID"] = resourceID_;
    report_("fileRequested", fields);
    // Replies first, so the resource id is known before the first segment that uses it.
    whiteboard_->startSendingFileReply(request.get(), resourceID_);
    sendSegment();
}

void BaseUnitFiles::sendSegment()
{
    if (!protocol_)
        return;
    const uint32_t total = static_cast<uint32_t>(bytes_.size());
    // Rounds up, so a partly filled last segment counts as well.
    const uint32_t segments = (total + kSegmentSize - 1) / kSegmentSize;
    const uint32_t offset = segment_ * kSegmentSize;
    const uint32_t length = std::min(kSegmentSize, total - offset);
    namespace M = ResourceNames::Member;
    JsonRpcMessage request;
    request.setType(JSONRPC_REQUEST);
    request.setMethod(ResourceNames::Method::addResource);
    Json::Value params(Json::objectValue);
    params[M::resourceID] = resourceID_;
    params[M::description] = "Test file";
    params[M::mimeType] = "application/octet-stream";
    params[M::totalSize] = total;
    params[M::nrOfSegments] = segments;
    // Segments are counted from 1 on the wire but from 0 in segment_.
    params[M::segment] = segment_ + 1;
    request.setParams(params);
    try {
        protocol_->sendRequestMessage(request, this, nullptr, reinterpret_cast<const uint8_t*>(bytes_.data()) + offset,
                                      length);
        // Advances only if sending did not throw, so in handleResponse segment_ is the number of
        // the segment just answered.
        ++segment_;
    } catch (const std::exception& error) {
        Json::Value fields(Json::objectValue);
        fields["operation"] = "addResource";
        fields["error"] = error.what();
        report_("featureError", fields);
    }
}

void BaseUnitFiles::handleResponse(std::string, const JsonRpcMessage& reply, void*)
{
    Json::Value fields(Json::objectValue);
    fields["resourceID"] = resourceID_;
    fields["segment"] = segment_;
    if (reply.getType() == JSONRPC_ERROR) {
        ErrorParams error;
        parseErrorObject(reply, error);
        fields["code"] = static_cast<int>(error.code);
        fields["message"] = error.message;
        report_("fileRefused", fields);
        return;
    }
    // Widened to 64 bits so that the product cannot wrap for sizes near 4 GiB.
    if (uint64_t(segment_) * kSegmentSize >= bytes_.size()) {
        report_("fileSent", fields);
        return;
    }
    sendSegment();
}

} // namespace peers
