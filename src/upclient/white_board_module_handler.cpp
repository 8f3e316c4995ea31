/*
 * Passes file requests down to the whiteboard module, and its replies and file notifications up to
 * a delegate, which may be absent. The module is borrowed: it is not deleted here, and once
 * moduleRemovedEvent has cleared the pointer, requests return false and the destructor leaves the
 * module alone.
 */
#include "upclient/white_board_module_handler.h"
#include "upclient/debug_lines.h"

#include "upclient/up_log.h"

#include "unifiedprotocol/engine/exception.h"

#include <cstdio>

namespace unifiedprotocol {

WhiteBoardModuleHandler::WhiteBoardModuleHandler(Platform* platform, WhiteBoardModuleClient* module)
    : platform_(platform), module_(module)
{
    if (module_)
        module_->setEventListener(this);
}

WhiteBoardModuleHandler::~WhiteBoardModuleHandler()
{
    // Another listener may have taken this one's place; only its own registration is withdrawn.
    if (module_ && module_->getEventListener() == this)
        module_->setEventListener(nullptr);
}

bool WhiteBoardModuleHandler::startSendingFile(const std::string& fileId, void* context)
{
    if (!module_) {
        upclient_detail::DebugLine("whiteboard: cannot send a file, the module is not set up");
        return false;
    }
    // An exception from the module becomes false. True means only that the call did not throw; the
    // receiver's answer comes later through startSendingFileReplyEvent.
    try {
        module_->startSendingFile(fileId, context);
    } catch (const Exception& error) {
        UP_LOG(platform_, LOG_ERROR, "WhiteBoardModuleHandler", "%s", error.getText().c_str());
        return false;
    }
    return true;
}

void WhiteBoardModuleHandler::startSendingFileReplyEvent(const StartSendingFileReply& reply, void* context)
{
    // A refusal ends here with a log line; the delegate hears only of accepted requests.
    if (reply.error.received) {
        upclient_detail::DebugLine("whiteboard: the receiver refused to send a file (%d) %s",
                                   static_cast<int>(reply.error.code), reply.error.message.c_str());
        return;
    }
    if (delegate_)
        delegate_->onStartSendingFileReplyEvent(reply, context);
    else
        upclient_detail::DebugLine("whiteboard: the answer to a file request ignored, nobody listens");
}

void WhiteBoardModuleHandler::fileAvailableNotificationEvent(const FileAvailableNotificationParams& params)
{
    if (delegate_)
        delegate_->onFileAvailableNotificationEvent(params);
    else
        upclient_detail::DebugLine("whiteboard: a file offer ignored, nobody listens");
}

void WhiteBoardModuleHandler::fileRemovedNotificationEvent(const FileRemovedNotificationParams& params)
{
    if (delegate_)
        delegate_->onFileRemovedNotificationEvent(params);
    else
        upclient_detail::DebugLine("whiteboard: a file removal ignored, nobody listens");
}

void WhiteBoardModuleHandler::moduleRemovedEvent()
{
    // Keeps startSendingFile and the destructor from touching a module that has gone.
    module_ = nullptr;
}

} // namespace unifiedprotocol
