<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ControlPanel</name>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>Screen Mirroring</source>
        <translation>屏幕镜像</translation>
    </message>
    <message>
        <source>Video Streaming</source>
        <translation>视频串流</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>已暂停</translation>
    </message>
</context>
<context>
    <name>DeviceList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>未找到结果。
请尝试其他搜索。</translation>
    </message>
    <message>
        <source>No compatible receiver found.
Please check your network connection and try again.</source>
        <translation>未找到兼容的接收端。
请检查网络连接后重试。</translation>
    </message>
</context>
<context>
    <name>DeviceListDelegate</name>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Open administration page</source>
        <translation>打开管理页面</translation>
    </message>
    <message>
        <source>Remove from favorites</source>
        <translation>从收藏夹中移除</translation>
    </message>
    <message>
        <source>Add to favorites</source>
        <translation>添加到收藏夹</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>Find your device here</source>
        <translation>在此查找您的设备</translation>
    </message>
    <message>
        <source>Input IP or hostname</source>
        <translation>输入 IP 或主机名</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
</context>
<context>
    <name>EULA</name>
    <message>
        <source>License Agreement</source>
        <translation>许可协议</translation>
    </message>
    <message>
        <source>End User License Agreement:</source>
        <translation>最终用户许可协议：</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>FavoriteList</name>
    <message>
        <source>No results found.
Please try another search.</source>
        <translation>未找到结果。
请尝试其他搜索。</translation>
    </message>
    <message>
        <source>Favorites is empty.
Add receiver to favorites.</source>
        <translation>收藏夹为空。
请将接收端添加到收藏夹。</translation>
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
        <translation>全屏</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>自动布局</translation>
    </message>
</context>
<context>
    <name>MiniPanel</name>
    <message>
        <source>Refresh list</source>
        <translation>刷新列表</translation>
    </message>
    <message>
        <source>Find in list</source>
        <translation>在列表中查找</translation>
    </message>
    <message>
        <source>Auto Layout</source>
        <translation>自动布局</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>取消静音</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>静音</translation>
    </message>
    <message>
        <source>Stream Video</source>
        <translation>串流视频</translation>
    </message>
    <message>
        <source>Collapse device list</source>
        <translation>折叠设备列表</translation>
    </message>
    <message>
        <source>Expand device list</source>
        <translation>展开设备列表</translation>
    </message>
    <message>
        <source>Start Mirroring</source>
        <translation>开始镜像</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Please choose a video file</source>
        <translation>请选择视频文件</translation>
    </message>
    <message>
        <source>Video files (*.mp4)</source>
        <translation>视频文件 (*.mp4)</translation>
    </message>
</context>
<context>
    <name>ModerationLogin</name>
    <message>
        <source>Incorrect password, please try again!!!</source>
        <translation>密码错误，请重试！！！</translation>
    </message>
    <message>
        <source>There is already a moderator logged in.</source>
        <translation>已有主持人登录。</translation>
    </message>
    <message>
        <source>Moderator login refused (error %1).</source>
        <translation>主持人登录被拒绝（错误 %1）。</translation>
    </message>
    <message>
        <source>Moderator Password</source>
        <translation>主持人密码</translation>
    </message>
    <message>
        <source>CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>LOGIN</source>
        <translation>登录</translation>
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
        <translation>主持人注销</translation>
    </message>
    <message>
        <source>Log out and close the moderator window.</source>
        <translation>注销并关闭主持人窗口。</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>注销</translation>
    </message>
    <message>
        <source>Turn Off Moderation</source>
        <translation>关闭主持模式</translation>
    </message>
    <message>
        <source>Close the moderator window and turn moderation off.</source>
        <translation>关闭主持人窗口并关闭主持模式。</translation>
    </message>
    <message>
        <source>Disconnect All Other Users</source>
        <translation>断开所有其他用户</translation>
    </message>
    <message>
        <source>Disconnect all users except youself (moderator).</source>
        <translation>断开除您（主持人）以外的所有用户。</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>LOGOUT</source>
        <translation>注销</translation>
    </message>
    <message>
        <source>DISCONNECT All</source>
        <translation>全部断开</translation>
    </message>
    <message>
        <source>Code: </source>
        <translation>代码： </translation>
    </message>
    <message>
        <source>IP: </source>
        <translation>IP： </translation>
    </message>
    <message>
        <source>Show Connection Info</source>
        <translation>显示连接信息</translation>
    </message>
</context>
<context>
    <name>PasscodeDialog</name>
    <message>
        <source>Please enter the code displayed on 
%1</source>
        <translation>请输入以下设备上显示的代码：
