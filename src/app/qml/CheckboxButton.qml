import QtQuick 2.15
import QtQuick.Controls 2.15

// The check box of every window: a 16-pixel box with a drawn tick, or a
// dash while only some of what it stands for is on (supportFullChecked; the
// window then provides isFullChecked()).
CheckBox {
    id: box

    property bool supportFullChecked: false
    property color labelColor: "black"
    property int labelSize: 14

    // Redraws the mark, for a window whose isFullChecked() changed.
    function updateMark() {
        mark.requestPaint()
    }
    function showsDash() {
        if (!supportFullChecked || typeof isFullChecked !== "function")
            return false
        return !isFullChecked()
    }

    padding: 0
    spacing: 8
    focusPolicy: Qt.NoFocus
    onCheckedChanged: mark.requestPaint()
    onEnabledChanged: mark.requestPaint()

    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: box.leftPadding
        y: box.topPadding + Math.max(0, Math.min((box.availableHeight - height) / 2, 1))
        radius: 3
        color: box.enabled ? (appWindow.isWindowsPlatform || !box.checked ? "white" : appWindow.azureBlue)
                           : appWindow.lightGray5
        border.width: 1
        border.color: box.enabled ? appWindow.lightGray : appWindow.lightGray2

        Canvas {
            id: mark
            anchors.fill: parent
            onPaint: {
                var context = getContext("2d")
                context.reset()
                if (!box.checked)
                    return
                var w = width, h = height
                context.lineWidth = 2
                context.strokeStyle = "black"
                context.beginPath()
                if (box.showsDash()) {
                    context.moveTo(2.5, h - 6.5)
                    context.lineTo(w - 2.5, h - 6.5)
                } else {
                    context.moveTo(2.5, h - 6.5)
                    context.lineTo(6, h - 2.5)
                    context.moveTo(5, h - 2.5)
                    context.lineTo(w - 3, 3)
                }
                context.stroke()
            }
        }
    }

    contentItem: Text {
        text: box.text
        leftPadding: box.indicator.width + box.spacing
        font.pixelSize: box.labelSize
        wrapMode: Text.WordWrap
        lineHeight: 0.8
        // Room for the glyphs that the tighter lines push past the box.
        topPadding: 2
        bottomPadding: 2
        verticalAlignment: Text.AlignVCenter
        color: box.enabled ? box.labelColor : appWindow.lightGray2
    }
}
