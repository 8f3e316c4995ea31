#pragma once
// The start-up step that applies the stored settings (Controller::
// loadDefaultSetting): reads each value, applies the default of an absent
// one, corrects the few that cannot hold on this PC, and pushes them into
// the engine, in a fixed order.

#include <QString>

class SettingsStore;

// What the start-up step calls. The controller implements it: most entries
// are the engine's (ClientEngine) operations of the same name; the last
// three are the controller's own.
class StartupSettingsTarget {
public:
    virtual ~StartupSettingsTarget() = default;

    virtual QString getUserName() = 0;  // the engine's default user name
    virtual void setUserName(const QString& name) = 0;
    virtual void setAudioProjecton(bool enable) = 0;
    virtual void setWebSlide(bool enable) = 0;
    virtual void setTabwing(bool enable, const QString& code) = 0;
    virtual void setRemoteControl(bool enableRemote, bool enableMouseAndTouch, bool allowKeyboard) = 0;
    virtual void getUpdateInfo() = 0;
    virtual bool isToken() = 0;
    virtual void checkForUpdate(bool askedByUser) = 0;
    virtual bool activateExtendDisplay(bool enable) = 0;
    virtual void mutePC(bool mute) = 0;
    virtual void setKeepAspectRatio(bool keep) = 0;
    virtual void setUoIPFlag(bool enable) = 0;

    virtual void registerHotkey() = 0;       // the controller's: registers the ten stored hot keys
    virtual bool haveUoIPDriver() = 0;       // the controller's: the USB-over-IP driver is there
    virtual void enableRoomvia(bool enable) = 0;  // the controller's: room presence per "ENABLE_ROOMVIA"
};

// Controller::getUserName: "LOGIN_USER_NAME" when not empty, else the engine's.
QString getUserName(const SettingsStore& settings, StartupSettingsTarget& target);
// Controller::setUsername: stores the name (also an empty one), then pushes it.
void setUsername(SettingsStore& settings, StartupSettingsTarget& target, const QString& userName);

// Controller::loadDefaultSetting. With no target (no engine) it only logs.
void loadDefaultSetting(SettingsStore& settings, StartupSettingsTarget* target);

// Step 13 alone: makes sure "FAVORITE_FILE_PATH" names a file, creating the
// empty favourites file at the default place when needed. Returns the path.
QString ensureFavoritesFile(SettingsStore& settings);
