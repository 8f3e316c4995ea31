#pragma once
// Names of the settings keys (upper-case words joined by underscores).
// Defaults are stated by each reader; see settings_store.h.

namespace SettingsKey {

constexpr const char* AppVersion = "APP_VERSION";
constexpr const char* Uuid = "Uuid";
constexpr const char* LoginUserName = "LOGIN_USER_NAME";
constexpr const char* EnableAudioMirroring = "ENABLE_AUDIO_MIRRORING";
constexpr const char* EnableWebSlide = "ENABLE_WEB_SLIDE";
constexpr const char* EnableTabwing = "ENABLE_TABWING";
constexpr const char* TabwingCode = "TABWING_CODE";
constexpr const char* EnableRemoteControl = "ENABLE_REMOTE_CONTROL";
constexpr const char* RemoteControlAllowMouseAndTouch = "REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH";
constexpr const char* RemoteControlAllowKeyboard = "REMOTE_CONTROL_ALLOW_KEYBOARD";
constexpr const char* ResetRemoteControl = "RESET_REMOTE_CONTROL";
constexpr const char* RemoteControlAllowInputsAsking = "REMOTE_CONTROL_ALLOW_INPUTS_ASKING";
constexpr const char* RemoteControlAttackAsking = "REMOTE_CONTROL_ATTACK_ASKING";
constexpr const char* SoftwareUpdate = "SOFTWARE_UPDATE";
constexpr const char* EnableExtendDisplay = "ENABLE_EXTEND_DISPLAY";
constexpr const char* MuteLocalVolume = "MUTE_LOCAL_VOLUME";
constexpr const char* EnableHotkey = "ENABLE_HOTKEY";
constexpr const char* HotkeyPlayPause = "HOTKEY_PLAY_PAUSE";
constexpr const char* HotkeyStop = "HOTKEY_STOP";
constexpr const char* HotkeyFullScreen = "HOTKEY_FULL_SCREEN";
constexpr const char* HotkeySplit1Screen = "HOTKEY_SPLIT1_SCREEN";
constexpr const char* HotkeySplit2Screen = "HOTKEY_SPLIT2_SCREEN";
constexpr const char* HotkeySplit3Screen = "HOTKEY_SPLIT3_SCREEN";
constexpr const char* HotkeySplit4Screen = "HOTKEY_SPLIT4_SCREEN";
constexpr const char* HotkeyExtendDisplay = "HOTKEY_EXTEND_DISPLAY";
constexpr const char* HotkeyMuteUnmute = "HOTKEY_MUTE_UNMUTE";
constexpr const char* HotkeyAutoLayout = "HOTKEY_AUTO_LAYOUT";
constexpr const char* KeepAspectRatio = "KEEP_ASPECT_RATIO";
constexpr const char* EnableUoip = "ENABLE_UOIP";
constexpr const char* EnableRoomvia = "ENABLE_ROOMVIA";
constexpr const char* FavoriteFilePath = "FAVORITE_FILE_PATH";
constexpr const char* DefaultDeviceList = "DEFAULT_DEVICE_LIST";
constexpr const char* ShowMirroringAlert = "SHOW_MIRRORING_ALERT";
constexpr const char* AppAlwaysOnTop = "APP_ALWAYS_ON_TOP";
constexpr const char* ShowMultipleSwitchQuestion = "SHOW_MULTIPLE_SWITCH_QUESTION";
constexpr const char* EnableMagnifer = "ENABLE_MAGNIFER";

// One-time marks of the migration of older settings: once a source has been
// carried over it is never read again, even when it could not be moved away
// (a read-only shared folder).
constexpr const char* MigratedOldSettingsTree = "MIGRATED_OLD_SETTINGS_TREE";
constexpr const char* MigratedUserNameFile = "MIGRATED_USER_NAME_FILE";
constexpr const char* MigratedOrveltIni = "MIGRATED_ORVELT_INI";

} // namespace SettingsKey