%1</translation>
    </message>
    <message>
        <source>Incorrect code, please try again.</source>
        <translation>代码错误，请重试。</translation>
    </message>
    <message>
        <source>Passcode</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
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
        <translation>共享屏幕</translation>
    </message>
    <message>
        <source>choose a receiver from the list and click "CONNECT"</source>
        <translation>从列表中选择一个接收端，然后点击“连接”</translation>
    </message>
    <message>
        <source>Enjoy</source>
        <translation>尽情享受</translation>
    </message>
    <message>
        <source>experience how Lumacast makes
 meeting and teaching easy and fun!</source>
        <translation>体验 Lumacast 如何让
 会议和教学轻松有趣！</translation>
    </message>
</context>
<context>
    <name>RoomviaDialog</name>
    <message>
        <source>Detected</source>
        <translation>已检测到</translation>
    </message>
    <message>
        <source>CONNECT</source>
        <translation>连接</translation>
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
        <translation>许可协议</translation>
    </message>
    <message>
        <source>Get Help</source>
        <translation>获取帮助</translation>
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
        <translation>复制</translation>
    </message>
    <message>
        <source>Extend</source>
        <translation>扩展</translation>
    </message>
    <message>
        <source>Aspect Ratio:</source>
        <translation>宽高比：</translation>
    </message>
    <message>
        <source>Fit to Full Screen</source>
        <translation>适应全屏</translation>
    </message>
    <message>
        <source>Keep Aspect Ratio</source>
        <translation>保持宽高比</translation>
    </message>
    <message>
        <source>Remote USB Support:</source>
        <translation>远程 USB 支持：</translation>
    </message>
    <message>
        <source>Universal multi-touch</source>
        <translation>通用多点触控</translation>
    </message>
    <message>
        <source>Simulate as local USB</source>
        <translation>模拟为本地 USB</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>恢复默认值</translation>
    </message>
</context>
<context>
    <name>SettingFavoritesPage</name>
    <message>
        <source>Favorite List:</source>
        <translation>收藏夹列表：</translation>
    </message>
    <message>
        <source>(The file is invalid or doesn’t exist)</source>
        <translation>（文件无效或不存在）</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>恢复默认值</translation>
    </message>
</context>
<context>
    <name>SettingGeneralPage</name>
    <message>
        <source>Name:</source>
        <translation>名称：</translation>
    </message>
    <message>
        <source>Allow controlling from tablets</source>
        <translation>允许通过平板电脑控制</translation>
    </message>
    <message>
        <source>passcode</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>请设置一个 4 位数密码，供平板电脑访问</translation>
    </message>
    <message>
        <source>Allow screen projection to be redirected to browsers</source>
        <translation>允许将屏幕投影重定向到浏览器</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>允许接收端的控制输入</translation>
    </message>
    <message>
        <source>Allow remote control via mouse or touchscreen inputs</source>
        <translation>允许通过鼠标或触摸屏输入进行远程控制</translation>
    </message>
    <message>
        <source>Allow remote control via keyboard inputs</source>
        <translation>允许通过键盘输入进行远程控制</translation>
    </message>
    <message>
        <source>Allow the virtual screen frame to be shown during projection</source>
        <translation>投影时显示虚拟屏幕边框</translation>
    </message>
    <message>
        <source>Audio:</source>
        <translation>音频：</translation>
    </message>
    <message>
        <source>Mute PC Audio when projecting</source>
        <translation>投影时将电脑静音</translation>
    </message>
    <message>
        <source>Others:</source>
        <translation>其他：</translation>
    </message>
    <message>
        <source>Always On Top</source>
        <translation>始终置顶</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>自动检查更新</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>检查更新</translation>
    </message>
</context>
<context>
    <name>SettingHotkeyPage</name>
    <message>
        <source>Setup Hotkeys</source>
        <translation>设置热键</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>恢复默认值</translation>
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
        <translation>首选项</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>播放/暂停</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Display on Full Screen</source>
        <translation>全屏显示</translation>
    </message>
    <message>
        <source>Display on Top-Left</source>
        <translation>显示在左上</translation>
    </message>
    <message>
        <source>Display on Top-Right</source>
        <translation>显示在右上</translation>
    </message>
    <message>
        <source>Display on Bottom-Left</source>
        <translation>显示在左下</translation>
    </message>
    <message>
        <source>Display on Bottom-Right</source>
        <translation>显示在右下</translation>
    </message>
    <message>
        <source>Toggle Extended Screen</source>
        <translation>切换扩展屏幕</translation>
    </message>
    <message>
        <source>Mute/Unmute</source>
        <translation>静音/取消静音</translation>
    </message>
    <message>
        <source>Toggle Full Screen/Auto Layout</source>
        <translation>切换全屏/自动布局</translation>
    </message>
    <message>
        <source>General</source>
        <translation>常规</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>收藏夹</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>高级</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>热键</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Please set a 4-digit passcode to access from tablets</source>
        <translation>请设置一个 4 位数密码，供平板电脑访问</translation>
    </message>
    <message>
        <source>Please choose file(s)</source>
        <translation>请选择文件</translation>
    </message>
    <message>
        <source>Favorite files (*.xml)</source>
        <translation>收藏夹文件 (*.xml)</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>保存文件</translation>
    </message>
    <message>
        <source>Please choose a file</source>
        <translation>请选择文件</translation>
    </message>
