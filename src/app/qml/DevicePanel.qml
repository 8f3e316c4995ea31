import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.XmlListModel 2.0
import ClientInfo 1.0
import Device 1.0

// The lower part of the main window: the search bar, the discovered and the
// favourite receivers side by side, and the field for typing an address.
Item {
    id: devicePanel
    objectName: "devicePanel"

    property bool searchBarVisible: false
    property bool passcodeDialogVisible: false
    property bool isFocusOnInputField: inputField.activeFocus
    property bool hasSelectedText: inputField.selectedText.length > 0
    property bool hideDone: false
    property string inputFieldStr: ""
    property bool loading: false
    // Something is laid over the lists: the busy indicator or a dialog.
    readonly property bool overlaid: loading || passcodeDialogVisible || roomviaDialog.visible
    property bool manualInputActive: false
    property var autoCompletionWindow: null

    property alias favoriteListModel: favoriteListModel
    property alias deviceList: deviceList
    property alias favoriteList: favoriteList
    property alias swipeView: swipeView
    property alias searchField: searchField
    property alias inputField: inputField
    property alias passcodeDialog: passcodeDialog
    property alias roomviaDialog: roomviaDialog

    clip: true
    state: "show"

    // --- Functions the other panels call ---------------------------------------------

    function currentList() {
        return swipeView.currentIndex === 0 ? deviceList : favoriteList
    }
    function setSearchBarVisible(visible) {
        if (visible && currentList().fullCount() === 0)
            return
        searchBarVisible = visible
        if (visible) {
            searchField.forceActiveFocus()
        } else {
            clearSearch()
            searchField.focus = false
        }
    }
    function isSearchingMode() {
        return searchBarVisible && searchField.text.trim() !== ""
    }
    function refreshSearchList() {
        var keyword = searchBarVisible ? searchField.text : ""
        if (keyword.trim() !== "") {
            currentList().search(keyword)
        } else {
            deviceList.showFull()
            favoriteList.showFull()
        }
    }
    function clearSearch() {
        searchField.text = ""
        refreshSearchList()
    }
    function clearManualLogin() {
        inputField.text = ""
        manualInputActive = false
        inputField.focus = false
    }
    function showFavorite(flag) {
        swipeView.currentIndex = flag ? 1 : 0
    }
    function refreshDeviceList() {
        favoriteList.refreshList()
        deviceList.refreshList()
        refreshSearchList()
    }
    function hidePanel() {
        state = "hide"
    }
    function expandPanel() {
        clearSearch()
        state = "show"
    }
    function reloadFavoriteList() {
        var url = ctrl.getFavoritesFileUrl()
        if (String(favoriteListModel.source) === String(url))
            favoriteListModel.reload()
        else
            favoriteListModel.source = url
    }
    function isFavorite(name) {
        for (var i = 0; i < favoriteListModel.count; ++i) {
            if (favoriteListModel.get(i).name === name)
                return true
        }
        return false
    }
    function showPasscodeDialog(visible) {
        passcodeDialogVisible = visible
    }
    function preparePasscodeDialog(deviceName, isAlphabet) {
        passcodeDialog.connectingName = deviceName
        passcodeDialog.codeVaildator = isAlphabet ? /[0-9a-zA-Z!?#]/ : /[0-9]/
    }
    function showWrongPasscode() {
        passcodeDialog.showWrongMessage()
    }
    function clearPasscode() {
        passcodeDialog.clearCode()
    }
    function showRoomviaDialog(visible, deviceName, deviceIP) {
        if (visible) {
            roomviaDialog.deviceName = deviceName
            roomviaDialog.deviceIP = deviceIP
        }
        roomviaDialog.visible = visible
    }

    // Puts the address the user typed last back into the field, focused
    // and selected (after its log-in failed), to be corrected or tried again.
    function restoreTypedAddress() {
        if (state !== "show" || inputFieldStr === "")
            return
        manualInputActive = true
        inputField.text = inputFieldStr
        inputField.forceActiveFocus()
        inputField.selectAll()
    }

    // Typed login: on Enter in the field or the "Connect" button.
    function manualLogin() {
        var text = inputField.text.trim()
        if (text === "") {
            inputField.text = ""
            return
        }
        if (currentReceivers.getDeviceIndexByName(text) >= 0) {
            var address = ctrl.getIPbyName(text)
            appWindow.showWarningWindow(currentReceivers.getDeviceIndexByIP(address) >= 0
                                        ? ClientInfo.DUPLICATE_CONNECTION : ClientInfo.CONNECTION_FAILED, "")
        } else if (currentReceivers.getDeviceIndexByIP(text) >= 0) {
            appWindow.showWarningWindow(ClientInfo.DUPLICATE_CONNECTION, "")
        } else {
            appWindow.loginTarget = text
            appWindow.loginDevice()
            inputFieldStr = text
            manualInputActive = false
        }
        inputField.text = ""
    }

    onHideDoneChanged: {
        if (hideDone && appWindow.isConnecting)
            appWindow.controlPanel.showProjControlBar(true)
    }

    states: [
        State {
            name: "show"
            PropertyChanges { target: devicePanel; height: appWindow.expandedDevicePanelHeight }
        },
        State {
            name: "hide"
            PropertyChanges { target: devicePanel; height: 0 }
        }
    ]
    transitions: [
        Transition {
            from: "show"; to: "hide"
            SequentialAnimation {
                NumberAnimation { property: "height"; duration: 500; easing.type: Easing.InOutQuad }
                ScriptAction {
                    script: {
                        appWindow.height = appWindow.controlPanel.height + appWindow.shadowMargin
                        devicePanel.hideDone = true
                    }
                }
            }
        },
        Transition {
            from: "hide"; to: "show"
            SequentialAnimation {
                ScriptAction {
                    script: {
                        devicePanel.hideDone = false
                        appWindow.height = appWindow.controlPanel.height + appWindow.expandedDevicePanelHeight
                                           + appWindow.shadowMargin
                    }
                }
                NumberAnimation { property: "height"; duration: 500; easing.type: Easing.InOutQuad }
            }
        }
    ]

    // --- Data ----------------------------------------------------------------------------

    XmlListModel {
        id: favoriteListModel
        source: ctrl.getFavoritesFileUrl()
        query: "/Favorites/Device"
        XmlRole { name: "name"; query: "Name/string()" }
        XmlRole { name: "ip"; query: "IP/string()" }
        onStatusChanged: {
            if (status === XmlListModel.Ready)
                devicePanel.refreshDeviceList()
        }
    }

    Connections {
        target: deviceListModel
        function onCountChanged() {
            deviceList.refreshList()
            devicePanel.refreshSearchList()
        }
    }

    // --- Look ------------------------------------------------------------------------------

    Rectangle {
        anchors.fill: parent
        color: appWindow.lightGray4
        radius: appWindow.recRadius
        Rectangle {
            width: parent.width
            height: appWindow.recRadius
            color: parent.color
        }
    }

    // Search bar
    Rectangle {
        id: searchBar
        width: parent.width
        height: searchBarVisible ? 50 : 0
        visible: height > 0
        color: "white"
        clip: true
        Behavior on height { NumberAnimation { duration: 200 } }

        Image {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            source: "../images/MainPanel/Search/ico_search" + appWindow.fileSuffix
        }
        TextField {
            id: searchField
            objectName: "searchField"
            x: 44
            width: parent.width - x - 44
            height: 34
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: qsTr("Find your device here")
            placeholderTextColor: appWindow.lightGray
            font.pixelSize: 16
            color: appWindow.mediumGary
            selectByMouse: true
            background: Item {}
            onTextChanged: devicePanel.refreshSearchList()
            Keys.onEscapePressed: {
                devicePanel.clearSearch()
                focus = false
            }
        }
        ImageButton {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            btnImgSrc: "MainPanel/Search/btn_clear"
            visible: searchField.text !== ""
            onClicked: {
                devicePanel.clearSearch()
                searchField.forceActiveFocus()
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: appWindow.lightGray5
        }
    }

    SwipeView {
        id: swipeView
        objectName: "swipeView"
        y: searchBar.height
        width: parent.width
        height: Math.max(0, parent.height - searchBar.height - (inputArea.visible ? inputArea.height : 0))
        clip: true
        enabled: !passcodeDialogVisible
        interactive: !passcodeDialogVisible
        onCurrentIndexChanged: devicePanel.refreshSearchList()

        DeviceList {
            id: deviceList
            favoriteList: favoriteList
        }
        FavoriteList {
            id: favoriteList
        }
    }

    // Which of the two pages shows: two dots on a small pill over the list.
    Rectangle {
        anchors.centerIn: pageIndicator
        width: pageIndicator.width + 8
        height: 14
        radius: 7
        color: Qt.rgba(1, 1, 1, 0.85)
        border.width: 1
        border.color: appWindow.lightGray5
        visible: pageIndicator.visible
    }
    PageIndicator {
        id: pageIndicator
        count: swipeView.count
        currentIndex: swipeView.currentIndex
        anchors.bottom: swipeView.bottom
        anchors.bottomMargin: 4
        anchors.horizontalCenter: parent.horizontalCenter
        padding: 3
        spacing: 6
        visible: swipeView.height > 60
        interactive: true
        onCurrentIndexChanged: swipeView.currentIndex = currentIndex
        delegate: Rectangle {
            implicitWidth: 7
            implicitHeight: 7
            radius: 3.5
            color: index === pageIndicator.currentIndex ? appWindow.standardBlue : appWindow.lightGray3
        }
    }

    // Address input
    Rectangle {
        id: inputArea
        objectName: "inputArea"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 50
        visible: devicePanel.height > 0
        color: "white"
        radius: appWindow.recRadius
        Rectangle {
            width: parent.width
            height: appWindow.recRadius
            color: "white"
        }
        Rectangle {
            width: parent.width
            height: 1
            color: appWindow.lightGray5
        }

        Image {
            id: manualIcon
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            source: "../images/MainPanel/ico_manual" + appWindow.fileSuffix
        }
        Text {
            id: hint
            objectName: "inputHint"
            x: 50
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - 16
            visible: !manualInputActive
            text: qsTr("Input IP or hostname")
            font.pixelSize: 18
            color: appWindow.lightGray
            elide: Text.ElideRight
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.IBeamCursor
                onClicked: {
                    devicePanel.manualInputActive = true
                    inputField.forceActiveFocus()
                }
            }
        }
        TextField {
            id: inputField
            objectName: "inputField"
            x: 50
            width: 200
            height: 30
            anchors.verticalCenter: parent.verticalCenter
            visible: manualInputActive
            font.pixelSize: 15
            color: appWindow.mediumGary
            selectByMouse: true
            rightPadding: 26
            leftPadding: 8
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
            background: Rectangle {
                radius: 4
                color: "white"
                border.width: 1
                border.color: inputField.activeFocus ? appWindow.standardBlue : appWindow.lightGray3
            }

            property bool filterOnly: false

            onActiveFocusChanged: {
                if (activeFocus) {
                    if (!devicePanel.autoCompletionWindow) {
                        var component = Qt.createComponent("AutoCompletionWindow.qml")
                        devicePanel.autoCompletionWindow = component.createObject(appWindow, { "field": inputField })
                    }
                    devicePanel.autoCompletionWindow.fieldFocused()
                } else {
                    devicePanel.manualInputActive = false
                    if (devicePanel.autoCompletionWindow)
                        devicePanel.autoCompletionWindow.fieldUnfocused()
                }
            }
            onTextChanged: {
                if (devicePanel.autoCompletionWindow)
                    devicePanel.autoCompletionWindow.fieldTextChanged(filterOnly)
                filterOnly = false
            }
            Keys.onPressed: {
                var completion = devicePanel.autoCompletionWindow
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    if (completion)
                        completion.hideList()
                    devicePanel.manualLogin()
                    event.accepted = true
                } else if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                    if (completion)
                        completion.moveSelection(event.key === Qt.Key_Up ? -1 : 1)
                    event.accepted = true
                } else if (event.key === Qt.Key_Escape) {
                    if (completion)
                        completion.hideList()
                    event.accepted = true
                } else if (event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) {
                    // Deleting only filters the list; completing would put
                    // back what was just deleted.
                    filterOnly = true
                }
            }
            ImageButton {
                anchors.right: parent.right
                anchors.rightMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                btnImgSrc: "MainPanel/Search/btn_clear"
                visible: inputField.text !== ""
                onClicked: {
                    inputField.text = ""
                    inputField.forceActiveFocus()
                }
            }
        }
        TextButton {
            id: connectButton
            objectName: "connectButton"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: manualInputActive
            enabled: inputField.text.trim() !== ""
            btnString: qsTr("Connect")
            btnColor: appWindow.standardBlue
            btnHoveredColor: appWindow.lightBlue
            btnPressedColor: "#005A9E"
            txtColor: "white"
            txtSize: 15
            txtMargin: 14
            onClicked: devicePanel.manualLogin()
        }
    }

    // --- Overlays -------------------------------------------------------------------------

    PasscodeDialog {
        id: passcodeDialog
        anchors.fill: parent
        visible: passcodeDialogVisible
        onCancel: {
            devicePanel.showPasscodeDialog(false)
            appWindow.isSwitchMirroring = false
            appWindow.isSwitchPausedMirroring = false
            ctrl.disconnectByIP(appWindow.loginTarget)
        }
    }

    RoomviaDialog {
        id: roomviaDialog
        anchors.fill: parent
        visible: false
        onCancel: devicePanel.showRoomviaDialog(false)
    }

    Rectangle {
        id: busyOverlay
        objectName: "busyOverlay"
        anchors.fill: parent
        visible: devicePanel.loading
        color: Qt.rgba(0, 0, 0, 0.3)
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
        }
        BusyIndicator {
            objectName: "busyIndicator"
            anchors.centerIn: parent
            running: devicePanel.loading
        }
    }
}
