import QtQuick 2.15
import QtQuick.Controls 2.15

// A drop-down list of the settings pages, wide enough for its longest entry.
ComboBox {
    id: combo
    property int longest: 0
    function measure() {
        var widest = 0
        for (var i = 0; i < (model ? model.length : 0); ++i) {
            entryMetrics.text = model[i]
            widest = Math.max(widest, entryMetrics.width)
        }
        longest = Math.ceil(widest)
    }
    onModelChanged: measure()
    Component.onCompleted: measure()
    width: Math.max(226, longest + 8 + (indicator ? indicator.width : 0) + 8)
    height: Math.max(27, Math.ceil(shown.implicitHeight) + 4)
    font.pixelSize: 13
    topPadding: 0
    bottomPadding: 0
    contentItem: Text {
        id: shown
        leftPadding: 8
        rightPadding: 4
        text: combo.displayText
        font: combo.font
        color: combo.enabled ? "black" : appWindow.lightGray2
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 3
        color: "white"
        border.width: 1
        border.color: combo.activeFocus ? appWindow.standardBlue : "#B7B7B7"
    }
    TextMetrics {
        id: entryMetrics
        font: combo.font
    }
}
