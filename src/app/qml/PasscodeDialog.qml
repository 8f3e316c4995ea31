import QtQuick 2.15
import QtQuick.Controls 2.15

// The login-code dialog over its parent panel: four boxes of one character
// each. Without buttons the fourth character logs in at once; with buttons
// (the tablet passcode of the settings window) "OK" delivers the code.
Item {
    id: dialog
    objectName: "passcodeDialog"

    property string connectingName: ""
    property string defalutString: qsTr("Please enter the code displayed on \n%1")
    property int dialogHeight: 200
    property string dialogHint: ""
    property bool buttonViewVisible: false
    property bool triangleViewVisible: false
    property var codeVaildator: /[0-9]/
    readonly property bool complete: boxes.count === 4 && code().length === 4
    property alias okButton: okButton
    property alias cancelButton: cancelButton

    signal tabwingPasscode(string code)
    signal cancel()

    function box(index) {
        return boxes.itemAt(index)
    }
    function code() {
        var text = ""
        for (var i = 0; i < 4; ++i) {
            var item = box(i)
            text += item ? item.text : ""
        }
        return text
    }
    function clearCode() {
        for (var i = 0; i < 4; ++i) {
            if (box(i))
                box(i).text = ""
        }
    }
    function focusFirst() {
        if (box(0))
            box(0).forceActiveFocus()
    }
    function showWrongMessage() {
        dialogHint = qsTr("Incorrect code, please try again.")
        clearCode()
        focusFirst()
    }
    function characterTyped(index) {
        if (index < 3) {
            box(index + 1).forceActiveFocus()
            box(index + 1).selectAll()
            return
        }
        if (buttonViewVisible)
            return
        if (code().length !== 4)
            return
        var loginCode = code()
        ctrl.loginWithCode(loginCode)
        appWindow.currentReceiverLoginCode = loginCode
        appWindow.showLoadingAnimation(true)
    }

    onVisibleChanged: {
        if (visible) {
            if (!buttonViewVisible)
                dialogHint = defalutString.arg(connectingName)
            focusFirst()
        } else {
            clearCode()
        }
    }

    // The mask: a click on it cancels.
    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.4
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: dialog.cancel()
        }
    }

    Rectangle {
        id: frame
        objectName: "passcodeFrame"
        x: 40
        width: parent.width - 80
        height: dialog.dialogHeight
        anchors.verticalCenter: parent.verticalCenter
        color: appWindow.darkGray
        radius: 8

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }

        Rectangle {
            visible: dialog.triangleViewVisible
            width: 20
            height: 20
            rotation: 45
            color: appWindow.darkGray
            x: (parent.width - width) / 2
            y: parent.height - height / 2
        }

        Text {
            id: title
            objectName: "passcodeTitle"
            y: dialog.buttonViewVisible ? 16 : 28
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Passcode")
            font.pixelSize: 24
            color: "white"
        }
        Text {
            objectName: "passcodeHint"
            y: title.y + 38
            x: 16
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: dialog.dialogHint
            font.pixelSize: 14
            color: appWindow.lightGray4
        }

        Row {
            id: boxRow
            spacing: 4
            anchors.horizontalCenter: parent.horizontalCenter
            y: dialog.buttonViewVisible ? parent.height - 42 - 60 : parent.height - 42 - 30

            Repeater {
                id: boxes
                model: 4
                TextInput {
                    id: codeBox
                    objectName: "codeBox" + index
                    width: 36
                    height: 42
                    horizontalAlignment: TextInput.AlignHCenter
                    verticalAlignment: TextInput.AlignVCenter
                    font.pixelSize: 28
                    color: "#808080"
                    maximumLength: 1
                    selectByMouse: false
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    validator: RegExpValidator { regExp: dialog.codeVaildator }
                    z: 1

                    onTextChanged: {
                        if (text.length === 1 && activeFocus)
                            dialog.characterTyped(index)
                    }
                    Keys.onPressed: {
                        if (event.key === Qt.Key_Backspace) {
                            text = ""
                            if (index > 0) {
                                dialog.box(index - 1).forceActiveFocus()
                                dialog.box(index - 1).selectAll()
                            }
                            event.accepted = true
                        } else if (event.key === Qt.Key_Escape) {
                            dialog.cancel()
                            event.accepted = true
                        } else if (event.text.length === 1 && text.length === 1 && event.text.match(dialog.codeVaildator)) {
                            // A filled box takes the new character in place of its old one.
                            text = event.text
                            event.accepted = true
                        }
                    }

                    Rectangle {
                        anchors.fill: parent
                        z: -1
                        radius: 4
                        color: "white"
                        border.width: codeBox.activeFocus ? 2 : 0
                        border.color: appWindow.standardBlue
                    }
                }
            }
        }

        TextButton {
            id: okButton
            objectName: "okButton"
            visible: dialog.buttonViewVisible
            width: 100
            height: 30
            x: parent.width / 2 + 55 - width / 2
            y: parent.height - height - 20
            enabled: dialog.complete
            opacity: enabled ? 1 : 0.5
            btnString: qsTr("OK")
            bold: true
            btnColor: appWindow.standardBlue
            btnHoveredColor: appWindow.lightBlue
            btnPressedColor: "#005A9E"
            btnDisabledColor: appWindow.lightGray2
            txtColor: "white"
            onClicked: dialog.tabwingPasscode(dialog.code())
        }
        TextButton {
            id: cancelButton
            objectName: "cancelButton"
            visible: dialog.buttonViewVisible
            width: 100
            height: 30
            x: okButton.x - 10 - width
            y: okButton.y
            btnString: qsTr("Cancel")
            btnColor: appWindow.standardBlue
            btnHoveredColor: appWindow.lightBlue
            btnPressedColor: "#005A9E"
            txtColor: "white"
            onClicked: dialog.cancel()
        }
    }
}
