import QtQuick 2.15
import QtQuick.Window 2.15
import QtQuick.Controls 2.15

// The quick guide: three pages that slide sideways.
Window {
    id: guide
    objectName: "quickGuideWindow"

    property int page: 0
    readonly property int pageCount: 3

    title: qsTr("Lumacast Quick Guide")
    width: appWindow.contentWidth
    height: appWindow.maximumWindowHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    modality: Qt.ApplicationModal
    color: "#0073CF"
    x: Math.round((Screen.width - width) / 2)
    y: Math.round((Screen.height - height) / 2)

    onClosing: guide.destroy()

    ListModel {
        id: pages
        ListElement { picture: "Preference/launch_pic-1.png"; heading: ""; body: "" }
        ListElement { picture: "Preference/launch_pic-2.png"; heading: "Share Screen"; body: "choose a receiver from the list and click \"CONNECT\"" }
        ListElement { picture: "Preference/launch_pic-4.png"; heading: "Enjoy"; body: "experience how Lumacast makes\n meeting and teaching easy and fun!" }
    }
    // The texts of the list above, for the translation tools.
    readonly property var texts: [qsTr("Share Screen"), qsTr("choose a receiver from the list and click \"CONNECT\""),
                                  qsTr("Enjoy"), qsTr("experience how Lumacast makes\n meeting and teaching easy and fun!")]

    Item {
        id: viewport
        width: parent.width
        height: parent.height - 100
        clip: true

        Row {
            id: strip
            x: -guide.page * viewport.width
            Behavior on x { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }

            Repeater {
                model: pages
                Item {
                    width: viewport.width
                    height: viewport.height
                    readonly property bool hasText: model.heading !== ""
                    Image {
                        id: picture
                        x: 20
                        y: 30
                        width: parent.width - 40
                        height: parent.height - 40 - (parent.hasText ? 200 : 0)
                        fillMode: Image.PreserveAspectFit
                        source: "../images/" + model.picture
                        smooth: true
                    }
                    Text {
                        visible: parent.hasText
                        x: 20
                        y: picture.y + picture.height + 20
                        width: parent.width - 40
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: qsTr(model.heading)
                        font.pixelSize: 30
                        font.bold: true
                        color: "white"
                    }
                    Text {
                        visible: parent.hasText
                        x: 20
                        y: picture.y + picture.height + 70
                        width: parent.width - 40
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: qsTr(model.body)
                        font.pixelSize: 18
                        color: "white"
                    }
                }
            }
        }
    }

    ImageButton {
        objectName: "guideBack"
        x: 20
        y: parent.height - 80
        visible: guide.page > 0
        btnImgSrc: "Preference/nav_btn_pre"
        onClicked: guide.page = Math.max(0, guide.page - 1)
    }
    Row {
        spacing: 5
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - 55
        Repeater {
            model: guide.pageCount
            Rectangle {
                width: 10
                height: 10
                radius: 5
                color: "white"
                opacity: index === guide.page ? 1 : 0.6
            }
        }
    }
    ImageButton {
        objectName: "guideForward"
        x: parent.width - width - 20
        y: parent.height - 80
        btnImgSrc: guide.page === guide.pageCount - 1 ? "Preference/nav_btn_done" : "Preference/nav_btn_next"
        onClicked: {
            if (guide.page === guide.pageCount - 1)
                guide.close()
            else
                guide.page += 1
        }
    }
}
