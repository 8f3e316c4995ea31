import QtQuick 2.15
import QtQuick.Controls 2.15
import ClientInfo 1.0

// One hot key of the settings window: its name and a field that records a
// new key combination.
Rectangle {
    id: item
    objectName: "hotkeyRow" + rowIndex

    property int rowIndex: 0
    property string name: ""
    property string keyText: ""
    property bool itemEnabled: true
    property string candidate: ""
    property bool controlOnlySeen: false
    property alias field: keyField

    // Asked of the window: the row that shows this text, other than `except`.
    property var findRowShowing: null

    signal recorded(int row, string sequence)
    signal conflict(int row, int otherRow, string sequence)

    height: Math.max(45, nameText.height + 16)
    color: rowIndex % 2 === 0 ? "#FFFFFF" : "#F5F5F5"

    function composeCandidate(event) {
        if (event.modifiers === Qt.ControlModifier)
            controlOnlySeen = true
        var code = Qt.platform.os === "windows" ? event.nativeScanCode : event.nativeScanCode - 8
        var keyName = code > 0 ? ctrl.getCurrentKeyFromCode(code) : ""
        if (keyName === "")
            return
        var text = controlOnlySeen ? "Ctrl+" : ""
        if (event.modifiers & Qt.ShiftModifier)
            text += "Shift+"
        if (event.modifiers & Qt.AltModifier)
            text += "Alt+"
        if (event.modifiers & Qt.MetaModifier)
            text += "Meta+"
        candidate = text + keyName
    }

    function finishCandidate() {
        controlOnlySeen = false
        if (candidate === "")
            return
        var sequence = candidate
        candidate = ""
        var shown = ctrl.transformHotkeyValue(sequence)
        var other = findRowShowing ? findRowShowing(shown, rowIndex) : -1
        if (other >= 0) {
            keyField.text = keyText
            conflict(rowIndex, other, sequence)
        } else {
            keyText = shown
            keyField.text = shown
            recorded(rowIndex, sequence)
        }
    }

    onKeyTextChanged: {
        if (!keyField.activeFocus)
            keyField.text = keyText
    }

    // The name takes what the key field leaves, on more lines if need be.
    Text {
        id: nameText
        x: 20
        width: keyField.x - x - 16
        anchors.verticalCenter: parent.verticalCenter
        text: item.name
        wrapMode: Text.WordWrap
        font.pixelSize: 13
        color: item.itemEnabled ? "#000000" : "#C3C3C3"
    }

    TextField {
        id: keyField
        objectName: "hotkeyField" + item.rowIndex
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 190
        height: 28
        readOnly: true
        enabled: item.itemEnabled
        text: item.keyText
        font.pixelSize: 13
        color: item.itemEnabled ? "#000000" : "#C3C3C3"
        horizontalAlignment: TextInput.AlignHCenter
        background: Rectangle {
            radius: 3
            color: keyField.enabled ? "white" : "#F0F0F0"
            border.width: keyField.activeFocus ? 2 : 1
            border.color: keyField.activeFocus ? appWindow.standardBlue : "#B7B7B7"
        }
        onActiveFocusChanged: {
            item.candidate = ""
            item.controlOnlySeen = false
            text = activeFocus ? "" : item.keyText
        }
        Keys.onPressed: {
            item.composeCandidate(event)
            if (item.candidate !== "")
                text = ctrl.transformHotkeyValue(item.candidate)
            event.accepted = true
        }
        Keys.onReleased: {
            if (!event.isAutoRepeat)
                item.finishCandidate()
            event.accepted = true
        }
    }
}
