import QtQuick 2.15
import QtQuick.Window 2.15

// The frame around the whole screen while it is projected: a 6-pixel white
// band along each edge with a 5-pixel orange band over it. It lets every
// input through. Each edge is a window of its own, so no screen-sized
// transparent window is needed (without a compositing window manager such a
// window would cover the screen in black).
QtObject {
    id: alert
    objectName: "mirroringAlert"

    property bool visible: false
    readonly property int band: 6
    readonly property var screen: Qt.application.screens.length > 0 ? Qt.application.screens[0] : null
    readonly property int screenWidth: (screen ? screen.width : 1920) + 1
    readonly property int screenHeight: screen ? screen.height : 1080
    property var edges: []

    property Component edgeComponent: Component {
        Window {
            property int orangeX: 0
            property int orangeY: 0
            property int orangeWidth: width
            property int orangeHeight: height
            flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowTransparentForInput
                   | Qt.WindowDoesNotAcceptFocus
            color: "white"
            visible: false
            Rectangle {
                x: orangeX
                y: orangeY
                width: orangeWidth
                height: orangeHeight
                color: "#FFAC00"
            }
        }
    }

    onVisibleChanged: {
        for (var i = 0; i < edges.length; ++i)
            edges[i].visible = visible
    }

    Component.onCompleted: {
        edges = [
            edgeComponent.createObject(null, { "x": 0, "y": 0, "width": screenWidth, "height": band,
                                               "orangeHeight": band - 1 }),
            edgeComponent.createObject(null, { "x": 0, "y": screenHeight - band, "width": screenWidth, "height": band,
                                               "orangeY": 1, "orangeHeight": band - 1 }),
            edgeComponent.createObject(null, { "x": 0, "y": 0, "width": band, "height": screenHeight,
                                               "orangeWidth": band - 1 }),
            edgeComponent.createObject(null, { "x": screenWidth - band, "y": 0, "width": band, "height": screenHeight,
                                               "orangeX": 1, "orangeWidth": band - 1 })
        ]
    }

    Component.onDestruction: {
        for (var i = 0; i < edges.length; ++i)
            edges[i].destroy()
    }
}
