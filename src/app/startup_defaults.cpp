/*
 * Runs once per start, top to bottom, through loadDefaultSetting, which calls the other functions
 * here for the user name and the favourites file. The settings store and the target are the shared
 * state: values flow from the store, or from a default beside the read, into the target. Where the
 * target reports that a feature cannot work, the correction goes back into the store, so the next
 * start reads the corrected value.
 */
#include "app/startup_defaults.h"

#include "app/app_log.h"
#include "app/app_paths.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

using app_detail::AppLog;

namespace {

QString key(const char* name) { return QLatin1String(name); }

} // namespace

QString getUserName(const SettingsStore& settings, StartupSettingsTarget& target)
{
    AppLog() << "Controller::getUserName";
    const QString stored = settings.readText(key(SettingsKey::LoginUserName));
    // An absent name and an empty one are treated alike, so storing an empty name brings back the
    // target's default at the next read.
    return stored.isEmpty() ? target.getUserName() : stored;
}

void setUsername(SettingsStore& settings, StartupSettingsTarget& target, const QString& userName)
{
    settings.setSettingsValue(key(SettingsKey::LoginUserName), userName);
    target.setUserName(userName);
}

QString ensureFavoritesFile(SettingsStore& settings)
{
    const QVariant stored = settings.getSettingsValue(key(SettingsKey::FavoriteFilePath));
    // A stored path is returned as it is, without looking whether the file exists; only the
    // default place below gets a file made.
    if (stored.isValid() && !stored.toString().isEmpty())
        return stored.toString();
    const QString path = AppPaths::defaultFavoritesFile();
    settings.setSettingsValue(key(SettingsKey::FavoriteFilePath), path);
    // A file already at the default place is kept, so favourites survive the loss of the setting.
    if (!QFileInfo::exists(path)) {
        // QSaveFile does not create folders, and its temporary file needs this one.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        // The checks stop at the first failure, and nothing appears at the path before commit
        // succeeds. A failure is only logged: the path is returned all the same and does not prove
        // that the file exists.
        if (!file.open(QIODevice::WriteOnly) || file.write(AppPaths::emptyFavoritesFileContent()) < 0 ||
            !file.commit())
            AppLog() << "Cannot create the favourites file " << path;
    }
    return path;
}

void loadDefaultSetting(SettingsStore& settings, StartupSettingsTarget* target)
{
    AppLog() << "Controller::loadDefaultSetting";
    // Leaving here touches no setting, so the one-time remote control reset below stays pending
    // for a start that has a target.
    if (!target)
        return;
    StartupSettingsTarget& engine = *target;

    // 1. The user name is stored again at every start.
    setUsername(settings, engine, getUserName(settings, engine));

    // 2-4.
    engine.setAudioProjecton(settings.readBool(key(SettingsKey::EnableAudioMirroring), true));
    engine.setWebSlide(settings.readBool(key(SettingsKey::EnableWebSlide), true));
    engine.setTabwing(settings.readBool(key(SettingsKey::EnableTabwing), false),
                      settings.readText(key(SettingsKey::TabwingCode)));

    // 5. Remote control is switched off once for everybody, then stays as
    // the user sets it.
    bool enableRemote = settings.readBool(key(SettingsKey::EnableRemoteControl), true);
    // The marker counts by being present, not by its value. With remote control stored as true and
    // no marker, this start passes false and stores false; once the user turns it on again, the
    // next start finds the marker and passes true.
    if (!settings.getSettingsValue(key(SettingsKey::ResetRemoteControl)).isValid()) {
        // The local was read before the reset, so it has to be changed along with the store.
        enableRemote = false;
        settings.setSettingsValue(key(SettingsKey::ResetRemoteControl), true);
        settings.setSettingsValue(key(SettingsKey::EnableRemoteControl), false);
        settings.setSettingsValue(key(SettingsKey::RemoteControlAllowMouseAndTouch), false);
        settings.setSettingsValue(key(SettingsKey::RemoteControlAllowKeyboard), false);
    }
    // Read after the reset, so that a first start sees the values just stored and not older ones.
    const bool mouseAndTouch = settings.readBool(key(SettingsKey::RemoteControlAllowMouseAndTouch), false);
    const bool keyboard = settings.readBool(key(SettingsKey::RemoteControlAllowKeyboard), false);
    engine.setRemoteControl(enableRemote, mouseAndTouch, keyboard);

    // 6-7.
    engine.getUpdateInfo();
    if (!engine.isToken() && settings.readBool(key(SettingsKey::SoftwareUpdate), true))
        engine.checkForUpdate(false);

    // 8. A display that cannot be extended any more is remembered as off.
    if (settings.readBool(key(SettingsKey::EnableExtendDisplay), false) && !engine.activateExtendDisplay(true))
        settings.setSettingsValue(key(SettingsKey::EnableExtendDisplay), false);

    // 9-11.
    if (settings.readBool(key(SettingsKey::MuteLocalVolume), true))
        engine.mutePC(true);
    if (settings.readBool(key(SettingsKey::EnableHotkey), true))
        engine.registerHotkey();
    engine.setKeepAspectRatio(settings.readBool(key(SettingsKey::KeepAspectRatio), true));

    // 12. USB over IP needs its driver.
    bool uoip = settings.readBool(key(SettingsKey::EnableUoip), false);
    // The driver is looked for only when the setting is on. Since off is stored, a driver that
    // turns up later does not switch the feature on by itself.
    if (uoip && !engine.haveUoIPDriver()) {
        uoip = false;
        settings.setSettingsValue(key(SettingsKey::EnableUoip), false);
    }
    engine.setUoIPFlag(uoip);

    // 13-14.
    ensureFavoritesFile(settings);
    engine.enableRoomvia(true);
}
