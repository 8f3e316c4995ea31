/*
 * Passes the start-up settings and the command operations on to the client engine, with arguments
 * and results unchanged. All calls go through engine_, which must be set and must outlive the use
 * of these adapters. The checks at compile time tie the command constants to the engine's values.
 */
#include "app/engine_adapters.h"

#include "engine/client_engine.h"

// sharingType() and streamState() hand the engine's values on as plain int, so callers comparing
// them with the CommandExecutor constants need equal numbers. If either side changes alone, the
// build stops here.
static_assert(CommandExecutor::kScreenMirror == ClientInfo::SCREEN_MIRROR, "sharing type of screen mirroring");
static_assert(CommandExecutor::kStreamStart == ClientInfo::STREAM_START, "stream states");
static_assert(CommandExecutor::kStreamPause == ClientInfo::STREAM_PAUSE, "stream states");
static_assert(CommandExecutor::kStreamStop == ClientInfo::STREAM_STOP, "stream states");

QString EngineStartupTarget::getUserName() { return engine_->getUserName(); }
void EngineStartupTarget::setUserName(const QString& name) { engine_->setUserName(name); }
void EngineStartupTarget::setAudioProjecton(bool enable) { engine_->setAudioProjecton(enable); }
void EngineStartupTarget::setWebSlide(bool enable) { engine_->setWebSlide(enable); }
void EngineStartupTarget::setTabwing(bool enable, const QString& code) { engine_->setTabwing(enable, code); }
// The three flags are all bool, so a swapped order would still compile; keep it the same as in the
// engine's call.
void EngineStartupTarget::setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard)
{
    engine_->setRemoteControl(enableRemote, enableMouseAndTouch, allowKeyboard);
}
void EngineStartupTarget::getUpdateInfo() { engine_->getUpdateInfo(); }
bool EngineStartupTarget::isToken() { return engine_->isToken(); }
void EngineStartupTarget::checkForUpdate(bool askedByUser) { engine_->checkForUpdate(askedByUser); }
bool EngineStartupTarget::activateExtendDisplay(bool enable) { return engine_->activateExtendDisplay(enable); }
void EngineStartupTarget::mutePC(bool mute) { engine_->mutePC(mute); }
void EngineStartupTarget::setKeepAspectRatio(bool keep) { engine_->setKeepAspectRatio(keep); }
void EngineStartupTarget::setUoIPFlag(bool enable) { engine_->setUoIPFlag(enable); }

// The client info is fetched anew on each call, so the answer is the engine's current one and
// nothing is kept here.
int EngineCommandExecutor::sharingType() { return engine_->getClientInfo()->sharingType(); }
int EngineCommandExecutor::streamState() { return engine_->getClientInfo()->streamState(); }
void EngineCommandExecutor::setUserName(const QString& name) { engine_->setUserName(name); }
void EngineCommandExecutor::loginByIP(const QString& ip, const QString& loginCode)
{
    engine_->loginByIP(ip, loginCode);
}
