<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>Screen Mirroring</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>Video Streaming</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Paused</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>No results found.
Please try another search.</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>No compatible receiver found.
Please check your network connection and try again.</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>Open administration page</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>Remove from favorites</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>Add to favorites</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>Find your device here</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>Input IP or hostname</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>License Agreement</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>End User License Agreement:</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>No results found.
Please try another search.</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>Favorites is empty.
Add receiver to favorites.</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>Top-Left</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>Top-Right</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>Bottom-Left</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>Bottom-Right</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Auto Layout</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>Refresh list</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>Find in list</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>Auto Layout</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Unmute</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>Stream Video</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>Collapse device list</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>Expand device list</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>Start Mirroring</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>Please choose a video file</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>Video files (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>Incorrect password, please try again!!!</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>There is already a moderator logged in.</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>Moderator login refused (error %1).</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>Moderator Password</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCEL</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>LOGIN</translation>
    </message>
</context>
<context>
    <name>ModerationStreamList</name>
    <message>
        <source>Moderator</source>
        <translation>Moderator</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>Moderator Logout</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>Log out and close the moderator window.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Logout</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>Turn Off Moderation</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>Close the moderator window and turn moderation off.</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>Disconnect All Other Users</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>Disconnect all users except youself (moderator).</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>LOGOUT</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>DISCONNECT All</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>Code: </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP: </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>Show Connection Info</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>Please enter the code displayed on 
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>Incorrect code, please try again.</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>Passcode</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Lumacast Quick Guide</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>Share Screen</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>choose a receiver from the list and click "CONNECT"</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>Enjoy</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>experience how Lumacast makes
 meeting and teaching easy and fun!</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>Detected</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>CONNECT</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCEL</translation>
    </message>
</context>
<context>
    <name>SettingAboutPage</name>
    <message>
        <source>EULA</source>
        <translation>EULA</translation>
    </message>
    <message>
        <source>Get Help</source>
        <translation>Get Help</translation>
    </message>
</context>
<context>
    <name>SettingAdvancedPage</name>
    <message>
        <source>Mode:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>Extend</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>Aspect Ratio:</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>Fit to Full Screen</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>Keep Aspect Ratio</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>Remote USB Support:</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>Universal multi-touch</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>Simulate as local USB</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restore Defaults</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>Favorite List:</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>(The file is invalid or doesn’t exist)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restore Defaults</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>Allow controlling from tablets</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>passcode</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Please set a 4-digit passcode to access from tablets</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>Allow screen projection to be redirected to browsers</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Allow control inputs from receivers</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>Allow remote control via mouse or touchscreen inputs</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>Allow remote control via keyboard inputs</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>Allow the virtual screen frame to be shown during projection</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>Audio:</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>Mute PC Audio when projecting</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>Others:</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>Always On Top</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Automatically check for updates</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Check For Updates</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>Setup Hotkeys</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restore Defaults</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>Display on Full Screen</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>Display on Top-Left</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>Display on Top-Right</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>Display on Bottom-Left</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>Display on Bottom-Right</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>Toggle Extended Screen</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>Mute/Unmute</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>Toggle Full Screen/Auto Layout</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Hotkey</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>Please set a 4-digit passcode to access from tablets</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>Please choose file(s)</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>Favorite files (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>Please choose a file</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>Preferences...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>Check for Updates...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>Magnify</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>WarningWindow</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>Connect to Multiple Devices</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>The projector is in conference mode. Only the conference admin can assign someone to project.</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>Cannot find receiver. Please check the IP address or host name.</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>There is already a moderator %1 from %2 logged in.</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>The selected receiver is already connected.</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>Cannot connect to the receiver.
Please check your network configuration and try again.</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>Bandwidth Limit Exceeded</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>Projection is rejected due to bandwidth limitations of the system</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>Projecting!
Are you sure you want to close this application?</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Downloading...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>New version available</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>A new version of Lumacast (%1) is available. Would you like to download it now?</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>LATER</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>DOWNLOAD AND UPDATE</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>Do not ask me again.</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>You're up-to-date!</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) is currently the newest version available.</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>Software update failed.</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>Download completed!</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Checking for updates...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>A video driver is required to enable virtual extended display. Would you like to download and install it?</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>An audio driver is required to enable audio projection. Would you like to download and install it?</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>A driver is required to simulate remote USB as local device. Would you like to download and install it?</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>Please wait!
Loading USB HID device(s).</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>Loading USB HID device(s) failed.
Please check and try again.</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>Please wait!
Removing USB HID device(s).</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>Unknow error!</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>Do not unplug the USB device. Wait for the USB device installation to complete.</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>This key combination is used by (%1), continue?</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>Failed to execute this action.</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>Action timeout.</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>The target device does not support this action.</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>Audio format or codec not supported.</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>Video format or codec not supported.</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>The target device may not exist or cannot be found.</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>Device busy. Can't execute the command at this moment.</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>One of the devices does not support multiple display. Switch to this device?</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>Switch</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Multiple</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>A Maximum of 4 Devices</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>%1 is disconnected. Would you like the audio to be transmitted to %2?</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>Remote control action detected</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>Go to Preferences</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>Ok, I understand</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>Never remind me again</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>Allow control inputs from receivers</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>ALLOW</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>CANCEL</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>Multiple</translation>
    </message>
</context>
</TS>