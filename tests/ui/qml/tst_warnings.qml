import QtQuick 2.15
import QtTest 1.15

// The warning window: every notification code with its title, message,
// buttons and check box, and what the buttons do.
TestCase {
    id: testCase
    name: "Warnings"
    when: windowShown

    property var app: null

    function init() {
        ctrl.reset()
        app = Qt.createComponent("qrc:/desktop/qml/main.qml").createObject(null)
        verify(app, "main window")
        ctrl.clearCalls()
    }
    function cleanup() {
        if (app.warningWindow)
            app.warningWindow.destroy()
        if (app.preferenceWindow)
            app.preferenceWindow.destroy()
        app.destroy()
        app = null
        wait(0)
    }

    function show(code, msg) {
        app.showWarningWindow(code, msg === undefined ? "Board Room" : msg)
        return app.warningWindow
    }

    // --- The table -----------------------------------------------------------------------------

    function test_rows_data() {
        var multiple = "Connect to Multiple Devices"
        return [
            { tag: "-101", code: -101, title: "Warning", message: "The projector is in conference mode. Only the conference admin can assign someone to project.", right: "OK", left: "" },
            { tag: "-102", code: -102, title: "Lumacast", message: "Cannot find receiver. Please check the IP address or host name.", right: "OK", left: "" },
            { tag: "-103", code: -103, title: "Disconnected", message: "You have been disconnected from Board Room. This may have been done by a moderator. If not, please check the status of that device.", right: "OK", left: "" },
            { tag: "-104", code: -104, title: "Warning", message: "There is already a moderator Tom from Web logged in.", right: "OK", left: "" },
            { tag: "-105", code: -105, title: "Warning", message: "The selected receiver is already connected.", right: "OK", left: "" },
            { tag: "-106", code: -106, title: "Warning", message: "Cannot connect to the receiver.\nPlease check your network configuration and try again.", right: "OK", left: "" },
            { tag: "-107", code: -107, title: "Bandwidth Limit Exceeded", message: "Projection is rejected due to bandwidth limitations of the system", right: "OK", left: "" },
            { tag: "-108", code: -108, title: "Warning", message: "Projecting!\nAre you sure you want to close this application?", right: "No", left: "Yes" },
            { tag: "-201", code: -201, title: "Downloading...", message: "", right: "Cancel", left: "", progress: true },
            { tag: "-202", code: -202, title: "New version available", message: "A new version of Lumacast (Board Room) is available. Would you like to download it now?", right: "LATER", left: "DOWNLOAD AND UPDATE", check: "Do not ask me again." },
            { tag: "-203", code: -203, title: "You're up-to-date!", message: "Lumacast (Board Room) is currently the newest version available.", right: "OK", left: "" },
            { tag: "-204", code: -204, title: "Warning", message: "Software update failed.", right: "OK", left: "" },
            { tag: "-205", code: -205, title: "Download completed!", message: "", right: "", left: "" },
            { tag: "-206", code: -206, title: "Checking for updates...", message: "", right: "", left: "", progress: true },
            { tag: "-207", code: -207, title: "Warning", message: "The connection to the server is disconnected because the identity of the server cannot be fully validated. Please make sure you connect to the right server for Lumacast services.", right: "OK", left: "" },
            { tag: "-301", code: -301, title: "Warning", message: "A video driver is required to enable virtual extended display. Would you like to download and install it?", right: "OK", left: "Cancel" },
            { tag: "-302", code: -302, title: "Warning", message: "An audio driver is required to enable audio projection. Would you like to download and install it?", right: "OK", left: "Cancel" },
            { tag: "-303", code: -303, title: "Warning", message: "A driver is required to simulate remote USB as local device. Would you like to download and install it?", right: "OK", left: "Cancel" },
            { tag: "-304", code: -304, title: "Warning", message: "The driver could not be downloaded: the update information does not name it, or its address could not be reached. Please check the network connection and try again.", right: "OK", left: "" },
            { tag: "-401", code: -401, title: "Info", message: "Please wait!\nLoading USB HID device(s).", right: "", left: "" },
            { tag: "-402", code: -402, title: "Warning", message: "Loading USB HID device(s) failed.\nPlease check and try again.", right: "OK", left: "" },
            { tag: "-403", code: -403, title: "Info", message: "Please wait!\nRemoving USB HID device(s).", right: "", left: "" },
            { tag: "-404", code: -404, title: "Warning", message: "\"Simulate as local USB\" will be disabled if multiple device screens are projected simultaneously.", right: "OK", left: "" },
            { tag: "-405", code: -405, title: "Warning", message: "Unknow error!", right: "OK", left: "" },
            { tag: "-406", code: -406, title: "Info", message: "Do not unplug the USB device. Wait for the USB device installation to complete.", right: "OK", left: "" },
            { tag: "-407", code: -407, title: "Warning", message: "\"Simulate as local USB\" cannot work since the sender and receiver devices are not on the same subnet.", right: "OK", left: "" },
            { tag: "-601", code: -601, title: "Warning", message: "This key combination is used by (Board Room), continue?", right: "OK", left: "Cancel" },
            { tag: "-701", code: -701, title: "Warning", message: "Failed to execute this action.", right: "OK", left: "" },
            { tag: "-702", code: -702, title: "Warning", message: "Action timeout.", right: "OK", left: "" },
            { tag: "-703", code: -703, title: "Warning", message: "The target device does not support this action.", right: "OK", left: "" },
            { tag: "-704", code: -704, title: "Warning", message: "Audio format or codec not supported.", right: "OK", left: "" },
            { tag: "-705", code: -705, title: "Warning", message: "Video format or codec not supported.", right: "OK", left: "" },
            { tag: "-706", code: -706, title: "Warning", message: "The target device may not exist or cannot be found.", right: "OK", left: "" },
            { tag: "-707", code: -707, title: "Warning", message: "Device busy. Can't execute the command at this moment.", right: "OK", left: "" },
            { tag: "-801", code: -801, title: multiple, message: "One of the devices does not support multiple display. Switch to this device?", right: "Switch", left: "Cancel" },
            { tag: "-802", code: -802, title: multiple, message: "You have selected a second receiver. Would you like to share content to multiple receivers or switch to this receiver?", right: "Switch", left: "Multiple" },
            { tag: "-803", code: -803, title: multiple, message: "The receiver has different capabilities than current one. Some functions might be disabled. Continue?", right: "Yes", left: "Cancel" },
            { tag: "-804", code: -804, title: multiple, message: "Moderation will be turned off if you want to connect to a second receiver device. Do you want to continue?", right: "Yes", left: "Cancel" },
            { tag: "-805", code: -805, title: multiple, message: "Video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?", right: "Yes", left: "Cancel" },
            { tag: "-806", code: -806, title: multiple, message: "Moderation and video streaming wiil be disabled if you connect to a second receiver device. Do you want to continue?", right: "Yes", left: "Cancel" },
            { tag: "-807", code: -807, title: "A Maximum of 4 Devices", message: "If you connect to a 5th receiver device, the 4 currently connected devices will be disconnected. Do you want to continue?", right: "Yes", left: "Cancel" },
            { tag: "-808", code: -808, title: "Disconnected", message: "Room A is disconnected. Would you like the audio to be transmitted to Room B?", right: "Yes", left: "No" },
            { tag: "-901", code: -901, title: "Remote control action detected", message: "You can allow remote control of your device. This feature is currently disabled. You can enable this feature in the Preferences.", right: "Go to Preferences", left: "Ok, I understand", check: "Never remind me again" },
            { tag: "-902", code: -902, title: "Allow control inputs from receivers", message: "Please pay attention that enabling this feature will allow others to use a mouse or touchscreen  or keyboard  to remotely control your computer.", right: "ALLOW", left: "CANCEL", check: "Never remind me again" }
        ]
    }

    function test_rows(row) {
        ctrl.setAnswer("getModertorName", "Tom")
        ctrl.setAnswer("getModertorType", "Web")
        ctrl.setDisconnectAudioDeviceName("Room A")
        ctrl.addConnected("Room B", "10.0.0.2", 5)
        var window = show(row.code)
        verify(window, "a window for " + row.code)
        compare(window.warningCode, row.code)
        compare(window.messageTitle, row.title)
        compare(window.title, row.title)
        compare(window.messageInfo, row.message)
        compare(window.rightBtnString, row.right)
        compare(window.leftBtnString, row.left)
        compare(window.rightButton.visible, row.right !== "")
        compare(window.leftButton.visible, row.left !== "")
        compare(window.checkBoxVisible, row.check !== undefined)
        // 220 pixels high (270 with the check box), more where the texts
        // need more; frameless like the main window.
        if (row.check !== undefined) {
            compare(window.askCheckBoxString, row.check)
            compare(window.checkBox.checked, false)
            compare(window.height, Math.max(270, window.contentHeight))
        } else if (row.code !== -205) {
            compare(window.height, Math.max(220, window.contentHeight))
        }
        verify(window.flags & Qt.FramelessWindowHint)
        compare(window.progressVisible, row.progress === true)
        compare(window.width, 540)
    }

    function test_all_44_codes_have_rows() {
        var codes = test_rows_data().map(function(row) { return row.code })
        compare(codes.length, 44)
    }

    // A message longer than the window's first height makes it higher, with
    // the buttons below the text.
    function test_window_grows_with_its_text() {
        var window = show(-207)
        verify(window)
        window.messageInfo = window.messageInfo + " " + window.messageInfo + " " + window.messageInfo
        window.fixHeight()
        var text = findChild(window, "messageText")
        verify(window.contentHeight > 220, "content " + window.contentHeight + ", message " + text.width + "x" + text.height)
        compare(window.height, window.contentHeight)
        var button = window.rightButton
        tryVerify(function() { return text.y + text.height + 20 <= button.y }, 3000)
    }

    // --- What has no row --------------------------------------------------------------------------

    function test_code_without_row_shows_nothing_and_hides_the_previous() {
        var previous = show(-105)
        verify(previous.visible)
        app.showWarningWindow(-109, "")
        compare(app.warningWindow, null)
        // The earlier window is gone (hidden, then destroyed).
        tryCompare(app, "warningWindow", null)
        ctrl.notifyEvent(12345, "")
        compare(app.warningWindow, null)
    }

    function test_a_new_warning_replaces_the_shown_one() {
        var first = show(-105)
        var second = show(-106)
        verify(first !== second)
        compare(app.warningWindow, second)
        verify(second.visible)
    }

    // --- Button actions ---------------------------------------------------------------------------

    function test_wrong_host_clears_the_switch_flags() {
        app.isSwitchMirroring = true
        app.isSwitchPausedMirroring = true
        show(-102)
        verify(!app.isSwitchMirroring)
        verify(!app.isSwitchPausedMirroring)
    }

    function test_disconnect_offers_to_move_the_sound_data() {
        return [
            { tag: "sound on, both names", audio: true, lost: "Room A", first: true, offered: true },
            { tag: "sound unset", audio: undefined, lost: "Room A", first: true, offered: false },
            { tag: "no other receiver", audio: true, lost: "Room A", first: false, offered: false },
            { tag: "lost receiver carried no sound", audio: true, lost: "", first: true, offered: false }
        ]
    }
    function test_disconnect_offers_to_move_the_sound(row) {
        if (row.audio !== undefined)
            ctrl.setSettings({ "ENABLE_AUDIO_MIRRORING": row.audio })
        ctrl.setDisconnectAudioDeviceName(row.lost)
        if (row.first)
            ctrl.addConnected("Room B", "10.0.0.2", 5)
        var window = show(-103)
        mouseClick(window.rightButton)
        if (row.offered) {
            verify(app.warningWindow && app.warningWindow !== window)
            compare(app.warningWindow.warningCode, -808)
        } else {
            verify(!window.visible)
            verify(app.warningWindow === window)
        }
    }

    function test_driver_downloads_data() {
        return [{ tag: "-301", code: -301 }, { tag: "-302", code: -302 }, { tag: "-303", code: -303 }]
    }
    function test_driver_downloads(row) {
        var window = show(row.code)
        window.leftButton.clicked()
        compare(ctrl.countOf("downloadDriver"), 0)
        window = show(row.code)
        window.rightButton.clicked()
        compare(ctrl.callsOf("downloadDriver"), ["downloadDriver(" + row.code + ")"])
        verify(!window.visible)
    }

    function test_update_question_data() {
        return [
            { tag: "automatic, later", manual: false, tick: true, button: "right", stored: "false", download: false },
            { tag: "automatic, download", manual: false, tick: false, button: "left", stored: "true", download: true },
            { tag: "asked for, later", manual: true, tick: false, button: "right", stored: undefined, download: false },
            { tag: "asked for, download", manual: true, tick: false, button: "left", stored: undefined, download: true }
        ]
    }
    function test_update_question(row) {
        app.isManualCheckSoftwareUpdate = row.manual
        var window = show(-202, "3.1")
        compare(window.checkBoxVisible, !row.manual)
        window.checkBox.checked = row.tick
        if (row.button === "right")
            window.rightButton.clicked()
        else
            window.leftButton.clicked()
        compare(ctrl.hasSetting("SOFTWARE_UPDATE"), row.stored !== undefined)
        if (row.stored !== undefined)
            compare(ctrl.storedSetting("SOFTWARE_UPDATE"), row.stored)
        compare(ctrl.countOf("updateApp"), row.download ? 1 : 0)
        if (row.download)
            compare(app.warningWindow.warningCode, -201)
    }

    function test_download_progress_and_cancel() {
        var window = show(-201, "")
        ctrl.requestProgessChange(50, 200)
        compare(window.progressValue, 0.25)
        ctrl.requestProgessChange(300, 200)
        compare(window.progressValue, 1)
        window.rightButton.clicked()
        compare(ctrl.countOf("stopDownloadApp"), 1)
        verify(!window.visible)
    }

    function test_update_check_progress_grows_and_stops() {
        var window = show(-206, "")
        verify(window.progressTimer.running)
        tryVerify(function() { return window.progressValue >= 0.05 }, 5000)
        var later = show(-204, "")
        compare(later.warningCode, -204)
        verify(!window.visible)
    }

    function test_download_completed_hides_at_once() {
        var window = show(-205, "")
        tryCompare(window, "visible", false, 3000)
    }

    function test_usb_notices_hide_by_themselves_data() {
        return [{ tag: "-401", code: -401, after: 60000 }, { tag: "-403", code: -403, after: 10000 }]
    }
    function test_usb_notices_hide_by_themselves(row) {
        var window = show(row.code, "")
        compare(window.hideAfter, row.after)
        verify(window.visible)
    }

    function test_hotkey_clash_confirmation() {
        var window = show(-601, "Play/Pause")
        window.leftButton.clicked()
        compare(ctrl.countOf("confirmHotkey"), 0)
        window = show(-601, "Play/Pause")
        window.rightButton.clicked()
        compare(ctrl.countOf("confirmHotkey"), 1)
    }

    function test_switch_data() {
        return [
            { tag: "-801 while mirroring", code: -801, state: 501, switched: true, paused: false },
            { tag: "-802 while paused", code: -802, state: 502, switched: true, paused: true },
            { tag: "-807 without a stream", code: -807, state: 503, switched: false, paused: false }
        ]
    }
    function test_switch(row) {
        ctrl.addConnected("Room B", "10.0.0.2", 5)
        if (row.state !== 503) {
            clientInfo.setSharingType(402)
            clientInfo.setStreamState(row.state)
        }
        app.loginTarget = "10.0.0.9"
        var window = show(row.code)
        ctrl.clearCalls()
        mouseClick(window.rightButton)
        compare(ctrl.countOf("logoutAll"), 1)
        compare(ctrl.callsOf("login"), ["login(10.0.0.9)"])
        compare(app.isSwitchMirroring, row.switched)
        compare(app.isSwitchPausedMirroring, row.paused)
        verify(app.devicePanel.loading)
        // After the login, mirroring goes on (and pauses again) on the new receiver.
        ctrl.addConnected("New", "10.0.0.9", 5)
        ctrl.loginSuccess("10.0.0.9", "New")
        compare(ctrl.countOf("startMirroring"), row.switched ? 1 : 0)
        compare(ctrl.countOf("pauseMirroring"), row.paused ? 1 : 0)
        verify(!app.isSwitchMirroring)
        verify(!app.devicePanel.loading)
    }

    function test_multiple_then_yes_logs_in_without_logging_out() {
        ctrl.addConnected("Room B", "10.0.0.2", 5)
        app.loginTarget = "10.0.0.9"
        var window = show(-802)
        window.leftButton.clicked()
        var capability = app.warningWindow
        compare(capability.warningCode, -803)
        capability.rightButton.clicked()
        compare(ctrl.countOf("logoutAll"), 0)
        compare(ctrl.callsOf("login"), ["login(10.0.0.9)"])
        verify(app.devicePanel.loading)
    }

    function test_second_receiver_stops_moderation_and_video_data() {
        return [
            { tag: "-804", code: -804, moderation: true, video: false },
            { tag: "-805", code: -805, moderation: false, video: true },
            { tag: "-806", code: -806, moderation: true, video: true }
        ]
    }
    function test_second_receiver_stops_moderation_and_video(row) {
        ctrl.addConnected("Room B", "10.0.0.2", 5)
        app.isModerating = row.moderation
        app.moderatingReceiver = { "name": "Room B", "ip": "10.0.0.2" }
        var window = show(row.code)
        window.rightButton.clicked()
        compare(ctrl.callsOf("stopModeration"), row.moderation ? ["stopModeration(10.0.0.2)"] : [])
        compare(ctrl.callsOf("setVideoPlayingState"), row.video ? ["setVideoPlayingState(503)"] : [])
        verify(!app.isModerating)
        // One receiver is still connected: the login asks again.
        compare(app.warningWindow.warningCode, -802)
    }

    function test_sound_moves_on_yes() {
        ctrl.addConnected("Room B", "10.0.0.2", 5)
        var window = show(-808)
        window.leftButton.clicked()
        compare(ctrl.countOf("switchAudioProjection"), 0)
        window = show(-808)
        window.rightButton.clicked()
        compare(ctrl.countOf("switchAudioProjection"), 1)
    }

    function test_remote_control_notice_data() {
        return [
            { tag: "go, remind", button: "right", tick: false, stored: "true", settings: true },
            { tag: "go, never", button: "right", tick: true, stored: "false", settings: true },
            { tag: "understood, never", button: "left", tick: true, stored: "false", settings: false }
        ]
    }
    function test_remote_control_notice(row) {
        var window = show(-901, "")
        window.checkBox.checked = row.tick
        if (row.button === "right")
            window.rightButton.clicked()
        else
            window.leftButton.clicked()
        compare(ctrl.storedSetting("REMOTE_CONTROL_ATTACK_ASKING"), row.stored)
        compare(app.preferenceWindow !== null && app.preferenceWindow.visible, row.settings)
        if (row.settings)
            compare(app.preferenceWindow.pageIndex, 0)
    }

    function test_remote_control_notice_only_when_asked() {
        ctrl.requestShowRemoteControlAttackMessage()
        compare(app.warningWindow.warningCode, -901)
        app.warningWindow.close()
        ctrl.setSettings({ "REMOTE_CONTROL_ATTACK_ASKING": false })
        var before = app.warningWindow
        ctrl.requestShowRemoteControlAttackMessage()
        compare(app.warningWindow, before)
    }

    function test_allow_inputs_confirmation() {
        ctrl.setSettings({ "RESET_REMOTE_CONTROL": true })
        app.showPreference(0)
        var window = show(-902, "")
        window.checkBox.checked = true
        window.rightButton.clicked()
        compare(ctrl.storedSetting("REMOTE_CONTROL_ALLOW_INPUTS_ASKING"), "false")
        compare(ctrl.callsOf("setRemoteControl"), ["setRemoteControl(true,true,false)"])
        verify(app.preferenceWindow.remoteBox.checked)
    }

    function test_quit_while_projecting_asks_first() {
        ctrl.addConnected("Room B", "10.0.0.2", 5)
        clientInfo.setSharingType(402)
        app.disconnectionWarning()
        compare(app.warningWindow.warningCode, -108)
        app.warningWindow.rightButton.clicked()
        compare(ctrl.countOf("logoutAll"), 0)
        compare(ctrl.countOf("quit"), 0)
        // Yes: the controller logs out and quits by itself.
        app.disconnectionWarning()
        app.warningWindow.leftButton.clicked()
        compare(ctrl.callsOf("quit"), ["quit(0)"])
    }

    function test_quit_when_not_projecting_goes_at_once() {
        ctrl.addConnected("Room B", "10.0.0.2", 5)
        app.disconnectionWarning()
        compare(ctrl.callsOf("quit"), ["quit(0)"])
    }
}
