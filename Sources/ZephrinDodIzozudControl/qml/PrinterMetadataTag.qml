// A small coloured label of a printer row.
import QtQuick

Rectangle {
    property string title
    property color foreground
    property color background

    color: background
    radius: 7
    implicitWidth: label.implicitWidth + 18
    implicitHeight: label.implicitHeight + 8

    Text {
        id: label
        anchors.centerIn: parent
        text: title
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: foreground
        elide: Text.ElideRight
    }
}
