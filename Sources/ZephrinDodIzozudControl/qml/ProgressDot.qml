// One pulsing dot of the loading view; the three dots start 0.16 s apart, a wave from left to right.
import QtQuick

Rectangle {
    id: dot
    property real delay: 0
    property bool isActive: false

    width: 6
    height: 6
    radius: 3
    color: AppPalette.faded(AppPalette.accent, isActive ? 0.8 : 0.22)
    scale: isActive ? 1.16 : 0.82

    SequentialAnimation {
        running: true
        loops: Animation.Infinite
        PauseAnimation { duration: dot.delay * 1000 }
        ScriptAction { script: dot.isActive = !dot.isActive }
        PauseAnimation { duration: 600 - dot.delay * 1000 }
    }
    Behavior on scale { NumberAnimation { duration: 600; easing.type: Easing.InOutQuad } }
    Behavior on color { ColorAnimation { duration: 600; easing.type: Easing.InOutQuad } }
}
