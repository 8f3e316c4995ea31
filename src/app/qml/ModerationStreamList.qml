import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

// The moderator's window: every sender stream of the receiver as a
// thumbnail to start, stop, enlarge or drop.
Window {
    id: moderator
    objectName: "moderationWindow"

    readonly property int layoutEqual: 0x80
    readonly property int layoutFocused: 200
    readonly property int layoutMaximized: 300
    readonly property int kindLogout: 0
    readonly property int kindTurnOff: 1
    readonly property int kindDisconnectAll: 2

    property rect oriGeo: Qt.rect(0, 0, 0, 0)
    property bool enlarged: false
    property int userCount: streamGrid.count
    property var confirmation: null
    property int pendingKind: -1
    property alias grid: streamGrid
    property alias infoBubble: bubble

    readonly property string receiverIP: appWindow.moderatingReceiver ? appWindow.moderatingReceiver.ip : ""
    readonly property string receiverName: appWindow.moderatingReceiver ? appWindow.moderatingReceiver.name : ""

    title: qsTr("Moderator")
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    minimumWidth: 764
    minimumHeight: 530
    width: 764
    height: 530
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)

    function logout() {
        ctrl.stopModeration(receiverIP)
        appWindow.isModerating = false
        if (appWindow.moderationWindow === moderator)
            appWindow.moderationWindow = null
        if (confirmation)
            confirmation.destroy()
        moderator.close()
        moderator.destroy()
    }

    function disconnectAll() {
        for (var i = 0; i < moderationStreamListModel.rowCount(); ++i) {
            var stream = moderationStreamListModel.get(i)
            if (stream.clientID !== appWindow.moderationClientID)
                ctrl.closeStream(receiverIP, stream.streamID)
        }
    }

    function showWarning(kind) {
        if (!confirmation) {
            var component = Qt.createComponent("WarningWindow.qml")
            confirmation = component.createObject(moderator)
            if (!confirmation) {
                console.warn(component.errorString())
                return
            }
            confirmation.rightBtnClicked.connect(function() {
                if (moderator.pendingKind === kindDisconnectAll)
                    moderator.disconnectAll()
                else
                    moderator.logout()
            })
        }
        pendingKind = kind
        confirmation.leftBtnString = qsTr("Cancel")
        if (kind === kindLogout) {
            confirmation.messageTitle = qsTr("Moderator Logout")
            confirmation.messageInfo = qsTr("Log out and close the moderator window.")
            confirmation.rightBtnString = qsTr("Logout")
        } else if (kind === kindTurnOff) {
            confirmation.messageTitle = qsTr("Turn Off Moderation")
            confirmation.messageInfo = qsTr("Close the moderator window and turn moderation off.")
            confirmation.rightBtnString = qsTr("Logout")
        } else {
            confirmation.messageTitle = qsTr("Disconnect All Other Users")
            confirmation.messageInfo = qsTr("Disconnect all users except youself (moderator).")
            confirmation.rightBtnString = qsTr("Done")
        }
        confirmation.x = moderator.x + Math.round((moderator.width - confirmation.width) / 2)
        confirmation.y = moderator.y + Math.round((moderator.height - confirmation.height) / 2)
        confirmation.show()
        confirmation.raise()
    }

    function enlarge() {
        oriGeo = Qt.rect(x, y, width, height)
        enlarged = true
        x = -1
        y = 0
        width = Screen.width + 2
        height = Screen.height
    }
    function restore() {
        enlarged = false
        x = oriGeo.x
        y = oriGeo.y
        width = oriGeo.width
        height = oriGeo.height
    }

    Rectangle {
        anchors.fill: parent
        color: appWindow.lightGray4
        radius: moderator.enlarged ? 0 : 5
        clip: true

        // Title bar
        Rectangle {
            id: titleBar
            width: parent.width
            height: 30
            color: appWindow.standardBlue
            radius: parent.radius
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 5
                color: parent.color
            }
            MouseArea {
                anchors.fill: parent
                property point pressPoint: Qt.point(0, 0)
                onPressed: pressPoint = Qt.point(mouse.x, mouse.y)
                onPositionChanged: {
                    if (moderator.enlarged)
                        return
                    moderator.x += mouse.x - pressPoint.x
                    moderator.y += mouse.y - pressPoint.y
                }
            }
            Text {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: moderator.title
                font.pixelSize: 14
                color: "white"
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                layoutDirection: Qt.RightToLeft
                ImageButton {
                    objectName: "moderatorClose"
                    btnImgSrc: "ClientModeration/window_btn_win_close"
                    onClicked: moderator.showWarning(moderator.kindTurnOff)
                }
                ImageButton {
                    objectName: "moderatorMinimize"
                    btnImgSrc: "ClientModeration/window_btn_win_minimize"
                    onClicked: moderator.showMinimized()
                }
                ImageButton {
                    objectName: "moderatorEnlarge"
                    visible: !moderator.enlarged
                    btnImgSrc: "ClientModeration/window_btn_win_fullscreen"
                    onClicked: moderator.enlarge()
                }
                ImageButton {
                    objectName: "moderatorRestore"
                    visible: moderator.enlarged
                    btnImgSrc: "ClientModeration/window_btn_win_exit_fullscreen"
                    onClicked: moderator.restore()
                }
            }
        }

        // Tool bar
        Rectangle {
            id: toolBar
            y: titleBar.height
            width: parent.width
            height: 50
            color: appWindow.darkGray

            Text {
                id: nameText
                x: 28
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - 28 - pills.width - 100)
                elide: Text.ElideRight
                text: moderator.receiverName
                font.pixelSize: 18
                color: "#F3F3F3"
            }
            ImageButton {
                id: infoButton
                objectName: "moderatorInfo"
                x: nameText.x + nameText.width + 10
                anchors.verticalCenter: parent.verticalCenter
                btnImgSrc: "ClientModeration/btn_nav_info"
                onClicked: bubble.showBubble()
            }

            Row {
                id: pills
                anchors.right: parent.right
                anchors.rightMargin: 28
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                layoutDirection: Qt.RightToLeft
                TextButton {
                    objectName: "logoutPill"
                    height: 26
                    withBorder: true
                    btnRadius: 13
                    txtSize: 13
                    txtMargin: 16
                    txtColor: appWindow.lightGray4
                    txtHoveredColor: appWindow.lightBlue
                    btnString: qsTr("LOGOUT")
                    onClicked: moderator.showWarning(moderator.kindLogout)
                }
                TextButton {
                    objectName: "disconnectAllPill"
                    height: 26
                    withBorder: true
                    btnRadius: 13
                    txtSize: 13
                    txtMargin: 16
                    txtColor: appWindow.lightGray4
                    txtHoveredColor: appWindow.lightBlue
                    btnString: qsTr("DISCONNECT All")
                    onClicked: moderator.showWarning(moderator.kindDisconnectAll)
                }
            }
        }

        GridView {
            id: streamGrid
            objectName: "streamGrid"
            x: 48
            y: toolBar.y + toolBar.height + 42
            width: parent.width - 48
            height: parent.height - y
            clip: true
            cellWidth: 238
            cellHeight: 168
            boundsBehavior: Flickable.StopAtBounds
            model: moderationStreamListModel
            delegate: ModerationStreamListDelegate {
                type: moderator.userCount > 1 ? "multiple" : "single"
                receiverIP: moderator.receiverIP
            }
            ScrollBar.vertical: ScrollBar { }
        }

        // The information bubble under the information button.
        Item {
            id: bubble
            objectName: "infoBubble"
            x: Math.max(8, infoButton.x + infoButton.width / 2 - width / 2)
            y: toolBar.y + toolBar.height - 4
            width: 240
            height: bubbleColumn.height + 28
            visible: opacity > 0
            opacity: 0

            function showBubble() {
                fade.stop()
                opacity = 1
                fade.start()
            }

            SequentialAnimation {
                id: fade
                PauseAnimation { duration: 3000 }
                NumberAnimation { target: bubble; property: "opacity"; to: 0; duration: 1000 }
            }

            Rectangle {
                width: 15
                height: 15
                rotation: 45
                x: infoButton.x + infoButton.width / 2 - bubble.x - width / 2
                y: 5
                color: appWindow.lightGray4
                border.width: 1
                border.color: "#D9D9D9"
            }
            Rectangle {
                y: 12
                width: parent.width
                height: parent.height - 12
                radius: 8
                color: appWindow.lightGray4
                border.width: 1
                border.color: "#D9D9D9"
                Rectangle {
                    // Covers the pointer's inner edges.
                    x: infoButton.x + infoButton.width / 2 - bubble.x - 10
                    y: 1
                    width: 20
                    height: 8
                    color: appWindow.lightGray4
                }
                Column {
                    id: bubbleColumn
                    x: 16
                    y: 10
                    width: parent.width - 32
                    spacing: 6
                    Text {
                        visible: appWindow.currentReceiverLoginCode !== ""
                        text: qsTr("Code: ") + appWindow.currentReceiverLoginCode
                        font.pixelSize: 21
                        color: appWindow.mediumGary
                    }
                    Text {
                        text: qsTr("IP: ") + moderator.receiverIP
                        font.pixelSize: 13
                        color: "#4B545B"
                    }
                    Rectangle {
                        objectName: "connectionInfoPill"
                        width: pillText.implicitWidth + 28
                        height: 26
                        radius: 13
                        color: "transparent"
                        border.width: 1
                        border.color: pillMouse.containsMouse ? "#0098FF" : "#6F7373"
                        Text {
                            id: pillText
                            anchors.centerIn: parent
                            text: qsTr("Show Connection Info")
                            font.pixelSize: 13
                            color: pillMouse.containsMouse ? "#0098FF" : "#6F7373"
                        }
                        MouseArea {
                            id: pillMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: ctrl.showDeviceInfo(moderator.receiverIP)
                        }
                    }
                }
            }
        }
    }
}
