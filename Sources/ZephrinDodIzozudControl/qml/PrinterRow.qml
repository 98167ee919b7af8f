// One printer: name, type and connection tags, last-printed time, status, and the capability refresh.
import QtQuick
import QtQuick.Controls

Item {
    id: row
    property var queue
    property string lastPrintedText
    property bool isRefreshingCapability: false
    signal refreshCapability()

    // The tag colour by printer type: laser, dye-sublimation, anything else.
    readonly property color metadataColor: queue.printerType === "激光打印机" ? Qt.rgba(0.32, 0.42, 0.58, 1)
        : queue.printerType === "热升华打印机" ? Qt.rgba(0.62, 0.38, 0.86, 1) : Qt.rgba(0.08, 0.48, 0.95, 1)

    implicitHeight: Math.max(details.implicitHeight, 30) + 28

    SymbolImage {
        id: icon
        name: "printer-fill-secondary"
        size: 20
        x: 2 + 5
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        id: details
        x: 2 + 30 + 14
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(360, status.x - x - 16)
        spacing: 8

        Text {
            text: queue.title
            width: Math.min(implicitWidth, parent.width)
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: AppPalette.textPrimary
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        Row {
            spacing: 10
            PrinterMetadataTag {
                title: queue.printerType
                foreground: AppPalette.faded(row.metadataColor, 0.95)
                background: AppPalette.faded(row.metadataColor, 0.10)
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle { width: 1; height: 14; color: AppPalette.border; anchors.verticalCenter: parent.verticalCenter }
            Row {
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    width: 6
                    height: 6
                    radius: 3
                    color: AppPalette.faded(row.metadataColor, 0.86)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: queue.connectionMethod
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: AppPalette.textSecondary
                }
            }
        }
        Text {
            text: row.lastPrintedText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: AppPalette.faded(AppPalette.textSecondary, 0.82)
            elide: Text.ElideRight
            width: Math.min(implicitWidth, parent.width)
        }
    }
    Row {
        id: status
        spacing: 6
        anchors.right: refreshButton.left
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        Rectangle {
            width: 8
            height: 8
            radius: 4
            color: AppPalette.named(queue.statusColor)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: queue.statusText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: AppPalette.textSecondary
        }
    }
    AbstractButton {
        id: refreshButton
        objectName: "capabilityRefreshButton"
        width: 28
        height: 28
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        enabled: !row.isRefreshingCapability
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "更新这台打印机的能力和票据缓存"
        ToolTip.delay: 600
        onClicked: row.refreshCapability()
        background: Rectangle {
            radius: 14
            color: Qt.rgba(1, 1, 1, 0.72)
            border.width: 1
            border.color: AppPalette.border
        }
        contentItem: Item {
            BusyIndicator {
                objectName: "capabilityRefreshIndicator"
                visible: row.isRefreshingCapability
                running: visible
                width: 16
                height: 16
                anchors.centerIn: parent
            }
            SymbolImage {
                objectName: "capabilityRefreshSymbol"
                visible: !row.isRefreshingCapability
                name: "arrow-clockwise-secondary"
                size: 13
                anchors.centerIn: parent
            }
        }
    }
}
