import QtQuick 2.15
import QtQuick.Controls 2.15
import ClientInfo 1.0

// The settings window's first page: the user's name, what receivers and
// tablets may do, the virtual frame, the PC's sound, always on top and the
// update check.
Item {
    id: page
    objectName: "generalPage"

    // The label column: as wide as the longest label needs, within limits.
    readonly property int labelWidth: Math.min(220, Math.max(150, Math.ceil(Math.max(nameMetrics.width,
        audioMetrics.width, othersMetrics.width))))
    readonly property int controlX: 10 + labelWidth + 10
    readonly property int controlWidth: width - controlX - 20

    property alias tabletBox: tabletBox
    property alias webSlideBox: webSlideBox
    property alias remoteBox: remoteBox
    property alias mouseBox: mouseBox
    property alias keyboardBox: keyboardBox
    property alias frameBox: frameBox
    property alias mutePcBox: mutePcBox
    property alias topBox: topBox
    property alias updateBox: updateBox
    property alias nameField: nameField

    implicitHeight: column.implicitHeight

    function isFullChecked() {
        return mouseBox.checked && keyboardBox.checked
    }

    function setRemoteControl(mouse, keyboard) {
        mouseBox.checked = mouse
        keyboardBox.checked = keyboard
        ctrl.setSettingsValue("REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH", mouse)
        ctrl.setSettingsValue("REMOTE_CONTROL_ALLOW_KEYBOARD", keyboard)
        remoteBox.checked = mouse || keyboard
        ctrl.setSettingsValue("ENABLE_REMOTE_CONTROL", remoteBox.checked)
        ctrl.setRemoteControl(remoteBox.checked, mouse, keyboard)
        remoteBox.updateMark()
    }

    TextMetrics { id: nameMetrics; font.pixelSize: 14; text: nameLabel.text }
    TextMetrics { id: audioMetrics; font.pixelSize: 14; text: audioLabel.text }
    TextMetrics { id: othersMetrics; font.pixelSize: 14; text: othersLabel.text }

    Column {
        id: column
        width: parent.width
        topPadding: 16
        bottomPadding: 16
        spacing: 10

        Item {
            width: parent.width
            height: Math.max(26, nameLabel.height)
            SettingLabel {
                id: nameLabel
                x: 10
                width: page.labelWidth
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Name:")
            }
            TextField {
                id: nameField
                objectName: "nameField"
                x: page.controlX
                width: Math.min(250, page.controlWidth)
                height: 26
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: 13
                selectByMouse: true
                text: ctrl.getUserName()
                maximumLength: 63
                background: Rectangle {
                    radius: 3
                    color: "white"
                    border.width: 1
                    border.color: nameField.activeFocus ? appWindow.standardBlue : "#B7B7B7"
                }
                onTextEdited: ctrl.setUsername(text)
            }
        }

        Column {
            x: page.controlX
            width: page.controlWidth
            spacing: 8

            CheckboxButton {
                id: tabletBox
                objectName: "tabletBox"
                width: parent.width
                checked: settingWindow.flag("ENABLE_TABWING", false)
                hoverEnabled: true
                // The code is shown only while the pointer rests on the box.
                text: qsTr("Allow controlling from tablets")
                      + (settingWindow.tabwingCode !== ""
                         ? " (" + qsTr("passcode") + ":" + (hovered ? settingWindow.tabwingCode : "••••") + ")" : "")
                onClicked: {
                    if (checked) {
                        settingWindow.passcodeDialog.dialogHint = qsTr("Please set a 4-digit passcode to access from tablets")
                        settingWindow.showPasscodeDialog(true)
                    } else {
                        settingWindow.tabwingCode = ""
                        ctrl.setTabwing(false, "")
                    }
                }
            }
            CheckboxButton {
                id: webSlideBox
                objectName: "webSlideBox"
                width: parent.width
                checked: settingWindow.flag("ENABLE_WEB_SLIDE", true)
                text: qsTr("Allow screen projection to be redirected to browsers")
                onClicked: ctrl.setWebSlide(checked)
            }
            CheckboxButton {
                id: remoteBox
                objectName: "remoteBox"
                width: parent.width
                supportFullChecked: true
                checked: ctrl.getSettingsValue("RESET_REMOTE_CONTROL") !== undefined
                         && settingWindow.flag("ENABLE_REMOTE_CONTROL", true)
                text: qsTr("Allow control inputs from receivers")
                onClicked: {
                    if (checked) {
                        if (settingWindow.flag("REMOTE_CONTROL_ALLOW_INPUTS_ASKING", true)) {
                            checked = false
                            appWindow.showWarningWindow(ClientInfo.REMOTE_CONTROL_ALLOW_INPUTS, "")
                        } else {
                            page.setRemoteControl(true, false)
                        }
                    } else {
                        page.setRemoteControl(false, false)
                    }
                }
            }
            CheckboxButton {
                id: mouseBox
                objectName: "mouseBox"
                x: 20
                width: parent.width - 20
                enabled: remoteBox.checked
                checked: settingWindow.flag("REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH", false)
                text: qsTr("Allow remote control via mouse or touchscreen inputs")
                onClicked: page.setRemoteControl(mouseBox.checked, keyboardBox.checked)
            }
            CheckboxButton {
                id: keyboardBox
                objectName: "keyboardBox"
                x: 20
                width: parent.width - 20
                enabled: remoteBox.checked
                checked: settingWindow.flag("REMOTE_CONTROL_ALLOW_KEYBOARD", false)
                text: qsTr("Allow remote control via keyboard inputs")
                onClicked: page.setRemoteControl(mouseBox.checked, keyboardBox.checked)
            }
            CheckboxButton {
                id: frameBox
                objectName: "frameBox"
                width: parent.width
                checked: appWindow.isMirroringAlert
                text: qsTr("Allow the virtual screen frame to be shown during projection")
                onClicked: {
                    appWindow.isMirroringAlert = checked
                    ctrl.setSettingsValue("SHOW_MIRRORING_ALERT", checked)
                }
            }
        }

        SettingSeparator { }

        Item {
            width: parent.width
            height: Math.max(mutePcBox.height, audioLabel.height)
            SettingLabel {
                id: audioLabel
                x: 10
                width: page.labelWidth
                text: qsTr("Audio:")
            }
            CheckboxButton {
                id: mutePcBox
                objectName: "mutePcBox"
                x: page.controlX
                width: page.controlWidth
                checked: settingWindow.flag("MUTE_LOCAL_VOLUME", true)
                text: qsTr("Mute PC Audio when projecting")
                onClicked: ctrl.mutePC(checked)
            }
        }

        SettingSeparator { }

        Item {
            width: parent.width
            height: Math.max(othersColumn.height, othersLabel.height)
            SettingLabel {
                id: othersLabel
                x: 10
                width: page.labelWidth
                text: qsTr("Others:")
            }
            Column {
                id: othersColumn
                x: page.controlX
                width: page.controlWidth
                spacing: 8
                CheckboxButton {
                    id: topBox
                    objectName: "topBox"
                    width: parent.width
                    checked: appWindow.isAlwaysOnTop
                    text: qsTr("Always On Top")
                    onClicked: {
                        appWindow.isAlwaysOnTop = checked
                        if (checked)
                            appWindow.flags = appWindow.flags | Qt.WindowStaysOnTopHint
                        else
                            appWindow.flags = appWindow.flags & ~Qt.WindowStaysOnTopHint
                        ctrl.setSettingsValue("APP_ALWAYS_ON_TOP", checked)
                    }
                }
                CheckboxButton {
                    id: updateBox
                    objectName: "updateBox"
                    width: parent.width
                    visible: !settingWindow.tokenMode
                    checked: settingWindow.enableSoftwareUpdate
                    text: qsTr("Automatically check for updates")
                    onClicked: {
                        settingWindow.enableSoftwareUpdate = !settingWindow.enableSoftwareUpdate
                        ctrl.setSettingsValue("SOFTWARE_UPDATE", settingWindow.enableSoftwareUpdate)
                    }
                }
                SettingButton {
                    objectName: "checkUpdatesButton"
                    visible: !settingWindow.tokenMode
                    btnString: qsTr("Check For Updates")
                    onClicked: {
                        appWindow.showWarningWindow(ClientInfo.SOFTWARE_UPDATE_CHECKING, "")
                        appWindow.isManualCheckSoftwareUpdate = true
                        ctrl.getUpdateInfo()
                        ctrl.checkForUpdate()
                    }
                }
            }
        }
    }
}
