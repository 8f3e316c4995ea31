import QtQuick 2.15
import QtTest 1.15
import QtQuick.Controls 2.15

// The settings window: each page reads its settings and writes them back
// through the controller; the hot-key recorder.
TestCase {
    id: testCase
    name: "Settings"
    when: windowShown

    property var app: null
    property var settings: null

    function open(page) {
        app = Qt.createComponent("qrc:/desktop/qml/main.qml").createObject(null)
        verify(app)
        app.showPreference(page)
        settings = app.preferenceWindow
        verify(settings)
        ctrl.clearCalls()
        return settings
    }
    function init() {
        ctrl.reset()
    }
    function cleanup() {
        if (app) {
            if (app.warningWindow)
                app.warningWindow.destroy()
            if (settings)
                settings.destroy()
            app.destroy()
        }
        app = null
        settings = null
        wait(0)
    }
    function findItem(item, name) {
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findItem(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function click(box) {
        box.toggle()
        box.clicked()
    }

    // --- General ---------------------------------------------------------------------------------

    function test_general_page_reads_data() {
        return [
            { tag: "nothing stored", stored: {}, tablet: false, web: true, remote: false, mouse: false, keyboard: false,
              frame: false, mute: true, top: false, update: true },
            { tag: "all stored", stored: { "ENABLE_TABWING": true, "TABWING_CODE": "4711", "ENABLE_WEB_SLIDE": false,
                                           "RESET_REMOTE_CONTROL": true, "ENABLE_REMOTE_CONTROL": true,
                                           "REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH": true, "REMOTE_CONTROL_ALLOW_KEYBOARD": false,
                                           "SHOW_MIRRORING_ALERT": true, "MUTE_LOCAL_VOLUME": false, "APP_ALWAYS_ON_TOP": true,
                                           "SOFTWARE_UPDATE": false },
              tablet: true, web: false, remote: true, mouse: true, keyboard: false, frame: true, mute: false, top: true, update: false },
            { tag: "remote control before the reset", stored: { "ENABLE_REMOTE_CONTROL": true },
              tablet: false, web: true, remote: false, mouse: false, keyboard: false, frame: false, mute: true, top: false, update: true }
        ]
    }
    function test_general_page_reads(data) {
        ctrl.setSettings(data.stored)
        open(0)
        compare(settings.tabletBox.checked, data.tablet)
        compare(settings.webSlideBox.checked, data.web)
        compare(settings.remoteBox.checked, data.remote)
        compare(settings.mouseBox.checked, data.mouse)
        compare(settings.keyboardBox.checked, data.keyboard)
        compare(settings.mouseBox.enabled, data.remote)
        compare(settings.frameBox.checked, data.frame)
        compare(settings.mutePcBox.checked, data.mute)
        compare(settings.topBox.checked, data.top)
        compare(settings.updateBox.checked, data.update)
        compare(settings.nameField.text, "Presenter")
        compare(settings.title, "Preferences")
        compare(settings.width, 590)
        if (data.tablet) {
            // The code shows only while the pointer rests on the box.
            compare(settings.tabletBox.text, "Allow controlling from tablets (passcode:••••)")
        }
    }

    function test_general_page_writes_data() {
        return [
            { tag: "web slides", box: "webSlideBox", calls: ["setWebSlide(false)"], stored: {} },
            { tag: "virtual frame", box: "frameBox", calls: ["setSettingsValue(SHOW_MIRRORING_ALERT,true)"],
              stored: { "SHOW_MIRRORING_ALERT": "true" } },
            { tag: "mute the PC", box: "mutePcBox", calls: ["mutePC(false)"], stored: { "MUTE_LOCAL_VOLUME": "false" } },
            { tag: "always on top", box: "topBox", calls: ["setSettingsValue(APP_ALWAYS_ON_TOP,true)"],
              stored: { "APP_ALWAYS_ON_TOP": "true" } },
            { tag: "update check", box: "updateBox", calls: ["setSettingsValue(SOFTWARE_UPDATE,false)"],
              stored: { "SOFTWARE_UPDATE": "false" } }
        ]
    }
    function test_general_page_writes(data) {
        open(0)
        click(settings[data.box])
        var recorded = ctrl.calls.filter(function(call) { return call.indexOf("get") !== 0 && call.indexOf("is") !== 0 })
        compare(recorded, data.calls)
        for (var key in data.stored)
            compare(ctrl.storedSetting(key), data.stored[key])
        if (data.box === "frameBox")
            verify(app.isMirroringAlert)
    }

    function test_always_on_top_changes_only_its_flag() {
        open(0)
        click(settings.topBox)
        verify(app.isAlwaysOnTop)
        verify(app.flags & Qt.WindowStaysOnTopHint)
        click(settings.topBox)
        verify(!app.isAlwaysOnTop)
        verify(!(app.flags & Qt.WindowStaysOnTopHint))
        verify(app.flags & Qt.FramelessWindowHint)
        verify(app.flags & Qt.NoDropShadowWindowHint)
        // The box follows the main window.
        app.isAlwaysOnTop = true
        verify(settings.topBox.checked)
    }

    function test_user_name_is_stored_on_each_change() {
        open(0)
        settings.nameField.text = "Ana"
        settings.nameField.textEdited()
        compare(ctrl.callsOf("setUsername"), ["setUsername(Ana)"])
    }

    function test_tablet_box_unticked_clears_the_code() {
        ctrl.setSettings({ "ENABLE_TABWING": true, "TABWING_CODE": "1234" })
        open(0)
        click(settings.tabletBox)
        compare(ctrl.callsOf("setTabwing"), ["setTabwing(false,)"])
        compare(settings.tabwingCode, "")
        compare(settings.tabletBox.text, "Allow controlling from tablets")
    }

    function test_check_for_updates_button() {
        open(0)
        findChild(settings, "checkUpdatesButton").clicked()
        compare(app.warningWindow.warningCode, -206)
        verify(app.isManualCheckSoftwareUpdate)
        compare(ctrl.countOf("checkForUpdate"), 1)
    }

    function test_token_launch_hides_the_update_controls() {
        ctrl.setAnswer("isToken", true)
        open(0)
        verify(!settings.updateBox.visible)
        verify(!findChild(settings, "checkUpdatesButton").visible)
    }

    // --- Remote control ----------------------------------------------------------------------------

    function test_remote_control_without_asking() {
        ctrl.setSettings({ "RESET_REMOTE_CONTROL": true, "ENABLE_REMOTE_CONTROL": false,
                           "REMOTE_CONTROL_ALLOW_INPUTS_ASKING": false })
        open(0)
        verify(!settings.mouseBox.enabled)
        click(settings.remoteBox)
        verify(settings.remoteBox.checked)
        verify(settings.mouseBox.checked)
        verify(!settings.keyboardBox.checked)
        verify(settings.mouseBox.enabled && settings.keyboardBox.enabled)
        verify(settings.remoteBox.showsDash())
        compare(ctrl.storedSetting("ENABLE_REMOTE_CONTROL"), "true")
        compare(ctrl.callsOf("setRemoteControl"), ["setRemoteControl(true,true,false)"])
        // Both sub-boxes: a tick, no dash.
        click(settings.keyboardBox)
        verify(!settings.remoteBox.showsDash())
        // Unticking both unticks and stores off the main box.
        click(settings.mouseBox)
        click(settings.keyboardBox)
        verify(!settings.remoteBox.checked)
        verify(!settings.mouseBox.enabled && !settings.keyboardBox.enabled)
        compare(ctrl.storedSetting("ENABLE_REMOTE_CONTROL"), "false")
        compare(ctrl.callsOf("setRemoteControl").slice(-1), ["setRemoteControl(false,false,false)"])
    }

    function test_remote_control_asks_first() {
        ctrl.setSettings({ "RESET_REMOTE_CONTROL": true, "ENABLE_REMOTE_CONTROL": false })
        open(0)
        click(settings.remoteBox)
        verify(!settings.remoteBox.checked)
        compare(ctrl.countOf("setRemoteControl"), 0)
        compare(app.warningWindow.warningCode, -902)
    }

    function test_unticking_remote_control() {
        ctrl.setSettings({ "RESET_REMOTE_CONTROL": true, "ENABLE_REMOTE_CONTROL": true,
                           "REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH": true, "REMOTE_CONTROL_ALLOW_KEYBOARD": true })
        open(0)
        click(settings.remoteBox)
        compare(ctrl.callsOf("setRemoteControl"), ["setRemoteControl(false,false,false)"])
        verify(!settings.mouseBox.checked && !settings.keyboardBox.checked)
    }

    // --- Favorites -----------------------------------------------------------------------------------

    function test_replace_path_data() {
        return [
            { tag: "file URL", url: "file:///home/ana/favorite.xml", path: "/home/ana/favorite.xml" },
            { tag: "short file URL", url: "file:/home/ana/favorite.xml", path: "/home/ana/favorite.xml" },
            { tag: "escaped", url: "file:///home/ana/My%20Lists/f.xml", path: "/home/ana/My Lists/f.xml" },
            { tag: "plain path", url: "/home/ana/f.xml", path: "/home/ana/f.xml" },
            { tag: "bad escape", url: "file:///home/100%/f.xml", path: "/home/100%/f.xml" }
        ]
    }
    function test_replace_path(data) {
        open(1)
        compare(settings.replacePath(data.url), data.path)
    }

    function test_favorites_page() {
        ctrl.setSettings({ "FAVORITE_FILE_PATH": "/nowhere/favorite.xml" })
        open(1)
        compare(settings.pageIndex, 1)
        // As high as the page's content.
        compare(settings.height, 59 + 1 + Math.ceil(settings.pages[1].implicitHeight))
        verify(findChild(settings, "favoritePathText").text.indexOf("favorite.xml") > 0)
        verify(!findChild(settings, "favoriteInvalidText").visible)
        ctrl.setAnswer("isFileExist", false)
        settings.refreshFavoritePath()
        verify(findChild(settings, "favoriteInvalidText").visible)
        compare(findChild(settings, "favoriteInvalidText").text, "(The file is invalid or doesn’t exist)")
        findChild(settings, "favoriteRestoreButton").clicked()
        compare(ctrl.storedSetting("FAVORITE_FILE_PATH"), "")
        settings.exportFavorites("file:///home/ana/out.xml")
        compare(fileProxy.calls.slice(-1), ["exportFavoriteXML(,/home/ana/out.xml)"])
    }

    // --- Advanced --------------------------------------------------------------------------------------

    function test_extend_display_data() {
        return [
            { tag: "extend", stored: undefined, works: true, click: "extendRadio", calls: ["setExtendDisplay(true)"], extend: true },
            { tag: "extend fails", stored: undefined, works: false, click: "extendRadio", calls: ["setExtendDisplay(true)"], extend: false },
            { tag: "duplicate", stored: true, works: true, click: "duplicateRadio", calls: ["setExtendDisplay(false)"], extend: false },
            { tag: "extend again", stored: true, works: true, click: "extendRadio", calls: [], extend: true }
        ]
    }
    function test_extend_display(data) {
        if (data.stored !== undefined)
            ctrl.setSettings({ "ENABLE_EXTEND_DISPLAY": data.stored })
        ctrl.setAnswer("setExtendDisplay", data.works)
        open(2)
        compare(settings.extendRadio.checked, data.stored === true)
        settings[data.click].checked = true
        settings[data.click].clicked()
        compare(ctrl.callsOf("setExtendDisplay"), data.calls)
        compare(settings.extendRadio.checked, data.extend)
        compare(settings.duplicateRadio.checked, !data.extend)
    }

    function test_switch_extend_display_from_a_hot_key() {
        open(2)
        ctrl.setSettings({ "ENABLE_EXTEND_DISPLAY": true })
        ctrl.switchExtendDisplay()
        verify(settings.extendRadio.checked)
    }

    function test_aspect_ratio_data() {
        return [
            { tag: "fit while keeping", stored: undefined, index: 0, calls: ["setKeepAspectRatio(false)"] },
            { tag: "keep while fitting", stored: false, index: 1, calls: ["setKeepAspectRatio(true)"] },
            { tag: "keep while keeping", stored: true, index: 1, calls: [] }
        ]
    }
    function test_aspect_ratio(data) {
        if (data.stored !== undefined)
            ctrl.setSettings({ "KEEP_ASPECT_RATIO": data.stored })
        ctrl.setAnswer("isConnectWithLMCv1", true)
        ctrl.addConnected("Old", "10.0.0.3", 5)
        open(2)
        verify(findChild(settings, "aspectCombo").parent.visible)
        settings.aspectCombo.currentIndex = data.index
        settings.aspectCombo.activated(data.index)
        compare(ctrl.callsOf("setKeepAspectRatio"), data.calls)
    }

    function test_usb_option_data() {
        return [
            { tag: "no driver", driver: false, stored: undefined, choose: 1, index: 0, keys: [], flag: [], uoip: [] },
            { tag: "with driver", driver: true, stored: undefined, choose: 1, index: 1, keys: ["setSettingsValue(ENABLE_UOIP,true)"],
              flag: ["setUoIPFlag(true)"], uoip: ["setUoIP(true,10.0.0.2)"] },
            { tag: "back to multi-touch", driver: true, stored: true, choose: 0, index: 0, keys: ["setSettingsValue(ENABLE_UOIP,false)"],
              flag: ["setUoIPFlag(false)"], uoip: ["setUoIP(false,10.0.0.2)"] }
        ]
    }
    function test_usb_option(data) {
        if (data.stored !== undefined)
            ctrl.setSettings({ "ENABLE_UOIP": data.stored })
        ctrl.setAnswer("haveUoIPDriver", data.driver)
        ctrl.addConnected("Room", "10.0.0.2", 5)
        open(2)
        settings.usbCombo.currentIndex = data.choose
        settings.usbCombo.activated(data.choose)
        compare(settings.usbCombo.currentIndex, data.index)
        compare(ctrl.callsOf("setSettingsValue"), data.keys)
        compare(ctrl.callsOf("setUoIPFlag"), data.flag)
        compare(ctrl.callsOf("setUoIP"), data.uoip)
    }

    function test_multi_touch_request() {
        ctrl.setSettings({ "ENABLE_UOIP": true })
        open(2)
        compare(settings.usbCombo.currentIndex, 1)
        ctrl.requestSetMultiTouch()
        compare(settings.usbCombo.currentIndex, 0)
        compare(ctrl.storedSetting("ENABLE_UOIP"), "false")
        compare(ctrl.callsOf("setUoIPFlag"), ["setUoIPFlag(false)"])
    }

    function test_advanced_restore_defaults() {
        ctrl.setSettings({ "ENABLE_EXTEND_DISPLAY": true, "KEEP_ASPECT_RATIO": false, "ENABLE_UOIP": true })
        ctrl.addConnected("Room", "10.0.0.2", 5)
        open(2)
        findChild(settings, "advancedRestoreButton").clicked()
        compare(settings.aspectCombo.currentIndex, 1)
        verify(settings.duplicateRadio.checked)
        compare(settings.usbCombo.currentIndex, 0)
        compare(ctrl.callsOf("setKeepAspectRatio"), ["setKeepAspectRatio(true)"])
        compare(ctrl.callsOf("setExtendDisplay"), ["setExtendDisplay(false)"])
        compare(ctrl.storedSetting("ENABLE_UOIP"), "false")
        compare(ctrl.callsOf("setUoIP"), ["setUoIP(false,10.0.0.2)"])
    }

    // --- Hot keys ------------------------------------------------------------------------------------

    function hotkeyRow(index) {
        var row = null
        tryVerify(function() { row = findChild(settings.hotkeyList, "hotkeyRow" + index); return row !== null }, 5000)
        return row
    }
    function hotkeyTexts() {
        var texts = []
        for (var i = 0; i < settings.hotkeyModel.count; ++i)
            texts.push(settings.hotkeyModel.get(i).keyText)
        return texts
    }
    // Key events as X delivers them: native scan codes are X key codes.
    function record(row, events) {
        for (var i = 0; i < events.length; ++i)
            row.composeCandidate(events[i])
        row.finishCandidate()
    }
    readonly property var ctrlShiftP: [{ "modifiers": Qt.ControlModifier, "nativeScanCode": 37 },
                                       { "modifiers": Qt.ControlModifier | Qt.ShiftModifier, "nativeScanCode": 50 },
                                       { "modifiers": Qt.ControlModifier | Qt.ShiftModifier, "nativeScanCode": 33 }]

    function test_hotkey_rows_show_the_stored_keys() {
        ctrl.setSettings({ "HOTKEY_STOP": "Ctrl+Alt+X", "HOTKEY_MUTE_UNMUTE": " " })
        open(3)
        compare(hotkeyTexts(), ["Ctrl+Shift+P", "Ctrl+Alt+X", "Ctrl+Alt+0", "Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3",
                                "Ctrl+Alt+4", "Ctrl+Shift+E", " ", "Ctrl+Shift+A"])
        compare(settings.hotkeyModel.get(9).name, "Toggle Full Screen/Auto Layout")
        compare(settings.height, 59 + 1 + Math.ceil(settings.pages[3].implicitHeight))
    }

    function test_recording_a_free_combination() {
        open(3)
        var stop = hotkeyRow(1)
        record(stop, [{ "modifiers": Qt.ControlModifier, "nativeScanCode": 37 },
                      { "modifiers": Qt.ControlModifier | Qt.ShiftModifier, "nativeScanCode": 50 },
                      { "modifiers": Qt.ControlModifier | Qt.ShiftModifier, "nativeScanCode": 45 }])
        compare(ctrl.callsOf("setHotkey"), ["setHotkey(1,Ctrl+Shift+K)"])
        compare(settings.hotkeyModel.get(1).keyText, "Ctrl+Shift+K")
    }

    function test_recording_a_used_combination_asks() {
        open(3)
        record(hotkeyRow(1), ctrlShiftP)
        compare(ctrl.callsOf("updateHotkey"), ["updateHotkey(1,0,Ctrl+Shift+P)"])
        compare(ctrl.countOf("setHotkey"), 0)
        compare(app.warningWindow.warningCode, -601)
        compare(app.warningWindow.messageInfo, "This key combination is used by (Play/Pause), continue?")
        compare(settings.hotkeyModel.get(1).keyText, "Ctrl+Shift+S")
        // Confirmed: the controller moves it and the rows are read again.
        app.warningWindow.rightButton.clicked()
        compare(hotkeyTexts().slice(0, 2), [" ", "Ctrl+Shift+P"])
    }

    function test_keys_without_a_name_record_nothing() {
        open(3)
        // F1 (X key code 67, scan code 59) has no name.
        record(hotkeyRow(2), [{ "modifiers": Qt.ControlModifier, "nativeScanCode": 37 },
                              { "modifiers": Qt.ControlModifier, "nativeScanCode": 67 }])
        compare(ctrl.countOf("setHotkey") + ctrl.countOf("updateHotkey"), 0)
    }

    function test_ctrl_needs_a_press_with_control_alone() {
        open(3)
        // Shift first, then Control: no press was seen with Control alone.
        record(hotkeyRow(2), [{ "modifiers": Qt.ShiftModifier, "nativeScanCode": 50 },
                              { "modifiers": Qt.ShiftModifier | Qt.ControlModifier, "nativeScanCode": 37 },
                              { "modifiers": Qt.ShiftModifier | Qt.ControlModifier, "nativeScanCode": 46 }])
        compare(ctrl.callsOf("setHotkey"), ["setHotkey(2,Shift+L)"])
    }

    function test_hotkey_restore_defaults_data() {
        return [{ tag: "qwerty", azerty: false, digit: "Ctrl+Alt+" }, { tag: "azerty", azerty: true, digit: "Ctrl+" }]
    }
    function test_hotkey_restore_defaults(data) {
        ctrl.setSettings({ "HOTKEY_PLAY_PAUSE": "Ctrl+Q" })
        ctrl.setAnswer("isAZERTYKeyboard", data.azerty)
        open(3)
        findChild(settings, "hotkeyRestoreButton").clicked()
        compare(hotkeyTexts(), ["Ctrl+Shift+P", "Ctrl+Shift+S", data.digit + "0", data.digit + "1", data.digit + "2",
                                data.digit + "3", data.digit + "4", "Ctrl+Shift+E", "Ctrl+Shift+M", "Ctrl+Shift+A"])
        compare(ctrl.countOf("resetHotkey"), 1)
    }

    function test_hotkey_enable_box_greys_the_rows() {
        open(3)
        verify(hotkeyRow(0).itemEnabled)
        click(settings.hotkeyEnableBox)
        compare(ctrl.storedSetting("ENABLE_HOTKEY"), "false")
        compare(ctrl.countOf("refreshHotkeyItems"), 1)
        verify(!hotkeyRow(0).itemEnabled)
        verify(!hotkeyRow(0).field.enabled)
    }

    function test_hot_keys_are_off_while_the_window_shows_data() {
        return [{ tag: "enabled", stored: undefined, registered: 1 }, { tag: "disabled", stored: false, registered: 0 }]
    }
    function test_hot_keys_are_off_while_the_window_shows(data) {
        if (data.stored !== undefined)
            ctrl.setSettings({ "ENABLE_HOTKEY": data.stored })
        app = Qt.createComponent("qrc:/desktop/qml/main.qml").createObject(null)
        ctrl.clearCalls()
        app.showPreference(3)
        settings = app.preferenceWindow
        compare(ctrl.countOf("unregisterHotkey"), 1)
        settings.close()
        compare(ctrl.countOf("registerHotkey"), data.registered)
    }

    // --- About -------------------------------------------------------------------------------------------

    function test_about_page() {
        open(4)
        compare(findChild(settings, "versionText").text, "Version: 2.5.4.70")
        findChild(settings, "eulaButton").clicked()
        compare(ctrl.countOf("readEULA"), 1)
        var eula = null
        tryVerify(function() { eula = findChild(app, "eulaWindow"); return eula !== null }, 3000)
        verify(findChild(eula, "eulaText").text.indexOf("End User License Agreement") >= 0)
        compare(eula.title, "License Agreement")
        eula.destroy()
    }

    // The window is as high as the page it shows, whichever page it was
    // first opened on and whichever way the height goes: the size limits
    // move with it, so that no window manager holds it at an earlier size.
    function test_window_follows_its_page() {
        open(4)
        var order = [4, 0, 1, 3, 2, 0, 4]
        for (var i = 0; i < order.length; ++i) {
            settings.pageIndex = order[i]
            var wanted = 59 + 1 + Math.ceil(settings.pages[order[i]].implicitHeight)
            compare(settings.height, wanted, "page " + order[i])
            compare(settings.minimumHeight, wanted, "page " + order[i])
            compare(settings.maximumHeight, wanted, "page " + order[i])
        }
        verify(settings.pages[0].implicitHeight > settings.pages[2].implicitHeight)
    }

    // Each page button is as wide as its name needs: no name is shrunk.
    function test_page_buttons_fit_their_names() {
        open(0)
        for (var i = 0; i < 5; ++i) {
            var button = findItem(settings.contentItem, "pageButton" + i)
            verify(button, "page button " + i)
            var name = button.children[1]
            verify(name.implicitWidth + 12 <= button.width, "page " + i)
            compare(name.font.pixelSize, 11)
        }
    }

    // The licence agreement closes by its button; its scroll bar shows.
    function test_licence_agreement_closes() {
        open(4)
        findChild(settings, "eulaButton").clicked()
        var eula = null
        tryVerify(function() { eula = findChild(app, "eulaWindow"); return eula !== null }, 3000)
        compare(findChild(eula, "eulaScroll").ScrollBar.vertical.policy, ScrollBar.AlwaysOn)
        findChild(eula, "eulaCloseButton").clicked()
        tryVerify(function() { return findChild(app, "eulaWindow") === null }, 3000)
    }
}
