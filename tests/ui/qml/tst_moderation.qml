import QtQuick 2.15
import QtTest 1.15
import QtQuick.Window 2.15

// The moderator's login and window: passwords, the thumbnail grid's
// buttons, "DISCONNECT All" and the enlarged window.
TestCase {
    id: testCase
    name: "Moderation"
    when: windowShown

    property var app: null

    function init() {
        ctrl.reset()
        ctrl.addConnected("Board Room", "10.0.0.2", 5)
        app = Qt.createComponent("qrc:/desktop/qml/main.qml").createObject(null)
        verify(app)
        app.moderatingReceiver = currentReceivers.get(0)
        ctrl.clearCalls()
    }
    function cleanup() {
        if (app.moderationWindow)
            app.moderationWindow.destroy()
        if (app.moderationLogin)
            app.moderationLogin.destroy()
        app.destroy()
        app = null
        wait(0)
    }

    function openWindow() {
        app.isModerating = true
        app.moderationClientID = 7
        app.showClientModeration()
        var window = app.moderationWindow
        verify(window)
        return window
    }
    function cell(streamID) {
        var found = null
        tryVerify(function() { found = findChild(app.moderationWindow.grid, "streamCell_" + streamID); return found !== null },
                  5000, "cell " + streamID)
        return found
    }

    function test_login_results_data() {
        return [
            { tag: "wrong password", code: -6528301, hint: "Incorrect password, please try again!!!", cleared: true },
            { tag: "other moderator", code: -6528316, hint: "There is already a moderator logged in.", cleared: false },
            // Any other refusal is said too (the second-generation test
            // receiver refuses with -32000).
            { tag: "other failure", code: -32000, hint: "Moderator login refused (error -32000).",
              cleared: false }
        ]
    }
    function test_login_results(data) {
        app.showLoadingAnimation(true)
        app.showModerationLogin()
        var login = app.moderationLogin
        login.passwordField.text = "secret"
        verify(login.loginButton.enabled)
        login.loginButton.clicked()
        compare(ctrl.callsOf("startModeration"), ["startModeration(10.0.0.2,*)"])
        ctrl.moderationStartFail(data.code)
        compare(login.hint.text, data.hint)
        compare(login.passwordField.text, data.cleared ? "" : "secret")
        verify(login.visible)
    }

    function test_login_success_opens_the_window() {
        app.showLoadingAnimation(true)
        app.showModerationLogin()
        ctrl.moderationStartSuccess(9)
        verify(app.isModerating)
        compare(app.moderationClientID, 9)
        verify(app.moderationWindow && app.moderationWindow.visible)
        tryCompare(app, "moderationLogin", null)
        verify(!app.devicePanel.loading)
    }

    function test_login_needs_a_password() {
        app.showModerationLogin()
        verify(!app.moderationLogin.loginButton.enabled)
        app.moderationLogin.submit()
        compare(ctrl.countOf("startModeration"), 0)
    }

    function test_hover_buttons_data() {
        return [
            { tag: "stopped", streams: 1, status: 0, mode: 0, play: true, single: false, auto: false, full: false, stop: false },
            { tag: "single playing", streams: 1, status: 1, mode: 0, play: false, single: true, auto: false, full: false, stop: false },
            { tag: "several, automatic", streams: 2, status: 1, mode: 0, play: false, single: false, auto: false, full: true, stop: true },
            { tag: "several, full screen", streams: 2, status: 1, mode: 2, play: false, single: false, auto: true, full: false, stop: true },
            { tag: "several, focused", streams: 2, status: 1, mode: 1, play: false, single: false, auto: false, full: false, stop: true }
        ]
    }
    function test_hover_buttons(data) {
        ctrl.addModerationStream(11, 101, "Anna", data.status, data.mode)
        if (data.streams > 1)
            ctrl.addModerationStream(12, 102, "Ben", 0, 0)
        var window = openWindow()
        var anna = cell(101)
        compare(anna.type, data.streams > 1 ? "multiple" : "single")
        mouseMove(findChild(anna, "thumbnail"), 96, 54)
        tryVerify(function() { return anna.hovered }, 3000)
        compare(findChild(anna, "playStream").visible, data.play)
        compare(findChild(anna, "stopSingleStream").visible, data.single)
        compare(findChild(anna, "autoStream").visible && findChild(anna, "autoStream").parent.visible, data.auto)
        compare(findChild(anna, "fullStream").visible && findChild(anna, "fullStream").parent.visible, data.full)
        compare(findChild(anna, "stopStream").visible && findChild(anna, "stopStream").parent.visible, data.stop)
        compare(findChild(anna, "playingFrame").visible, data.status === 1)
    }

    function test_buttons_call_the_controller() {
        ctrl.addModerationStream(11, 101, "Anna", 0, 0)
        ctrl.addModerationStream(12, 102, "Ben", 1, 0)
        ctrl.addModerationStream(7, 103, "Me", 1, 2)
        openWindow()
        findChild(cell(101), "playStream").clicked()
        findChild(cell(102), "fullStream").clicked()
        findChild(cell(103), "autoStream").clicked()
        findChild(cell(102), "stopStream").clicked()
        compare(ctrl.callsOf("startStream"), ["startStream(10.0.0.2,101,128)", "startStream(10.0.0.2,102,300)",
                                              "startStream(10.0.0.2,103,128)"])
        compare(ctrl.callsOf("stopStream"), ["stopStream(10.0.0.2,102)"])
    }

    function test_close_button_not_on_own_stream() {
        ctrl.addModerationStream(11, 101, "Anna", 0, 0)
        ctrl.addModerationStream(7, 103, "Me", 0, 0)
        openWindow()
        var anna = cell(101), me = cell(103)
        mouseMove(findChild(anna, "thumbnail"), 96, 54)
        tryVerify(function() { return anna.hovered }, 3000)
        verify(findChild(anna, "closeStream").visible)
        mouseMove(findChild(me, "thumbnail"), 96, 54)
        tryVerify(function() { return me.hovered }, 3000)
        verify(!findChild(me, "closeStream").visible)
    }

    function test_disconnect_all_spares_the_moderator() {
        ctrl.addModerationStream(11, 101, "Anna", 0, 0)
        ctrl.addModerationStream(7, 103, "Me", 1, 0)
        ctrl.addModerationStream(12, 102, "Ben", 1, 0)
        var window = openWindow()
        window.showWarning(window.kindDisconnectAll)
        var confirmation = window.confirmation
        compare(confirmation.messageTitle, "Disconnect All Other Users")
        compare(confirmation.messageInfo, "Disconnect all users except youself (moderator).")
        compare(confirmation.rightBtnString, "Done")
        compare(confirmation.leftBtnString, "Cancel")
        confirmation.rightButton.clicked()
        compare(ctrl.callsOf("closeStream"), ["closeStream(10.0.0.2,101)", "closeStream(10.0.0.2,102)"])
    }

    function test_logout_confirmations_data() {
        return [
            { tag: "logout", kind: 0, title: "Moderator Logout", message: "Log out and close the moderator window.", right: "Logout" },
            { tag: "turn off", kind: 1, title: "Turn Off Moderation", message: "Close the moderator window and turn moderation off.", right: "Logout" }
        ]
    }
    function test_logout_confirmations(data) {
        var window = openWindow()
        window.showWarning(data.kind)
        var confirmation = window.confirmation
        compare(confirmation.messageTitle, data.title)
        compare(confirmation.messageInfo, data.message)
        compare(confirmation.rightBtnString, data.right)
        confirmation.leftButton.clicked()
        compare(ctrl.countOf("stopModeration"), 0)
        window.showWarning(data.kind)
        confirmation.rightButton.clicked()
        compare(ctrl.callsOf("stopModeration"), ["stopModeration(10.0.0.2)"])
        verify(!app.isModerating)
        compare(app.moderationWindow, null)
    }

    function test_last_receiver_gone_logs_out() {
        openWindow()
        ctrl.logoutAll()
        compare(ctrl.callsOf("stopModeration"), ["stopModeration(10.0.0.2)"])
        verify(!app.isModerating)
    }

    function test_enlarge_and_restore_keep_the_geometry() {
        var window = openWindow()
        window.x = 123
        window.y = 77
        window.width = 800
        window.height = 560
        findChild(window, "moderatorEnlarge").clicked()
        verify(window.enlarged)
        compare(window.x, -1)
        compare(window.y, 0)
        compare(window.width, Screen.width + 2)
        verify(!findChild(window, "moderatorEnlarge").visible)
        findChild(window, "moderatorRestore").clicked()
        compare(Qt.rect(window.x, window.y, window.width, window.height), Qt.rect(123, 77, 800, 560))
    }

    function test_thumbnails_come_from_the_provider() {
        ctrl.setAnswer("getOSTypeByClientID:11", 60)
        ctrl.setAnswer("getProtocolTypeByClientID:12", 50)
        ctrl.addModerationStream(11, 101, "Anna", 1, 0)
        ctrl.addModerationStream(12, 102, "Ben", 0, 0)
        openWindow()
        compare(cell(101).placeholder, "ClientModeration/img_mdr_thum_mac")
        compare(cell(102).placeholder, "ClientModeration/img_mdr_thum_chromecast")
        var live = findChild(cell(101), "liveThumbnail")
        // Nothing asked of the provider before a thumbnail arrived: its
        // empty answer would be a warning for each row.
        compare(live.source.toString(), "")
        compare(findChild(cell(102), "liveThumbnail").source.toString(), "")
        ctrl.setThumbnail(101, "#2F6DB5")
        tryCompare(live, "status", Image.Ready)
        compare(live.source.toString(), "image://thumbnails/0")
        compare(live.sourceSize, Qt.size(192, 108))
    }

    function test_info_bubble_shows_code_and_address() {
        app.currentReceiverLoginCode = "8214"
        var window = openWindow()
        findChild(window, "moderatorInfo").clicked()
        verify(window.infoBubble.visible)
        findChild(window, "connectionInfoPill").children[1].clicked(null)
        compare(ctrl.callsOf("showDeviceInfo"), ["showDeviceInfo(10.0.0.2)"])
        tryCompare(window.infoBubble, "visible", false, 8000)
    }
}
