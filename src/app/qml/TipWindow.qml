import QtQuick 2.15
import QtQuick.Window 2.15

// The tool tip: a small window under the mouse pointer.
Window {
    id: tip
    objectName: "tipWindow"

    property string text: ""

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
           | Qt.WindowTransparentForInput
    width: Math.ceil(label.implicitWidth) + 12
    height: 20
    color: appWindow.lightGray2

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        color: appWindow.lightGray4
        Text {
            id: label
            anchors.centerIn: parent
            text: tip.text
            font.pixelSize: 9
            color: "black"
        }
    }
}
