import QtQuick 2.15

// The settings window's favourites page: which file holds the favourites,
// and importing, exporting or choosing another one.
Item {
    id: page
    objectName: "favoritesPage"

    readonly property int labelWidth: Math.min(220, Math.max(150, Math.ceil(listMetrics.width)))
    readonly property int controlX: 10 + labelWidth + 10
    readonly property int controlWidth: width - controlX - 20

    signal importClicked()
    signal exportClicked()
    signal browseClicked()
    signal restoreClicked()

    implicitHeight: column.implicitHeight

    // The path with a break allowed after each folder, so that a long path
    // wraps between its folders rather than inside a name.
    function breakablePath(path) {
        return path.replace(/\//g, "/\u200B")
    }

    TextMetrics { id: listMetrics; font.pixelSize: 14; text: listLabel.text }

    Column {
        id: column
        width: parent.width
        topPadding: 16
        bottomPadding: 16
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(pathBox.height, listLabel.height)
            SettingLabel {
                id: listLabel
                x: 10
                y: 6
                width: page.labelWidth
                text: qsTr("Favorite List:")
            }
            // The path as a read-only field shows it.
            Rectangle {
                id: pathBox
                x: page.controlX
                width: page.controlWidth
                height: pathColumn.implicitHeight + 12
                radius: 3
                color: "white"
                border.width: 1
                border.color: "#B7B7B7"
                Column {
                    id: pathColumn
                    x: 8
                    y: 6
                    width: parent.width - 16
                    spacing: 4
                    Text {
                        objectName: "favoritePathText"
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        text: page.breakablePath(settingWindow.favoritePath)
                        font.pixelSize: 13
                        color: "black"
                    }
                    Text {
                        objectName: "favoriteInvalidText"
                        width: parent.width
                        visible: !settingWindow.favoriteFileValid
                        wrapMode: Text.WordWrap
                        text: qsTr("(The file is invalid or doesn’t exist)")
                        font.pixelSize: 13
                        color: "#B00020"
                    }
                }
            }
        }

        Flow {
            x: page.controlX
            width: page.controlWidth
            spacing: 10
            SettingButton {
                objectName: "importButton"
                minimumWidth: 90
                btnString: qsTr("Import")
                onClicked: page.importClicked()
            }
            SettingButton {
                objectName: "exportButton"
                minimumWidth: 90
                btnString: qsTr("Export")
                onClicked: page.exportClicked()
            }
            SettingButton {
                objectName: "browseButton"
                minimumWidth: 160
                btnString: qsTr("Browse")
                onClicked: page.browseClicked()
            }
        }

        SettingSeparator { }

        Item {
            width: parent.width
            height: restoreButton.height
            SettingButton {
                id: restoreButton
                objectName: "favoriteRestoreButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                btnString: qsTr("Restore Defaults")
                onClicked: page.restoreClicked()
            }
        }
    }
}
