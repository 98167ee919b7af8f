// A card: its content inset by 18 on every side, as wide as offered, on the card background.
import QtQuick

Rectangle {
    default property alias content: box.data
    property alias spacing: box.spacing

    color: AppPalette.cardBackground
    radius: 12
    implicitHeight: box.implicitHeight + 36

    Column {
        id: box
        x: 18
        y: 18
        width: parent.width - 36
    }
}
