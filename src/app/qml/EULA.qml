import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

// The licence agreement: the text with its scroll bar always in sight, and
// a button (and Escape) to close it.
Window {
    id: eulaWindow
    objectName: "eulaWindow"

    title: qsTr("License Agreement")
    width: 590
    height: 410
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    modality: Qt.ApplicationModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: "#EEEEEE"
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)

    onClosing: eulaWindow.destroy()

    function dismiss() {
        close()
        destroy()
    }

    Text {
        x: 6
        y: 6
        width: parent.width - 12
        text: qsTr("End User License Agreement:")
        elide: Text.ElideRight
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
            objectName: "eulaScroll"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            TextArea {
                id: eulaText
                objectName: "eulaText"
                width: scroll.availableWidth
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.RichText
                text: ctrl.readEULA()
                leftPadding: 10
                rightPadding: 16
                topPadding: 8
                background: null
                onLinkActivated: Qt.openUrlExternally(link)
            }
        }
    }

    SettingButton {
        objectName: "eulaCloseButton"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        minimumWidth: 90
        btnString: qsTr("Close")
        onClicked: eulaWindow.dismiss()
    }

    Shortcut {
        sequence: "Escape"
        onActivated: eulaWindow.dismiss()
    }
}
