// The printer card's refresh button: a symbol that turns while the printers are being rechecked.
import QtQuick
import QtQuick.Controls

AbstractButton {
    id: control
    property bool isRefreshing: false
    property string title
    property string refreshingTitle
    property string tooltip
    property bool isSpinning: false

    hoverEnabled: true
    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 12
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: tooltip
    ToolTip.delay: 600
    opacity: enabled ? 1 : 0.5

    // Only a change starts or stops the spin: a button shown while refreshing does not spin.
    onIsRefreshingChanged: isSpinning = isRefreshing

    contentItem: Row {
        id: row
        spacing: 7
        SymbolImage {
            id: symbol
            name: "arrow-2-circlepath-accent"
            size: 13
            anchors.verticalCenter: parent.verticalCenter
            RotationAnimator on rotation {
                running: control.isSpinning
                from: 0
                to: 360
                duration: 800
                loops: Animation.Infinite
                onStopped: settle.start()
            }
            RotationAnimator {
                id: settle
                target: symbol
                to: 0
                duration: 160
                easing.type: Easing.OutQuad
            }
        }
        Text {
            text: control.isRefreshing ? control.refreshingTitle : control.title
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: AppPalette.accent
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle {
        radius: 8
        color: control.hovered || control.isRefreshing ? AppPalette.faded(AppPalette.accent, 0.1) : Qt.rgba(1, 1, 1, 0.76)
        border.width: 1
        border.color: control.hovered || control.isRefreshing ? AppPalette.faded(AppPalette.accent, 0.34) : AppPalette.border
        Behavior on color { ColorAnimation { duration: 140; easing.type: Easing.OutQuad } }
    }
}
