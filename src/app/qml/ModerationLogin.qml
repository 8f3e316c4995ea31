import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

// The moderator's password dialog.
Window {
    id: login
    objectName: "moderationLogin"

    property alias passwordField: passwordField
    property alias hint: hintText
    property alias loginButton: loginButton
    property alias cancelButton: cancelButton

    flags: Qt.Dialog | Qt.FramelessWindowHint
    modality: Qt.ApplicationModal
    color: "transparent"
    width: appWindow.width - 80
    // 175 pixels, more where a hint takes more than one line.
    height: Math.max(175, box.implicitHeight)
    x: appWindow.x + Math.round((appWindow.width - width) / 2)
    y: appWindow.y + Math.round((appWindow.height - height) / 2)

    function submit() {
        if (passwordField.text === "" || !appWindow.moderatingReceiver)
            return
        ctrl.startModeration(appWindow.moderatingReceiver.ip, passwordField.text)
    }

    function dismiss() {
        close()
        destroy()
    }

    Connections {
        target: ctrl
        function onModerationStartSuccess(clientID) {
            appWindow.showClientModeration()
            appWindow.isModerating = true
            appWindow.moderationClientID = clientID
            login.dismiss()
        }
        function onModerationStartFail(errorCode) {
            if (errorCode === -6528301) {
                passwordField.text = ""
                hintText.text = qsTr("Incorrect password, please try again!!!")
            } else if (errorCode === -6528316) {
                hintText.text = qsTr("There is already a moderator logged in.")
            } else {
                // Any other refusal is said too, with the receiver's code.
                hintText.text = qsTr("Moderator login refused (error %1).").arg(errorCode)
            }
        }
    }

    Component.onDestruction: {
        appWindow.showLoadingAnimation(false)
        if (appWindow.moderationLogin === login)
            appWindow.moderationLogin = null
    }

    onVisibleChanged: {
        if (visible)
            passwordField.forceActiveFocus()
    }

    Rectangle {
        id: box
        anchors.fill: parent
        color: appWindow.darkGray
        radius: 8
        implicitHeight: passwordField.y + passwordField.height + 20 + buttonRow.height + 15

        Text {
            id: titleText
            y: 15
            width: parent.width - 20
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Moderator Password")
            font.pixelSize: 24
            color: "white"
        }
        Text {
            id: hintText
            objectName: "moderationHint"
            anchors.top: titleText.bottom
            anchors.topMargin: 4
            width: parent.width - 20
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: ""
            font.pixelSize: 13
            color: "white"
        }
        TextField {
            id: passwordField
            objectName: "passwordField"
            y: Math.max(70, hintText.y + Math.max(hintText.height, 16) + 4)
            width: parent.width - 50
            height: 40
            anchors.horizontalCenter: parent.horizontalCenter
            echoMode: TextInput.Password
            passwordCharacter: "*"
            passwordMaskDelay: 1500
            font.pixelSize: 20
            color: appWindow.mediumGary
            leftPadding: 10
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
            background: Rectangle {
                radius: 4
                color: "white"
            }
            onTextChanged: loginButton.isFocused = text !== ""
            Keys.onReturnPressed: {
                if (loginButton.isFocused)
                    login.submit()
            }
            Keys.onEnterPressed: {
                if (loginButton.isFocused)
                    login.submit()
            }
            Keys.onEscapePressed: login.dismiss()
        }
        Row {
            id: buttonRow
            y: passwordField.y + passwordField.height + 20
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            TextButton {
                id: cancelButton
                objectName: "moderationCancel"
                height: 30
                btnString: qsTr("CANCEL")
                btnColor: appWindow.standardBlue
                btnHoveredColor: appWindow.lightBlue
                btnPressedColor: "#005A9E"
                txtColor: "white"
                onClicked: login.dismiss()
            }
            TextButton {
                id: loginButton
                objectName: "moderationLoginButton"
                height: 30
                enabled: passwordField.text !== ""
                btnString: qsTr("LOGIN")
                btnColor: appWindow.standardBlue
                btnHoveredColor: appWindow.lightBlue
                btnPressedColor: "#005A9E"
                txtColor: "white"
                onClicked: login.submit()
            }
        }
        Connections {
            target: cancelButton.mouse
            function onEntered() { loginButton.isFocused = false }
        }
    }
}
