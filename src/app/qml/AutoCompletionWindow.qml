import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.XmlListModel 2.0

// The list of earlier typed receiver names under the address field. It never
// takes the focus: the field keeps it while the list shows.
Window {
    id: completion
    objectName: "autoCompletionWindow"

    property var field: null
    property bool picking: false
    property alias historyModel: historyModel
    property alias matches: matchModel
    property alias currentIndex: listView.currentIndex

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus
    color: "black"
    width: field ? field.width : 200
    height: Math.min(matchModel.count, 5) * 30 + 2
    visible: false

    function place() {
        if (!field)
            return
        var position = field.mapToGlobal(0, 0)
        x = Math.round(position.x + 5)
        y = Math.round(appWindow.y + appWindow.height - 10)
    }

    function fieldFocused() {
        var url = ctrl.getAutoCompletionHistoryUrl()
        if (String(historyModel.source) === String(url))
            historyModel.reload()
        else
            historyModel.source = url
    }

    function fieldUnfocused() {
        clearList()
        if (field)
            field.selectAll()
    }

    function clearList() {
        completeTimer.stop()
        matchModel.clear()
        visible = false
    }

    function hideList() {
        completeTimer.stop()
        visible = false
    }

    function putIntoField(text, selectFrom) {
        picking = true
        field.text = text
        field.select(selectFrom, text.length)
        picking = false
    }

    // Completes the field with the first match, the added part selected.
    function complete() {
        if (matchModel.count === 0 || !field)
            return
        var typed = field.text
        var match = matchModel.get(0).name
        if (match.toLowerCase().indexOf(typed.trim().toLowerCase()) !== 0)
            return
        putIntoField(match, typed.trim().length)
    }

    function fieldTextChanged(filterOnly) {
        if (picking || !field)
            return
        // A completion still waiting was for an older text.
        completeTimer.stop()
        var text = field.text.trim()
        if (text === "") {
            clearList()
            return
        }
        var key = text.toLowerCase()
        sorter.clear()
        for (var i = 0; i < historyModel.count; ++i) {
            var item = historyModel.get(i).item
            if (item.toLowerCase().indexOf(key) === 0)
                sorter.append({ "name": item })
        }
        sorter.quick_sort()
        matchModel.clear()
        for (i = 0; i < sorter.count; ++i)
            matchModel.append({ "name": sorter.get(i).name })
        sorter.clear()
        if (matchModel.count === 0) {
            clearList()
            return
        }
        var wasHidden = !visible
        place()
        visible = true
        listView.currentIndex = 0
        listView.positionViewAtBeginning()
        if (filterOnly)
            return
        if (wasHidden)
            completeTimer.restart()
        else
            complete()
    }

    function moveSelection(delta) {
        if (matchModel.count === 0)
            return
        if (!visible) {
            place()
            visible = true
        }
        var index = Math.max(0, Math.min(matchModel.count - 1, listView.currentIndex + delta))
        listView.currentIndex = index
        putIntoField(matchModel.get(index).name, 0)
    }

    function pickRow(index) {
        var text = matchModel.get(index).name
        if (text === field.text) {
            hideList()
            return
        }
        listView.currentIndex = index
        putIntoField(text, text.length)
    }

    Timer {
        id: completeTimer
        interval: 50
        onTriggered: completion.complete()
    }

    Connections {
        target: appWindow
        function onActiveChanged() {
            if (!appWindow.active)
                completion.fieldUnfocused()
        }
    }

    XmlListModel {
        id: historyModel
        query: "/Devices/Item"
        XmlRole { name: "item"; query: "string()" }
    }
    SortedListModel { id: sorter; sortedBy: "name" }
    ListModel { id: matchModel }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        color: "white"

        ListView {
            id: listView
            anchors.fill: parent
            clip: true
            model: matchModel
            boundsBehavior: Flickable.StopAtBounds
            highlightMoveDuration: 0
            ScrollBar.vertical: ScrollBar { policy: matchModel.count > 5 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
            delegate: Rectangle {
                width: listView.width
                height: 30
                color: ListView.isCurrentItem ? appWindow.lightBlue : "white"
                Text {
                    x: 8
                    width: parent.width - 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.name
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    color: parent.ListView.isCurrentItem ? "white" : appWindow.mediumGary
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: completion.pickRow(index)
                }
            }
        }
    }
}
