import QtQuick 2.15
import QtTest 1.15

// The main window's device panel: list order, search, auto-completion,
// typed logins, login outcomes and the connection state.
TestCase {
    id: testCase
    name: "DevicePanel"
    when: windowShown

    property var app: null
    readonly property int trux: 5

    function createApp() {
        app = Qt.createComponent("qrc:/desktop/qml/main.qml").createObject(null)
        verify(app, "main window")
        // XmlListModel.Ready; the list loads on a thread of its own, which a
        // busy machine may leave waiting for seconds.
        tryCompare(app.devicePanel.favoriteListModel, "status", 1, 30000)
        return app
    }
    function init() {
        ctrl.reset()
    }
    function cleanup() {
        if (app) {
            if (app.warningWindow)
                app.warningWindow.destroy()
            if (app.devicePanel.autoCompletionWindow)
                app.devicePanel.autoCompletionWindow.destroy()
            app.destroy()
        }
        app = null
        wait(0)
    }

    function rows(model) {
        var result = []
        for (var i = 0; i < model.count; ++i) {
            var row = model.get(i)
            result.push(row.name + (row.connected ? "*" : "") + (row.discovered ? "" : "?"))
        }
        return result
    }
    function row(name) {
        // Delegates of an earlier fill of the list are deleted on the next
        // turn of the event loop; let that happen before looking.
        wait(50)
        var found = null
        tryVerify(function() {
            found = findChild(app.devicePanel.deviceList, "deviceRow_" + name)
                    || findChild(app.devicePanel.favoriteList, "deviceRow_" + name)
            return found !== null
        }, 5000, "row " + name)
        return found
    }

    // --- Order ----------------------------------------------------------------------------------

    function test_list_order() {
        ctrl.setFavorites([{ "name": "Zeta Fav", "ip": "10.0.0.50" }, { "name": "Board Room", "ip": "10.0.0.20" }])
        ctrl.discover("Board Room", "10.0.0.20", 7)
        ctrl.discover("beta", "10.0.0.3", 9)
        ctrl.discover("Alpha", "10.0.0.1", 1)
        ctrl.discover("Gamma", "10.0.0.7", 3)
        ctrl.addConnected("Gamma", "10.0.0.7", 3)
        createApp()
        // Connected first, then the favourites (grey while undiscovered), then
        // the other discovered receivers by name (upper case first).
        compare(rows(app.devicePanel.deviceList.visibleModel), ["Gamma*", "Board Room", "Zeta Fav?", "Alpha", "beta"])
        compare(rows(app.devicePanel.favoriteList.fullModel), ["Board Room", "Zeta Fav?"])
        // The favourite that discovery knows keeps its kind; the other is a generic receiver.
        compare(app.devicePanel.favoriteList.fullModel.get(0).type, 7)
        compare(app.devicePanel.favoriteList.fullModel.get(1).type, trux)
        // The grey name.
        compare(findChild(row("Zeta Fav"), "nameText").color, app.lightGray3)
        compare(findChild(row("Alpha"), "nameText").color, app.mediumGary)
    }

    function test_new_receivers_and_connections_reorder_the_list() {
        createApp()
        compare(rows(app.devicePanel.deviceList.visibleModel), [])
        compare(findChild(app.devicePanel.deviceList, "emptyText").text,
                "No compatible receiver found.\nPlease check your network connection and try again.")
        compare(findChild(app.devicePanel.favoriteList, "emptyText").text, "Favorites is empty.\nAdd receiver to favorites.")
        ctrl.discover("Mike", "10.0.0.4", 1)
        ctrl.discover("Lima", "10.0.0.5", 1)
        compare(rows(app.devicePanel.deviceList.visibleModel), ["Lima", "Mike"])
        ctrl.addConnected("Mike", "10.0.0.4", 1)
        compare(rows(app.devicePanel.deviceList.visibleModel), ["Mike*", "Lima"])
    }

    function test_sorting_many_rows() {
        var names = []
        for (var i = 0; i < 60; ++i) {
            var name = "R" + ((i * 37) % 60 + 100)
            names.push(name)
            ctrl.discover(name, "10.1.0." + i, 1)
        }
        createApp()
        names.sort()
        compare(rows(app.devicePanel.deviceList.visibleModel), names)
    }

    // --- Search ----------------------------------------------------------------------------------

    function test_search_data() {
        return [
            { tag: "ab", keyword: "ab", found: ["ABC", "Lab 2"] },
            { tag: "upper case", keyword: "AB", found: ["ABC", "Lab 2"] },
            { tag: "dash", keyword: "-", found: ["A-B"] },
            { tag: "nothing", keyword: "xyz", found: [] },
            { tag: "blank shows all", keyword: "   ", found: ["A-B", "ABC", "Lab 2", "Other"] }
        ]
    }
    function test_search(data) {
        ctrl.discover("Lab 2", "10.0.0.1", 1)
        ctrl.discover("ABC", "10.0.0.2", 1)
        ctrl.discover("A-B", "10.0.0.3", 1)
        ctrl.discover("Other", "10.0.0.4", 1)
        createApp()
        var panel = app.devicePanel
        panel.setSearchBarVisible(true)
        verify(panel.searchBarVisible)
        panel.searchField.text = data.keyword
        var view = panel.deviceList.view
        compare(rows(view.model), data.found)
        compare(panel.isSearchingMode(), data.keyword.trim() !== "")
        if (data.found.length === 0)
            compare(findChild(panel.deviceList, "emptyText").text, "No results found.\nPlease try another search.")
        if (data.tag === "ab") {
            compare(findChild(row("Lab 2"), "nameText").text,
                    "<font color=\"#333333\">L</font><font color=\"#0095ff\">ab</font><font color=\"#333333\"> 2</font>")
            compare(findChild(row("ABC"), "nameText").text,
                    "<font color=\"#333333\"></font><font color=\"#0095ff\">AB</font><font color=\"#333333\">C</font>")
        }
        panel.clearSearch()
        compare(rows(view.model).length, 4)
    }

    function test_search_bar_refused_on_an_empty_page() {
        createApp()
        app.devicePanel.setSearchBarVisible(true)
        verify(!app.devicePanel.searchBarVisible)
        ctrl.discover("Lab 2", "10.0.0.1", 1)
        app.devicePanel.setSearchBarVisible(true)
        verify(app.devicePanel.searchBarVisible)
    }

    function test_search_escapes_names() {
        ctrl.discover("<b>R&D</b>", "10.0.0.1", 1)
        createApp()
        app.devicePanel.setSearchBarVisible(true)
        app.devicePanel.searchField.text = "r&d"
        compare(findChild(row("<b>R&D</b>"), "nameText").text,
                "<font color=\"#333333\">&lt;b&gt;</font><font color=\"#0095ff\">R&amp;D</font><font color=\"#333333\">&lt;/b&gt;</font>")
    }

    // --- Auto-completion ---------------------------------------------------------------------------

    function activateField() {
        app.requestActivate()
        tryVerify(function() { return app.active }, 5000)
        app.devicePanel.manualInputActive = true
        app.devicePanel.inputField.forceActiveFocus()
        var completion = app.devicePanel.autoCompletionWindow
        verify(completion, "auto-completion window made on focus")
        tryCompare(completion.historyModel, "status", 1, 30000)
        return completion
    }

    function test_completion_takes_the_first_match() {
        ctrl.setHistory(["meeting-1", "Media", "lobby"])
        createApp()
        var completion = activateField()
        var field = app.devicePanel.inputField
        keyClick("m")
        keyClick("e")
        tryCompare(field, "text", "Media")
        compare(field.selectedText, "dia")
        compare(field.selectionStart, 2)
        compare(completion.matches.count, 2)
        compare(completion.matches.get(0).name, "Media")
        compare(completion.matches.get(1).name, "meeting-1")
        verify(completion.visible)
        compare(completion.currentIndex, 0)
        // Down puts the next match into the field, all selected.
        keyClick(Qt.Key_Down)
        compare(field.text, "meeting-1")
        compare(field.selectedText, "meeting-1")
        keyClick(Qt.Key_Up)
        compare(field.text, "Media")
        // Escape hides the list.
        keyClick(Qt.Key_Escape)
        verify(!completion.visible)
    }

    function test_deleting_only_filters() {
        ctrl.setHistory(["lobby", "lounge"])
        createApp()
        var completion = activateField()
        var field = app.devicePanel.inputField
        keyClick("l")
        keyClick("o")
        tryCompare(field, "text", "lobby")
        keyClick(Qt.Key_Backspace)  // removes the selected completion
        compare(field.text, "lo")
        compare(completion.matches.count, 2)
        wait(100)
        compare(field.text, "lo")
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        compare(field.text, "")
        compare(completion.matches.count, 0)
        verify(!completion.visible)
    }

    function test_no_match_empties_the_list() {
        ctrl.setHistory(["lobby"])
        createApp()
        var completion = activateField()
        keyClick("x")
        compare(completion.matches.count, 0)
        verify(!completion.visible)
        compare(app.devicePanel.inputField.text, "x")
    }

    function test_a_successful_typed_login_enters_the_history() {
        createApp()
        activateField()
        keyClick("1")
        keyClick("0")
        keyClick(".")
        keyClick("9")
        keyClick(Qt.Key_Return)
        compare(ctrl.callsOf("login"), ["login(10.9)"])
        compare(app.devicePanel.inputFieldStr, "10.9")
        compare(app.devicePanel.inputField.text, "")
        ctrl.addConnected("Nine", "10.9", 5)
        ctrl.loginSuccess("10.9", "Nine")
        compare(ctrl.history(), ["10.9"])
    }

    // --- Typed logins ----------------------------------------------------------------------------

    function typed(text) {
        app.devicePanel.inputField.text = text
        app.devicePanel.manualLogin()
    }

    function test_typed_login_data() {
        return [
            { tag: "nothing connected", connected: [], text: " 10.0.0.9 ", login: true, warning: 0 },
            { tag: "blank", connected: [], text: "   ", login: false, warning: 0 },
            { tag: "address already connected", connected: [["Room", "10.0.0.2"]], text: "10.0.0.2", login: false, warning: -105 },
            { tag: "name already connected", connected: [["Room", "10.0.0.2"]], text: "Room", login: false, warning: -105 },
            { tag: "name connected elsewhere", connected: [["Room", "10.0.0.2"]], text: "Room", ipByName: "10.0.0.99", login: false, warning: -106 },
            { tag: "second receiver", connected: [["Room", "10.0.0.2"]], text: "10.0.0.9", login: false, warning: -802 },
            { tag: "second without one-to-many", connected: [["Room", "10.0.0.2"]], text: "10.0.0.9", noOneToMany: "10.0.0.9", login: false, warning: -801 },
            { tag: "third receiver", connected: [["A", "10.0.0.2"], ["B", "10.0.0.3"]], text: "10.0.0.9", login: false, warning: -802 },
            { tag: "fifth receiver", connected: [["A", "10.0.0.2"], ["B", "10.0.0.3"], ["C", "10.0.0.4"], ["D", "10.0.0.5"]], text: "10.0.0.9", login: false, warning: -807 },
            { tag: "while moderating", connected: [["Room", "10.0.0.2"]], moderating: true, text: "10.0.0.9", login: false, warning: -804 },
            { tag: "while streaming video", connected: [["Room", "10.0.0.2"]], video: true, text: "10.0.0.9", login: false, warning: -805 },
            { tag: "moderating and streaming", connected: [["Room", "10.0.0.2"]], moderating: true, video: true, text: "10.0.0.9", login: false, warning: -806 }
        ]
    }
    function test_typed_login(data) {
        for (var i = 0; i < data.connected.length; ++i)
            ctrl.addConnected(data.connected[i][0], data.connected[i][1], trux)
        if (data.ipByName)
            ctrl.setAnswer("getIPbyName", data.ipByName)
        if (data.noOneToMany)
            ctrl.setAnswer("isOneToManySupported:" + data.noOneToMany, false)
        createApp()
        app.isModerating = data.moderating === true
        if (data.video)
            clientInfo.setSharingType(405)
        ctrl.clearCalls()
        typed(data.text)
        compare(ctrl.countOf("login"), data.login ? 1 : 0)
        if (data.login) {
            compare(ctrl.callsOf("login")[0], "login(" + data.text.trim() + ")")
            verify(app.devicePanel.loading)
        }
        compare(app.warningWindow ? app.warningWindow.warningCode : 0, data.warning)
        compare(app.devicePanel.inputField.text, "")
    }

    // --- Login outcomes --------------------------------------------------------------------------

    function test_login_success_switches_the_sound_data() {
        return [{ tag: "unset", setting: undefined, switched: true },
                { tag: "on", setting: true, switched: true },
                { tag: "off", setting: false, switched: false }]
    }
    function test_login_success_switches_the_sound(data) {
        if (data.setting !== undefined)
            ctrl.setSettings({ "ENABLE_AUDIO_MIRRORING": data.setting })
        createApp()
        app.showLoadingAnimation(true)
        ctrl.addConnected("Room", "10.0.0.2", trux)
        ctrl.loginSuccess("10.0.0.2", "Room")
        compare(ctrl.countOf("switchAudioProjection"), data.switched ? 1 : 0)
        verify(!app.devicePanel.loading)
        verify(app.isConnecting)
        compare(ctrl.countOf("startMirroring"), 0)
    }

    function test_login_code_dialog() {
        createApp()
        app.loginTarget = "10.0.0.2"
        app.isSwitchMirroring = true
        app.showLoadingAnimation(true)
        ctrl.lackCode("10.0.0.2", "Room 5", false)
        var dialog = app.devicePanel.passcodeDialog
        verify(dialog.visible)
        verify(!app.devicePanel.loading)
        compare(findChild(dialog, "passcodeHint").text, "Please enter the code displayed on \nRoom 5")
        verify(!app.devicePanel.swipeView.enabled)
        ctrl.loginFail("10.0.0.2")
        compare(findChild(dialog, "passcodeHint").text, "Incorrect code, please try again.")
        dialog.cancel()
        verify(!dialog.visible)
        verify(!app.isSwitchMirroring)
        compare(ctrl.callsOf("disconnectByIP"), ["disconnectByIP(10.0.0.2)"])
    }

    function test_room_presence_dialog() {
        createApp()
        ctrl.roomviaDevice("Huddle 3", "10.0.0.33")
        var dialog = app.devicePanel.roomviaDialog
        verify(dialog.visible)
        compare(findChild(dialog, "roomviaName").text, "Huddle 3")
        dialog.connectButton.clicked()
        compare(ctrl.callsOf("login"), ["login(10.0.0.33)"])
        verify(!dialog.visible)
    }

    function test_notification_hides_the_busy_overlay() {
        createApp()
        app.showLoadingAnimation(true)
        verify(!app.devicePanel.enabled)
        ctrl.notifyEvent(-106, "")
        verify(!app.devicePanel.loading)
        verify(app.devicePanel.enabled)
        compare(app.warningWindow.warningCode, -106)
    }

    // --- Connection state -----------------------------------------------------------------------------

    function test_connection_state_data() {
        return [
            { tag: "one second generation", receivers: [["Room", "10.0.0.2"]], v1: [], split: ["10.0.0.2"],
              name: "Room", lmc1: false, lmc2: true, split4: true, moderation: true, oneToMany: true },
            { tag: "one first generation", receivers: [["Old", "10.0.0.3"]], v1: ["10.0.0.3"], split: ["10.0.0.3"],
              name: "Old", lmc1: true, lmc2: false, split4: true, moderation: true, oneToMany: true },
            { tag: "mixed", receivers: [["Room", "10.0.0.2"], ["Old", "10.0.0.3"]], v1: ["10.0.0.3"], split: ["10.0.0.3"],
              name: "Multiple", lmc1: false, lmc2: true, split4: false, moderation: false, oneToMany: true }
        ]
    }
    function test_connection_state(data) {
        ctrl.setAnswer("isConnectWithLMCv1", false)
        ctrl.setAnswer("isConnectWithLMCv2", true)
        ctrl.setAnswer("is4to1SplitSupported", false)
        for (var i = 0; i < data.v1.length; ++i) {
            ctrl.setAnswer("isConnectWithLMCv1:" + data.v1[i], true)
            ctrl.setAnswer("isConnectWithLMCv2:" + data.v1[i], false)
        }
        for (i = 0; i < data.split.length; ++i)
            ctrl.setAnswer("is4to1SplitSupported:" + data.split[i], true)
        createApp()
        for (i = 0; i < data.receivers.length; ++i)
            ctrl.addConnected(data.receivers[i][0], data.receivers[i][1], trux)
        verify(app.isConnecting)
        compare(app.currentReceiverName, data.name)
        compare(app.isLMCv1, data.lmc1)
        compare(app.isLMCv2, data.lmc2)
        compare(app.is4To1Split, data.split4)
        compare(app.isModerationSupported, data.moderation)
        compare(app.isOneToManySupported, data.oneToMany)
        ctrl.logoutAll()
        verify(!app.isConnecting)
        compare(app.controlPanel.state, "normal")
        compare(app.devicePanel.state, "show")
    }

    // --- Rows -----------------------------------------------------------------------------------

    function test_disconnect_from_the_list_data() {
        return [
            { tag: "sound receiver, another left", first: "Room", audio: true, offered: true },
            { tag: "sound receiver, setting unset", first: "Room", audio: undefined, offered: false },
            { tag: "other receiver", first: "Other", audio: true, offered: false }
        ]
    }
    function test_disconnect_from_the_list(data) {
        if (data.audio !== undefined)
            ctrl.setSettings({ "ENABLE_AUDIO_MIRRORING": data.audio })
        if (data.first === "Room") {
            ctrl.addConnected("Room", "10.0.0.2", trux)
            ctrl.addConnected("Other", "10.0.0.3", trux)
        } else {
            ctrl.addConnected("Other", "10.0.0.3", trux)
            ctrl.addConnected("Room", "10.0.0.2", trux)
        }
        createApp()
        ctrl.clearCalls()
        row("Room").disconnect()
        compare(ctrl.callsOf("logout"), ["logout(10.0.0.2)"])
        compare(ctrl.callsOf("setDisconnectAudioDeviceName"), data.first === "Room" ? ["setDisconnectAudioDeviceName(Room)"] : [])
        compare(app.warningWindow ? app.warningWindow.warningCode : 0, data.offered ? -808 : 0)
    }

    function test_favorite_button_adds_and_removes() {
        ctrl.discover("Room", "10.0.0.2", 1)
        createApp()
        var room = row("Room")
        verify(!room.favorite)
        room.toggleFavorite()
        compare(ctrl.callsOf("addFavoriteDevice"), ["addFavoriteDevice(Room,10.0.0.2)"])
        tryCompare(app.devicePanel.favoriteList.fullModel, "count", 1)
        row("Room").toggleFavorite()
        compare(ctrl.callsOf("removeFavoriteDevice"), ["removeFavoriteDevice(Room,10.0.0.2)"])
        tryCompare(app.devicePanel.favoriteList.fullModel, "count", 0)
    }

    function test_double_click_shows_device_info() {
        ctrl.discover("Room", "10.0.0.2", 1)
        createApp()
        mouseDoubleClickSequence(row("Room"), 150, 30)
        compare(ctrl.callsOf("showDeviceInfo"), ["showDeviceInfo(10.0.0.2)"])
    }

    function test_administration_page_only_for_ipv4_literals_data() {
        return [
            { tag: "address", text: "192.168.1.20", ok: true },
            { tag: "zeros", text: "0.0.0.0", ok: true },
            { tag: "too large", text: "256.1.1.1", ok: false },
            { tag: "leading zero", text: "01.2.3.4", ok: false },
            { tag: "host", text: "evil.example", ok: false },
            { tag: "path", text: "1.2.3.4/x", ok: false },
            { tag: "credentials", text: "a@1.2.3.4", ok: false },
            { tag: "port", text: "1.2.3.4:80", ok: false },
            { tag: "IPv6", text: "::1", ok: false },
            { tag: "three parts", text: "1.2.3", ok: false }
        ]
    }
    function test_administration_page_only_for_ipv4_literals(data) {
        ctrl.discover("Room", "10.0.0.2", 1)
        createApp()
        compare(row("Room").isIPv4Literal(data.text), data.ok)
    }

    // --- Idle ---------------------------------------------------------------------------------------

    function test_idle_collapses_then_shrinks() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        app.requestActivate()
        tryVerify(function() { return app.active }, 5000)
        app.onAppIdled()
        compare(app.devicePanel.state, "hide")
        tryVerify(function() { return app.devicePanel.hideDone }, 5000)
        compare(app.controlPanel.miniPanel.state, "proj")
        app.onAppIdled()
        compare(app.controlPanel.state, "mini")
        tryCompare(app, "height", 60, 5000)
    }

    function test_idle_does_nothing_when_not_connected() {
        createApp()
        app.onAppIdled()
        compare(app.devicePanel.state, "show")
        compare(app.controlPanel.state, "normal")
    }

    // An open menu keeps the window as it is: folding it would leave the
    // menu over a window that changed under it.
    function test_idle_waits_while_a_menu_is_open() {
        ctrl.addConnected("Room", "10.0.0.2", trux)
        createApp()
        app.requestActivate()
        tryVerify(function() { return app.active }, 5000)
        var menu = app.controlPanel.openMenu()
        verify(menu)
        app.onAppIdled()
        compare(app.devicePanel.state, "show")
        menu.dismiss()
        tryCompare(app.controlPanel, "menu", null)
        // (A window manager gives the focus back; here the test does.)
        app.requestActivate()
        tryVerify(function() { return app.active }, 5000)
        app.onAppIdled()
        compare(app.devicePanel.state, "hide")
    }

    // After a typed address could not be reached, it is back in the field
    // (focused and selected) once the warning is closed; a failure of a
    // receiver picked from the list leaves the field alone.
    function test_a_typed_address_comes_back_after_a_failure_data() {
        return [
            { tag: "cannot connect", code: -106, typed: true, back: true },
            { tag: "cannot find", code: -102, typed: true, back: true },
            { tag: "picked from the list", code: -106, typed: false, back: false },
            { tag: "another warning", code: -105, typed: true, back: false }
        ]
    }
    function test_a_typed_address_comes_back_after_a_failure(data) {
        createApp()
        if (data.typed) {
            typed("10.0.0.77")
        } else {
            app.loginTarget = "10.0.0.78"
            app.loginDevice()
        }
        compare(app.devicePanel.inputField.text, "")
        ctrl.notifyEvent(data.code, "")
        verify(app.warningWindow)
        tryVerify(function() { return app.warningWindow.active }, 5000)
        app.warningWindow.rightButton.clicked()
        app.requestActivate()
        if (data.back) {
            // (That it shows, focused, under a window manager is the layout
            // test's to see: focus here follows the offscreen platform.)
            tryCompare(app.devicePanel.inputField, "text", "10.0.0.77")
        } else {
            wait(50)
            compare(app.devicePanel.inputField.text, "")
        }
    }

    // The busy indicator and the dialogs are never drawn over the text of
    // an empty list: the text goes while they show.
    function test_empty_text_goes_under_the_busy_indicator_and_dialogs() {
        createApp()
        var empty = findChild(app.devicePanel.deviceList, "emptyText")
        verify(empty.visible)
        app.showLoadingAnimation(true)
        verify(!empty.visible)
        app.showLoadingAnimation(false)
        verify(empty.visible)
        app.devicePanel.showPasscodeDialog(true)
        verify(!empty.visible)
    }
}
