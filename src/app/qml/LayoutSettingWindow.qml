import QtQuick 2.15
import QtQuick.Window 2.15
import ClientInfo 1.0

// The layout menu under the layout button: where the receivers show this
// sender. It goes away after a choice or when it loses the focus.
Window {
    id: menuWindow
    objectName: "layoutSettingWindow"

    property alias rows: rowModel
    property bool wasActive: false

    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Popup
    color: "transparent"
    width: 200
    height: 14 + rowModel.count * 25 + 8
    x: appWindow.x - 2
    y: appWindow.y + appWindow.controlPanel.height - 15

    function dismiss() {
        visible = false
    }

    function choose(value) {
        clientInfo.layoutType = value
        ctrl.setLayoutType(value)
        dismiss()
    }

    // A click elsewhere closes the popup; losing the focus ends it too.
    onVisibleChanged: {
        if (!visible)
            destroy()
    }
    onActiveChanged: {
        if (active)
            wasActive = true
        else if (wasActive && visible)
            dismiss()
    }

    ListModel { id: rowModel }

    Component.onCompleted: {
        if (appWindow.isLMCv1) {
            rowModel.append({ "name": qsTr("Top-Left"), "icon": "MainPanel/Screen/split_menu/ico_split_tl", "value": ClientInfo.TOP_LEFT })
            rowModel.append({ "name": qsTr("Top-Right"), "icon": "MainPanel/Screen/split_menu/ico_split_tr", "value": ClientInfo.TOP_RIGHT })
            rowModel.append({ "name": qsTr("Bottom-Left"), "icon": "MainPanel/Screen/split_menu/ico_split_bl", "value": ClientInfo.BOTTOM_LEFT })
            rowModel.append({ "name": qsTr("Bottom-Right"), "icon": "MainPanel/Screen/split_menu/ico_split_br", "value": ClientInfo.BOTTOM_RIGHT })
            rowModel.append({ "name": qsTr("Full Screen"), "icon": "MainPanel/Screen/split_menu/ico_split_full", "value": ClientInfo.FULL_SCREEN })
        } else {
            rowModel.append({ "name": qsTr("Auto Layout"), "icon": "MainPanel/Screen/split_menu/ico_autolayout", "value": ClientInfo.AUTO_LAYOUT })
            rowModel.append({ "name": qsTr("Full Screen"), "icon": "MainPanel/Screen/split_menu/ico_fullscreen", "value": ClientInfo.FULL_SCREEN })
        }
    }

    // The pointer towards the layout button.
    Rectangle {
        width: 20
        height: 20
        rotation: 45
        color: "white"
        x: (parent.width - width) / 2
        y: 4
    }

    Rectangle {
        y: 14
        width: parent.width
        height: parent.height - 14 - 4
        radius: 4
        color: "white"
        border.width: 1
        border.color: appWindow.lightGray5
        clip: true

        Column {
            y: 4
            width: parent.width
            Repeater {
                model: rowModel
                Rectangle {
                    objectName: "layoutRow_" + model.value
                    width: parent.width
                    height: 25
                    color: rowMouse.containsMouse ? appWindow.standardBlue : "white"
                    Image {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        source: "../images/" + model.icon + (rowMouse.containsMouse ? "-w" : "") + appWindow.fileSuffix
                    }
                    Text {
                        x: 10 + 20 + 15
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.name
                        font.pixelSize: 14
                        color: rowMouse.containsMouse ? "white" : "black"
                    }
                    MouseArea {
                        id: rowMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: menuWindow.choose(model.value)
                    }
                }
            }
        }
    }
}