</context>
<context>
    <name>TitleMenu</name>
    <message>
        <source>Preferences...</source>
        <translation>首选项...</translation>
    </message>
    <message>
        <source>Check for Updates...</source>
        <translation>检查更新...</translation>
    </message>
    <message>
        <source>Magnify</source>
        <translation>放大镜</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>WarningWindow</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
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
        <translation>连接多台设备</translation>
    </message>
    <message>
        <source>The projector is in conference mode. Only the conference admin can assign someone to project.</source>
        <translation>投影机处于会议模式。只有会议管理员可以指定投影人员。</translation>
    </message>
    <message>
        <source>Lumacast</source>
        <translation>Lumacast</translation>
    </message>
    <message>
        <source>Cannot find receiver. Please check the IP address or host name.</source>
        <translation>找不到接收端。请检查 IP 地址或主机名。</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>已断开连接</translation>
    </message>
    <message>
        <source>You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.</source>
        <translation>您已与 %1 断开连接。这可能是主持人所为。如果不是，请检查该设备的状态。</translation>
    </message>
    <message>
        <source>There is already a moderator %1 from %2 logged in.</source>
        <translation>来自 %2 的主持人 %1 已登录。</translation>
    </message>
    <message>
        <source>The selected receiver is already connected.</source>
        <translation>所选接收端已连接。</translation>
    </message>
    <message>
        <source>Cannot connect to the receiver.
Please check your network configuration and try again.</source>
        <translation>无法连接到接收端。
请检查网络配置后重试。</translation>
    </message>
    <message>
        <source>Bandwidth Limit Exceeded</source>
        <translation>超出带宽限制</translation>
    </message>
    <message>
        <source>Projection is rejected due to bandwidth limitations of the system</source>
        <translation>由于系统带宽限制，投影被拒绝</translation>
    </message>
    <message>
        <source>Projecting!
Are you sure you want to close this application?</source>
        <translation>正在投影！
确定要关闭此应用程序吗？</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>正在下载...</translation>
    </message>
    <message>
        <source>New version available</source>
        <translation>有可用的新版本</translation>
    </message>
    <message>
        <source>A new version of Lumacast (%1) is available. Would you like to download it now?</source>
        <translation>Lumacast 有新版本 (%1) 可用。是否立即下载？</translation>
    </message>
    <message>
        <source>LATER</source>
        <translation>稍后</translation>
    </message>
    <message>
        <source>DOWNLOAD AND UPDATE</source>
        <translation>下载并更新</translation>
    </message>
    <message>
        <source>Do not ask me again.</source>
        <translation>不再询问。</translation>
    </message>
    <message>
        <source>You're up-to-date!</source>
        <translation>已是最新版本！</translation>
    </message>
    <message>
        <source>Lumacast (%1) is currently the newest version available.</source>
        <translation>Lumacast (%1) 已是最新版本。</translation>
    </message>
    <message>
        <source>Software update failed.</source>
        <translation>软件更新失败。</translation>
    </message>
    <message>
        <source>Download completed!</source>
        <translation>下载完成！</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>正在检查更新...</translation>
    </message>
    <message>
        <source>The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.</source>
        <translation>由于无法完全验证服务器的身份，与服务器的连接已断开。请确保连接的是 Lumacast 服务的正确服务器。</translation>
    </message>
    <message>
        <source>A video driver is required to enable virtual extended display. Would you like to download and install it?</source>
        <translation>启用虚拟扩展显示需要视频驱动程序。是否下载并安装？</translation>
    </message>
    <message>
        <source>An audio driver is required to enable audio projection. Would you like to download and install it?</source>
        <translation>投影音频需要音频驱动程序。是否下载并安装？</translation>
    </message>
    <message>
        <source>A driver is required to simulate remote USB as local device. Would you like to download and install it?</source>
        <translation>将远程 USB 模拟为本地设备需要驱动程序。是否下载并安装？</translation>
    </message>
    <message>
        <source>The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.</source>
        <translation>无法下载驱动程序：更新信息中没有该驱动程序，或无法访问其地址。请检查网络连接后重试。</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>Please wait!
Loading USB HID device(s).</source>
        <translation>请稍候！
