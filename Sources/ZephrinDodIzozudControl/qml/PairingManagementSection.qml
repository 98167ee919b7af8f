// The phone sheet's two cards: the pairing code with the allow switch, and the paired phones.
import QtQuick
import QtQuick.Controls

Column {
    id: section
    property var model
    property int uiRefreshTick: 0
    readonly property var pairing: model.pairingState
    readonly property bool hasPairing: pairing !== undefined && pairing !== null
    // Enabled only when ready: no request in flight and the service running.
    readonly property bool ready: !model.isPairingActionBusy && model.serviceIsRunning

    spacing: 12

    Card {
        id: connectionCard
        width: section.width
        spacing: 14

        Item {
            width: parent.width
            height: Math.max(allowSwitch.implicitHeight, 26)
            Row {
                spacing: 10
                anchors.verticalCenter: parent.verticalCenter
                SymbolImage { name: "iphone-arrow-secondary"; size: 17; width: 24; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "新手机认证"
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: AppPalette.textPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            ToggleSwitch {
                id: allowSwitch
                objectName: "allowNewPhonesSwitch"
                visible: section.hasPairing
                enabled: section.ready
                checked: section.hasPairing && section.pairing.pairingAllowed
                text: "允许新手机认证"
                font.pixelSize: 12
                font.weight: Font.Medium
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                onToggled: {
                    const allowed = checked
                    // The switch shows the published state again once the view model publishes it.
                    checked = Qt.binding(function() { return section.hasPairing && section.pairing.pairingAllowed })
                    section.model.setPairingAllowed(allowed)
                }
            }
        }
        Text {
            visible: section.model.pairingBanner.length > 0
            text: section.model.pairingBanner
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: 12
            font.weight: Font.Medium
            color: AppPalette.orange
        }
        Text {
            objectName: "pairingLoadingText"
            visible: !section.hasPairing
            text: "正在读取配对状态…"
            font.pixelSize: 13
            color: AppPalette.textSecondary
        }
        Item {
            visible: section.hasPairing
            width: parent.width
            height: codeColumn.implicitHeight
            Column {
                id: codeColumn
                spacing: 5
                TextEdit {
                    text: section.hasPairing ? section.pairing.displayCode : ""
                    readOnly: true
                    selectByMouse: true
                    font.pixelSize: 30
                    font.weight: Font.DemiBold
                    font.family: "monospace"
                    color: AppPalette.textPrimary
                }
                Text {
                    text: section.hasPairing && section.pairing.pairingAllowed ? "新手机可使用此认证码完成认证" : "新手机认证已暂停"
                    font.pixelSize: 12
                    color: AppPalette.textSecondary
                }
            }
            AbstractButton {
                objectName: "pairingCodeRefreshButton"
                width: 28
                height: 28
                enabled: section.ready
                opacity: enabled ? 1 : 0.4
                hoverEnabled: true
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                ToolTip.visible: hovered
                ToolTip.text: "刷新认证码"
                ToolTip.delay: 600
                onClicked: section.model.refreshPairingCode()
                contentItem: Item { SymbolImage { name: "arrow-clockwise-secondary"; size: 14; anchors.centerIn: parent } }
                background: Item {}
            }
        }
    }

    Card {
        id: pairedDevicesCard
        width: section.width
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(headerButton.implicitHeight, 22)
            Row {
                spacing: 10
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: "已认证手机"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: AppPalette.textPrimary
                }
                Text {
                    objectName: "pairedDeviceCount"
                    visible: section.hasPairing && section.pairing.pairedDevicesLoaded
                    text: section.hasPairing ? section.pairing.deviceCount + " 台" : ""
                    font.pixelSize: 12
                    color: AppPalette.textSecondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Button {
                id: headerButton
                objectName: "pairedDevicesHeaderButton"
                readonly property bool loaded: section.hasPairing && section.pairing.pairedDevicesLoaded
                visible: section.hasPairing && (!loaded || section.pairing.pairedDevices.length > 0)
                text: loaded ? "全部移除" : "查看"
                enabled: loaded ? !section.model.isPairingActionBusy : section.ready
                font.pixelSize: 12
                font.weight: Font.Medium
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                onClicked: loaded ? section.model.removeAllPairedDevices() : section.model.refreshPairingState(true)
            }
        }
        Text {
            objectName: "pairedDevicesLoadingText"
            visible: !section.hasPairing
            text: "正在读取手机状态…"
            font.pixelSize: 13
            color: AppPalette.textSecondary
        }
        Text {
            objectName: "pairedDevicesNotLoadedText"
            visible: section.hasPairing && !section.pairing.pairedDevicesLoaded
            text: "已认证手机会在打印时自动验证；需要移除手机时再读取。"
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppPalette.textSecondary
        }
        Text {
            objectName: "noPairedDevicesText"
            visible: section.hasPairing && section.pairing.pairedDevicesLoaded && section.pairing.pairedDevices.length === 0
            text: "暂无已认证手机"
            font.pixelSize: 13
            color: AppPalette.textSecondary
        }
        Column {
            visible: section.hasPairing && section.pairing.pairedDevicesLoaded
            width: parent.width
            Repeater {
                model: section.hasPairing ? section.pairing.pairedDevices : []
                delegate: Column {
                    required property var modelData
                    required property int index
                    width: parent.width
                    PairedDeviceRow {
                        objectName: "pairedDeviceRow"
                        width: parent.width
                        device: modelData
                        enabled: !section.model.isPairingActionBusy
                        lastSeenText: section.uiRefreshTick >= 0 ? section.model.lastSeenText(modelData.lastSeenAt) : ""
                        onRemove: section.model.removePairedDevice(modelData.deviceID)
                    }
                    Rectangle {
                        objectName: "pairedDeviceDivider"
                        visible: index < section.pairing.pairedDevices.length - 1
                        width: parent.width
                        height: 1
                        color: AppPalette.border
                    }
                }
            }
        }
    }
}
