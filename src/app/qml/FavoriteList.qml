import QtQuick 2.15
import QtQuick.Controls 2.15
import Device 1.0

// The favourites page: every favourite receiver by name, grey while
// discovery does not report it.
Item {
    id: favoriteList
    objectName: "favoriteList"

    property bool searching: false
    property string keyword: ""
    property alias fullModel: fullModel
    property alias searchModel: searchModel
    property alias view: listView

    function entry(name, ip, discovered, type, connected) {
        return { "name": name, "ip": ip, "discovered": discovered, "type": type, "connected": connected }
    }

    function fullCount() {
        return fullModel.count
    }

    function hasFavorite(name, ip) {
        for (var i = 0; i < fullModel.count; ++i) {
            var row = fullModel.get(i)
            if (row.name === name && row.ip === ip)
                return true
        }
        return false
    }

    // The type of the discovered receiver with this name and address, or -1.
    function discoveredType(name, ip) {
        for (var i = 0; i < deviceListModel.rowCount(); ++i) {
            var device = deviceListModel.get(i)
            if (device.name === name && device.ip === ip)
                return device.type
        }
        return -1
    }

    function refreshList() {
        var favorites = devicePanel.favoriteListModel
        fullModel.clear()
        for (var i = 0; i < favorites.count; ++i) {
            var favorite = favorites.get(i)
            var type = discoveredType(favorite.name, favorite.ip)
            var connected = currentReceivers.contains({ "name": favorite.name, "ip": favorite.ip })
            fullModel.append(entry(favorite.name, favorite.ip, type >= 0, type >= 0 ? type : Device.PV_HW_TRUX,
                                   connected))
        }
        fullModel.quick_sort()
        if (searching)
            search(keyword)
    }

    function search(text) {
        keyword = text
        searching = true
        searchModel.clear()
        var lower = text.toLowerCase()
        for (var i = 0; i < fullModel.count; ++i) {
            var row = fullModel.get(i)
            if (row.name.toLowerCase().indexOf(lower) >= 0)
                searchModel.append(entry(row.name, row.ip, row.discovered, row.type, row.connected))
        }
    }

    function showFull() {
        searching = false
        keyword = ""
    }

    SortedListModel { id: fullModel; sortedBy: "name" }
    ListModel { id: searchModel }

    ListView {
        id: listView
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: favoriteList.searching ? searchModel : fullModel
        delegate: DeviceListDelegate {
            width: listView.width
            keyword: favoriteList.searching ? favoriteList.keyword : ""
        }
        ScrollBar.vertical: ScrollBar { }
    }

    Text {
        objectName: "emptyText"
        // Not under the busy indicator or a dialog.
        visible: listView.count === 0 && !devicePanel.overlaid
        anchors.centerIn: parent
        width: parent.width - 40
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pixelSize: 20
        color: appWindow.lightGray1
        text: favoriteList.searching ? qsTr("No results found.\nPlease try another search.")
                                     : qsTr("Favorites is empty.\nAdd receiver to favorites.")
    }
}
