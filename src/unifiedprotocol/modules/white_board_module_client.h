#pragma once
// The whiteboard module's client role, the one a sender plays: it receives the
// files a base unit offers or withdraws and asks for one of them. The file
// itself then arrives through the resource module's server role.
#include "unifiedprotocol/engine/module.h"
#include "unifiedprotocol/engine/whiteboard_records.h"

#include <string>

namespace unifiedprotocol {

class WhiteBoardModuleClient : public Module {
public:
    class WhiteBoardModuleClientEventListener {
    public:
        virtual void startSendingFileReplyEvent(const StartSendingFileReply& reply, void* context) = 0;
        virtual void moduleRemovedEvent() = 0;
        virtual ~WhiteBoardModuleClientEventListener() = default;
        virtual void fileAvailableNotificationEvent(const FileAvailableNotificationParams& params) = 0;
        virtual void fileRemovedNotificationEvent(const FileRemovedNotificationParams& params) = 0;
    };

    WhiteBoardModuleClient(Platform* platform, Protocol* protocol);
    ~WhiteBoardModuleClient() override;

    using Module::handleMessage;
    void handleResponse(std::string method, const JsonRpcMessage& reply, void* context) override;
    void handleMessage(const JsonRpcMessage& message, const uint8_t* binary, uint32_t length) override;

    void setEventListener(WhiteBoardModuleClientEventListener* listener);
    WhiteBoardModuleClientEventListener* getEventListener() const { return listener_; }
    // Asks the base unit to send the file; context comes back with the reply.
    void startSendingFile(const std::string& fileID, void* context);

private:
    void handleNotification(const JsonRpcMessage& notification);
    void handleRequest(const JsonRpcMessage& request);
    void handleStartSendingFileReply(const JsonRpcMessage& reply, void* context);
    void validateEventListener(const char* operation);
    void handleFileAvailableNotification(const JsonRpcMessage& notification);
    void handleFileRemovedNotification(const JsonRpcMessage& notification);

    WhiteBoardModuleClientEventListener* listener_ = nullptr;
};

} // namespace unifiedprotocol
