// A plain text button that shows the accent colour, a faint background and an underline on hover.
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: control
    property string tooltip

    hoverEnabled: true
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 12
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: tooltip
    ToolTip.delay: 600

    contentItem: Text {
        id: label
        text: control.text
        font.pixelSize: 13
        font.weight: Font.Medium
        color: control.hovered ? AppPalette.accent : AppPalette.textSecondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    background: Rectangle {
        radius: 7
        color: control.hovered ? AppPalette.faded(AppPalette.accent, 0.08) : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            height: 1
            color: control.hovered ? AppPalette.faded(AppPalette.accent, 0.72) : "transparent"
        }
    }
}
