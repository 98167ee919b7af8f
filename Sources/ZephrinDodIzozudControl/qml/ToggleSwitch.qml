// A switch drawn as a rounded track with a white knob, accent-coloured when on.
import QtQuick
import QtQuick.Controls

Switch {
    id: control

    indicator: Rectangle {
        implicitWidth: 38
        implicitHeight: 22
        x: control.width - width - control.rightPadding
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? AppPalette.accent : Qt.rgba(0, 0, 0, 0.12)
        opacity: control.enabled ? 1 : 0.5
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            border.color: Qt.rgba(0, 0, 0, 0.1)
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }
    }
    contentItem: Text {
        text: control.text
        font: control.font
        color: AppPalette.textPrimary
        verticalAlignment: Text.AlignVCenter
        // The track stands at the right, after the label: the content's width holds both.
        rightPadding: control.indicator.width + (control.text.length > 0 ? 8 : 0)
        opacity: control.enabled ? 1 : 0.5
    }
}
