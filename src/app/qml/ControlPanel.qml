import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import ClientInfo 1.0

// The upper part of the main window: the blue information panel with the
// receiver's name, the stream's state, the title buttons and the menu, and
// under it the mini panel with the stream buttons.
Item {
    id: controlPanel
    objectName: "controlPanel"

    property var mirroringAlert: null
    property int shadowHeight: 10
    readonly property int normalHeight: 160
    readonly property int infoPanelHeight: infoPanel.height
    readonly property int miniPanelHeight: 50
    property string stateText: qsTr("Ready")
    property bool tokenMode: false
    property bool miniPending: false
    property alias miniPanel: miniPanel
    // The title menu while it shows (TitleMenu.qml), and its one setting.
    property var menu: null
    property bool magnifyChecked: false
    property alias receiverText: receiverText
    property alias moderationButton: moderationButton

    state: "normal"
    height: normalHeight

    function showProjControlBar(show) {
        miniPanel.state = show ? "proj" : "main"
    }

    function minimizePanel() {
        if (devicePanel.state === "show") {
            miniPending = true
            devicePanel.hidePanel()
        } else {
            state = "mini"
        }
    }

    function receiverLine() {
        return appWindow.isVideoStreaming() && appWindow.sharingVideoName !== "" ? appWindow.sharingVideoName
                                                                                : appWindow.currentReceiverName
    }

    function updateStreamState() {
        switch (clientInfo.streamState) {
        case ClientInfo.STREAM_STOP:
            stateText = qsTr("Ready")
            break
        case ClientInfo.STREAM_START:
            stateText = appWindow.isScreenMirroring() ? qsTr("Screen Mirroring") : qsTr("Video Streaming")
            break
        case ClientInfo.STREAM_PAUSE:
            stateText = qsTr("Paused")
            break
        }
        updateMirroringAlert()
    }

    function updateMirroringAlert() {
        if (mirroringAlert)
            mirroringAlert.visible = appWindow.isMirroringAlert && !appWindow.isStreamStopped()
    }

    // Opens the title menu under the settings button, or closes it when it
    // shows; returns the menu that shows.
    function openMenu() {
        if (menu) {
            menu.dismiss()
            return null
        }
        var component = Qt.createComponent("TitleMenu.qml")
        var window = component.createObject(appWindow, {
            "tokenMode": tokenMode,
            "connected": Qt.binding(function() { return appWindow.isConnecting }),
            "magnifyChecked": Qt.binding(function() { return controlPanel.magnifyChecked })
        })
        if (!window) {
            console.warn(component.errorString())
            return null
        }
        window.preferences.connect(function() { appWindow.showPreference(0) })
        window.checkForUpdates.connect(controlPanel.checkForUpdates)
        window.magnifyToggled.connect(function(on) { controlPanel.magnifyChecked = on })
        window.disconnect.connect(function() { ctrl.logoutAll() })
        window.about.connect(function() { appWindow.showPreference(4) })
        window.quit.connect(function() { appWindow.disconnectionWarning() })
        window.Component.destruction.connect(function() {
            if (controlPanel.menu === window)
                controlPanel.menu = null
        })
        window.placeAt(preferencesButton.mapToGlobal(0, preferencesButton.height + 2))
        menu = window
        window.show()
        window.requestActivate()
        return window
    }

    function checkForUpdates() {
        appWindow.showWarningWindow(ClientInfo.SOFTWARE_UPDATE_CHECKING, "")
        appWindow.isManualCheckSoftwareUpdate = true
        ctrl.getUpdateInfo()
        ctrl.checkForUpdate()
    }

    function moderationClicked() {
        if (state !== "normal")
            return
        if (!appWindow.isModerating) {
            if (ctrl.isModertaingByOthers()) {
                appWindow.showWarningWindow(ClientInfo.RECEIVER_MODERATING, "")
            } else {
                appWindow.showLoadingAnimation(true)
                appWindow.moderatingReceiver = currentReceivers.get(0)
                appWindow.showModerationLogin()
            }
        } else {
            appWindow.showClientModeration()
        }
    }

    Connections {
        target: clientInfo
        function onStreamStateChanged() { controlPanel.updateStreamState() }
        function onSharingTypeChanged() {
            if (!appWindow.isVideoStreaming())
                appWindow.sharingVideoName = ""
            controlPanel.updateStreamState()
        }
    }
    Connections {
        target: appWindow
        function onIsMirroringAlertChanged() { controlPanel.updateMirroringAlert() }
    }
    Connections {
        target: devicePanel
        function onHideDoneChanged() {
            if (devicePanel.hideDone && controlPanel.miniPending) {
                controlPanel.miniPending = false
                controlPanel.state = "mini"
            }
        }
    }

    states: [
        State {
            name: "normal"
            PropertyChanges { target: controlPanel; height: normalHeight }
            PropertyChanges { target: infoPanel; height: 110 }
        },
        State {
            name: "mini"
            PropertyChanges { target: controlPanel; height: miniPanelHeight }
            PropertyChanges { target: infoPanel; height: 0 }
        }
    ]
    transitions: [
        Transition {
            from: "normal"; to: "mini"
            SequentialAnimation {
                NumberAnimation { target: infoPanel; property: "height"; duration: 500; easing.type: Easing.InOutQuad }
                PropertyAction { target: controlPanel; property: "height" }
                ScriptAction { script: appWindow.height = controlPanel.miniPanelHeight + appWindow.shadowMargin }
            }
        },
        Transition {
            from: "mini"; to: "normal"
            SequentialAnimation {
                PropertyAction { target: controlPanel; property: "height" }
                ScriptAction {
                    script: appWindow.height = controlPanel.normalHeight + appWindow.shadowMargin
                                               + (devicePanel.state === "show" ? appWindow.expandedDevicePanelHeight : 0)
                }
                NumberAnimation { target: infoPanel; property: "height"; duration: 500; easing.type: Easing.InOutQuad }
            }
        }
    ]

    // Dragging anywhere on the panel moves the window.
    MouseArea {
        anchors.fill: parent
        property point pressPoint: Qt.point(0, 0)
        onPressed: pressPoint = Qt.point(mouse.x, mouse.y)
        onPositionChanged: {
            appWindow.x += mouse.x - pressPoint.x
            appWindow.y += mouse.y - pressPoint.y
        }
    }

    Rectangle {
        id: infoPanel
        objectName: "infoPanel"
        width: parent.width
        height: 110
        color: appWindow.standardBlue
        radius: appWindow.recRadius
        clip: true

        // Square lower corners where the mini panel joins.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Math.min(parent.height, appWindow.recRadius)
            color: parent.color
        }

        Image {
            objectName: "logo"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 4
            visible: !appWindow.isConnecting
            source: "../images/MainPanel/logo" + appWindow.fileSuffix
        }

        Item {
            id: receiverClip
            x: 30
            y: 30
            width: parent.width - 60
            height: 36
            clip: true
            visible: appWindow.isConnecting

            Text {
                id: receiverText
                objectName: "receiverText"
                property bool fits: implicitWidth <= receiverClip.width
                property bool elided: false
                width: fits || elided ? receiverClip.width : implicitWidth
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: fits || elided ? Text.AlignHCenter : Text.AlignLeft
                elide: elided ? Text.ElideRight : Text.ElideNone
                text: controlPanel.receiverLine()
                font.pixelSize: 25
                color: "white"
                onTextChanged: restartSlide()
                Component.onCompleted: restartSlide()

                function restartSlide() {
                    slide.stop()
                    x = 0
                    elided = false
                    if (implicitWidth > receiverClip.width)
                        slide.start()
                }

                SequentialAnimation {
                    id: slide
                    PauseAnimation { duration: 500 }
                    NumberAnimation {
                        target: receiverText
                        property: "x"
                        to: receiverClip.width - receiverText.implicitWidth
                        duration: 2000
                        easing.type: Easing.InOutQuad
                    }
                    PauseAnimation { duration: 700 }
                    ScriptAction {
                        script: {
                            receiverText.elided = true
                            receiverText.x = 0
                        }
                    }
                }
            }
        }

        Text {
            objectName: "stateText"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 72
            visible: appWindow.isConnecting
            text: controlPanel.stateText
            font.pixelSize: 15
            color: "white"
            opacity: 0.9
        }

        // Title buttons
        ImageButton {
            id: preferencesButton
            objectName: "preferencesButton"
            x: 6
            y: 3
            btnImgSrc: "TitleButton/WindowsStyle/header_btn_preferences_win"
            onClicked: {
                if (controlPanel.state === "normal")
                    controlPanel.openMenu()
            }
        }
        ImageButton {
            id: quitButton
            objectName: "quitButton"
            x: parent.width - 6 - width
            y: 3
            btnImgSrc: "TitleButton/WindowsStyle/header_btn_quit_win"
            onClicked: {
                if (controlPanel.state === "normal")
                    appWindow.disconnectionWarning()
            }
        }
        ImageButton {
            id: minimizeButton
            objectName: "minimizeButton"
            x: quitButton.x - 4 - width
            y: 3
            btnImgSrc: "TitleButton/WindowsStyle/header_btn_minimize_win"
            onClicked: {
                if (controlPanel.state === "normal")
                    appWindow.showMinimized()
            }
        }
        ImageButton {
            objectName: "miniPanelButton"
            x: minimizeButton.x - 4 - width
            y: 3
            visible: appWindow.isConnecting
            btnImgSrc: "TitleButton/WindowsStyle/header_btn_minipanel_win"
            onClicked: controlPanel.minimizePanel()
        }

        ImageButton {
            id: moderationButton
            objectName: "moderationButton"
            x: 28
            y: 74
            visible: appWindow.isConnecting && appWindow.isModerationSupported
            enabled: !devicePanel.passcodeDialogVisible
            btnImgSrc: appWindow.isModerating ? "ClientModeration/btn_moderator_act" : "ClientModeration/btn_moderator"
            onClicked: controlPanel.moderationClicked()

            AnimatedImage {
                objectName: "breathingImage"
                anchors.fill: parent
                visible: appWindow.moderationWindowMinimized
                playing: visible
                source: "../images/ClientModeration/btn_moderator_act_breathing.gif"
            }
        }
    }

    MiniPanel {
        id: miniPanel
        y: infoPanel.height
        width: parent.width
        height: controlPanel.miniPanelHeight
    }

    // The mini title bar, shown only while the panel is "mini".
    Rectangle {
        objectName: "miniTitleBar"
        anchors.right: parent.right
        y: miniPanel.y
        width: 24
        height: controlPanel.miniPanelHeight
        visible: controlPanel.state === "mini"
        color: appWindow.lightGray1
        radius: appWindow.recRadius
        Rectangle {
            width: appWindow.recRadius
            height: parent.height
            color: parent.color
        }
        Column {
            ImageButton {
                objectName: "miniQuitButton"
                btnImgSrc: "MainPanel/MiniCtrlBar/header_btn_mini_quit"
                onClicked: appWindow.disconnectionWarning()
            }
            ImageButton {
                objectName: "miniMaximizeButton"
                btnImgSrc: "MainPanel/MiniCtrlBar/header_btn_mini_maximize"
                onClicked: controlPanel.state = "normal"
            }
        }
    }

    Component.onCompleted: {
        tokenMode = ctrl.isToken()
        var component = Qt.createComponent("MirroringAlert.qml")
        mirroringAlert = component.createObject(null)
        if (!mirroringAlert)
            console.warn(component.errorString())
        updateStreamState()
    }
    Component.onDestruction: {
        if (menu)
            menu.destroy()
        if (mirroringAlert)
            mirroringAlert.destroy()
    }
}
