import QtQuick 2.15
import QtQuick.Controls 2.15
import ClientInfo 1.0
import Device 1.0

// One receiver in a list: its icon and name, and under the mouse the
// buttons to connect, disconnect, open its administration page or keep it
// as a favourite.
Rectangle {
    id: row
    objectName: "deviceRow_" + model.name

    property string keyword: ""
    property bool favorite: devicePanel.isFavorite(model.name)
    property bool hovered: rowMouse.containsMouse
    property bool connected: model.connected === true

    height: 60
    color: hovered ? "white" : appWindow.lightGray4

    function iconFor(type) {
        switch (type) {
        case Device.PV_SW_ANDROID: return "DeviceIcon/ico_android"
        case Device.PV_SW_IOS:
        case Device.PV_SW_MAC: return "DeviceIcon/ico_mac-ios"
        case Device.PV_SW_WINDOWS: return "DeviceIcon/ico_windows"
        case Device.PV_HW_PROJECTOR: return "DeviceIcon/ico_projector"
        case Device.SHARP_TV: return "DeviceIcon/ico_sharp_tv"
        case Device.TV: return "DeviceIcon/ico_tv"
        default: return "DeviceIcon/ico_wireless_device"
        }
    }

    function escapeText(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    // The name with every occurrence of the keyword marked, ignoring case.
    function highlighted(name, key) {
        var lowerName = name.toLowerCase(), lowerKey = key.toLowerCase()
        var result = "", position = 0
        while (lowerKey.length > 0) {
            var at = lowerName.indexOf(lowerKey, position)
            if (at < 0)
                break
            result += "<font color=\"#333333\">" + escapeText(name.substring(position, at)) + "</font>"
                    + "<font color=\"#0095ff\">" + escapeText(name.substr(at, key.length)) + "</font>"
            position = at + key.length
        }
        return result + "<font color=\"#333333\">" + escapeText(name.substring(position)) + "</font>"
    }

    // The administration page is opened only for a plain IPv4 address, so
    // that a receiver's announced address cannot send the browser elsewhere.
    function isIPv4Literal(text) {
        return /^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$/
               .test(text)
    }
    function openAdministrationPage() {
        if (isIPv4Literal(model.ip))
            Qt.openUrlExternally("http://" + model.ip)
        else
            console.warn("Not an IPv4 address, administration page not opened: " + model.ip)
    }

    function disconnect() {
        var name = model.name
        var carriedSound = name === ctrl.getFirstDeviceName()
        if (carriedSound)
            ctrl.setDisconnectAudioDeviceName(name)
        ctrl.logout(model.ip)
        devicePanel.refreshSearchList()
        if (carriedSound && appWindow.settingFlag("ENABLE_AUDIO_MIRRORING", false) && ctrl.getFirstDeviceName() !== "")
            appWindow.showWarningWindow(ClientInfo.ONE2MANY_AUDIO_SWITCH, "")
    }

    function toggleFavorite() {
        if (favorite)
            ctrl.removeFavoriteDevice(model.name, model.ip)
        else
            ctrl.addFavoriteDevice(model.name, model.ip)
        favorite = !favorite
        appWindow.reloadFavoriteList()
        devicePanel.refreshSearchList()
    }

    MouseArea {
        id: rowMouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onDoubleClicked: ctrl.showDeviceInfo(model.ip)

        Item {
            id: iconSlot
            x: 16
            width: 36
            height: 36
            anchors.verticalCenter: parent.verticalCenter

            Image {
                anchors.centerIn: parent
                visible: !(row.connected && row.hovered)
                source: "../images/" + (row.connected ? "DeviceIcon/ico_connected" : row.iconFor(model.type))
                        + appWindow.fileSuffix
            }
            Image {
                id: disconnectButton
                objectName: "disconnectButton"
                anchors.centerIn: parent
                visible: row.connected && row.hovered
                opacity: disconnectMouse.pressed ? 0.7 : 1
                source: "../images/MainPanel/List/btn_disconnect-hover" + appWindow.fileSuffix
                MouseArea {
                    id: disconnectMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onContainsMouseChanged: appWindow.showTip(disconnectMouse, containsMouse ? qsTr("Disconnect") : "")
                    onPositionChanged: appWindow.mouseGlobalPos = mapToGlobal(mouse.x, mouse.y)
                    onClicked: row.disconnect()
                }
            }
        }

        Text {
            id: nameText
            objectName: "nameText"
            x: 64
            anchors.verticalCenter: parent.verticalCenter
            width: buttons.x - x - 8
            font.pixelSize: 18
            elide: Text.ElideRight
            textFormat: row.keyword !== "" ? Text.StyledText : Text.PlainText
            text: row.keyword !== "" ? row.highlighted(model.name, row.keyword) : model.name
            color: !row.connected && !model.discovered ? appWindow.lightGray3 : appWindow.mediumGary
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            layoutDirection: Qt.RightToLeft

            TextButton {
                objectName: "connectButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.hovered && !row.connected
                btnString: qsTr("Connect")
                btnColor: appWindow.standardBlue
                btnHoveredColor: appWindow.lightBlue
                btnPressedColor: "#005A9E"
                txtColor: "white"
                txtSize: 15
                txtMargin: 14
                onClicked: {
                    appWindow.loginTarget = model.ip
                    appWindow.loginDevice()
                }
            }
            ImageButton {
                objectName: "adminButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.hovered && row.connected
                btnImgSrc: "MainPanel/List/btn_admin"
                btnTips: qsTr("Open administration page")
                onClicked: row.openAdministrationPage()
            }
            ImageButton {
                objectName: "favoriteButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.favorite || row.hovered
                btnImgSrc: row.favorite ? "MainPanel/List/btn_favorite_act" : "MainPanel/List/btn_favorite"
                btnTips: row.favorite ? qsTr("Remove from favorites") : qsTr("Add to favorites")
                onClicked: row.toggleFavorite()
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        height: 1
        color: appWindow.lightGray5
    }
}