正在加载 USB HID 设备。</translation>
    </message>
    <message>
        <source>Loading USB HID device(s) failed.
Please check and try again.</source>
        <translation>加载 USB HID 设备失败。
请检查后重试。</translation>
    </message>
    <message>
        <source>Please wait!
Removing USB HID device(s).</source>
        <translation>请稍候！
正在移除 USB HID 设备。</translation>
    </message>
    <message>
        <source>"Simulate as local USB" will be disabled if multiple device screens are projected simultaneously.</source>
        <translation>如果同时投影多个设备的屏幕，“模拟为本地 USB”将被禁用。</translation>
    </message>
    <message>
        <source>Unknow error!</source>
        <translation>未知错误！</translation>
    </message>
    <message>
        <source>Do not unplug the USB device. Wait for the USB device installation to complete.</source>
        <translation>请勿拔出 USB 设备。请等待 USB 设备安装完成。</translation>
    </message>
    <message>
        <source>"Simulate as local USB" cannot work since the sender and receiver devices are not on the same subnet.</source>
        <translation>发送端和接收端设备不在同一子网中，无法使用“模拟为本地 USB”。</translation>
    </message>
    <message>
        <source>This key combination is used by (%1), continue?</source>
        <translation>此组合键已被 (%1) 使用，是否继续？</translation>
    </message>
    <message>
        <source>Failed to execute this action.</source>
        <translation>无法执行此操作。</translation>
    </message>
    <message>
        <source>Action timeout.</source>
        <translation>操作超时。</translation>
    </message>
    <message>
        <source>The target device does not support this action.</source>
        <translation>目标设备不支持此操作。</translation>
    </message>
    <message>
        <source>Audio format or codec not supported.</source>
        <translation>不支持该音频格式或编解码器。</translation>
    </message>
    <message>
        <source>Video format or codec not supported.</source>
        <translation>不支持该视频格式或编解码器。</translation>
    </message>
    <message>
        <source>The target device may not exist or cannot be found.</source>
        <translation>目标设备可能不存在或无法找到。</translation>
    </message>
    <message>
        <source>Device busy. Can't execute the command at this moment.</source>
        <translation>设备忙，暂时无法执行该命令。</translation>
    </message>
    <message>
        <source>One of the devices does not support multiple display. Switch to this device?</source>
        <translation>其中一台设备不支持多屏显示。是否切换到此设备？</translation>
    </message>
    <message>
        <source>Switch</source>
        <translation>切换</translation>
    </message>
    <message>
        <source>You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?</source>
        <translation>您已选择第二台接收端。要将内容共享到多台接收端，还是切换到此接收端？</translation>
    </message>
    <message>
        <source>Multiple</source>
        <translation>多台</translation>
    </message>
    <message>
        <source>The receiver has different capabilities than current one. Some functions might be disabled. Continue?</source>
        <translation>该接收端的功能与当前接收端不同，部分功能可能被禁用。是否继续？</translation>
    </message>
    <message>
        <source>Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?</source>
        <translation>连接第二台接收端后，主持模式将被关闭。是否继续？</translation>
    </message>
    <message>
        <source>Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>连接第二台接收端后，视频串流将被禁用。是否继续？</translation>
    </message>
    <message>
        <source>Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?</source>
        <translation>连接第二台接收端后，主持模式和视频串流将被禁用。是否继续？</translation>
    </message>
    <message>
        <source>A Maximum of 4 Devices</source>
        <translation>最多 4 台设备</translation>
    </message>
    <message>
        <source>If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?</source>
        <translation>如果连接第 5 台接收端，当前已连接的 4 台设备将断开连接。是否继续？</translation>
    </message>
    <message>
        <source>%1 is disconnected. Would you like the audio to be transmitted to %2?</source>
        <translation>%1 已断开连接。是否将音频传输到 %2？</translation>
    </message>
    <message>
        <source>Remote control action detected</source>
        <translation>检测到远程控制操作</translation>
    </message>
    <message>
        <source>You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.</source>
        <translation>您可以允许远程控制您的设备。此功能当前已禁用，您可以在首选项中启用。</translation>
    </message>
    <message>
        <source>Go to Preferences</source>
        <translation>前往首选项</translation>
    </message>
    <message>
        <source>Ok, I understand</source>
        <translation>好的，我知道了</translation>
    </message>
    <message>
        <source>Never remind me again</source>
        <translation>不再提醒</translation>
    </message>
    <message>
        <source>Allow control inputs from receivers</source>
        <translation>允许接收端的控制输入</translation>
    </message>
    <message>
        <source>Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.</source>
        <translation>请注意，启用此功能后，他人可以使用鼠标、触摸屏或键盘远程控制您的计算机。</translation>
    </message>
    <message>
        <source>ALLOW</source>
        <translation>允许</translation>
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