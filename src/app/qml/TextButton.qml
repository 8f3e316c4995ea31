import QtQuick 2.15

// A button with a text on a rounded background, or outlined (withBorder).
Rectangle {
    id: button

    property string btnString: ""
    property bool isFocused: false
    property color btnPressedColor: appWindow.lightBlue
    property color btnHoveredColor: appWindow.standardBlue
    property color btnDisabledColor: appWindow.lightGray3
    property color btnColor: appWindow.lightGray2
    property color txtColor: appWindow.lightGray4
    property color txtHoveredColor: "white"
    property int btnRadius: 4
    property alias mouse: mouseArea
    property int txtSize: 16
    property int txtMargin: 20
    property bool withBorder: false
    property bool bold: false

    readonly property real implicitTextWidth: label.implicitWidth

    signal clicked()

    readonly property bool atRest: enabled && !mouseArea.pressed && !mouseArea.containsMouse && !isFocused
    readonly property color backgroundColor: !enabled ? btnDisabledColor
                                           : mouseArea.pressed ? btnPressedColor
                                           : (mouseArea.containsMouse || isFocused) ? btnHoveredColor : btnColor
    readonly property color textColor: withBorder ? (mouseArea.containsMouse ? txtHoveredColor : txtColor)
                                     : (atRest ? txtColor : txtHoveredColor)

    height: 28
    width: label.implicitWidth + 2 * txtMargin
    radius: btnRadius
    color: withBorder ? "transparent" : backgroundColor
    border.width: withBorder ? 1 : 0
    border.color: textColor

    Text {
        id: label
        objectName: "buttonText"
        anchors.centerIn: parent
        text: button.btnString
        font.pixelSize: button.txtSize
        font.bold: button.bold
        color: button.textColor
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: button.isFocused = true
        onExited: button.isFocused = false
        onClicked: button.clicked()
    }
}
