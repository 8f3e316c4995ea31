import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

// The licence agreement.
Window {
    id: eulaWindow
    objectName: "eulaWindow"

    title: qsTr("License Agreement")
    width: 590
    height: 370
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    modality: Qt.ApplicationModal
    color: "#CCCCCC"
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)

    onClosing: eulaWindow.destroy()

    Text {
        x: 6
        y: 6
        text: qsTr("End User License Agreement:")
        font.pixelSize: 14
        color: "black"
    }

    Rectangle {
        x: 6
        y: 31
        width: 578
        height: 333
        color: "white"
        border.width: 1
        border.color: "#B7B7B7"

        ScrollView {
            id: scroll
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            TextArea {
                id: eulaText
                objectName: "eulaText"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                text: ctrl.readEULA()
                leftPadding: 10
                rightPadding: 10
                topPadding: 8
                background: null
                onLinkActivated: Qt.openUrlExternally(link)
            }
        }
    }
}
