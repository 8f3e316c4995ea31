import QtQuick 2.15

// The line between two sections of a settings page.
Rectangle {
    x: 15
    width: parent ? parent.width - 30 : 0
    height: 1
    color: "#B7B7B7"
}
