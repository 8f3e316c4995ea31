import QtQuick 2.15

// The settings window's advanced page: duplicate or extend the desktop, the
// aspect ratio on a first-generation receiver, and how a receiver's USB
// input reaches this PC.
Item {
    id: page
    objectName: "advancedPage"

    readonly property int labelWidth: Math.min(300, Math.max(180, Math.ceil(Math.max(modeMetrics.width,
        aspectMetrics.width, usbMetrics.width))))
    readonly property int controlX: 10 + labelWidth + 10

    property alias duplicateRadio: duplicateRadio
    property alias extendRadio: extendRadio
    property alias aspectCombo: aspectCombo
    property alias usbCombo: usbCombo

    signal restoreClicked()

    implicitHeight: column.implicitHeight

    TextMetrics { id: modeMetrics; font.pixelSize: 14; text: modeLabel.text }
    TextMetrics { id: aspectMetrics; font.pixelSize: 14; text: aspectLabel.text }
    TextMetrics { id: usbMetrics; font.pixelSize: 14; text: usbLabel.text }

    Column {
        id: column
        width: parent.width
        topPadding: 16
        bottomPadding: 16
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(24, modeLabel.height, modeRow.height)
            SettingLabel {
                id: modeLabel
                x: 10
                width: page.labelWidth
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Mode:")
            }
            Row {
                id: modeRow
                x: page.controlX
                spacing: 24
                anchors.verticalCenter: parent.verticalCenter
                SettingRadio {
                    id: duplicateRadio
                    objectName: "duplicateRadio"
                    text: qsTr("Duplicate")
                    enabled: ctrl.supportExtendDisplay()
                    onClicked: {
                        if (settingWindow.flag("ENABLE_EXTEND_DISPLAY", false))
                            ctrl.setExtendDisplay(false)
                    }
                }
                SettingRadio {
                    id: extendRadio
                    objectName: "extendRadio"
                    text: qsTr("Extend")
                    enabled: ctrl.supportExtendDisplay()
                    onClicked: {
                        if (!settingWindow.flag("ENABLE_EXTEND_DISPLAY", false) && !ctrl.setExtendDisplay(true))
                            settingWindow.syncExtendDisplay()
                    }
                }
            }
        }
        Item {
            width: parent.width
            height: Math.max(aspectCombo.height, aspectLabel.height)
            visible: appWindow.isLMCv1
            SettingLabel {
                id: aspectLabel
                x: 10
                width: page.labelWidth
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Aspect Ratio:")
            }
            SettingCombo {
                id: aspectCombo
                objectName: "aspectCombo"
                x: page.controlX
                anchors.verticalCenter: parent.verticalCenter
                model: [qsTr("Fit to Full Screen"), qsTr("Keep Aspect Ratio")]
                currentIndex: settingWindow.flag("KEEP_ASPECT_RATIO", true) ? 1 : 0
                onActivated: settingWindow.chooseAspectRatio(index)
            }
        }
        Item {
            width: parent.width
            height: Math.max(usbCombo.height, usbLabel.height)
            visible: !settingWindow.tokenMode
            SettingLabel {
                id: usbLabel
                x: 10
                width: page.labelWidth
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Remote USB Support:")
            }
            SettingCombo {
                id: usbCombo
                objectName: "usbCombo"
                x: page.controlX
                anchors.verticalCenter: parent.verticalCenter
                model: [qsTr("Universal multi-touch"), qsTr("Simulate as local USB")]
                currentIndex: settingWindow.flag("ENABLE_UOIP", false) ? 1 : 0
                onActivated: settingWindow.chooseUsbOption(index)
            }
        }

        SettingSeparator { }

        Item {
            width: parent.width
            height: restoreButton.height
            SettingButton {
                id: restoreButton
                objectName: "advancedRestoreButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                btnString: qsTr("Restore Defaults")
                onClicked: page.restoreClicked()
            }
        }
    }
}
