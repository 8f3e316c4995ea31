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

    readonly property var pageHeights: [generalPage.implicitHeight, 215, 210, 370, 330]
    readonly property int titleHeight: 59

    property alias tabletBox: tabletBox
    property alias webSlideBox: webSlideBox
    property alias remoteBox: remoteBox
    property alias mouseBox: mouseBox
    property alias keyboardBox: keyboardBox
    property alias frameBox: frameBox
    property alias mutePcBox: mutePcBox
    property alias topBox: topBox
    property alias updateBox: updateBox
    property alias nameField: nameField
    property alias duplicateRadio: duplicateRadio
    property alias extendRadio: extendRadio
    property alias aspectCombo: aspectCombo
    property alias usbCombo: usbCombo
    property alias hotkeyEnableBox: hotkeyEnableBox
    property alias hotkeyModel: hotkeyModel
    property alias hotkeyList: hotkeyList
    property alias passcodeDialog: passcodeDialog

    title: qsTr("Preferences")
    width: 590
    height: titleHeight + 1 + pageHeights[pageIndex]
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    color: "#CCCCCC"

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
        return mouseBox.checked && keyboardBox.checked
    }

    function setRemoteControl(mouse, keyboard) {
        mouseBox.checked = mouse
        keyboardBox.checked = keyboard
        ctrl.setSettingsValue("REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH", mouse)
        ctrl.setSettingsValue("REMOTE_CONTROL_ALLOW_KEYBOARD", keyboard)
        remoteBox.checked = mouse || keyboard
        ctrl.setSettingsValue("ENABLE_REMOTE_CONTROL", remoteBox.checked)
        ctrl.setRemoteControl(remoteBox.checked, mouse, keyboard)
        remoteBox.updateMark()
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
        refreshFavoritePath()
        syncExtendDisplay()
        reloadHotkeys()
    }

    // --- Building blocks ----------------------------------------------------------------------

    component SettingLabel: Text {
        property int columnWidth: 150
        x: 10
        width: columnWidth
        horizontalAlignment: Text.AlignRight
        font.pixelSize: 14
        color: "black"
    }
    component Separator: Rectangle {
        x: 15
        width: parent ? parent.width - 30 : 0
        height: 1
        color: "#B7B7B7"
    }
    component SettingButton: TextButton {
        height: 22
        txtSize: 13
        txtMargin: 14
        btnColor: "#FAFAFA"
        btnHoveredColor: appWindow.standardBlue
        btnPressedColor: "#005A9E"
        txtColor: "#202020"
        border.width: 1
        border.color: "#B7B7B7"
    }
    component SettingRadio: RadioButton {
        id: radio
        padding: 0
        spacing: 8
        font.pixelSize: 14
        indicator: Rectangle {
            implicitWidth: 16
            implicitHeight: 16
            y: (radio.height - height) / 2
            radius: 8
            color: radio.enabled ? "white" : appWindow.lightGray5
            border.width: 1
            border.color: radio.enabled ? appWindow.lightGray : appWindow.lightGray2
            Rectangle {
                anchors.centerIn: parent
                width: 8
                height: 8
                radius: 4
                visible: radio.checked
                color: radio.enabled ? appWindow.standardBlue : appWindow.lightGray
            }
        }
        contentItem: Text {
            text: radio.text
            leftPadding: radio.indicator.width + radio.spacing
            font.pixelSize: 14
            verticalAlignment: Text.AlignVCenter
            color: radio.enabled ? "black" : appWindow.lightGray2
        }
    }
    component SettingCombo: ComboBox {
        id: combo
        width: 226
        height: 27
        font.pixelSize: 13
        background: Rectangle {
            radius: 3
            color: "white"
            border.width: 1
            border.color: combo.activeFocus ? appWindow.standardBlue : "#B7B7B7"
        }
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
            Repeater {
                model: [
                    { "name": qsTr("General"), "icon": "../images/Preference/pre_ico_gen.png" },
                    { "name": qsTr("Favorites"), "icon": "../images/Preference/pre_ico_fav.png" },
                    { "name": qsTr("Advanced"), "icon": "../images/Preference/pre_ico_adv.png" },
                    { "name": qsTr("Hotkey"), "icon": "../images/Preference/pre_ico_hotkey.png" },
                    { "name": qsTr("About"), "icon": "../images/Preference/pre_ico_help.png" }
                ]
                Rectangle {
                    objectName: "pageButton" + index
                    width: 54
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
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        width: parent.width - 2
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 8
                        text: modelData.name
                        font.pixelSize: 11
                        color: "#202020"
                    }
                    MouseArea {
                        id: pageMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: settingWindow.pageIndex = index
                        onContainsMouseChanged: {
                            appWindow.tipString = containsMouse ? modelData.name : ""
                            appWindow.tipVisible = containsMouse
                        }
                        onPositionChanged: appWindow.mouseGlobalPos = mapToGlobal(mouse.x, mouse.y)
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
        height: settingWindow.pageHeights[settingWindow.pageIndex]

        // --- General -------------------------------------------------------------------------
        Column {
            id: generalPage
            objectName: "generalPage"
            visible: settingWindow.pageIndex === 0
            width: parent.width
            topPadding: 16
            bottomPadding: 16
            spacing: 10

            Item {
                width: parent.width
                height: 26
                SettingLabel {
                    text: qsTr("Name:")
                    anchors.verticalCenter: parent.verticalCenter
                }
                TextField {
                    id: nameField
                    objectName: "nameField"
                    x: 170
                    width: 250
                    height: 26
                    font.pixelSize: 13
                    selectByMouse: true
                    text: ctrl.getUserName()
                    maximumLength: 63
                    background: Rectangle {
                        radius: 3
                        color: "white"
                        border.width: 1
                        border.color: nameField.activeFocus ? appWindow.standardBlue : "#B7B7B7"
                    }
                    onTextEdited: ctrl.setUsername(text)
                }
            }

            Column {
                x: 170
                width: parent.width - 190
                spacing: 8

                CheckboxButton {
                    id: tabletBox
                    objectName: "tabletBox"
                    width: parent.width
                    checked: settingWindow.flag("ENABLE_TABWING", false)
                    hoverEnabled: true
                    // The code is shown only while the pointer rests on the box.
                    text: qsTr("Allow controlling from tablets")
                          + (settingWindow.tabwingCode !== ""
                             ? " (" + qsTr("passcode") + ":" + (hovered ? settingWindow.tabwingCode : "••••") + ")" : "")
                    onClicked: {
                        if (checked) {
                            passcodeDialog.dialogHint = qsTr("Please set a 4-digit passcode to access from tablets")
                            settingWindow.showPasscodeDialog(true)
                        } else {
                            settingWindow.tabwingCode = ""
                            ctrl.setTabwing(false, "")
                        }
                    }
                }
                CheckboxButton {
                    id: webSlideBox
                    objectName: "webSlideBox"
                    width: parent.width
                    checked: settingWindow.flag("ENABLE_WEB_SLIDE", true)
                    text: qsTr("Allow screen projection to be redirected to browsers")
                    onClicked: ctrl.setWebSlide(checked)
                }
                CheckboxButton {
                    id: remoteBox
                    objectName: "remoteBox"
                    width: parent.width
                    supportFullChecked: true
                    checked: ctrl.getSettingsValue("RESET_REMOTE_CONTROL") !== undefined
                             && settingWindow.flag("ENABLE_REMOTE_CONTROL", true)
                    text: qsTr("Allow control inputs from receivers")
                    onClicked: {
                        if (checked) {
                            if (settingWindow.flag("REMOTE_CONTROL_ALLOW_INPUTS_ASKING", true)) {
                                checked = false
                                appWindow.showWarningWindow(ClientInfo.REMOTE_CONTROL_ALLOW_INPUTS, "")
                            } else {
                                settingWindow.setRemoteControl(true, false)
                            }
                        } else {
                            settingWindow.setRemoteControl(false, false)
                        }
                    }
                }
                CheckboxButton {
                    id: mouseBox
                    objectName: "mouseBox"
                    x: 20
                    width: parent.width - 20
                    enabled: remoteBox.checked
                    checked: settingWindow.flag("REMOTE_CONTROL_ALLOW_MOUSE_AND_TOUCH", false)
                    text: qsTr("Allow remote control via mouse or touchscreen inputs")
                    onClicked: settingWindow.setRemoteControl(mouseBox.checked, keyboardBox.checked)
                }
                CheckboxButton {
                    id: keyboardBox
                    objectName: "keyboardBox"
                    x: 20
                    width: parent.width - 20
                    enabled: remoteBox.checked
                    checked: settingWindow.flag("REMOTE_CONTROL_ALLOW_KEYBOARD", false)
                    text: qsTr("Allow remote control via keyboard inputs")
                    onClicked: settingWindow.setRemoteControl(mouseBox.checked, keyboardBox.checked)
                }
                CheckboxButton {
                    id: frameBox
                    objectName: "frameBox"
                    width: parent.width
                    checked: appWindow.isMirroringAlert
                    text: qsTr("Allow the virtual screen frame to be shown during projection")
                    onClicked: {
                        appWindow.isMirroringAlert = checked
                        ctrl.setSettingsValue("SHOW_MIRRORING_ALERT", checked)
                    }
                }
            }

            Separator { }

            Item {
                width: parent.width
                height: mutePcBox.height
                SettingLabel { text: qsTr("Audio:") }
                CheckboxButton {
                    id: mutePcBox
                    objectName: "mutePcBox"
                    x: 170
                    width: parent.width - 190
                    checked: settingWindow.flag("MUTE_LOCAL_VOLUME", true)
                    text: qsTr("Mute PC Audio when projecting")
                    onClicked: ctrl.mutePC(checked)
                }
            }

            Separator { }

            Item {
                width: parent.width
                height: othersColumn.height
                SettingLabel { text: qsTr("Others:") }
                Column {
                    id: othersColumn
                    x: 170
                    width: parent.width - 190
                    spacing: 8
                    CheckboxButton {
                        id: topBox
                        objectName: "topBox"
                        width: parent.width
                        checked: appWindow.isAlwaysOnTop
                        text: qsTr("Always On Top")
                        onClicked: {
                            appWindow.isAlwaysOnTop = checked
                            if (checked)
                                appWindow.flags = appWindow.flags | Qt.WindowStaysOnTopHint
                            else
                                appWindow.flags = appWindow.flags & ~Qt.WindowStaysOnTopHint
                            ctrl.setSettingsValue("APP_ALWAYS_ON_TOP", checked)
                        }
                    }
                    CheckboxButton {
                        id: updateBox
                        objectName: "updateBox"
                        width: parent.width
                        visible: !settingWindow.tokenMode
                        checked: settingWindow.enableSoftwareUpdate
                        text: qsTr("Automatically check for updates")
                        onClicked: {
                            settingWindow.enableSoftwareUpdate = !settingWindow.enableSoftwareUpdate
                            ctrl.setSettingsValue("SOFTWARE_UPDATE", settingWindow.enableSoftwareUpdate)
                        }
                    }
                    SettingButton {
                        objectName: "checkUpdatesButton"
                        visible: !settingWindow.tokenMode
                        btnString: qsTr("Check For Updates")
                        onClicked: {
                            appWindow.showWarningWindow(ClientInfo.SOFTWARE_UPDATE_CHECKING, "")
                            appWindow.isManualCheckSoftwareUpdate = true
                            ctrl.getUpdateInfo()
                            ctrl.checkForUpdate()
                        }
                    }
                }
            }
        }

        // --- Favorites -----------------------------------------------------------------------
        Item {
            objectName: "favoritesPage"
            anchors.fill: parent
            visible: settingWindow.pageIndex === 1

            SettingLabel {
                y: 16
                text: qsTr("Favorite List:")
            }
            Rectangle {
                x: 170
                y: 16
                width: 339
                height: 98
                radius: 8
                color: "#b7b7b7"
                Column {
                    x: 12
                    y: 10
                    width: 300
                    spacing: 6
                    Text {
                        objectName: "favoritePathText"
                        width: parent.width
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        text: settingWindow.favoritePath
                        font.pixelSize: 13
                        color: "black"
                    }
                    Text {
                        objectName: "favoriteInvalidText"
                        width: parent.width
                        visible: !settingWindow.favoriteFileValid
                        wrapMode: Text.WordWrap
                        text: qsTr("(The file is invalid or doesn’t exist)")
                        font.pixelSize: 13
                        color: "#B00020"
                    }
                }
            }
            Row {
                x: 170
                y: 126
                spacing: 10
                SettingButton {
                    objectName: "importButton"
                    width: 90
                    btnString: qsTr("Import")
                    onClicked: importDialog.open()
                }
                SettingButton {
                    objectName: "exportButton"
                    width: 90
                    btnString: qsTr("Export")
                    onClicked: {
                        if (saveDialog.valid)
                            saveDialog.open()
                        else
                            exportDialog.open()
                    }
                }
                SettingButton {
                    objectName: "browseButton"
                    width: 160
                    btnString: qsTr("Browse")
                    onClicked: browseDialog.open()
                }
            }
            SettingButton {
                objectName: "favoriteRestoreButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                btnString: qsTr("Restore Defaults")
                onClicked: {
                    ctrl.setSettingsValue("FAVORITE_FILE_PATH", "")
                    settingWindow.refreshFavoritePath()
                    appWindow.reloadFavoriteList()
                }
            }
        }

        // --- Advanced ------------------------------------------------------------------------
        Item {
            objectName: "advancedPage"
            anchors.fill: parent
            visible: settingWindow.pageIndex === 2

            Column {
                y: 16
                width: parent.width
                spacing: 12

                Item {
                    width: parent.width
                    height: 24
                    SettingLabel {
                        columnWidth: 180
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Mode:")
                    }
                    Row {
                        x: 200
                        spacing: 24
                        anchors.verticalCenter: parent.verticalCenter
                        SettingRadio {
                            id: duplicateRadio
                            objectName: "duplicateRadio"
                            text: qsTr("Duplicate")
                            enabled: ctrl.supportExtendDisplay()
                            onClicked: {
                                if (settingWindow.flag("ENABLE_EXTEND_DISPLAY", false))
                                    ctrl.setExtendDisplay(false)
                            }
                        }
                        SettingRadio {
                            id: extendRadio
                            objectName: "extendRadio"
                            text: qsTr("Extend")
                            enabled: ctrl.supportExtendDisplay()
                            onClicked: {
                                if (!settingWindow.flag("ENABLE_EXTEND_DISPLAY", false) && !ctrl.setExtendDisplay(true))
                                    settingWindow.syncExtendDisplay()
                            }
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: 27
                    visible: appWindow.isLMCv1
                    SettingLabel {
                        columnWidth: 180
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Aspect Ratio:")
                    }
                    SettingCombo {
                        id: aspectCombo
                        objectName: "aspectCombo"
                        x: 200
                        model: [qsTr("Fit to Full Screen"), qsTr("Keep Aspect Ratio")]
                        currentIndex: settingWindow.flag("KEEP_ASPECT_RATIO", true) ? 1 : 0
                        onActivated: settingWindow.chooseAspectRatio(index)
                    }
                }
                Item {
                    width: parent.width
                    height: 27
                    visible: !settingWindow.tokenMode
                    SettingLabel {
                        columnWidth: 180
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Remote USB Support:")
                    }
                    SettingCombo {
                        id: usbCombo
                        objectName: "usbCombo"
                        x: 200
                        model: [qsTr("Universal multi-touch"), qsTr("Simulate as local USB")]
                        currentIndex: settingWindow.flag("ENABLE_UOIP", false) ? 1 : 0
                        onActivated: settingWindow.chooseUsbOption(index)
                    }
                }
            }
            SettingButton {
                objectName: "advancedRestoreButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                btnString: qsTr("Restore Defaults")
                onClicked: settingWindow.restoreAdvancedDefaults()
            }
        }

        // --- Hotkey --------------------------------------------------------------------------
        Item {
            objectName: "hotkeyPage"
            anchors.fill: parent
            visible: settingWindow.pageIndex === 3

            Text {
                x: 20
                y: 14
                text: qsTr("Setup Hotkeys")
                font.pixelSize: 14
                font.bold: true
                color: "black"
            }
            CheckboxButton {
                id: hotkeyEnableBox
                objectName: "hotkeyEnableBox"
                anchors.right: parent.right
                anchors.rightMargin: 20
                y: 14
                checked: settingWindow.flag("ENABLE_HOTKEY", true)
                text: qsTr("Enable")
                onClicked: {
                    ctrl.setSettingsValue("ENABLE_HOTKEY", checked)
                    ctrl.refreshHotkeyItems()
                }
            }
            ListModel { id: hotkeyModel }
            Rectangle {
                x: 20
                y: 44
                width: parent.width - 40
                height: 270
                color: "white"
                border.width: 1
                border.color: "#B7B7B7"
                ListView {
                    id: hotkeyList
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: hotkeyModel
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                    delegate: HotkeyItem {
                        width: hotkeyList.width
                        rowIndex: index
                        name: model.name
                        keyText: model.keyText
                        itemEnabled: settingWindow.hotkeysEnabled
                        findRowShowing: settingWindow.rowShowing
                        onRecorded: {
                            hotkeyModel.setProperty(row, "keyText", ctrl.transformHotkeyValue(sequence))
                            ctrl.setHotkey(row, sequence)
                        }
                        onConflict: {
                            ctrl.updateHotkey(row, otherRow, sequence)
                            appWindow.showWarningWindow(ClientInfo.HOTKEY_RENEW_COMFORMATION,
                                                        hotkeyModel.get(otherRow).name)
                        }
                    }
                }
            }
            SettingButton {
                objectName: "hotkeyRestoreButton"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                btnString: qsTr("Restore Defaults")
                onClicked: settingWindow.restoreHotkeyDefaults()
            }
        }

        // --- About -----------------------------------------------------------------------------
        Rectangle {
            objectName: "aboutPage"
            anchors.fill: parent
            visible: settingWindow.pageIndex === 4
            color: "#EEEEEE"

            Image {
                id: appIcon
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                source: "../images/Preference/icon.png"
            }
            Text {
                id: appNameText
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: appIcon.bottom
                anchors.topMargin: 35
                text: settingWindow.appName
                font.pixelSize: 22
                color: "black"
            }
            Text {
                objectName: "versionText"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: appNameText.bottom
                anchors.topMargin: 8
                text: settingWindow.versionNumber
                font.pixelSize: 13
                color: appWindow.lightGray6
            }
            Separator {
                y: parent.height - 62
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 18
                spacing: 10
                SettingButton {
                    objectName: "eulaButton"
                    btnString: qsTr("EULA")
                    onClicked: appWindow.showEULAWindow()
                }
                SettingButton {
                    objectName: "helpButton"
                    btnString: qsTr("Get Help")
                    onClicked: Qt.openUrlExternally(appWindow.productSupportURL)
                }
            }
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
