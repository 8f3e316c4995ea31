import QtQuick 2.15
import QtTest 1.15

// The control panel, the mini panel and the common controls: seek bar
// texts, the stream buttons, sound, layouts, the video file and the states.
TestCase {
    id: testCase
    name: "Controls"
    when: windowShown

    property var app: null
    readonly property int trux: 5

    function createApp() {
        app = Qt.createComponent("qrc:/desktop/qml/main.qml").createObject(null)
        verify(app)
        return app
    }
    function init() {
        ctrl.reset()
    }
    function cleanup() {
        if (app) {
            if (app.warningWindow)
                app.warningWindow.destroy()
            var menu = app.controlPanel.miniPanel.layoutSettingWindow
            if (menu)
                menu.destroy()
            app.destroy()
        }
        app = null
        wait(0)
    }
    function mini() {
        return app.controlPanel.miniPanel
    }

    // --- Seek bar --------------------------------------------------------------------------------

    function test_seek_bar_texts_data() {
        return [
            { tag: "0", seconds: 0, text: "0:00" },
            { tag: "negative", seconds: -5, text: "0:00" },
            { tag: "none", seconds: undefined, text: "0:00" },
            { tag: "9", seconds: 9, text: "0:09" },
            { tag: "59", seconds: 59, text: "0:59" },
            { tag: "61", seconds: 61, text: "1:01" },
            { tag: "600", seconds: 600, text: "10:00" },
            { tag: "3599", seconds: 3599, text: "59:59" },
            { tag: "3600", seconds: 3600, text: "60:00" },
            { tag: "fraction", seconds: 61.9, text: "1:01" }
        ]
    }
    function test_seek_bar_texts(data) {
        createApp()
        compare(mini().seekBar.formatTime(data.seconds), data.text)
    }

    function test_seek_bar_follows_progress_and_seeks() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        ctrl.setAnswer("setDlnaVideo", 200)
        createApp()
        mini().shareVideo("file:///home/user/Videos/Quarterly%20Review.final.mp4")
        compare(ctrl.callsOf("setDlnaVideo"), ["setDlnaVideo(10.0.0.2,file:///home/user/Videos/Quarterly%20Review.final.mp4)"])
        compare(ctrl.callsOf("setVideoPlayingState"), ["setVideoPlayingState(501)"])
        compare(app.sharingVideoName, "Quarterly Review.final")
        clientInfo.setSharingType(405)
        var bar = mini().seekBar
        verify(bar.visible)
        compare(bar.duration, 200)
        clientInfo.setVideoProgress(61)
        compare(findChild(bar, "positionText").text, "1:01")
        compare(findChild(bar, "durationText").text, "3:20")
        compare(findChild(bar, "playedLine").width, bar.width * 61 / 200)
        // Dragging the handle to the middle seeks to half the duration.
        mousePress(bar, bar.width / 2, 5)
        mouseRelease(bar, bar.width / 2, 5)
        compare(ctrl.callsOf("seekDlnaVideo"), ["seekDlnaVideo(" + Math.round((bar.width / 2) * 200 / bar.width) + ")"])
        verify(!app.devicePanel.loading)
        // The receiver line shows the video's name while it is shared.
        compare(app.controlPanel.receiverText.text, "Quarterly Review.final")
        compare(findChild(app.controlPanel, "stateText").text, "Video Streaming")
    }

    function test_video_with_no_duration_changes_nothing() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        ctrl.setAnswer("setDlnaVideo", 0)
        createApp()
        mini().shareVideo("file:///v/clip.mp4")
        compare(ctrl.countOf("setVideoPlayingState"), 0)
        compare(app.sharingVideoName, "")
        compare(mini().seekBar.duration, 0)
    }

    // --- Stream buttons ---------------------------------------------------------------------------

    function test_start_data() {
        return [
            { tag: "one receiver", receivers: 1, mute: false, uoip: undefined, token: false, audio: 1, uoipCalls: [] },
            { tag: "muted", receivers: 1, mute: true, uoip: undefined, token: false, audio: 0, uoipCalls: [] },
            { tag: "two with USB over IP", receivers: 2, mute: false, uoip: true, token: false, audio: 1,
              uoipCalls: ["setUoIP(true,10.0.0.2)"] },
            { tag: "token launch", receivers: 2, mute: false, uoip: true, token: true, audio: 1, uoipCalls: [] }
        ]
    }
    function test_start(data) {
        var settings = {}
        if (data.uoip !== undefined)
            settings["ENABLE_UOIP"] = data.uoip
        if (data.mute)
            settings["ENABLE_AUDIO_MIRRORING"] = false
        ctrl.setSettings(settings)
        ctrl.setAnswer("isToken", data.token)
        ctrl.addConnected("Room", "10.0.0.2", trux)
        if (data.receivers > 1)
            ctrl.addConnected("Other", "10.0.0.3", trux)
        createApp()
        ctrl.clearCalls()
        mouseClick(mini().playButton)
        var starts = ["startMirroring(10.0.0.2)"]
        if (data.receivers > 1)
            starts.push("startMirroring(10.0.0.3)")
        compare(ctrl.callsOf("startMirroring"), starts)
        compare(ctrl.countOf("switchAudioProjection"), data.audio)
        compare(ctrl.callsOf("setUoIP"), data.uoipCalls)
    }

    function test_stop_data() {
        return [
            { tag: "USB over IP on", uoip: true, token: false, calls: ["setUoIP(false,10.0.0.2)", "setUoIP(false,10.0.0.3)"] },
            { tag: "USB over IP unset", uoip: undefined, token: false, calls: [] },
            { tag: "token launch", uoip: true, token: true, calls: [] }
        ]
    }
    function test_stop(data) {
        if (data.uoip !== undefined)
            ctrl.setSettings({ "ENABLE_UOIP": data.uoip })
        ctrl.setAnswer("isToken", data.token)
        ctrl.addConnected("Room", "10.0.0.2", trux)
        ctrl.addConnected("Other", "10.0.0.3", trux)
        createApp()
        clientInfo.setSharingType(402)
        ctrl.clearCalls()
        verify(mini().stopButton.visible)
        mouseClick(mini().stopButton)
        compare(ctrl.callsOf("stopMirroring"), ["stopMirroring(10.0.0.2)", "stopMirroring(10.0.0.3)"])
        compare(ctrl.callsOf("setUoIP"), data.calls)
    }

    function test_buttons_follow_the_stream_state() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        var panel = mini()
        var centre = panel.width / 2
        verify(panel.playButton.visible && panel.playButton.enabled)
        verify(!panel.pauseButton.visible && !panel.stopButton.visible)
        compare(panel.playButton.x, centre - 20)
        clientInfo.setSharingType(402)
        verify(!panel.playButton.visible)
        verify(panel.pauseButton.visible && panel.stopButton.visible)
        compare(panel.pauseButton.x, centre - 42)
        compare(panel.stopButton.x, centre + 2)
        compare(findChild(app.controlPanel, "stateText").text, "Screen Mirroring")
        mouseClick(panel.pauseButton)
        compare(ctrl.callsOf("pauseMirroring"), ["pauseMirroring(10.0.0.2)"])
        clientInfo.setStreamState(502)
        compare(findChild(app.controlPanel, "stateText").text, "Paused")
        verify(panel.playButton.visible)
        compare(panel.playButton.x, centre - 42)
        mouseClick(panel.playButton)
        compare(ctrl.callsOf("resumeMirroring"), ["resumeMirroring(10.0.0.2)"])
        clientInfo.setStreamState(503)
        compare(findChild(app.controlPanel, "stateText").text, "Ready")
    }

    function test_play_is_disabled_without_a_receiver() {
        createApp()
        verify(!mini().playButton.enabled)
        compare(findChild(mini().playButton, "buttonImage").source.toString(),
                "qrc:/desktop/images/MainPanel/btn_play-disable.png")
    }

    function test_hot_keys_drive_the_stream() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        ctrl.clearCalls()
        ctrl.hotkeyStartMirroring()
        compare(ctrl.countOf("startMirroring"), 1)
        clientInfo.setSharingType(402)
        ctrl.hotkeyStartMirroring()
        compare(ctrl.countOf("pauseMirroring"), 1)
        ctrl.hotkeyPauseMirroring()
        compare(ctrl.countOf("pauseMirroring"), 2)
        ctrl.hotkeyStopMirroring()
        compare(ctrl.countOf("stopMirroring"), 1)
    }

    function test_video_buttons_drive_the_renderer() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        clientInfo.setSharingType(405)
        ctrl.clearCalls()
        mouseClick(mini().pauseButton)
        mouseClick(mini().stopButton)
        compare(ctrl.callsOf("setVideoPlayingState"), ["setVideoPlayingState(502)", "setVideoPlayingState(503)"])
        compare(ctrl.countOf("pauseMirroring") + ctrl.countOf("stopMirroring"), 0)
    }

    // --- Sound ------------------------------------------------------------------------------------

    function test_mute_button_data() {
        return [
            { tag: "sound on", setting: undefined, device: true, image: "btn_mute", tip: "Mute", after: true, call: "setAudioProjecton(false)" },
            { tag: "sound off", setting: false, device: true, image: "btn_unmute", tip: "Unmute", after: false, call: "setAudioProjecton(true)" },
            { tag: "no audio device", setting: undefined, device: false, image: "btn_unmute", tip: "Mute", after: false, call: "" }
        ]
    }
    function test_mute_button(data) {
        if (data.setting !== undefined)
            ctrl.setSettings({ "ENABLE_AUDIO_MIRRORING": data.setting })
        ctrl.setAnswer("isSwitchAudioDevice", data.device)
        createApp()
        var button = mini().muteButton
        compare(button.btnImgSrc, "MainPanel/Screen/" + data.image)
        compare(button.btnTips, data.tip)
        ctrl.clearCalls()
        ctrl.muteAudio()
        compare(mini().isMute, data.after)
        compare(ctrl.callsOf("setAudioProjecton"), data.call === "" ? [] : [data.call])
        compare(app.warningWindow ? app.warningWindow.warningCode : 0, data.device ? 0 : -302)
    }

    // --- Layouts ----------------------------------------------------------------------------------

    function test_layout_menu_data() {
        return [
            { tag: "first generation", lmc1: true, rows: [1, 2, 3, 4, 512], choose: 3 },
            { tag: "other generations", lmc1: false, rows: [128, 512], choose: 512 }
        ]
    }
    function test_layout_menu(data) {
        ctrl.setAnswer("isConnectWithLMCv1", data.lmc1)
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        mini().showLayoutSettingWindow()
        var menu = mini().layoutSettingWindow
        verify(menu)
        var values = []
        for (var i = 0; i < menu.rows.count; ++i)
            values.push(menu.rows.get(i).value)
        compare(values, data.rows)
        compare(menu.width, 200)
        compare(menu.x, app.x - 2)
        compare(menu.y, app.y + app.controlPanel.height - 15)
        menu.choose(data.choose)
        compare(clientInfo.layoutType, data.choose)
        compare(ctrl.callsOf("setLayoutType"), ["setLayoutType(" + data.choose + ")"])
        tryCompare(mini(), "layoutSettingWindow", null)
    }

    function test_layout_button_forms_data() {
        return [
            { tag: "automatic", lmc1: false, layout: 128, image: "btn_layoutctr", tip: "Full Screen", focused: false },
            { tag: "automatic, full screen", lmc1: false, layout: 512, image: "btn_layoutctr", tip: "Auto Layout", focused: true },
            { tag: "quarter, top right", lmc1: true, layout: 2, image: "btn_split_tr", tip: "", focused: false },
            { tag: "quarter, full", lmc1: true, layout: 512, image: "btn_split_full", tip: "", focused: false }
        ]
    }
    function test_layout_button_forms(data) {
        ctrl.setAnswer("isConnectWithLMCv1", data.lmc1)
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        clientInfo.setLayoutType(data.layout)
        app.devicePanel.hidePanel()
        tryCompare(mini(), "state", "proj", 5000)
        var button = mini().layoutButton
        tryVerify(function() { return button.visible }, 3000)
        compare(button.btnImgSrc, "MainPanel/Screen/" + data.image)
        compare(button.btnTips, data.tip)
        compare(button.isFocused, data.focused)
    }

    // --- Panel states -------------------------------------------------------------------------------

    function test_mini_panel_and_back() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        app.controlPanel.minimizePanel()
        compare(app.devicePanel.state, "hide")
        tryCompare(app.controlPanel, "state", "mini", 5000)
        tryCompare(app, "height", 60, 5000)
        verify(findChild(app.controlPanel, "miniTitleBar").visible)
        findChild(app.controlPanel, "miniMaximizeButton").clicked()
        compare(app.controlPanel.state, "normal")
        tryCompare(app.controlPanel, "infoPanelHeight", 110, 5000)
        compare(app.height, 170)
    }

    function test_expand_button_toggles_the_device_list() {
        ctrl.discover("Room", "10.0.0.2", 1)
        createApp()
        app.devicePanel.setSearchBarVisible(true)
        var expand = mini().expandButton
        compare(expand.btnTips, "Collapse device list")
        expand.clicked()
        compare(app.devicePanel.state, "hide")
        verify(!app.devicePanel.searchBarVisible)
        tryCompare(app, "height", 170, 5000)
        compare(expand.btnTips, "Expand device list")
        expand.clicked()
        compare(app.devicePanel.state, "show")
        compare(mini().state, "main")
    }

    function test_menu_in_token_mode_data() {
        return [{ tag: "normal", token: false }, { tag: "token", token: true }]
    }
    function test_menu_in_token_mode(data) {
        ctrl.setAnswer("isToken", data.token)
        createApp()
        var menu = app.controlPanel.openMenu()
        verify(menu)
        tryCompare(menu, "visible", true)
        compare(findChild(menu, "menuCheckForUpdates").visible, !data.token)
        compare(findChild(menu, "menuMagnify").visible, !data.token)
        verify(findChild(menu, "menuPreferences").visible)
        verify(!findChild(menu, "menuDisconnect").enabled)
        menu.dismiss()
        tryCompare(app.controlPanel, "menu", null)
    }

    // The menu is a window of its own under the settings button, whole on
    // the screen also while the main window is folded; its entries line up.
    function test_menu_is_a_window_under_the_button() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        var button = findChild(app, "preferencesButton")
        var menu = app.controlPanel.openMenu()
        verify(menu)
        var corner = button.mapToGlobal(0, button.height + 2)
        compare(menu.x, Math.round(corner.x))
        compare(menu.y, Math.round(corner.y))
        verify(findChild(menu, "menuDisconnect").enabled)
        var lefts = []
        var names = ["menuPreferences", "menuCheckForUpdates", "menuMagnify", "menuDisconnect", "menuAbout", "menuQuit"]
        for (var i = 0; i < names.length; ++i) {
            var text = findChild(findChild(menu, names[i]), "entryText")
            lefts.push(text.mapToItem(null, 0, 0).x)
        }
        compare(lefts, [lefts[0], lefts[0], lefts[0], lefts[0], lefts[0], lefts[0]])
        // Magnify is checkable and keeps its state for the next opening.
        findChild(menu, "menuMagnify").triggered()
        verify(app.controlPanel.magnifyChecked)
        menu.dismiss()
        tryCompare(app.controlPanel, "menu", null)
        // A second click on the button closes an open menu.
        menu = app.controlPanel.openMenu()
        verify(findChild(menu, "menuMagnify").checked)
        compare(app.controlPanel.openMenu(), null)
        tryCompare(app.controlPanel, "menu", null)
    }

    function test_check_for_updates_from_the_menu() {
        createApp()
        var menu = app.controlPanel.openMenu()
        findChild(menu, "menuCheckForUpdates").triggered()
        compare(app.warningWindow.warningCode, -206)
        verify(app.isManualCheckSoftwareUpdate)
        compare(ctrl.countOf("getUpdateInfo"), 1)
        compare(ctrl.countOf("checkForUpdate"), 1)
    }

    function test_moderation_button_data() {
        return [
            { tag: "held by another", others: true, warning: -104, login: false },
            { tag: "free", others: false, warning: 0, login: true }
        ]
    }
    function test_moderation_button(data) {
        ctrl.setAnswer("isModertaingByOthers", data.others)
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        var button = app.controlPanel.moderationButton
        verify(button.visible)
        button.clicked()
        compare(app.warningWindow ? app.warningWindow.warningCode : 0, data.warning)
        compare(app.moderationLogin !== null, data.login)
        if (data.login) {
            verify(app.devicePanel.loading)
            compare(app.moderatingReceiver.ip, "10.0.0.2")
            app.moderationLogin.dismiss()
            tryCompare(app.devicePanel, "loading", false)
        }
    }

    // --- Common controls ----------------------------------------------------------------------------

    function test_image_button_states() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        var button = mini().stopButton
        var image = findChild(button, "buttonImage")
        compare(image.source.toString(), "qrc:/desktop/images/MainPanel/btn_stop.png")
        compare(button.width, 40)
        compare(button.height, 40)
        button.isFocused = true
        compare(image.source.toString(), "qrc:/desktop/images/MainPanel/btn_stop-press.png")
        button.isFocused = false
        button.enabled = false
        compare(image.source.toString(), "qrc:/desktop/images/MainPanel/btn_stop-disable.png")
        // The find button looks pressed while the search bar shows.
        ctrl.discover("Lab", "10.0.0.5", 1)
        app.devicePanel.setSearchBarVisible(true)
        compare(findChild(findChild(mini(), "findButton"), "buttonImage").source.toString(),
                "qrc:/desktop/images/MainPanel/Search/nav_btn_find-press.png")
    }

    // A tool tip shows under the pointer where it is on the button that
    // asked for it, also when the pointer came onto that button in one jump
    // (no move inside it): never where it last moved on another button.
    function test_tool_tip_follows_the_pointer_onto_another_button() {
        // On an X server the real pointer's own crossings reach the window
        // too; there the layout test moves the real pointer.
        if (Qt.platform.pluginName !== "offscreen")
            skip("synthetic pointer moves only where no real pointer is")
        createApp()
        var refresh = findChild(app, "refreshButton")
        var find = findChild(app, "findButton")
        verify(refresh && find)
        mouseMove(refresh, 4, 4)
        mouseMove(refresh, 6, 6)
        mouseMove(find, 10, 12)
        var tip = findChild(app, "tipWindow")
        verify(tip)
        tryVerify(function() { return tip.visible }, 3000)
        compare(tip.text, "Find in list")
        var pointer = find.mapToGlobal(10, 12)
        compare(tip.x, Math.round(pointer.x - tip.width / 2))
        compare(tip.y, Math.round(pointer.y + 15))
    }
}
