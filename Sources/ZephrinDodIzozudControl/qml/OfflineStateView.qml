// The stopped service: an illustration and the start button.
import QtQuick
import QtQuick.Controls

Item {
    id: view
    property bool isBusy: false
    signal action()

    implicitHeight: column.implicitHeight + 88

    Column {
        id: column
        width: parent.width
        y: 44
        spacing: 24

        Item {
            width: 272
            height: 172
            anchors.horizontalCenter: parent.horizontalCenter
            Image {
                id: illustration
                anchors.fill: parent
                source: resourceBundleURL + "offline-emotion-illustration.png"
                fillMode: Image.PreserveAspectFit
            }
            SymbolImage {
                visible: illustration.status !== Image.Ready
                name: "printer-fill-secondary"
                size: 54
                opacity: 0.7
                anchors.centerIn: parent
            }
        }
        AbstractButton {
            id: startButton
            objectName: "startServiceButton"
            enabled: !view.isBusy
            opacity: enabled ? 1.0 : 0.7
            hoverEnabled: true
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: startRow.implicitWidth + 36
            implicitHeight: startRow.implicitHeight + 20
            ToolTip.visible: hovered
            ToolTip.text: "开启Lumeko助手服务"
            ToolTip.delay: 600
            onClicked: view.action()
            contentItem: Row {
                id: startRow
                spacing: 8
                SymbolImage { name: "power-white"; size: 14; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "开启服务"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle { radius: 9; color: AppPalette.accent }
        }
    }
}
