import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import ClientInfo 1.0

// Every notification, confirmation and question: a title, a message or a
// progress bar, an optional check box and up to two buttons. setWarningType
// fills it from the notification code; the moderator window fills it itself.
Window {
    id: warning
    objectName: "warningWindow"

    property string messageTitle: ""
    property string messageInfo: ""
    property string leftBtnString: ""
    property string rightBtnString: ""
    property string askCheckBoxString: ""
    property bool checkBoxVisible: false
    property string intentString: ""
    property int warningCode: 0

    property bool progressVisible: false
    property real progressValue: 0
    property int hideAfter: 0
    property bool hideAtOnce: false
    property var rightAction: null
    property var leftAction: null
    property alias checkBox: checkBox
    property alias rightButton: rightButton
    property alias leftButton: leftButton
    property alias progressTimer: progressTimer

    signal leftBtnClicked()
    signal rightBtnClicked()

    title: messageTitle
    width: 540
    height: 220
    minimumWidth: 540
    maximumWidth: 540
    modality: Qt.ApplicationModal
    // Frameless like the main window: the title is drawn inside, and the
    // window is moved by dragging it.
    flags: Qt.Dialog | Qt.FramelessWindowHint
    color: appWindow.mediumGary
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)

    // The height of what shows: the title, the message or the progress bar,
    // the check box, and the buttons' row.
    readonly property int contentHeight: {
        var bottom = titleText.y + titleText.height
        if (messageText.visible)
            bottom = messageText.y + messageText.height
        if (checkBox.visible)
            bottom = checkBox.y + checkBox.height
        if (progressVisible)
            bottom = Math.max(bottom + 20 + 30, bottom)
        return Math.ceil(bottom) + 20 + 30 + 20
    }

    function fixHeight() {
        var h = Math.max(checkBoxVisible ? 270 : 220, contentHeight)
        if (h > maximumHeight)
            maximumHeight = h
        minimumHeight = h
        maximumHeight = h
        height = h
    }

    function stopProgress() {
        progressTimer.stop()
    }

    // The right button of -801, -802 and -807: carry mirroring over to the
    // new receiver and log in to it alone.
    function switchReceiver() {
        if (appWindow.isScreenMirroring() && !appWindow.isStreamStopped()) {
            appWindow.isSwitchMirroring = true
            if (clientInfo.streamState === ClientInfo.STREAM_PAUSE)
                appWindow.isSwitchPausedMirroring = true
        }
        ctrl.logoutAll()
        appWindow.loginDevice()
    }

    function stopModerationForSecondReceiver() {
        if (appWindow.moderatingReceiver)
            ctrl.stopModeration(appWindow.moderatingReceiver.ip)
        appWindow.isModerating = false
        if (appWindow.moderationWindow) {
            var window = appWindow.moderationWindow
            appWindow.moderationWindow = null
            window.destroy()
        }
    }

    function storeUpdateChoice() {
        if (!appWindow.isManualCheckSoftwareUpdate)
            ctrl.setSettingsValue("SOFTWARE_UPDATE", !checkBox.checked)
    }

    function setWarningType(code) {
        var intent = intentString
        var ok = qsTr("OK"), cancel = qsTr("Cancel"), yes = qsTr("Yes"), no = qsTr("No")
        var titleWarning = qsTr("Warning")
        var titleMultiple = qsTr("Connect to Multiple Devices")
        var row = null

        switch (code) {
        case ClientInfo.CONFERENCE_CONTROL:
            row = [titleWarning, qsTr("The projector is in conference mode. Only the conference admin can assign someone to project."), ok]
            break
        case ClientInfo.WRONG_HOST_OR_IP:
            row = [qsTr("Lumacast"), qsTr("Cannot find receiver. Please check the IP address or host name."), ok]
            appWindow.isSwitchMirroring = false
            appWindow.isSwitchPausedMirroring = false
            break
        case ClientInfo.RECEIVER_DISCONNECT:
            row = [qsTr("Disconnected"),
                   qsTr("You have been disconnected from %1. This may have been done by a moderator. If not, please check the status of that device.").arg(intent),
                   ok]
            rightAction = function() {
                if (appWindow.settingFlag("ENABLE_AUDIO_MIRRORING", false)
                        && ctrl.getDisconnectAudioDeviceName() !== "" && ctrl.getFirstDeviceName() !== "")
                    appWindow.showWarningWindow(ClientInfo.ONE2MANY_AUDIO_SWITCH, "")
            }
            break
        case ClientInfo.RECEIVER_MODERATING:
            row = [titleWarning, qsTr("There is already a moderator %1 from %2 logged in.")
                                 .arg(ctrl.getModertorName()).arg(ctrl.getModertorType()), ok]
            break
        case ClientInfo.DUPLICATE_CONNECTION:
            row = [titleWarning, qsTr("The selected receiver is already connected."), ok]
            break
        case ClientInfo.CONNECTION_FAILED:
            row = [titleWarning, qsTr("Cannot connect to the receiver.\nPlease check your network configuration and try again."), ok]
            break
        case ClientInfo.COMPOSITION_FULL:
            row = [qsTr("Bandwidth Limit Exceeded"), qsTr("Projection is rejected due to bandwidth limitations of the system"), ok]
            break
        case ClientInfo.APP_PROJECTIONG:
            row = [titleWarning, qsTr("Projecting!\nAre you sure you want to close this application?"), no, yes]
            leftAction = function() {
                appWindow.currentReceiverName = ""
                ctrl.quit()
            }
            break
        case ClientInfo.SOFTWARE_DOWNLOADING:
            row = [qsTr("Downloading..."), "", cancel]
            progressVisible = true
            progressValue = 0
            rightAction = function() {
                warning.stopProgress()
                ctrl.stopDownloadApp()
            }
            break
        case ClientInfo.SOFTWARE_NEW_VERSION_AVALIABLE:
            row = [qsTr("New version available"),
                   qsTr("A new version of Lumacast (%1) is available. Would you like to download it now?").arg(intent),
                   qsTr("LATER"), qsTr("DOWNLOAD AND UPDATE")]
            checkBoxVisible = !appWindow.isManualCheckSoftwareUpdate
            askCheckBoxString = qsTr("Do not ask me again.")
            rightAction = function() { warning.storeUpdateChoice() }
            leftAction = function() {
                ctrl.updateApp()
                warning.storeUpdateChoice()
                appWindow.showWarningWindow(ClientInfo.SOFTWARE_DOWNLOADING, "")
            }
            break
        case ClientInfo.SOFTWARE_VERSION_UP_TO_DATE:
            row = [qsTr("You're up-to-date!"), qsTr("Lumacast (%1) is currently the newest version available.").arg(intent), ok]
            break
        case ClientInfo.SOFTWARE_UPDATE_FAILED:
            row = [titleWarning, qsTr("Software update failed."), ok]
            stopProgress()
            break
        case ClientInfo.SOFTWARE_UPDATE_SUCCESS:
            row = [qsTr("Download completed!"), ""]
            stopProgress()
            hideAtOnce = true
            break
        case ClientInfo.SOFTWARE_UPDATE_CHECKING:
            row = [qsTr("Checking for updates..."), ""]
            progressVisible = true
            progressValue = 0
            progressTimer.steps = 0
            progressTimer.start()
            break
        case ClientInfo.SOFTWARE_UPDATE_SSL_HANDSHAKE_FAILED:
            row = [titleWarning, qsTr("The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services."), ok]
            break
        case ClientInfo.DOWNLOAD_EXTEND_DISPLAY_DRIVER:
            row = [titleWarning, qsTr("A video driver is required to enable virtual extended display. Would you like to download and install it?"), ok, cancel]
            rightAction = function() { ctrl.downloadDriver(code) }
            break
        case ClientInfo.DOWNLOAD_AUDIO_DRIVER:
            row = [titleWarning, qsTr("An audio driver is required to enable audio projection. Would you like to download and install it?"), ok, cancel]
            rightAction = function() { ctrl.downloadDriver(code) }
            break
        case ClientInfo.DOWNLOAD_UOIP_DRIVER:
            row = [titleWarning, qsTr("A driver is required to simulate remote USB as local device. Would you like to download and install it?"), ok, cancel]
            rightAction = function() { ctrl.downloadDriver(code) }
            break
        case ClientInfo.DRIVER_DOWNLOAD_UNAVAILABLE:
            row = [titleWarning, qsTr("The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again."), ok]
            break
        case ClientInfo.UOIP_LOADING:
            row = [qsTr("Info"), qsTr("Please wait!\nLoading USB HID device(s).")]
            hideAfter = 60000
            break
        case ClientInfo.UOIP_LOAD_FAILED:
            row = [titleWarning, qsTr("Loading USB HID device(s) failed.\nPlease check and try again."), ok]
            break
        case ClientInfo.UOIP_REMOVING:
            row = [qsTr("Info"), qsTr("Please wait!\nRemoving USB HID device(s).")]
            hideAfter = 10000
            break
        case ClientInfo.UOIP_OVER_ATTACH_COUNT:
            row = [titleWarning, qsTr("\"Simulate as local USB\" will be disabled if multiple device screens are projected simultaneously."), ok]
            break
        case ClientInfo.UOIP_UNKNOWN_FAILED:
            row = [titleWarning, qsTr("Unknow error!"), ok]
            break
        case ClientInfo.UOIP_WAIT_INSTALLATION:
            row = [qsTr("Info"), qsTr("Do not unplug the USB device. Wait for the USB device installation to complete."), ok]
            break
        case ClientInfo.UOIP_SOCKET_FAILED:
            row = [titleWarning, qsTr("\"Simulate as local USB\" cannot work since the sender and receiver devices are not on the same subnet."), ok]
            break
        case ClientInfo.HOTKEY_RENEW_COMFORMATION:
            row = [titleWarning, qsTr("This key combination is used by (%1), continue?").arg(intent), ok, cancel]
            rightAction = function() { ctrl.confirmHotkey() }
            break
        case ClientInfo.STREAMING_ACTION_FAILED:
            row = [titleWarning, qsTr("Failed to execute this action."), ok]
            break
        case ClientInfo.STREAMING_ACTION_TIMEOUT:
            row = [titleWarning, qsTr("Action timeout."), ok]
            break
        case ClientInfo.STREAMING_ACTION_NOT_SUPPORT:
            row = [titleWarning, qsTr("The target device does not support this action."), ok]
            break
        case ClientInfo.STREAMING_AUDIO_FORMAT_NOT_SUPPORT:
            row = [titleWarning, qsTr("Audio format or codec not supported."), ok]
            break
        case ClientInfo.STREAMING_VIDEO_FORMAT_NOT_SUPPORT:
            row = [titleWarning, qsTr("Video format or codec not supported."), ok]
            break
        case ClientInfo.STREAMING_NULL_RENDER:
            row = [titleWarning, qsTr("The target device may not exist or cannot be found."), ok]
            break
        case ClientInfo.STREAMING_PENDING:
            row = [titleWarning, qsTr("Device busy. Can't execute the command at this moment."), ok]
            break
        case ClientInfo.ONE2MANY_NOT_SUPPORT:
            row = [titleMultiple, qsTr("One of the devices does not support multiple display. Switch to this device?"),
                   qsTr("Switch"), cancel]
            rightAction = function() { warning.switchReceiver() }
            break
        case ClientInfo.ONE2MANY_SWITCH_CONFIRM:
            row = [titleMultiple, qsTr("You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?"),
                   qsTr("Switch"), qsTr("Multiple")]
            rightAction = function() { warning.switchReceiver() }
            leftAction = function() { appWindow.showWarningWindow(ClientInfo.ONE2MANY_CAPABILITY_LIMITATION, "") }
            break
        case ClientInfo.ONE2MANY_CAPABILITY_LIMITATION:
            row = [titleMultiple, qsTr("The receiver has different capabilities than current one. Some functions might be disabled. Continue?"),
                   yes, cancel]
            rightAction = function() {
                ctrl.login(appWindow.loginTarget)
                appWindow.showLoadingAnimation(true)
            }
            break
        case ClientInfo.ONE2MANY_DISABLE_MODERATION:
            row = [titleMultiple, qsTr("Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?"),
                   yes, cancel]
            rightAction = function() {
                warning.stopModerationForSecondReceiver()
                appWindow.loginDevice()
            }
            break
        case ClientInfo.ONE2MANY_DISABLE_VIDEO_STREAMING:
            row = [titleMultiple, qsTr("Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?"),
                   yes, cancel]
            rightAction = function() {
                ctrl.setVideoPlayingState(ClientInfo.STREAM_STOP)
                appWindow.loginDevice()
            }
            break
        case ClientInfo.ONE2MANY_DISABLE_MODERATION_AND_VIDEO_STREAMING:
            row = [titleMultiple, qsTr("Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?"),
                   yes, cancel]
            rightAction = function() {
                warning.stopModerationForSecondReceiver()
                ctrl.setVideoPlayingState(ClientInfo.STREAM_STOP)
                appWindow.loginDevice()
            }
            break
        case ClientInfo.ONE2MANY_MAXIMUM_CONFIRM:
            row = [qsTr("A Maximum of 4 Devices"),
                   qsTr("If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?"),
                   yes, cancel]
            rightAction = function() { warning.switchReceiver() }
            break
        case ClientInfo.ONE2MANY_AUDIO_SWITCH:
            row = [qsTr("Disconnected"), qsTr("%1 is disconnected. Would you like the audio to be transmitted to %2?")
                                         .arg(ctrl.getDisconnectAudioDeviceName()).arg(ctrl.getFirstDeviceName()),
                   yes, no]
            rightAction = function() { ctrl.switchAudioProjection() }
            break
        case ClientInfo.REMOTE_CONTROL_ATTACK:
            row = [qsTr("Remote control action detected"),
                   qsTr("You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences."),
                   qsTr("Go to Preferences"), qsTr("Ok, I understand")]
            checkBoxVisible = true
            askCheckBoxString = qsTr("Never remind me again")
            rightAction = function() {
                ctrl.setSettingsValue("REMOTE_CONTROL_ATTACK_ASKING", !checkBox.checked)
                appWindow.showPreference(0)
            }
            leftAction = function() { ctrl.setSettingsValue("REMOTE_CONTROL_ATTACK_ASKING", !checkBox.checked) }
            break
        case ClientInfo.REMOTE_CONTROL_ALLOW_INPUTS:
            row = [qsTr("Allow control inputs from receivers"),
                   qsTr("Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer."),
                   qsTr("ALLOW"), qsTr("CANCEL")]
            checkBoxVisible = true
            askCheckBoxString = qsTr("Never remind me again")
            rightAction = function() {
                ctrl.setSettingsValue("REMOTE_CONTROL_ALLOW_INPUTS_ASKING", !checkBox.checked)
                if (appWindow.preferenceWindow)
                    appWindow.preferenceWindow.setRemoteControl(true, false)
            }
            leftAction = function() { ctrl.setSettingsValue("REMOTE_CONTROL_ALLOW_INPUTS_ASKING", !checkBox.checked) }
            break
        default:
            // Into the application log (the program routes the QML console there).
            console.warn("Cannot find warning type " + code + ".")
            return
        }

        messageTitle = row[0]
        messageInfo = row[1]
        rightBtnString = row.length > 2 ? row[2] : ""
        leftBtnString = row.length > 3 ? row[3] : ""
        warningCode = code
        fixHeight()
    }

    function finishWithRight() {
        close()
        rightBtnClicked()
        if (rightAction)
            rightAction()
    }
    function finishWithLeft() {
        close()
        leftBtnClicked()
        if (leftAction)
            leftAction()
    }

    onVisibleChanged: {
        if (!visible)
            return
        fixHeight()
        if (hideAtOnce) {
            raise()
            Qt.callLater(warning.hide)
        } else if (hideAfter > 0) {
            selfHideTimer.interval = hideAfter
            selfHideTimer.restart()
        }
    }

    Connections {
        target: ctrl
        enabled: warning.warningCode === ClientInfo.SOFTWARE_DOWNLOADING
        function onRequestProgessChange(ist, max) {
            warning.progressValue = max > 0 ? Math.min(1, ist / max) : 0
        }
    }

    // The update check's progress: 0.01 every 50 ms, 101 steps.
    Timer {
        id: progressTimer
        property int steps: 0
        interval: 50
        repeat: true
        onTriggered: {
            warning.progressValue = Math.min(1, warning.progressValue + 0.01)
            steps += 1
            if (steps >= 101)
                stop()
        }
    }

    Timer {
        id: selfHideTimer
        onTriggered: {
            warning.raise()
            warning.hide()
        }
    }

    // Dragging the window by any place that is not a button moves it.
    MouseArea {
        anchors.fill: parent
        property point pressPoint: Qt.point(0, 0)
        onPressed: pressPoint = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            warning.x += mouse.x - pressPoint.x
            warning.y += mouse.y - pressPoint.y
        }
    }

    Text {
        id: titleText
        objectName: "titleText"
        x: 30
        y: 30
        width: warning.width - 60
        text: warning.messageTitle
        wrapMode: Text.WordWrap
        font.pixelSize: 24
        font.bold: true
        color: "white"
    }
    Text {
        id: messageText
        objectName: "messageText"
        x: 30
        anchors.top: titleText.bottom
        anchors.topMargin: 20
        width: warning.width - 60
        visible: !warning.progressVisible
        text: warning.messageInfo
        wrapMode: Text.WordWrap
        font.pixelSize: 16
        color: "white"
        opacity: 0.8
    }
    CheckboxButton {
        id: checkBox
        objectName: "askCheckBox"
        x: 30
        anchors.top: messageText.bottom
        anchors.topMargin: 20
        width: warning.width - 60
        visible: warning.checkBoxVisible
        checked: false
        text: warning.askCheckBoxString
        labelColor: "white"
        labelSize: 16
        opacity: 0.8
    }

    Rectangle {
        objectName: "progressBar"
        x: 20
        width: warning.width - 40
        height: 30
        anchors.verticalCenter: parent.verticalCenter
        visible: warning.progressVisible
        radius: 10
        color: appWindow.lightGray2
        Rectangle {
            width: parent.width * warning.progressValue
            height: parent.height
            radius: 10
            color: appWindow.standardBlue
            visible: width > 0
        }
    }

    TextButton {
        id: rightButton
        objectName: "rightButton"
        anchors.right: parent.right
        anchors.rightMargin: 30
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        height: 30
        visible: warning.rightBtnString !== ""
        btnString: warning.rightBtnString
        btnColor: appWindow.standardBlue
        btnHoveredColor: appWindow.lightBlue
        btnPressedColor: "#005A9E"
        txtColor: "white"
        onClicked: warning.finishWithRight()
    }
    TextButton {
        id: leftButton
        objectName: "leftButton"
        anchors.right: rightButton.visible ? rightButton.left : parent.right
        anchors.rightMargin: rightButton.visible ? 10 : 30
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        height: 30
        visible: warning.leftBtnString !== ""
        btnString: warning.leftBtnString
        btnColor: appWindow.standardGray
        btnHoveredColor: appWindow.lightGray
        btnPressedColor: appWindow.lightGray6
        txtColor: "white"
        onClicked: warning.finishWithLeft()
    }

    // A thin edge sets the frameless window off a dark desktop.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: appWindow.lightGray1
    }

    // Escape only closes; what a button would do is left undone.
    Shortcut {
        sequence: "Escape"
        enabled: warning.visible && (rightButton.visible || leftButton.visible)
        onActivated: warning.close()
    }
}
