import QtQuick 2.15
import ModerationStream 1.0

// One sender stream in the moderator's grid.
Item {
    id: cell
    objectName: "streamCell_" + model.streamID

    property string type: "single"
    property string receiverIP: ""
    property var liveThumbnail: model.thumbnail
    property string placeholder: ""
    readonly property bool playing: model.status === ModerationStream.PLAYING
    readonly property bool stopped: model.status === ModerationStream.STOPPED
    readonly property bool hovered: thumbMouse.containsMouse
    readonly property bool ownStream: model.clientID === appWindow.moderationClientID

    width: 238
    height: 168

    function choosePlaceholder() {
        var protocol = ctrl.getProtocolTypeByClientID(model.clientID)
        if (protocol === ModerationStream.PT_AirPlay)
            return "ClientModeration/img_mdr_thum_airplay"
        if (protocol === ModerationStream.PT_ChromeCast)
            return "ClientModeration/img_mdr_thum_chromecast"
        switch (ctrl.getOSTypeByClientID(model.clientID)) {
        case ModerationStream.OS_Windows: return "ClientModeration/img_mdr_thum_win"
        case ModerationStream.OS_Android: return "ClientModeration/img_mdr_thum_android"
        case ModerationStream.OS_iOS: return "ClientModeration/img_mdr_thum_ios"
        case ModerationStream.OS_Mac: return "ClientModeration/img_mdr_thum_mac"
        default: return "ClientModeration/img_mdr_thumbnail"
        }
    }

    Component.onCompleted: placeholder = choosePlaceholder()

    // The provider is asked only once the row has a thumbnail (an empty
    // answer would be a warning for every row); a new one: ask again.
    readonly property string liveSource: liveThumbnail === undefined ? "" : "image://thumbnails/" + index
    onLiveThumbnailChanged: {
        live.source = ""
        live.source = liveThumbnail === undefined ? "" : "image://thumbnails/" + index
    }

    Item {
        id: thumb
        objectName: "thumbnail"
        x: 0
        y: 0
        width: 192
        height: 108

        Image {
            anchors.fill: parent
            source: cell.placeholder === "" ? "" : "../images/" + cell.placeholder + appWindow.fileSuffix
        }
        Image {
            id: live
            objectName: "liveThumbnail"
            anchors.fill: parent
            cache: false
            fillMode: Image.PreserveAspectFit
            source: cell.liveSource
        }
        Rectangle {
            objectName: "playingFrame"
            anchors.fill: parent
            anchors.margins: -3
            visible: cell.playing
            color: "transparent"
            border.width: 3
            border.color: "#198eff"
        }

        MouseArea {
            id: thumbMouse
            anchors.fill: parent
            anchors.margins: -14
            hoverEnabled: true

            Rectangle {
                objectName: "hoverPanel"
                x: 14
                y: 14
                width: thumb.width
                height: thumb.height
                visible: cell.hovered
                color: Qt.rgba(0x34 / 255, 0x3c / 255, 0x42 / 255, 0.8)

                ImageButton {
                    objectName: "playStream"
                    anchors.centerIn: parent
                    visible: cell.stopped
                    btnImgSrc: "ClientModeration/btn_mdr_play"
                    onClicked: ctrl.startStream(cell.receiverIP, model.streamID, 0x80)
                }
                ImageButton {
                    objectName: "stopSingleStream"
                    anchors.centerIn: parent
                    visible: cell.playing && cell.type === "single"
                    btnImgSrc: "ClientModeration/btn_mdr_stop"
                    onClicked: ctrl.stopStream(cell.receiverIP, model.streamID)
                }
                Row {
                    anchors.centerIn: parent
                    visible: !cell.stopped && cell.type === "multiple"
                    ImageButton {
                        objectName: "autoStream"
                        visible: model.displayMode === ModerationStream.FULL_SCREEN
                        btnImgSrc: "ClientModeration/btn_mdr_auto"
                        onClicked: ctrl.startStream(cell.receiverIP, model.streamID, 0x80)
                    }
                    Item {
                        width: 8
                        height: 1
                        visible: model.displayMode !== ModerationStream.FOCUS_SCREEN
                    }
                    ImageButton {
                        objectName: "fullStream"
                        visible: model.displayMode === ModerationStream.AUTO_SCREEN
                        btnImgSrc: "ClientModeration/btn_mdr_full"
                        onClicked: ctrl.startStream(cell.receiverIP, model.streamID, 300)
                    }
                    ImageButton {
                        objectName: "stopStream"
                        btnImgSrc: "ClientModeration/btn_mdr_stop"
                        onClicked: ctrl.stopStream(cell.receiverIP, model.streamID)
                    }
                }
            }

            Image {
                objectName: "closeStream"
                x: 14 - width / 2
                y: 14 - height / 2
                visible: cell.hovered && !cell.ownStream
                opacity: closeMouse.pressed ? 0.7 : 1
                source: "../images/MainPanel/List/btn_disconnect-hover" + appWindow.fileSuffix
                MouseArea {
                    id: closeMouse
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: ctrl.closeStream(cell.receiverIP, model.streamID)
                }
            }
        }
    }

    Rectangle {
        objectName: "nameLabel"
        y: thumb.height + 10
        width: thumb.width
        height: 22
        radius: 4
        color: cell.playing ? "#0073cf" : "transparent"
        Text {
            anchors.centerIn: parent
            width: parent.width - 12
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: model.name
            font.pixelSize: 12
            color: cell.playing ? "white" : "#343c42"
        }
    }
}
