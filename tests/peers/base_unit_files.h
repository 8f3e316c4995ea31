#pragma once
// The base unit's files at the test receiver (protocol 1.1, whiteboard
// server role): it offers one file to the sender and, when the sender asks
// for it, answers with a resource id and pushes the file to the sender's
// resource server role segment by segment (1,048,576 bytes each, the next
// after each acknowledgement). It writes the segments itself, so a file
// beyond the sender's announced limit still reaches the sender, which has to
// refuse it.
#include "feature_roles.h"

#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/modules/white_board_module_server.h"

#include <cstdint>
#include <string>

namespace peers {

class BaseUnitFiles : public unifiedprotocol::Module,
                      public unifiedprotocol::WhiteBoardModuleServer::WhiteBoardModuleServerEventListener {
public:
    static constexpr uint32_t kSegmentSize = 1048576;
    static constexpr const char* kFileID = "file-1";

    BaseUnitFiles(unifiedprotocol::Platform* platform, unifiedprotocol::Protocol* protocol, Report report,
                  uint32_t size);
    ~BaseUnitFiles() override;

    // The sender set the whiteboard module up: the file is offered.
    void attach(unifiedprotocol::WhiteBoardModuleServer* module);
    // The session's Protocol (and the whiteboard module it owns) is about to
    // go: this role lets go of both and never calls them again.
    void detach();

    void startSendingFileRequestEvent(
        std::shared_ptr<unifiedprotocol::WhiteBoardModuleServer::IncomingStartSendingFile> request) override;
    void moduleRemovedEvent() override { whiteboard_ = nullptr; }

    // Replies to the segments this role wrote.
    using Module::handleMessage;
    void handleResponse(std::string method, const unifiedprotocol::JsonRpcMessage& reply, void* context) override;
    void handleMessage(const unifiedprotocol::JsonRpcMessage&, const uint8_t*, uint32_t) override {}

private:
    void sendSegment();

    Report report_;
    unifiedprotocol::WhiteBoardModuleServer* whiteboard_ = nullptr;
    std::string bytes_;
    std::string resourceID_;
    uint32_t segment_ = 0; // segments sent so far
    int requests_ = 0;
};

} // namespace peers
