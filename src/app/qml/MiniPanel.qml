import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import ClientInfo 1.0

// The dark bar of stream buttons: the main bar (refresh, find) before the
// projection starts, the projection bar (layout, mute, video, volume) once
// the device list is collapsed while connected.
Rectangle {
    id: miniPanel
    objectName: "miniPanel"

    property var layoutSettingWindow: null
    property bool isMute: !appWindow.settingFlag("ENABLE_AUDIO_MIRRORING", true)
    property int buttonWidth: 40
    property color panelColor: appWindow.darkGray
    property alias seekBar: seekBar
    property alias videoDialog: videoDialog
    property alias layoutButton: layoutButton
    property alias muteButton: muteButton
    property alias volumeSlider: volumeSlider
    property alias playButton: playButton
    property alias pauseButton: pauseButton
    property alias stopButton: stopButton
    property alias expandButton: expandButton
    readonly property int centre: width / 2
    readonly property bool started: clientInfo.streamState === ClientInfo.STREAM_START
    readonly property bool paused: clientInfo.streamState === ClientInfo.STREAM_PAUSE
    readonly property bool stopped: clientInfo.streamState === ClientInfo.STREAM_STOP
    readonly property bool videoShared: clientInfo.sharingType === ClientInfo.VIDEO_STREAM

    color: panelColor
    radius: appWindow.controlPanel.state === "mini" ? appWindow.recRadius : 0
    state: "main"

    function forEachReceiver(action) {
        for (var i = 0; i < currentReceivers.rowCount(); ++i)
            action(currentReceivers.get(i).ip)
    }

    function startStream() {
        if (videoShared) {
            ctrl.setVideoPlayingState(ClientInfo.STREAM_START)
        } else if (paused) {
            forEachReceiver(function(ip) { ctrl.resumeMirroring(ip) })
        } else {
            if (!isMute)
                ctrl.switchAudioProjection()
            forEachReceiver(function(ip) { ctrl.startMirroring(ip) })
            if (!ctrl.isToken() && currentReceivers.rowCount() > 0 && appWindow.settingFlag("ENABLE_UOIP", false))
                ctrl.setUoIP(true, currentReceivers.get(0).ip)
        }
        if (clientInfo.streamState === ClientInfo.STREAM_START)
            devicePanel.hidePanel()
    }

    function pauseStream() {
        if (videoShared)
            ctrl.setVideoPlayingState(ClientInfo.STREAM_PAUSE)
        else
            forEachReceiver(function(ip) { ctrl.pauseMirroring(ip) })
    }

    function stopStream() {
        if (videoShared) {
            ctrl.setVideoPlayingState(ClientInfo.STREAM_STOP)
        } else {
            forEachReceiver(function(ip) { ctrl.stopMirroring(ip) })
            if (!ctrl.isToken() && appWindow.settingFlag("ENABLE_UOIP", false))
                forEachReceiver(function(ip) { ctrl.setUoIP(false, ip) })
        }
    }

    function toggleMute() {
        if (!ctrl.isSwitchAudioDevice()) {
            appWindow.showWarningWindow(ClientInfo.DOWNLOAD_AUDIO_DRIVER, "")
            return
        }
        isMute = !isMute
        appWindow.isMute = isMute
        ctrl.setAudioProjecton(!isMute)
    }

    function toggleDevicePanel() {
        if (devicePanel.state === "show") {
            devicePanel.setSearchBarVisible(false)
            devicePanel.clearManualLogin()
            devicePanel.hidePanel()
        } else {
            state = "main"
            devicePanel.expandPanel()
        }
    }

    function showLayoutSettingWindow() {
        if (layoutSettingWindow)
            return
        var component = Qt.createComponent("LayoutSettingWindow.qml")
        layoutSettingWindow = component.createObject(appWindow)
        if (!layoutSettingWindow) {
            console.warn(component.errorString())
            return
        }
        layoutSettingWindow.Component.destruction.connect(function() { miniPanel.layoutSettingWindow = null })
        layoutSettingWindow.show()
        layoutSettingWindow.requestActivate()
    }

    function videoNameOf(url) {
        var slash = url.lastIndexOf("/")
        var dot = url.lastIndexOf(".")
        var name = url.substring(slash + 1, dot > slash ? dot : url.length)
        try {
            return decodeURIComponent(name)
        } catch (error) {
            return name
        }
    }

    // The renderers answer later (dlnaVideoSet): the video handed to them and
    // how many answers are still to come. The last answer decides, as the
    // last receiver's did when the call waited for it.
    property string pendingVideoUrl: ""
    property int pendingVideoAnswers: 0

    function shareVideo(fileUrl) {
        pendingVideoUrl = String(fileUrl)
        pendingVideoAnswers = currentReceivers.rowCount()
        forEachReceiver(function(ip) { ctrl.setDlnaVideo(ip, pendingVideoUrl) })
    }

    function videoSet(duration) {
        if (pendingVideoAnswers <= 0)
            return
        --pendingVideoAnswers
        if (pendingVideoAnswers > 0 || duration <= 0)
            return
        seekBar.duration = duration
        ctrl.setVideoPlayingState(ClientInfo.STREAM_START)
        appWindow.sharingVideoName = videoNameOf(pendingVideoUrl)
    }

    Connections {
        target: ctrl
        function onMuteAudio() { miniPanel.toggleMute() }
        function onHotkeyStartMirroring() {
            if (miniPanel.started)
                miniPanel.pauseStream()
            else
                miniPanel.startStream()
        }
        function onHotkeyPauseMirroring() { miniPanel.pauseStream() }
        function onHotkeyStopMirroring() { miniPanel.stopStream() }
        function onDlnaVideoSet(deviceIp, duration) { miniPanel.videoSet(duration) }
        function onDlnaVolumeChanged(volume) {
            if (!volumeSlider.pressed)
                volumeSlider.value = volume
        }
    }

    states: [
        State { name: "main" },
        State { name: "proj" }
    ]
    transitions: [
        Transition {
            from: "main"; to: "proj"
            SequentialAnimation {
                PropertyAction { target: projBar; property: "visible"; value: true }
                NumberAnimation { target: projBar; property: "y"; from: 50; to: 0; duration: 600; easing.type: Easing.OutCubic }
                PropertyAction { target: mainBar; property: "y"; value: -50 }
            }
        },
        Transition {
            from: "proj"; to: "main"
            SequentialAnimation {
                PropertyAction { target: mainBar; property: "y"; value: 0 }
                NumberAnimation { target: projBar; property: "y"; to: 50; duration: 500; easing.type: Easing.InCubic }
                PropertyAction { target: projBar; property: "visible"; value: false }
                ScriptAction { script: devicePanel.expandPanel() }
            }
        }
    ]

    Item {
        id: bars
        anchors.fill: parent
        clip: true

        // Main bar
        Rectangle {
            id: mainBar
            objectName: "mainBar"
            width: parent.width
            height: 50
            color: miniPanel.panelColor
            radius: miniPanel.radius
            enabled: miniPanel.state === "main"

            ImageButton {
                objectName: "refreshButton"
                x: parent.width - 2 * miniPanel.buttonWidth - 32
                anchors.verticalCenter: parent.verticalCenter
                btnImgSrc: "MainPanel/Search/nav_btn_refresh"
                btnTips: qsTr("Refresh list")
                onClicked: {
                    devicePanel.expandPanel()
                    devicePanel.setSearchBarVisible(false)
                    ctrl.refreshDeviceList()
                }
            }
            ImageButton {
                objectName: "findButton"
                x: parent.width - miniPanel.buttonWidth - 28
                anchors.verticalCenter: parent.verticalCenter
                btnImgSrc: "MainPanel/Search/nav_btn_find"
                btnTips: qsTr("Find in list")
                isFocused: devicePanel.searchBarVisible
                onClicked: {
                    var show = !devicePanel.searchBarVisible
                    devicePanel.expandPanel()
                    devicePanel.setSearchBarVisible(show)
                }
            }
        }

        // Projection bar
        Rectangle {
            id: projBar
            objectName: "projBar"
            y: 50
            width: parent.width
            height: 50
            visible: false
            color: miniPanel.panelColor
            radius: miniPanel.radius
            enabled: miniPanel.state === "proj"

            ImageButton {
                id: layoutButton
                objectName: "layoutButton"
                property bool quarterForm: false
                x: miniPanel.buttonWidth + 28 + 4
                anchors.verticalCenter: parent.verticalCenter
                visible: !miniPanel.videoShared
                enabled: !quarterForm || appWindow.is4To1Split
                isFocused: !quarterForm && clientInfo.layoutType === ClientInfo.FULL_SCREEN
                btnTips: quarterForm ? "" : (clientInfo.layoutType === ClientInfo.FULL_SCREEN ? qsTr("Auto Layout")
                                                                                              : qsTr("Full Screen"))
                btnImgSrc: {
                    if (!quarterForm)
                        return "MainPanel/Screen/btn_layoutctr"
                    switch (clientInfo.layoutType) {
                    case ClientInfo.TOP_LEFT: return "MainPanel/Screen/btn_split_tl"
                    case ClientInfo.TOP_RIGHT: return "MainPanel/Screen/btn_split_tr"
                    case ClientInfo.BOTTOM_LEFT: return "MainPanel/Screen/btn_split_bl"
                    case ClientInfo.BOTTOM_RIGHT: return "MainPanel/Screen/btn_split_br"
                    default: return "MainPanel/Screen/btn_split_full"
                    }
                }
                onVisibleChanged: {
                    if (visible)
                        quarterForm = appWindow.isLMCv1
                }
                Component.onCompleted: quarterForm = appWindow.isLMCv1
                onClicked: miniPanel.showLayoutSettingWindow()
            }
            ImageButton {
                id: muteButton
                objectName: "muteButton"
                x: parent.width - 2 * miniPanel.buttonWidth - 28 - 4
                anchors.verticalCenter: parent.verticalCenter
                visible: !volumeSlider.visible
                btnImgSrc: miniPanel.isMute || !ctrl.isSwitchAudioDevice() ? "MainPanel/Screen/btn_unmute"
                                                                          : "MainPanel/Screen/btn_mute"
                btnTips: miniPanel.isMute ? qsTr("Unmute") : qsTr("Mute")
                onClicked: miniPanel.toggleMute()
            }
            Slider {
                id: volumeSlider
                objectName: "volumeSlider"
                x: videoButton.x - width - 4
                width: 80
                height: 30
                anchors.verticalCenter: parent.verticalCenter
                from: 0
                to: 100
                stepSize: 1
                visible: miniPanel.videoShared && !miniPanel.stopped
                onVisibleChanged: {
                    if (visible)
                        value = ctrl.getDlnaVolume()
                }
                onPressedChanged: {
                    if (!pressed)
                        ctrl.setDlnaVolume(Math.round(value))
                }
                background: Rectangle {
                    x: volumeSlider.leftPadding
                    y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
                    width: volumeSlider.availableWidth
                    height: 3
                    radius: 1.5
                    color: appWindow.lightGray1
                    Rectangle {
                        width: volumeSlider.visualPosition * parent.width
                        height: parent.height
                        radius: 1.5
                        color: appWindow.lightBlue
                    }
                }
                handle: Rectangle {
                    x: volumeSlider.leftPadding + volumeSlider.visualPosition * (volumeSlider.availableWidth - width)
                    y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
                    width: 12
                    height: 12
                    radius: 6
                    color: volumeSlider.pressed ? appWindow.lightGray4 : "white"
                }
            }
            ImageButton {
                id: videoButton
                objectName: "videoButton"
                x: parent.width - miniPanel.buttonWidth - 28
                anchors.verticalCenter: parent.verticalCenter
                enabled: appWindow.isDlnaSupported
                btnImgSrc: "MainPanel/Screen/btn_video"
                btnTips: qsTr("Stream Video")
                onClicked: videoDialog.open()
            }
        }
    }

    // Stream buttons, above both bars.
    ImageButton {
        id: expandButton
        objectName: "expandButton"
        x: 28
        anchors.verticalCenter: parent.verticalCenter
        btnImgSrc: devicePanel.state === "show" ? "MainPanel/nav_btn_collapse" : "MainPanel/nav_btn_expand"
        btnTips: devicePanel.state === "show" ? qsTr("Collapse device list") : qsTr("Expand device list")
        onClicked: miniPanel.toggleDevicePanel()
    }
    ImageButton {
        id: playButton
        objectName: "playButton"
        x: miniPanel.paused ? miniPanel.centre - miniPanel.buttonWidth - 2 : miniPanel.centre - miniPanel.buttonWidth / 2
        anchors.verticalCenter: parent.verticalCenter
        visible: !miniPanel.started
        enabled: appWindow.isConnecting
        btnImgSrc: "MainPanel/btn_play"
        btnTips: qsTr("Start Mirroring")
        onClicked: miniPanel.startStream()
    }
    ImageButton {
        id: pauseButton
        objectName: "pauseButton"
        x: miniPanel.centre - miniPanel.buttonWidth - 2
        anchors.verticalCenter: parent.verticalCenter
        visible: miniPanel.started
        btnImgSrc: "MainPanel/btn_pause"
        btnTips: qsTr("Pause")
        onClicked: miniPanel.pauseStream()
    }
    ImageButton {
        id: stopButton
        objectName: "stopButton"
        x: miniPanel.centre + 2
        anchors.verticalCenter: parent.verticalCenter
        visible: !miniPanel.stopped
        btnImgSrc: "MainPanel/btn_stop"
        btnTips: qsTr("Stop")
        onClicked: miniPanel.stopStream()
    }

    SeekBar {
        id: seekBar
        x: 0
        y: 0
        width: parent.width
        visible: miniPanel.videoShared
        playPosition: clientInfo.videoProgress
        onSeekRequested: {
            appWindow.showLoadingAnimation(true)
            ctrl.seekDlnaVideo(position)
            appWindow.showLoadingAnimation(false)
        }
    }

    FileDialog {
        id: videoDialog
        title: qsTr("Please choose a video file")
        folder: shortcuts.pictures
        nameFilters: [qsTr("Video files (*.mp4)")]
        selectMultiple: false
        selectExisting: true
        onAccepted: miniPanel.shareVideo(fileUrl)
    }
}
