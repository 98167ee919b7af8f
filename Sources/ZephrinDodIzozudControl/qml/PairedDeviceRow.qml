// One paired phone: its name, identifier and last visit, and the button that removes it.
import QtQuick
import QtQuick.Controls

Item {
    id: row
    property var device
    property string lastSeenText
    signal remove()

    implicitHeight: column.implicitHeight + 16
    opacity: enabled ? 1 : 0.5

    VerifiedPhoneIcon {
        id: icon
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        id: column
        x: icon.width + 10
        width: removeButton.x - x - 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            text: device.deviceName
            width: parent.width
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: AppPalette.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            text: device.deviceID
            width: parent.width
            font.pixelSize: 11
            font.family: "monospace"
            color: AppPalette.textSecondary
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        Text {
            text: row.lastSeenText
            width: parent.width
            font.pixelSize: 11
            color: AppPalette.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    AbstractButton {
        id: removeButton
        objectName: "removeDeviceButton"
        width: 26
        height: 26
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "移除此设备"
        ToolTip.delay: 600
        onClicked: row.remove()
        contentItem: Item {
            SymbolImage { name: "trash-secondary"; size: 13; anchors.centerIn: parent }
        }
        background: Item {}
    }
}
