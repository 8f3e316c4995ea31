import QtQuick 2.15

// A push button of the settings pages: as wide as its text needs, at least
// the width a page gives it.
TextButton {
    property int minimumWidth: 0

    height: 24
    width: Math.max(minimumWidth, implicitTextWidth + 2 * txtMargin)
    txtSize: 13
    txtMargin: 14
    btnColor: "#FAFAFA"
    btnHoveredColor: appWindow.standardBlue
    btnPressedColor: "#005A9E"
    txtColor: "#202020"
    border.width: 1
    border.color: "#B7B7B7"
}
