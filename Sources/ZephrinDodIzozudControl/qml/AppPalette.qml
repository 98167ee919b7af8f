// The window's colours (sRGB) and the platform's standard colours that the views name.
pragma Singleton
import QtQuick

QtObject {
    readonly property color pageBackground: Qt.rgba(0.96, 0.98, 1.0, 1)
    readonly property color toolbarBackground: Qt.rgba(1, 1, 1, 0.74)
    readonly property color cardBackground: Qt.rgba(1, 1, 1, 0.92)
    readonly property color textPrimary: Qt.rgba(0.13, 0.15, 0.18, 1)
    readonly property color textSecondary: Qt.rgba(0.44, 0.47, 0.52, 1)
    readonly property color verified: Qt.rgba(0.16, 0.64, 0.30, 1)
    readonly property color border: Qt.rgba(0, 0, 0, 0.08)

    readonly property color accent: "#007aff"
    readonly property color orange: "#ff9500"
    readonly property color green: "#34c759"
    readonly property color gray: "#8e8e93"
    readonly property color red: "#ff3b30"

    // The standard colour of a name the view model gives ("orange", "green", "gray", "red").
    function named(name) {
        switch (name) {
        case "green": return green
        case "gray": return gray
        case "red": return red
        default: return orange
        }
    }

    // The colour with its alpha multiplied by opacity.
    function faded(base, opacity) {
        return Qt.rgba(base.r, base.g, base.b, base.a * opacity)
    }
}
