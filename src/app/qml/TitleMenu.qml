import QtQuick 2.15
import QtQuick.Window 2.15

// The menu of the settings title button: a window of its own under the
// button, so that it shows whole also while the main window is folded to
// its control panel. It goes away after a choice, on Escape, or when it
// loses the focus.
Window {
    id: menuWindow
    objectName: "titleMenu"

    property bool tokenMode: false
    property bool connected: false
    property bool magnifyChecked: false
    property bool wasActive: false

    signal preferences()
    signal checkForUpdates()
    signal magnifyToggled(bool checked)
    signal disconnect()
    signal about()
    signal quit()

    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.Popup
    color: appWindow.lightGray3
    width: Math.max(180, Math.ceil(entries.widest) + 2)
    height: entries.height + 2

    // Under a point of the screen (the button's lower left corner), inside
    // the screen.
    function placeAt(point) {
        x = Math.max(0, Math.min(Math.round(point.x), Screen.width - width))
        y = Math.round(point.y) + height <= Screen.height ? Math.round(point.y) : Math.max(0, Screen.height - height)
    }

    function dismiss() {
        visible = false
    }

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

    component Entry: Rectangle {
        id: entry
        property string text: ""
        property bool checkable: false
        property bool checked: false
        property real naturalWidth: label.implicitWidth + 2 * 12 + (checkable ? 26 : 0)
        signal triggered()

        width: parent ? parent.width : 0
        height: visible ? label.implicitHeight + 2 * 6 : 0
        color: enabled && mouse.containsMouse ? appWindow.standardBlue : "white"

        Text {
            id: label
            objectName: "entryText"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            font.pixelSize: 14
            color: !entry.enabled ? appWindow.lightGray3 : mouse.containsMouse ? "white" : "black"
        }
        // A tick on the right for a checkable entry that is on.
        Canvas {
            width: 14
            height: 14
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.checkable
            property bool on: entry.checked
            property color stroke: label.color
            onOnChanged: requestPaint()
            onStrokeChanged: requestPaint()
            onPaint: {
                var context = getContext("2d")
                context.reset()
                context.lineWidth = 1
                context.strokeStyle = stroke
                context.strokeRect(0.5, 0.5, width - 1, height - 1)
                if (!on)
                    return
                context.lineWidth = 2
                context.beginPath()
                context.moveTo(3, 7)
                context.lineTo(6, 10)
                context.lineTo(11, 3)
                context.stroke()
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                if (!entry.enabled)
                    return
                menuWindow.dismiss()
                entry.triggered()
            }
        }
    }
    component Separator: Rectangle {
        width: parent ? parent.width : 0
        height: visible ? 7 : 0
        color: "white"
        Rectangle {
            x: 6
            width: parent.width - 12
            height: 1
            anchors.verticalCenter: parent.verticalCenter
            color: appWindow.lightGray5
        }
    }

    Column {
        id: entries
        objectName: "titleMenuEntries"
        x: 1
        y: 1
        width: menuWindow.width - 2
        property real widest: {
            var widest = 0
            for (var i = 0; i < children.length; ++i) {
                if (children[i].naturalWidth !== undefined && children[i].visible)
                    widest = Math.max(widest, children[i].naturalWidth)
            }
            return widest
        }
        Rectangle { width: parent.width; height: 3; color: "white" }

        Entry {
            objectName: "menuPreferences"
            text: qsTr("Preferences...")
            onTriggered: menuWindow.preferences()
        }
        Separator { }
        Entry {
            objectName: "menuCheckForUpdates"
            text: qsTr("Check for Updates...")
            visible: !menuWindow.tokenMode
            onTriggered: menuWindow.checkForUpdates()
        }
        Separator { visible: !menuWindow.tokenMode }
        Entry {
            objectName: "menuMagnify"
            text: qsTr("Magnify")
            checkable: true
            checked: menuWindow.magnifyChecked
            enabled: menuWindow.connected
            visible: !menuWindow.tokenMode
            onTriggered: menuWindow.magnifyToggled(!checked)
        }
        Separator { visible: !menuWindow.tokenMode }
        Entry {
            objectName: "menuDisconnect"
            text: qsTr("Disconnect")
            enabled: menuWindow.connected
            onTriggered: menuWindow.disconnect()
        }
        Entry {
            objectName: "menuAbout"
            text: qsTr("About")
            onTriggered: menuWindow.about()
        }
        Entry {
            objectName: "menuQuit"
            text: qsTr("Quit")
            onTriggered: menuWindow.quit()
        }
        Rectangle { width: parent.width; height: 3; color: "white" }
    }

    Shortcut {
        sequence: "Escape"
        onActivated: menuWindow.dismiss()
    }
}
