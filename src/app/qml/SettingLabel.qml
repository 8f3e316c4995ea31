import QtQuick 2.15

// A label of the settings pages: right-aligned in the page's label column,
// wrapped when a language needs more than the column.
Text {
    font.pixelSize: 14
    color: "black"
    horizontalAlignment: Text.AlignRight
    wrapMode: Text.WordWrap
}
