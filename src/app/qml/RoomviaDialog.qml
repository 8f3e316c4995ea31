import QtQuick 2.15

// The room-presence dialog: offers the receiver found in the room.
Item {
    id: dialog
    objectName: "roomviaDialog"

    property string deviceName: ""
    property string deviceIP: ""
    property alias connectButton: connectButton
    property alias cancelButton: cancelButton

    signal cancel()

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.4
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }
    }

    Rectangle {
        x: 10
        width: parent.width - 20
        height: 200
        anchors.verticalCenter: parent.verticalCenter
        color: appWindow.darkGray
        radius: 8

        Text {
            objectName: "roomviaName"
            x: 20
            y: 34
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: dialog.deviceName
            font.pixelSize: 30
            color: "white"
        }
        Text {
            y: 80
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Detected")
            font.pixelSize: 18
            color: "white"
            opacity: 0.8
        }

        TextButton {
            id: connectButton
            objectName: "roomviaConnect"
            width: 100
            height: 40
            x: parent.width / 2 + 55 - width / 2
            y: parent.height - height - 24
            btnString: qsTr("CONNECT")
            btnColor: Qt.rgba(0, 0.451, 0.812, 0.5)
            btnHoveredColor: appWindow.standardBlue
            btnPressedColor: appWindow.lightBlue
            txtColor: "white"
            onClicked: {
                appWindow.loginTarget = dialog.deviceIP
                appWindow.loginDevice()
                dialog.cancel()
            }
        }
        TextButton {
            id: cancelButton
            objectName: "roomviaCancel"
            width: 100
            height: 40
            x: connectButton.x - 10 - width
            y: connectButton.y
            btnString: qsTr("CANCEL")
            btnColor: appWindow.lightGray2
            btnHoveredColor: appWindow.lightGray
            btnPressedColor: appWindow.lightGray6
            txtColor: "white"
            onClicked: dialog.cancel()
        }
    }
}
