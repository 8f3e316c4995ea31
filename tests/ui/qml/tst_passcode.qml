import QtQuick 2.15
import QtTest 1.15

// The login-code dialog's keys: which characters each box takes, the
// focus moving on, Backspace, Escape, and the code sent or delivered.
TestCase {
    id: testCase
    name: "Passcode"
    when: windowShown

    property var app: null

    function init() {
        ctrl.reset()
        app = Qt.createComponent("qrc:/desktop/qml/main.qml").createObject(null)
        verify(app)
        app.requestActivate()
        tryVerify(function() { return app.active }, 5000)
        app.loginTarget = "10.0.0.2"
        ctrl.clearCalls()
    }
    function cleanup() {
        if (app.preferenceWindow)
            app.preferenceWindow.destroy()
        app.destroy()
        app = null
        wait(0)
    }

    function boxes(dialog) {
        var texts = []
        for (var i = 0; i < 4; ++i)
            texts.push(dialog.box(i).text)
        return texts.join("|")
    }
    function typeKeys(keys) {
        for (var i = 0; i < keys.length; ++i) {
            var key = keys[i]
            if (key === "<bs>")
                keyClick(Qt.Key_Backspace)
            else
                keyClick(key)
        }
    }

    function test_login_code_keys_data() {
        return [
            { tag: "digits send at the fourth", alphabet: false, keys: ["1", "2", "3", "4"], sent: "1234" },
            { tag: "letters refused for a numeric code", alphabet: false, keys: ["1", "a", "2", "Z", "3", "!", "4"], sent: "1234" },
            { tag: "three digits send nothing", alphabet: false, keys: ["1", "2", "3"], sent: "", shown: "1|2|3|" },
            { tag: "alphanumeric code", alphabet: true, keys: ["a", "B", "!", "#"], sent: "aB!#" },
            { tag: "others refused for an alphanumeric code", alphabet: true, keys: ["$", "x", "%", "?", " ", "7", "Q"], sent: "x?7Q" },
            { tag: "backspace goes back", alphabet: false, keys: ["1", "2", "<bs>", "9", "8", "7"], sent: "1987" },
            { tag: "backspace in the first box", alphabet: false, keys: ["<bs>", "<bs>", "5"], sent: "", shown: "5|||" }
        ]
    }
    function test_login_code_keys(data) {
        ctrl.lackCode("10.0.0.2", "Room", data.alphabet)
        var dialog = app.devicePanel.passcodeDialog
        verify(dialog.visible)
        tryVerify(function() { return dialog.box(0).activeFocus }, 3000)
        typeKeys(data.keys)
        if (data.sent !== "") {
            compare(ctrl.callsOf("loginWithCode"), ["loginWithCode(" + data.sent + ")"])
            compare(app.currentReceiverLoginCode, data.sent)
            verify(app.devicePanel.loading)
        } else {
            compare(ctrl.countOf("loginWithCode"), 0)
            compare(boxes(dialog), data.shown)
        }
    }

    function test_wrong_code_clears_and_starts_again() {
        ctrl.lackCode("10.0.0.2", "Room", false)
        var dialog = app.devicePanel.passcodeDialog
        tryVerify(function() { return dialog.box(0).activeFocus }, 3000)
        typeKeys(["1", "1", "1", "1"])
        ctrl.loginFail("10.0.0.2")
        compare(boxes(dialog), "|||")
        verify(dialog.box(0).activeFocus)
        typeKeys(["2", "2", "2", "2"])
        compare(ctrl.callsOf("loginWithCode"), ["loginWithCode(1111)", "loginWithCode(2222)"])
    }

    function test_escape_cancels() {
        ctrl.lackCode("10.0.0.2", "Room", false)
        var dialog = app.devicePanel.passcodeDialog
        tryVerify(function() { return dialog.box(0).activeFocus }, 3000)
        typeKeys(["4"])
        keyClick(Qt.Key_Escape)
        verify(!dialog.visible)
        compare(ctrl.callsOf("disconnectByIP"), ["disconnectByIP(10.0.0.2)"])
        // Hiding clears the boxes.
        compare(boxes(dialog), "|||")
    }

    function test_mask_click_cancels() {
        ctrl.lackCode("10.0.0.2", "Room", false)
        var dialog = app.devicePanel.passcodeDialog
        mouseClick(dialog, 10, 10)
        verify(!dialog.visible)
        compare(ctrl.countOf("disconnectByIP"), 1)
    }

    function test_tablet_passcode_with_buttons() {
        app.showPreference(0)
        var settings = app.preferenceWindow
        settings.requestActivate()
        tryVerify(function() { return settings.active }, 5000)
        settings.tabletBox.toggle()
        settings.tabletBox.clicked()
        var dialog = settings.passcodeDialog
        verify(dialog.visible)
        compare(findChild(dialog, "passcodeHint").text, "Please set a 4-digit passcode to access from tablets")
        tryVerify(function() { return dialog.box(0).activeFocus }, 3000)
        typeKeys(["1", "2", "3"])
        verify(!dialog.okButton.enabled)
        typeKeys(["4"])
        verify(dialog.okButton.enabled)
        compare(dialog.okButton.opacity, 1)
        keyClick(Qt.Key_Backspace)
        verify(!dialog.okButton.enabled)
        compare(dialog.okButton.opacity, 0.5)
        // Backspace emptied the fourth box and selected the third.
        compare(boxes(dialog), "1|2|3|")
        typeKeys(["5"])
        verify(!dialog.okButton.enabled)
        typeKeys(["6"])
        verify(dialog.okButton.enabled)
        compare(ctrl.countOf("loginWithCode"), 0)
        mouseClick(dialog.okButton)
        compare(ctrl.callsOf("setTabwing"), ["setTabwing(true,1256)"])
        compare(settings.tabwingCode, "1256")
        verify(!dialog.visible)
    }

    function test_tablet_passcode_cancel_unticks() {
        app.showPreference(0)
        var settings = app.preferenceWindow
        settings.tabletBox.toggle()
        settings.tabletBox.clicked()
        verify(settings.tabletBox.checked)
        settings.passcodeDialog.cancelButton.clicked()
        verify(!settings.tabletBox.checked)
        compare(ctrl.storedSetting("ENABLE_TABWING"), "false")
        compare(ctrl.countOf("setTabwing"), 0)
    }
}
