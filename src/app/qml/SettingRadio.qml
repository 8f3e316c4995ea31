import QtQuick 2.15
import QtQuick.Controls 2.15

// A radio button of the settings pages: a filled blue dot when selected.
RadioButton {
    id: radio
    padding: 0
    spacing: 8
    font.pixelSize: 14
    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        y: (radio.height - height) / 2
        radius: 8
        color: radio.enabled ? "white" : appWindow.lightGray5
        border.width: 1
        border.color: radio.enabled ? appWindow.lightGray : appWindow.lightGray2
        Rectangle {
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            visible: radio.checked
            color: radio.enabled ? appWindow.standardBlue : appWindow.lightGray
        }
    }
    contentItem: Text {
        text: radio.text
        leftPadding: radio.indicator.width + radio.spacing
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
        color: radio.enabled ? "black" : appWindow.lightGray2
    }
}
