import QtQuick 2.15
import QtQuick.Controls 2.15
import Device 1.0

// The discovery page: connected receivers first, then the favourites, then
// every other receiver that discovery found, by name.
Item {
    id: deviceList
    objectName: "deviceList"

    property var favoriteList: null
    property bool searching: false
    property string keyword: ""
    property alias visibleModel: visibleModel
    property alias searchModel: searchModel
    property alias view: listView

    function entry(name, ip, discovered, type, connected) {
        return { "name": name, "ip": ip, "discovered": discovered, "type": type, "connected": connected }
    }

    function fullCount() {
        return visibleModel.count
    }

    function refreshList() {
        visibleModel.clear()
        var i
        if (appWindow.isConnecting) {
            for (i = 0; i < currentReceivers.rowCount(); ++i) {
                var receiver = currentReceivers.get(i)
                visibleModel.append(entry(receiver.name, receiver.ip, true, Device.PV_HW_TRUX, true))
            }
        }
        var favorites = favoriteList ? favoriteList.fullModel : null
        if (favorites) {
            for (i = 0; i < favorites.count; ++i) {
                var favorite = favorites.get(i)
                if (!currentReceivers.contains({ "name": favorite.name, "ip": favorite.ip }))
                    visibleModel.append(entry(favorite.name, favorite.ip, favorite.discovered, favorite.type, false))
            }
        }
        if (deviceListModel.rowCount() > 0) {
            discovered.clear()
            for (i = 0; i < deviceListModel.rowCount(); ++i) {
                var device = deviceListModel.get(i)
                if (currentReceivers.contains(device))
                    continue
                if (favoriteList && favoriteList.hasFavorite(device.name, device.ip))
                    continue
                discovered.append(entry(device.name, device.ip, true, device.type, false))
            }
            discovered.quick_sort()
            for (i = 0; i < discovered.count; ++i) {
                var row = discovered.get(i)
                visibleModel.append(entry(row.name, row.ip, row.discovered, row.type, row.connected))
            }
            discovered.clear()
        }
        if (searching)
            search(keyword)
    }

    function search(text) {
        keyword = text
        searching = true
        searchModel.clear()
        var lower = text.toLowerCase()
        for (var i = 0; i < visibleModel.count; ++i) {
            var row = visibleModel.get(i)
            if (row.name.toLowerCase().indexOf(lower) >= 0)
                searchModel.append(entry(row.name, row.ip, row.discovered, row.type, row.connected))
        }
    }

    function showFull() {
        searching = false
        keyword = ""
    }

    ListModel { id: visibleModel }
    ListModel { id: searchModel }
    SortedListModel { id: discovered; sortedBy: "name" }

    ListView {
        id: listView
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: deviceList.searching ? searchModel : visibleModel
        delegate: DeviceListDelegate {
            width: listView.width
            keyword: deviceList.searching ? deviceList.keyword : ""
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
        text: deviceList.searching ? qsTr("No results found.\nPlease try another search.")
                                   : qsTr("No compatible receiver found.\nPlease check your network connection and try again.")
    }
}
