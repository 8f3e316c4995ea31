import QtQuick 2.15

// A button drawn by images: "<btnImgSrc><state>.png" with the states
// "" (rest), "-hover", "-press" (also while focused) and "-disable".
Item {
    id: button

    property string btnImgSrc: ""
    property bool isFocused: false
    property string btnTips: ""
    property alias mouse: mouseArea

    signal clicked()

    readonly property string stateSuffix: !enabled ? "-disable"
                                        : (mouseArea.pressed || isFocused) ? "-press"
                                        : mouseArea.containsMouse ? "-hover" : ""

    width: image.implicitWidth
    height: image.implicitHeight

    Image {
        id: image
        objectName: "buttonImage"
        source: button.btnImgSrc === "" ? "" : "../images/" + button.btnImgSrc + button.stateSuffix + appWindow.fileSuffix
    }

    onBtnTipsChanged: {
        if (mouseArea.containsMouse)
            appWindow.showTip(mouseArea, btnTips)
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onContainsMouseChanged: appWindow.showTip(mouseArea, containsMouse ? button.btnTips : "")
        onPositionChanged: appWindow.mouseGlobalPos = mapToGlobal(mouse.x, mouse.y)
        onClicked: button.clicked()
    }
}
