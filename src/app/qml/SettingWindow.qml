import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import ClientInfo 1.0
import FileSaveDialog 1.0

// The preferences: five pages, each control bound to its setting.
Window {
    id: settingWindow
    objectName: "settingWindow"

    property int pageIndex: 0
    property string appName: "Lumacast"
    property string versionNumber: qsTr("Version: ") + ctrl.getAppVersion()
    property string tabwingCode: textSetting("TABWING_CODE")
    property bool enableSoftwareUpdate: flag("SOFTWARE_UPDATE", true)
    property bool tokenMode: ctrl.isToken()
    property bool revealCode: false
    property string favoritePath: ""
    property bool favoriteFileValid: true

    readonly property int titleHeight: 59
    readonly property var pages: [generalPage, favoritesPage, advancedPage, hotkeyPage, aboutPage]
    // The window is as high as the page it shows.
    readonly property int contentHeight: titleHeight + 1 + Math.ceil(pages[pageIndex].implicitHeight)
    readonly property color pageColor: "#EEEEEE"

    property alias tabletBox: generalPage.tabletBox
    property alias webSlideBox: generalPage.webSlideBox
    property alias remoteBox: generalPage.remoteBox
    property alias mouseBox: generalPage.mouseBox
    property alias keyboardBox: generalPage.keyboardBox
    property alias frameBox: generalPage.frameBox
    property alias mutePcBox: generalPage.mutePcBox
    property alias topBox: generalPage.topBox
    property alias updateBox: generalPage.updateBox
    property alias nameField: generalPage.nameField
    property alias duplicateRadio: advancedPage.duplicateRadio
    property alias extendRadio: advancedPage.extendRadio
    property alias aspectCombo: advancedPage.aspectCombo
    property alias usbCombo: advancedPage.usbCombo
    property alias hotkeyEnableBox: hotkeyPage.hotkeyEnableBox
    property alias hotkeyModel: hotkeyPage.hotkeyModel
    property alias hotkeyList: hotkeyPage.hotkeyList
    property alias passcodeDialog: passcodeDialog

    title: qsTr("Preferences")
    width: 590
    minimumWidth: 590
    maximumWidth: 590
    modality: Qt.ApplicationModal
    // A dialog the window manager closes but neither minimises nor enlarges.
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: pageColor

    // Neither the user nor the window manager resizes the window, yet it
    // follows its page: the limits move first, in the order that keeps them
    // apart, so that the window manager never holds it at an earlier size.
    function applySize() {
        var h = contentHeight
        if (h > maximumHeight) {
            maximumHeight = h
            height = h
            minimumHeight = h
        } else {
            minimumHeight = h
            height = h
            maximumHeight = h
        }
    }
    onContentHeightChanged: applySize()

    function flag(key, fallback) {
        var value = ctrl.getSettingsValue(key)
        return value === undefined || value === null ? fallback : value === true || value === "true"
    }
    function textSetting(key) {
        var value = ctrl.getSettingsValue(key)
        return value === undefined || value === null ? "" : String(value)
    }

    // The path of a file URL, as the file system names it.
    function replacePath(url) {
        var text = String(url)
        if (text.indexOf("file:///") === 0)
            text = text.substring(Qt.platform.os === "windows" ? 8 : 7)
        if (text.indexOf("file:") === 0)
            text = text.substring(5)
        try {
            return decodeURIComponent(text)
        } catch (error) {
            return text
        }
    }

    function isFullChecked() {
        return generalPage.isFullChecked()
    }

    function setRemoteControl(mouse, keyboard) {
        generalPage.setRemoteControl(mouse, keyboard)
    }

    function showPasscodeDialog(visible) {
        passcodeDialog.visible = visible
    }

    function refreshFavoritePath() {
        favoritePath = replacePath(ctrl.getFavoritesFileUrl())
        favoriteFileValid = ctrl.isFileExist(favoritePath)
    }

    function forEachReceiver(action) {
        for (var i = 0; i < currentReceivers.rowCount(); ++i)
            action(currentReceivers.get(i).ip)
    }

    function syncExtendDisplay() {
        var extend = ctrl.supportExtendDisplay() && flag("ENABLE_EXTEND_DISPLAY", false)
        extendRadio.checked = extend
        duplicateRadio.checked = !extend
    }

    function selectUsbOption(simulate) {
        usbCombo.currentIndex = simulate ? 1 : 0
    }
    function chooseUsbOption(index) {
        var enabled = flag("ENABLE_UOIP", false)
        if (index === 1 && !enabled) {
            if (ctrl.haveUoIPDriver()) {
                ctrl.setSettingsValue("ENABLE_UOIP", true)
                ctrl.setUoIPFlag(true)
                forEachReceiver(function(ip) { ctrl.setUoIP(true, ip) })
            } else {
                selectUsbOption(false)
            }
        } else if (index === 0 && enabled) {
            ctrl.setSettingsValue("ENABLE_UOIP", false)
            ctrl.setUoIPFlag(false)
            forEachReceiver(function(ip) { ctrl.setUoIP(false, ip) })
        }
    }

    function chooseAspectRatio(index) {
        var keep = flag("KEEP_ASPECT_RATIO", true)
        if (index === 0 && keep)
            ctrl.setKeepAspectRatio(false)
        else if (index === 1 && !keep)
            ctrl.setKeepAspectRatio(true)
    }

    function restoreAdvancedDefaults() {
        aspectCombo.currentIndex = 1
        ctrl.setKeepAspectRatio(true)
        if (extendRadio.checked)
            ctrl.setExtendDisplay(false)
        duplicateRadio.checked = true
        extendRadio.checked = false
        selectUsbOption(false)
        ctrl.setSettingsValue("ENABLE_UOIP", false)
        forEachReceiver(function(ip) { ctrl.setUoIP(false, ip) })
    }

    // --- Hot keys ---------------------------------------------------------------------------

    readonly property var hotkeyKeys: ["HOTKEY_PLAY_PAUSE", "HOTKEY_STOP", "HOTKEY_FULL_SCREEN", "HOTKEY_SPLIT1_SCREEN",
        "HOTKEY_SPLIT2_SCREEN", "HOTKEY_SPLIT3_SCREEN", "HOTKEY_SPLIT4_SCREEN", "HOTKEY_EXTEND_DISPLAY",
        "HOTKEY_MUTE_UNMUTE", "HOTKEY_AUTO_LAYOUT"]
    readonly property var hotkeyNames: [qsTr("Play/Pause"), qsTr("Stop"), qsTr("Display on Full Screen"),
        qsTr("Display on Top-Left"), qsTr("Display on Top-Right"), qsTr("Display on Bottom-Left"),
        qsTr("Display on Bottom-Right"), qsTr("Toggle Extended Screen"), qsTr("Mute/Unmute"),
        qsTr("Toggle Full Screen/Auto Layout")]

    function defaultHotkeys(azerty) {
        var digit = azerty ? "Ctrl+" : "Ctrl+Alt+"
        return ["Ctrl+Shift+P", "Ctrl+Shift+S", digit + "0", digit + "1", digit + "2", digit + "3", digit + "4",
                "Ctrl+Shift+E", "Ctrl+Shift+M", "Ctrl+Shift+A"]
    }

    function reloadHotkeys() {
        hotkeyModel.clear()
        for (var i = 0; i < hotkeyKeys.length; ++i) {
            hotkeyModel.append({ "name": hotkeyNames[i],
                                 "keyText": ctrl.transformHotkeyValue(ctrl.getHotkeyValue(hotkeyKeys[i])) })
        }
    }

    function restoreHotkeyDefaults() {
        var defaults = defaultHotkeys(ctrl.isAZERTYKeyboard())
        for (var i = 0; i < defaults.length; ++i)
            hotkeyModel.setProperty(i, "keyText", ctrl.transformHotkeyValue(defaults[i]))
        ctrl.resetHotkey()
    }

    function rowShowing(text, except) {
        for (var i = 0; i < hotkeyModel.count; ++i) {
            if (i !== except && hotkeyModel.get(i).keyText === text)
                return i
        }
        return -1
    }

    function refreshHotkeyItems() {
        var enabled = flag("ENABLE_HOTKEY", true)
        hotkeyEnableBox.checked = enabled
        hotkeysEnabled = enabled
    }
    property bool hotkeysEnabled: flag("ENABLE_HOTKEY", true)

    Connections {
        target: ctrl
        function onSwitchExtendDisplay() { settingWindow.syncExtendDisplay() }
        function onRequestSetMultiTouch() {
            settingWindow.selectUsbOption(false)
            ctrl.setSettingsValue("ENABLE_UOIP", false)
            ctrl.setUoIPFlag(false)
        }
        function onRequestRefreshItems() { settingWindow.refreshHotkeyItems() }
        function onReloadHotkey() { settingWindow.reloadHotkeys() }
    }
    Connections {
        target: appWindow
        function onIsAlwaysOnTopChanged() { topBox.checked = appWindow.isAlwaysOnTop }
    }

    onVisibleChanged: {
        if (visible) {
            ctrl.unregisterHotkey()
            refreshFavoritePath()
        } else {
            showPasscodeDialog(false)
            if (flag("ENABLE_HOTKEY", true))
                ctrl.registerHotkey()
        }
    }

    Component.onCompleted: {
        applySize()
        refreshFavoritePath()
        syncExtendDisplay()
        reloadHotkeys()
    }

    // --- Title area -----------------------------------------------------------------------------

    Rectangle {
        id: titleArea
        width: parent.width
        height: settingWindow.titleHeight
        gradient: Gradient {
            GradientStop { position: 0; color: "#E4E1E3" }
            GradientStop { position: 1; color: "#C6C3C5" }
        }
        MouseArea {
            anchors.fill: parent
            property point pressPoint: Qt.point(0, 0)
            onPressed: pressPoint = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                settingWindow.x += mouse.x - pressPoint.x
                settingWindow.y += mouse.y - pressPoint.y
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            spacing: 2
            Repeater {
                model: [
                    { "name": qsTr("General"), "icon": "../images/Preference/pre_ico_gen.png" },
                    { "name": qsTr("Favorites"), "icon": "../images/Preference/pre_ico_fav.png" },
                    { "name": qsTr("Advanced"), "icon": "../images/Preference/pre_ico_adv.png" },
                    { "name": qsTr("Hotkey"), "icon": "../images/Preference/pre_ico_hotkey.png" },
                    { "name": qsTr("About"), "icon": "../images/Preference/pre_ico_help.png" }
                ]
                // A page button: at least 54 pixels square, wider where its
                // name needs it.
                Rectangle {
                    objectName: "pageButton" + index
                    width: Math.max(54, Math.ceil(pageName.implicitWidth) + 12)
                    height: 54
                    radius: 3
                    color: settingWindow.pageIndex === index ? "#B7B7B7"
                                                            : (pageMouse.containsMouse ? "#D4D1D3" : "transparent")
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 5
                        source: modelData.icon
                    }
                    Text {
                        id: pageName
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        text: modelData.name
                        font.pixelSize: 11
                        color: "#202020"
                    }
                    MouseArea {
                        id: pageMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: settingWindow.pageIndex = index
                        onContainsMouseChanged: appWindow.showTip(pageMouse, containsMouse ? modelData.name : "")
                    }
                }
            }
        }
    }
    Rectangle {
        y: settingWindow.titleHeight
        width: parent.width
        height: 1
        color: "#B7B7B7"
    }

    Item {
        id: pageArea
        y: settingWindow.titleHeight + 1
        width: parent.width
        height: Math.ceil(settingWindow.pages[settingWindow.pageIndex].implicitHeight)

        SettingGeneralPage {
            id: generalPage
            width: parent.width
            height: implicitHeight
            visible: settingWindow.pageIndex === 0
        }
        SettingFavoritesPage {
            id: favoritesPage
            width: parent.width
            height: implicitHeight
            visible: settingWindow.pageIndex === 1
            onImportClicked: importDialog.open()
            onExportClicked: {
                if (saveDialog.valid)
                    saveDialog.open()
                else
                    exportDialog.open()
            }
            onBrowseClicked: browseDialog.open()
            onRestoreClicked: {
                ctrl.setSettingsValue("FAVORITE_FILE_PATH", "")
                settingWindow.refreshFavoritePath()
                appWindow.reloadFavoriteList()
            }
        }
        SettingAdvancedPage {
            id: advancedPage
            width: parent.width
            height: implicitHeight
            visible: settingWindow.pageIndex === 2
            onRestoreClicked: settingWindow.restoreAdvancedDefaults()
        }
        SettingHotkeyPage {
            id: hotkeyPage
            width: parent.width
            height: implicitHeight
            visible: settingWindow.pageIndex === 3
            onRestoreClicked: settingWindow.restoreHotkeyDefaults()
        }
        SettingAboutPage {
            id: aboutPage
            width: parent.width
            height: implicitHeight
            visible: settingWindow.pageIndex === 4
        }

        PasscodeDialog {
            id: passcodeDialog
            anchors.fill: parent
            visible: false
            buttonViewVisible: true
            triangleViewVisible: true
            dialogHeight: 200
            dialogHint: qsTr("Please set a 4-digit passcode to access from tablets")
            onTabwingPasscode: {
                settingWindow.tabwingCode = code
                ctrl.setTabwing(true, code)
                settingWindow.showPasscodeDialog(false)
            }
            onCancel: {
                ctrl.setSettingsValue("ENABLE_TABWING", false)
                tabletBox.checked = false
                settingWindow.showPasscodeDialog(false)
            }
        }
    }

    // --- Dialogs ---------------------------------------------------------------------------------

    FileDialog {
        id: importDialog
        title: qsTr("Please choose file(s)")
        folder: shortcuts.documents
        selectMultiple: false
        selectExisting: true
        nameFilters: [qsTr("Favorite files (*.xml)")]
        onAccepted: {
            fileProxy.importFavoriteXML(settingWindow.replacePath(fileUrl),
                                        settingWindow.replacePath(settingWindow.textSetting("FAVORITE_FILE_PATH")))
            ctrl.transferFavoriteFormat()
            appWindow.reloadFavoriteList()
        }
    }
    FileSaveDialog {
        id: saveDialog
        title: qsTr("Save file")
        filename: "favorite.xml"
        nameFilters: [qsTr("Favorite files (*.xml)")]
        onAccepted: settingWindow.exportFavorites(fileUrl)
    }
    // Where the platform offers no native save dialog.
    FileDialog {
        id: exportDialog
        title: qsTr("Save file")
        folder: shortcuts.documents
        selectExisting: false
        nameFilters: [qsTr("Favorite files (*.xml)")]
        onAccepted: settingWindow.exportFavorites(fileUrl)
    }
    FileDialog {
        id: browseDialog
        title: qsTr("Please choose a file")
        folder: shortcuts.documents
        selectMultiple: false
        selectExisting: true
        nameFilters: [qsTr("Favorite files (*.xml)")]
        onAccepted: {
            ctrl.setSettingsValue("FAVORITE_FILE_PATH", String(fileUrl))
            settingWindow.refreshFavoritePath()
            appWindow.reloadFavoriteList()
        }
    }

    function exportFavorites(url) {
        fileProxy.exportFavoriteXML(replacePath(textSetting("FAVORITE_FILE_PATH")), replacePath(url))
    }
}
