import QtQuick 2.15

// The settings window's about page: the program's name and version, the
// licence agreement and the support page.
Item {
    id: page
    objectName: "aboutPage"

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        topPadding: 20
        bottomPadding: 16
        spacing: 0

        Image {
            id: appIcon
            anchors.horizontalCenter: parent.horizontalCenter
            source: "../images/Preference/icon.png"
        }
        Item { width: 1; height: 35 }
        Text {
            id: appNameText
            anchors.horizontalCenter: parent.horizontalCenter
            text: settingWindow.appName
            font.pixelSize: 22
            color: "black"
        }
        Item { width: 1; height: 8 }
        Text {
            objectName: "versionText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: settingWindow.versionNumber
            font.pixelSize: 13
            color: appWindow.lightGray6
        }
        Item { width: 1; height: 40 }
        SettingSeparator { }
        Item { width: 1; height: 16 }
        Item {
            width: parent.width
            height: buttons.height
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 20
                spacing: 10
                SettingButton {
                    objectName: "eulaButton"
                    btnString: qsTr("EULA")
                    onClicked: appWindow.showEULAWindow()
                }
                SettingButton {
                    objectName: "helpButton"
                    btnString: qsTr("Get Help")
                    onClicked: Qt.openUrlExternally(appWindow.productSupportURL)
                }
            }
        }
    }
}
