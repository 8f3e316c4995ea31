#pragma once
// Relays the whiteboard module's client role: files a base unit offers or
// withdraws, and the request to have one sent (the file then arrives
// through the resource module's server role).
#include "unifiedprotocol/modules/white_board_module_client.h"

#include <string>

namespace unifiedprotocol {

class Platform;

class WhiteBoardModuleHandler : public WhiteBoardModuleClient::WhiteBoardModuleClientEventListener {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onStartSendingFileReplyEvent(const StartSendingFileReply& reply, void* context) = 0;
        virtual void onFileAvailableNotificationEvent(const FileAvailableNotificationParams& params) = 0;
        virtual void onFileRemovedNotificationEvent(const FileRemovedNotificationParams& params) = 0;
    };

    WhiteBoardModuleHandler(Platform* platform, WhiteBoardModuleClient* module);
    ~WhiteBoardModuleHandler() override;
    WhiteBoardModuleHandler(const WhiteBoardModuleHandler&) = delete;
    WhiteBoardModuleHandler& operator=(const WhiteBoardModuleHandler&) = delete;

    void startSendingFileReplyEvent(const StartSendingFileReply& reply, void* context) override;
    void moduleRemovedEvent() override;
    void fileAvailableNotificationEvent(const FileAvailableNotificationParams& params) override;
    void fileRemovedNotificationEvent(const FileRemovedNotificationParams& params) override;

    virtual void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    // False when there is no module or it refused.
    virtual bool startSendingFile(const std::string& fileId, void* context);

private:
    Delegate* delegate_ = nullptr;
    Platform* platform_;
    WhiteBoardModuleClient* module_;
};

} // namespace unifiedprotocol
