#pragma once
// The whiteboard module's server role, the base unit's side: it offers and
// withdraws files and answers a request for one with the id of the resource
// under which the file will travel. The sender never plays it; test peers do.
#include "unifiedprotocol/engine/error_codes.h"
#include "unifiedprotocol/engine/json_rpc_id.h"
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/engine/whiteboard_records.h"

#include <memory>
#include <string>

namespace unifiedprotocol {

class WhiteBoardModuleServer : public Module {
public:
    struct IncomingStartSendingFile {
        std::string fileID;
        std::string resourceID;
        WhiteBoardModuleServer* module = nullptr;
        JsonRpcID id;
    };

    class WhiteBoardModuleServerEventListener {
    public:
        virtual void startSendingFileRequestEvent(std::shared_ptr<IncomingStartSendingFile> request) = 0;
        virtual void moduleRemovedEvent() = 0;
        virtual ~WhiteBoardModuleServerEventListener() = default;
    };

    WhiteBoardModuleServer(Platform* platform, Protocol* protocol);
    ~WhiteBoardModuleServer() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;

    void setEventListener(WhiteBoardModuleServerEventListener* listener) { listener_ = listener; }
    WhiteBoardModuleServerEventListener* getEventListener() const { return listener_; }
    void sendErrorMessage(ErrorCodes code, const std::string& message, const JsonRpcID& id);
    void sendFileAvailableNotification(const FileAvailableNotificationParams& params);
    void sendFileRemovedNotification(const FileRemovedNotificationParams& params);
    void startSendingFileReply(IncomingStartSendingFile* request, const std::string& resourceID);

private:
    void handleRequest(const JsonRpcMessage& request);
    void handleStartSendingFileRequest(const JsonRpcMessage& request);
    void send(const JsonRpcMessage& message, const char* operation);

    WhiteBoardModuleServerEventListener* listener_ = nullptr;
};

} // namespace unifiedprotocol
