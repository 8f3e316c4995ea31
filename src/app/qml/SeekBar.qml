import QtQuick 2.15

// The play position of a streamed video: a thin line with a handle the user
// drags, and the position and the duration above it as "m:ss".
Item {
    id: seekBar
    objectName: "seekBar"

    property int duration: 0
    property int playPosition: 0
    property int seekPosition: 0
    property bool seeking: dragArea.pressed

    // Emitted when the user lets the handle go; seekPosition holds the place.
    signal seekRequested(int position)

    // Minutes unpadded, seconds in two digits; no or no positive time is 0:00.
    function formatTime(seconds) {
        var total = Math.floor(Number(seconds))
        if (!(total > 0))
            return "0:00"
        var minutes = Math.floor(total / 60)
        var rest = total % 60
        return minutes + ":" + (rest < 10 ? "0" : "") + rest
    }

    function positionX(seconds) {
        if (duration <= 0 || width <= 0)
            return 0
        return width * Math.max(0, Math.min(seconds, duration)) / duration
    }

    function finishSeek() {
        seekPosition = duration > 0 && width > 0 ? Math.round(handle.x * duration / width) : 0
        handle.x = Qt.binding(function() { return Math.min(seekBar.positionX(seekBar.playPosition), seekBar.width - handle.width) })
        seekRequested(seekPosition)
    }

    height: 10

    Rectangle {
        objectName: "playedLine"
        y: Math.round((parent.height - 1) / 2)
        width: seekBar.seeking ? handle.x : seekBar.positionX(seekBar.playPosition)
        height: 1
        color: "white"
    }
    Rectangle {
        id: handle
        objectName: "handle"
        width: 3
        height: parent.height
        color: "white"
        x: Math.min(seekBar.positionX(seekBar.playPosition), seekBar.width - width)
    }
    MouseArea {
        id: dragArea
        anchors.fill: parent
        anchors.topMargin: -4
        anchors.bottomMargin: -4
        enabled: seekBar.enabled && seekBar.duration > 0
        drag.target: handle
        drag.axis: Drag.XAxis
        drag.minimumX: 0
        drag.maximumX: seekBar.width - handle.width
        drag.threshold: 0
        onPressed: handle.x = Math.max(0, Math.min(mouse.x, seekBar.width - handle.width))
        onReleased: seekBar.finishSeek()
        onCanceled: seekBar.finishSeek()
    }

    Text {
        objectName: "positionText"
        x: 4
        y: -height - 2
        width: 90
        text: seekBar.formatTime(seekBar.seeking && seekBar.width > 0
                                 ? handle.x * seekBar.duration / seekBar.width : seekBar.playPosition)
        color: "white"
        font.pixelSize: 12
    }
    Text {
        objectName: "durationText"
        x: seekBar.width - width - 4
        y: -height - 2
        width: 90
        horizontalAlignment: Text.AlignRight
        text: seekBar.formatTime(seekBar.duration)
        color: "white"
        font.pixelSize: 12
    }
}
