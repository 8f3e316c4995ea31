import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15
import ClientInfo 1.0
import Device 1.0

// The program's one permanent window: a narrow frameless panel with the
// control panel on top and the device panel below it. Its properties are the
// state every other window of the user interface shares.
ApplicationWindow {
    id: appWindow
    objectName: "appWindow"

    property int recRadius: 5
    property string fileSuffix: ".png"
    property var preferenceWindow: null
    property var warningWindow: null
    property bool isModerating: false
    property var moderatingReceiver: null
    property bool isModerationSupported: false
    property point mouseGlobalPos: Qt.point(0, 0)
    property bool tipVisible: false
    property string tipString: ""
    // The mouse area the tip belongs to: the tip is placed where the pointer
    // is on it when the tip shows, not where it last moved.
    property var tipSource: null
    property var moderationWindow: null
    property var moderationLogin: null
    property bool moderationWindowMinimized: false
    property var moderationClientID: null
    property string currentReceiverName: ""
    property string currentReceiverLoginCode: ""
    property string loginTarget: ""
    property bool isSwitchMirroring: false
    property bool isSwitchPausedMirroring: false
    property string sharingVideoName: ""
    property bool isConnecting: false
    property bool isLMCv1: false
    property bool isLMCv2: true
    property bool isMirroringAlert: settingFlag("SHOW_MIRRORING_ALERT", false)
    property bool isAlwaysOnTop: settingFlag("APP_ALWAYS_ON_TOP", false)
    property bool isMute: !settingFlag("ENABLE_AUDIO_MIRRORING", true)
    property bool isDlnaSupported: false
    property bool is4To1Split: false
    property bool isOneToManySupported: false
    property bool isManualCheckSoftwareUpdate: false
    property string productSupportURL: "https://www.lumacast.example/support"
    // The look of the check boxes: this system's windows use the Windows look
    // on every platform.
    property bool isWindowsPlatform: true

    // The number of receivers at which a further login asks to disconnect
    // them all (the warning tells the user of four).
    readonly property int maximumReceivers: 4

    property color standardBlue: "#0073CF"
    property color lightBlue: "#0098FF"
    property color azureBlue: "#5498F5"
    property color darkGray: "#202020"
    property color mediumGary: "#333333"
    property color standardGray: "#808080"
    property color lightGray: "#8C8C8C"
    property color lightGray1: "#4D4D4D"
    property color lightGray2: "#808080"
    property color lightGray3: "#C0C0C0"
    property color lightGray4: "#F1F1F1"
    property color lightGray5: "#E7E7E7"
    property color lightGray6: "#666666"

    readonly property int shadowMargin: 10
    readonly property int contentWidth: 400
    readonly property int expandedDevicePanelHeight: Screen.devicePixelRatio > 1
        ? Math.min(500, Screen.desktopAvailableHeight - controlPanel.height - shadowMargin) : 500
    readonly property int maximumWindowHeight: expandedDevicePanelHeight + controlPanel.normalHeight + shadowMargin

    // Aliases the other windows and the tests reach the panels by.
    property alias controlPanel: controlPanel
    property alias devicePanel: devicePanel

    title: qsTr("Lumacast")
    visible: true
    width: 410
    height: maximumWindowHeight
    minimumWidth: 410
    maximumWidth: 410
    maximumHeight: maximumWindowHeight
    x: Math.round((Screen.width - width) / 2)
    y: Math.max(0, Math.round((Screen.desktopAvailableHeight - maximumWindowHeight) / 3))
    color: "transparent"
    background: null
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint
           | (isAlwaysOnTop ? Qt.WindowStaysOnTopHint : 0)

    function settingFlag(key, fallback) {
        var value = ctrl.getSettingsValue(key)
        return value === undefined || value === null ? fallback : value === true || value === "true"
    }

    function isStreamStopped() {
        return clientInfo.streamState === ClientInfo.STREAM_STOP
    }
    function isVideoStreaming() {
        return clientInfo.sharingType === ClientInfo.VIDEO_STREAM
    }
    function isScreenMirroring() {
        return clientInfo.sharingType === ClientInfo.SCREEN_MIRROR
    }

    // --- Window-level functions --------------------------------------------------

    function onAppIdled() {
        if (devicePanel.loading || devicePanel.passcodeDialogVisible)
            return
        // Not under an open menu: it would stay behind, over a folded window.
        if (controlPanel.menu || controlPanel.miniPanel.layoutSettingWindow)
            return
        if (warningWindow && warningWindow.visible && warningWindow.visibility === Window.Windowed)
            return
        if (!isConnecting || !appWindow.active)
            return
        if (devicePanel.state === "show")
            devicePanel.hidePanel()
        else if (controlPanel.state === "normal")
            controlPanel.state = "mini"
    }

    function disconnectionWarning() {
        if (isConnecting && !isStreamStopped()) {
            showWarningWindow(ClientInfo.APP_PROJECTIONG, "")
        } else {
            ctrl.quit()
        }
    }

    function showLoadingAnimation(visible) {
        devicePanel.loading = visible
    }

    function showClientModeration() {
        if (!moderationWindow) {
            var component = Qt.createComponent("ModerationStreamList.qml")
            moderationWindow = component.createObject(null)
            if (!moderationWindow) {
                console.warn(component.errorString())
                return
            }
            moderationWindow.visibilityChanged.connect(function(visibility) {
                moderationWindowMinimized = visibility === Window.Minimized
            })
        }
        moderationWindow.show()
        moderationWindow.raise()
        moderationWindow.requestActivate()
    }

    function showModerationLogin() {
        if (!moderationLogin) {
            var component = Qt.createComponent("ModerationLogin.qml")
            moderationLogin = component.createObject(appWindow)
            if (!moderationLogin) {
                console.warn(component.errorString())
                return
            }
        }
        moderationLogin.show()
        moderationLogin.requestActivate()
    }

    function showWarningWindow(code, msg) {
        if (warningWindow) {
            var previous = warningWindow
            warningWindow = null
            previous.hide()
            previous.destroy()
        }
        var component = Qt.createComponent("WarningWindow.qml")
        var window = component.createObject(appWindow)
        if (!window) {
            console.warn(component.errorString())
            return
        }
        window.intentString = msg === undefined || msg === null ? "" : String(msg)
        window.setWarningType(code)
        if (window.warningCode === 0) {
            window.destroy()
            return
        }
        warningWindow = window
        window.show()
        window.raise()
        window.requestActivate()
    }

    function showPreference(pageIndex) {
        if (!preferenceWindow) {
            var component = Qt.createComponent("SettingWindow.qml")
            preferenceWindow = component.createObject(appWindow)
            if (!preferenceWindow) {
                console.warn(component.errorString())
                return
            }
        }
        preferenceWindow.pageIndex = pageIndex
        preferenceWindow.x = Math.round((Screen.width - preferenceWindow.width) / 2)
        preferenceWindow.y = Math.round((Screen.height - preferenceWindow.height) / 2)
        preferenceWindow.show()
        preferenceWindow.raise()
        preferenceWindow.requestActivate()
    }

    function showChildWindow(file) {
        var component = Qt.createComponent(file)
        var window = component.createObject(appWindow)
        if (!window) {
            console.warn(component.errorString())
            return null
        }
        window.show()
        window.raise()
        return window
    }
    function showQuickGuideWindow() {
        return showChildWindow("QuickGuideWindow.qml")
    }
    function showEULAWindow() {
        return showChildWindow("EULA.qml")
    }

    function reloadFavoriteList() {
        devicePanel.reloadFavoriteList()
    }

    function loginDevice() {
        var count = currentReceivers.rowCount()
        if (count === 1) {
            var video = isVideoStreaming()
            if (isModerating && video) {
                showWarningWindow(ClientInfo.ONE2MANY_DISABLE_MODERATION_AND_VIDEO_STREAMING, "")
            } else if (isModerating) {
                showWarningWindow(ClientInfo.ONE2MANY_DISABLE_MODERATION, "")
            } else if (video) {
                showWarningWindow(ClientInfo.ONE2MANY_DISABLE_VIDEO_STREAMING, "")
            } else if (!ctrl.isOneToManySupported(currentReceivers.get(0).ip)
                       || !ctrl.isOneToManySupported(loginTarget)) {
                // Sharing to both needs both to take part.
                showWarningWindow(ClientInfo.ONE2MANY_NOT_SUPPORT, "")
            } else {
                showWarningWindow(ClientInfo.ONE2MANY_SWITCH_CONFIRM, "")
            }
        } else if (count > 1) {
            showWarningWindow(count >= maximumReceivers ? ClientInfo.ONE2MANY_MAXIMUM_CONFIRM
                                                        : ClientInfo.ONE2MANY_SWITCH_CONFIRM, "")
        } else {
            ctrl.login(loginTarget)
            showLoadingAnimation(true)
        }
    }

    // --- Connection state -------------------------------------------------------------

    function updateConnectionState() {
        var count = currentReceivers.rowCount()
        if (count === 0) {
            if (isModerating && moderationWindow)
                moderationWindow.logout()
            isConnecting = false
        } else {
            isConnecting = true
            var allFirstGeneration = true, allSplit = true, anySecondGeneration = false
            for (var i = 0; i < count; ++i) {
                var ip = currentReceivers.get(i).ip
                allFirstGeneration = ctrl.isConnectWithLMCv1(ip) && allFirstGeneration
                allSplit = ctrl.is4to1SplitSupported(ip) && allSplit
                anySecondGeneration = ctrl.isConnectWithLMCv2(ip) || anySecondGeneration
            }
            isLMCv1 = allFirstGeneration
            is4To1Split = allSplit
            isLMCv2 = anySecondGeneration
            if (count > 1) {
                isModerationSupported = false
                isDlnaSupported = false
                isOneToManySupported = true
                currentReceiverName = qsTr("Multiple")
            } else {
                var receiver = currentReceivers.get(0)
                isOneToManySupported = ctrl.isOneToManySupported(receiver.ip)
                isModerationSupported = ctrl.isModerationSupported(receiver.ip)
                isDlnaSupported = ctrl.isDlnaSupported(receiver.ip)
                currentReceiverName = receiver.name
            }
        }
        devicePanel.refreshDeviceList()
    }

    onIsConnectingChanged: {
        if (!isConnecting) {
            controlPanel.state = "normal"
            controlPanel.showProjControlBar(false)
            devicePanel.expandPanel()
            currentReceiverLoginCode = ""
        }
    }

    Connections {
        target: currentReceivers
        function onCountChanged() { appWindow.updateConnectionState() }
    }

    Connections {
        target: ctrl
        function onLoginSuccess(deviceIP, deviceName) {
            showLoadingAnimation(false)
            devicePanel.showPasscodeDialog(false)
            isConnecting = true
            devicePanel.clearPasscode()
            var typed = devicePanel.inputFieldStr
            if (typed !== "" && (typed === deviceIP || typed === deviceName))
                ctrl.updateAutoCompletionHistory(typed)
            if (settingFlag("ENABLE_AUDIO_MIRRORING", true))
                ctrl.switchAudioProjection()
            if (isSwitchMirroring || isScreenMirroring()) {
                var paused = isSwitchPausedMirroring || clientInfo.streamState === ClientInfo.STREAM_PAUSE
                ctrl.startMirroring(deviceIP)
                if (paused)
                    ctrl.pauseMirroring(deviceIP)
            }
            isSwitchMirroring = false
            isSwitchPausedMirroring = false
            devicePanel.refreshSearchList()
        }
        function onLoginFail(deviceIP) {
            showLoadingAnimation(false)
            devicePanel.showWrongPasscode()
        }
        function onLackCode(deviceIP, deviceName, isAlphabet) {
            showLoadingAnimation(false)
            devicePanel.preparePasscodeDialog(deviceName, isAlphabet)
            devicePanel.showPasscodeDialog(true)
        }
        function onRoomviaDevice(deviceName, deviceIP) {
            devicePanel.showRoomviaDialog(true, deviceName, deviceIP)
        }
        function onNotifyEvent(eventCode, msg) {
            showLoadingAnimation(false)
            showWarningWindow(eventCode, msg)
            // The address the user typed comes back once the warning is read.
            var shown = warningWindow
            if (shown && (eventCode === ClientInfo.CONNECTION_FAILED || eventCode === ClientInfo.WRONG_HOST_OR_IP)
                    && devicePanel.inputFieldStr !== "" && devicePanel.inputFieldStr === loginTarget)
                shown.closing.connect(function() { Qt.callLater(devicePanel.restoreTypedAddress) })
        }
        function onRequestShowRemoteControlAttackMessage() {
            if (settingFlag("REMOTE_CONTROL_ATTACK_ASKING", true)
                    && !(warningWindow && warningWindow.visible))
                showWarningWindow(ClientInfo.REMOTE_CONTROL_ATTACK, "")
        }
    }

    // --- Tool tips ----------------------------------------------------------------------

    // A mouse area shows its tip (text) or takes it away (an empty text);
    // leaving one area never takes away the tip another has shown since.
    function showTip(source, text) {
        if (text === "" || text === undefined) {
            if (tipSource === source || tipSource === null) {
                tipSource = null
                tipString = ""
                tipVisible = false
            }
            return
        }
        tipSource = source
        mouseGlobalPos = source.mapToGlobal(source.mouseX, source.mouseY)
        tipString = text
        tipVisible = true
    }
    function pointerForTip() {
        if (tipSource && tipSource.containsMouse)
            return tipSource.mapToGlobal(tipSource.mouseX, tipSource.mouseY)
        return mouseGlobalPos
    }

    onTipVisibleChanged: tipTimer.restart()
    onTipStringChanged: {
        if (tipWindow.visible && tipString !== "")
            tipWindow.place()
        tipTimer.restart()
    }
    onMouseGlobalPosChanged: {
        if (!tipWindow.visible)
            tipTimer.restart()
    }
    Timer {
        id: tipTimer
        interval: 1000
        onTriggered: {
            if (appWindow.tipVisible && appWindow.tipString !== "")
                tipWindow.place()
        }
    }
    TipWindow {
        id: tipWindow
        text: appWindow.tipString
        visible: false
        function place() {
            var pointer = appWindow.pointerForTip()
            appWindow.mouseGlobalPos = pointer
            x = Math.round(pointer.x - width / 2)
            y = Math.round(pointer.y + 15)
            visible = true
        }
    }
    Connections {
        target: appWindow
        function onTipVisibleChanged() {
            if (!appWindow.tipVisible)
                tipWindow.visible = false
        }
        function onTipStringChanged() {
            if (appWindow.tipString === "")
                tipWindow.visible = false
        }
    }

    // --- Layout ---------------------------------------------------------------------------

    // The drop shadow: a blurred copy where shader effects are drawn (OpenGL),
    // a few translucent layers with the software renderer.
    DropShadow {
        anchors.fill: contentColumn
        source: contentColumn
        visible: GraphicsInfo.api !== GraphicsInfo.Software
        verticalOffset: 7
        radius: 8
        samples: 8
        color: "#30000000"
    }
    Repeater {
        model: GraphicsInfo.api === GraphicsInfo.Software ? 4 : 0
        Rectangle {
            x: contentColumn.x - index
            y: contentColumn.y + 7 - index + 2
            width: contentColumn.width + 2 * index
            height: contentColumn.height + 2 * index - 2
            radius: appWindow.recRadius + index
            color: "#0A000000"
        }
    }

    Item {
        id: contentColumn
        x: 5
        y: 0
        width: appWindow.contentWidth
        height: devicePanel.y + devicePanel.height

        DevicePanel {
            id: devicePanel
            // Right below the mini panel, also while the information panel
            // grows or shrinks.
            y: controlPanel.infoPanelHeight + controlPanel.miniPanelHeight
            width: parent.width
            enabled: !loading && (controlPanel.state !== "normal" || state === "show")
        }
        ControlPanel {
            id: controlPanel
            width: parent.width
        }
    }

    Component.onCompleted: {
        devicePanel.showFavorite(ctrl.getSettingsValue("DEFAULT_DEVICE_LIST") === "Favorites")
        updateConnectionState()
    }
}
