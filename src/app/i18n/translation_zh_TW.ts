<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>就緒</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>螢幕鏡像</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>視訊串流</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>已暫停</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>找不到結果。
請嘗試其他搜尋。</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>找不到相容的接收端。
請檢查網路連線後再試一次。</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>中斷連線</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>連線</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>開啟管理頁面</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>從我的最愛中移除</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>加入我的最愛</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>在此尋找您的裝置</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>輸入 IP 或主機名稱</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>連線</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>授權合約</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>使用者授權合約：</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>找不到結果。
請嘗試其他搜尋。</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>我的最愛是空的。
請將接收端加入我的最愛。</translation>
    </message>
</context>
<context>
    <name>LayoutSettingWindow</name>
    <message>
        <source>Top-Left</source>
        <translation>左上</translation>
    </message>
    <message>
        <source>Top-Right</source>
        <translation>右上</translation>
    </message>
    <message>
        <source>Bottom-Left</source>
        <translation>左下</translation>
    </message>
    <message>
        <source>Bottom-Right</source>
        <translation>右下</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>全螢幕</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>自動版面配置</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>重新整理清單</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>在清單中尋找</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>自動版面配置</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>全螢幕</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>取消靜音</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>靜音</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>串流視訊</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>收合裝置清單</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>展開裝置清單</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>開始鏡像</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暫停</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>請選擇視訊檔案</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>視訊檔案 (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>密碼錯誤，請再試一次！！！</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>已有主持人登入。</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>主持人登入被拒絕（錯誤 %1）。</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>主持人密碼</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>登入</translation>
    </message>
</context>
<context>
    <name>ModerationStreamList</name>
    <message>
        <source>Moderator</source>
        <translation>主持人</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Moderator Logout</source>
        <translation>主持人登出</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>登出並關閉主持人視窗。</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>登出</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>關閉主持模式</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>關閉主持人視窗並關閉主持模式。</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>中斷其他所有使用者</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>中斷您（主持人）以外所有使用者的連線。</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>登出</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>全部中斷連線</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>代碼： </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP： </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>顯示連線資訊</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>請輸入以下裝置上顯示的代碼：
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>代碼錯誤，請再試一次。</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>密碼</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>QuickGuideWindow</name>
    <message>
        <source>Lumacast Quick Guide</source>
        <translation>Lumacast 快速指南</translation>
    </message>
    <message>
        <source>Share Screen</source>
        <translation>分享畫面</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>從清單中選擇接收端，然後按一下「連線」</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>盡情享受</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>體驗 Lumacast 如何讓
 會議與教學輕鬆又有趣！</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>已偵測到</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>連線</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>SettingAboutPage</name>
    <message>
        <source>EULA</source>
        <translation>授權合約</translation>
    </message>
    <message>
        <source>Get Help</source>
        <translation>取得說明</translation>
    </message>
</context>
<context>
    <name>SettingAdvancedPage</name>
    <message>
        <source>Mode:</source>
        <translation>模式：</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>同步顯示</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>延伸</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>長寬比：</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>符合全螢幕</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>維持長寬比</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>遠端 USB 支援：</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>通用多點觸控</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>模擬為本機 USB</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>還原預設值</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>我的最愛清單：</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>（檔案無效或不存在）</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>匯入</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>匯出</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>瀏覽</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>還原預設值</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>名稱：</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>允許透過平板電腦控制</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>密碼</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>請設定 4 位數密碼，供平板電腦存取</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>允許將畫面投影轉送至瀏覽器</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>允許接收端的控制輸入</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>允許透過滑鼠或觸控螢幕輸入遠端控制</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>允許透過鍵盤輸入遠端控制</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>投影時顯示虛擬螢幕邊框</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>音訊：</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>投影時將電腦靜音</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>其他：</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>永遠在最上層</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>自動檢查更新</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>檢查更新</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>設定快速鍵</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>啟用</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>還原預設值</translation>
    </message>
</context>
<context>
    <name>SettingWindow</name>
    <message>
        <source>Version: </source>
        <translation>版本： </translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>偏好設定</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>播放/暫停</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>全螢幕顯示</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>顯示於左上</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>顯示於右上</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>顯示於左下</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>顯示於右下</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>切換延伸螢幕</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>靜音/取消靜音</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>切換全螢幕/自動版面配置</translation>
    </message>
    <message>
        <source>General</source>
        <translation>一般</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>我的最愛</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>進階</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>快速鍵</translation>
    </message>
    <message>
        <source>About</source>
        <translation>關於</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>請設定 4 位數密碼，供平板電腦存取</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>請選擇檔案</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>我的最愛檔案 (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>儲存檔案</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>請選擇檔案</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>偏好設定...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>檢查更新...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>放大鏡</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>中斷連線</translation>
    </message>
    <message>
        <source>About</source>
        <translation>關於</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>結束</translation>
    </message>
</context>
<context>
    <name>WarningWindow</name>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Connect to Multiple Devices</source>
        <translation>連線到多台裝置</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>投影機處於會議模式。只有會議管理員可以指定投影人員。</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>找不到接收端。請檢查 IP 位址或主機名稱。</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>已中斷連線</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>您已與 %1 中斷連線。這可能是主持人所為。若不是，請檢查該裝置的狀態。</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>來自 %2 的主持人 %1 已登入。</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>所選的接收端已連線。</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>無法連線到接收端。
請檢查網路設定後再試一次。</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>超過頻寬限制</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>由於系統頻寬限制，投影遭到拒絕</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>正在投影！
確定要關閉此應用程式嗎？</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>下載中...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>有可用的新版本</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Lumacast 有新版本 (%1) 可供使用。是否要立即下載？</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>稍後</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>下載並更新</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>不要再詢問。</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>已是最新版本！</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) 目前已是最新版本。</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>軟體更新失敗。</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>下載完成！</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>正在檢查更新...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>由於無法完整驗證伺服器的身分，已中斷與伺服器的連線。請確認您連線到 Lumacast 服務的正確伺服器。</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>啟用虛擬延伸顯示器需要視訊驅動程式。是否要下載並安裝？</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>投影音訊需要音訊驅動程式。是否要下載並安裝？</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>將遠端 USB 模擬為本機裝置需要驅動程式。是否要下載並安裝？</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>無法下載驅動程式：更新資訊中沒有此驅動程式，或無法連線到其位址。請檢查網路連線後再試一次。</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>資訊</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>請稍候！
正在載入 USB HID 裝置。</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>載入 USB HID 裝置失敗。
請檢查後再試一次。</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>請稍候！
正在移除 USB HID 裝置。</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>若同時投影多個裝置的畫面，「模擬為本機 USB」將會停用。</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>不明錯誤！</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>請勿拔除 USB 裝置。請等候 USB 裝置安裝完成。</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>傳送端與接收端裝置不在同一個子網路中，無法使用「模擬為本機 USB」。</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>此按鍵組合已由 (%1) 使用，是否要繼續？</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>無法執行此動作。</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>動作逾時。</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>目標裝置不支援此動作。</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>不支援此音訊格式或編解碼器。</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>不支援此視訊格式或編解碼器。</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>目標裝置可能不存在或找不到。</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>裝置忙碌中，目前無法執行此命令。</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>其中一台裝置不支援多螢幕顯示。是否要切換到此裝置？</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>切換</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>您已選擇第二台接收端。要將內容分享到多台接收端，還是切換到此接收端？</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>多台</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>此接收端的功能與目前的接收端不同，部分功能可能會停用。是否要繼續？</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>連線第二台接收端後，主持模式將會關閉。是否要繼續？</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>連線第二台接收端後，視訊串流將會停用。是否要繼續？</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>連線第二台接收端後，主持模式與視訊串流將會停用。是否要繼續？</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>最多 4 台裝置</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>若連線第 5 台接收端，目前已連線的 4 台裝置將會中斷連線。是否要繼續？</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>%1 已中斷連線。是否要將音訊傳送到 %2？</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>偵測到遠端控制動作</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>您可以允許遠端控制您的裝置。此功能目前已停用，您可以在偏好設定中啟用。</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>前往偏好設定</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>好，我知道了</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>不要再提醒我</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>允許接收端的控制輸入</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>請注意，啟用此功能後，他人即可使用滑鼠、觸控螢幕或鍵盤遠端控制您的電腦。</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>允許</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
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
        <translation>多台</translation>
    </message>
</context>
</TS>