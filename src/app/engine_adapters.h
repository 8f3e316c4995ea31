#pragma once
// The parts of the start-up target and of the command executor that are
// plain engine calls, over a ClientEngine. The controller derives from them
// and adds its own operations (hot keys, USB-over-IP driver, room presence;
// the current receiver and the receiver operations of the commands).

#include "app/command_dispatcher.h"
#include "app/startup_defaults.h"

class ClientEngine;

class EngineStartupTarget : public StartupSettingsTarget {
public:
    // The engine stays the caller's.
    explicit EngineStartupTarget(ClientEngine* engine) : engine_(engine) {}

    QString getUserName() override;
    void setUserName(const QString& name) override;
    void setAudioProjecton(bool enable) override;
    void setWebSlide(bool enable) override;
    void setTabwing(bool enable, const QString& code) override;
    void setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard) override;
    void getUpdateInfo() override;
    bool isToken() override;
    void checkForUpdate(bool askedByUser) override;
    bool activateExtendDisplay(bool enable) override;
    void mutePC(bool mute) override;
    void setKeepAspectRatio(bool keep) override;
    void setUoIPFlag(bool enable) override;

protected:
    ClientEngine* engine_;
};

class EngineCommandExecutor : public CommandExecutor {
public:
    explicit EngineCommandExecutor(ClientEngine* engine) : engine_(engine) {}

    int sharingType() override;
    int streamState() override;
    void setUserName(const QString& name) override;
    void loginByIP(const QString& ip, const QString& loginCode) override;

protected:
    ClientEngine* engine_;
};
