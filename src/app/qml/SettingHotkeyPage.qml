import QtQuick 2.15
import QtQuick.Controls 2.15
import ClientInfo 1.0

// The settings window's hot-key page: the ten key combinations, each
// recorded by typing it into its field.
Item {
    id: page
    objectName: "hotkeyPage"

    property alias hotkeyEnableBox: hotkeyEnableBox
    property alias hotkeyModel: hotkeyModel
    property alias hotkeyList: hotkeyList

    signal restoreClicked()

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        topPadding: 14
        bottomPadding: 16
        spacing: 10

        Item {
            x: 20
            width: parent.width - 40
            height: Math.max(setupTitle.height, hotkeyEnableBox.height)
            Text {
                id: setupTitle
                width: parent.width - hotkeyEnableBox.width - 20
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Setup Hotkeys")
                wrapMode: Text.WordWrap
                font.pixelSize: 14
                font.bold: true
                color: "black"
            }
            CheckboxButton {
                id: hotkeyEnableBox
                objectName: "hotkeyEnableBox"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: settingWindow.flag("ENABLE_HOTKEY", true)
                text: qsTr("Enable")
                onClicked: {
                    ctrl.setSettingsValue("ENABLE_HOTKEY", checked)
                    ctrl.refreshHotkeyItems()
                }
            }
        }

        ListModel { id: hotkeyModel }
        Rectangle {
            x: 20
            width: parent.width - 40
            height: 272
            color: "white"
            border.width: 1
            border.color: "#B7B7B7"
            ListView {
                id: hotkeyList
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: hotkeyModel
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                delegate: HotkeyItem {
                    width: hotkeyList.width - 12
                    rowIndex: index
                    name: model.name
                    keyText: model.keyText
                    itemEnabled: settingWindow.hotkeysEnabled
                    findRowShowing: settingWindow.rowShowing
                    onRecorded: {
                        hotkeyModel.setProperty(row, "keyText", ctrl.transformHotkeyValue(sequence))
                        ctrl.setHotkey(row, sequence)
                    }
                    onConflict: {
                        ctrl.updateHotkey(row, otherRow, sequence)
                        appWindow.showWarningWindow(ClientInfo.HOTKEY_RENEW_COMFORMATION,
                                                    hotkeyModel.get(otherRow).name)
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: restoreButton.height
            SettingButton {
                id: restoreButton
                objectName: "hotkeyRestoreButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                btnString: qsTr("Restore Defaults")
                onClicked: page.restoreClicked()
            }
        }
    }
}
