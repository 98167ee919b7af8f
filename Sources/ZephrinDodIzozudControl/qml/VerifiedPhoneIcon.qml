// A phone with a check badge at its bottom right.
import QtQuick

Item {
    width: 26
    height: 26

    SymbolImage {
        name: "iphone-primary"
        size: 17
        opacity: 0.78
        anchors.centerIn: parent
    }
    Rectangle {
        width: 10
        height: 10
        radius: 5
        color: AppPalette.cardBackground
        x: parent.width - width + 1
        y: parent.height - height + 1
        SymbolImage {
            name: "checkmark-circle-fill-verified"
            size: 8
            anchors.centerIn: parent
        }
    }
}
