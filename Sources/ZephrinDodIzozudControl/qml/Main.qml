// The control window: a header with the service's state and switch, and below it the content that the
// view model's state chooses (checking, starting, offline, or the printers), plus the phone sheet.
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    // The 5-second tick makes the time-dependent decisions be evaluated again.
    property int uiRefreshTick: 0
    readonly property string mainContentID: viewModel.mainContentID(uiRefreshTick, viewModel.stateRevision)

    title: "Lumeko助手"
    width: 680
    height: 430
    minimumWidth: 600
    maximumWidth: 760
    minimumHeight: 340
    visible: true
    color: AppPalette.pageBackground
    palette.window: AppPalette.pageBackground
    palette.windowText: AppPalette.textPrimary
    palette.text: AppPalette.textPrimary
    palette.buttonText: AppPalette.textPrimary

    menuBar: MenuBar {
        Menu {
            title: "帮助"
            MenuItem {
                text: "Lumeko助手帮助"
                onTriggered: appShell.showHelp()
            }
            MenuSeparator {}
            MenuItem {
                text: "卸载Lumeko助手…"
                enabled: !appShell.isUninstalling
                onTriggered: appShell.showUninstall()
            }
        }
    }

    Timer {
        interval: 5000
        repeat: true
        running: true
        onTriggered: window.uiRefreshTick += 1
    }

    header: Rectangle {
        color: AppPalette.toolbarBackground
        implicitHeight: headerRow.implicitHeight + 24
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppPalette.border }

        Row {
            id: headerRow
            x: 20
            y: 12
            width: parent.width - 40
            spacing: 14

            Image {
                id: appIcon
                width: 42
                height: 42
                source: resourceBundleURL + "app-icon.png"
                sourceSize.width: 84
                sourceSize.height: 84
                fillMode: Image.Stretch
                anchors.verticalCenter: parent.verticalCenter
                SymbolImage {
                    visible: appIcon.status !== Image.Ready
                    name: "printer-fill-accent"
                    size: 34
                    anchors.centerIn: parent
                }
            }
            Text {
                text: "Lumeko助手"
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: AppPalette.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.72)
                implicitWidth: versionText.implicitWidth + 16
                implicitHeight: versionText.implicitHeight + 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: versionText
                    anchors.centerIn: parent
                    text: "v" + viewModel.version
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: AppPalette.textSecondary
                }
            }
            Rectangle {
                objectName: "statusPill"
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.82)
                border.color: AppPalette.border
                implicitWidth: pillRow.implicitWidth + 20
                implicitHeight: pillRow.implicitHeight + 10
                anchors.verticalCenter: parent.verticalCenter
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 7
                    Rectangle {
                        width: 8
                        height: 8
                        radius: 4
                        color: AppPalette.named(viewModel.statusPillColor)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: viewModel.statusPillText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: AppPalette.textPrimary
                    }
                }
            }
        }
        Row {
            spacing: 14
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            HoverTextButton {
                visible: viewModel.serviceIsRunning
                text: "手机认证"
                tooltip: "认证或管理手机"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: viewModel.showPhoneDeviceManagement()
            }
            HoverTextButton {
                text: "使用指南"
                tooltip: "打开Lumeko使用指南"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: viewModel.openGuide()
            }
            ToggleSwitch {
                id: serviceSwitch
                objectName: "serviceSwitch"
                checked: viewModel.serviceSwitchIsOn
                enabled: !viewModel.isBusy
                anchors.verticalCenter: parent.verticalCenter
                ToolTip.visible: hovered
                ToolTip.text: viewModel.serviceIsRunning ? "停止Lumeko助手服务" : "开启Lumeko助手服务"
                ToolTip.delay: 600
                onToggled: {
                    const on = checked
                    // The switch never sets the state itself: it shows what the view model publishes.
                    checked = Qt.binding(function() { return viewModel.serviceSwitchIsOn })
                    if (on) viewModel.startService()
                    else viewModel.stopService()
                }
            }
        }
    }

    ScrollView {
        id: scroll
        objectName: "contentScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        // Shown whenever the content is taller than the view, not only while scrolling: what lies
        // below the window's edge gets its cue.
        ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

        Column {
            id: content
            x: 24
            y: 18
            width: scroll.availableWidth - 48
            spacing: 14
            bottomPadding: 18

            Card {
                objectName: "statusIssueCard"
                visible: viewModel.shouldShowStatusIssueCard
                width: content.width
                spacing: 10
                Row {
                    spacing: 8
                    Rectangle {
                        width: 9
                        height: 9
                        radius: 4.5
                        color: viewModel.serviceState === "checking" ? AppPalette.orange
                            : viewModel.serviceState === "running" ? AppPalette.green
                            : viewModel.serviceState === "offline" ? AppPalette.gray : AppPalette.red
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: viewModel.serviceState === "checking" ? "正在检查"
                            : viewModel.serviceState === "running" ? "助手在线"
                            : viewModel.serviceState === "offline" ? "助手已关闭" : "助手状态异常"
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: AppPalette.textPrimary
                    }
                }
                Text {
                    text: viewModel.statusOverviewMessage(window.uiRefreshTick, viewModel.stateRevision)
                    width: parent.width
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: AppPalette.textSecondary
                }
                Text {
                    visible: viewModel.banner.length > 0
                    text: viewModel.banner
                    width: parent.width
                    wrapMode: Text.Wrap
                    topPadding: 2
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: AppPalette.orange
                }
            }

            Loader {
                id: mainContent
                objectName: "mainContent"
                width: content.width
                property string contentID: window.mainContentID
                sourceComponent: contentID === "printers" ? printersSection
                    : contentID === "offline" ? offlineView : loadingView
                onContentIDChanged: fadeIn.restart()
                NumberAnimation { id: fadeIn; target: mainContent; property: "opacity"; from: 0; to: 1; duration: 240; easing.type: Easing.InOutQuad }
            }
        }
    }

    Component {
        id: loadingView
        StartingStateView {
            readonly property var texts: viewModel.loadingTexts(window.uiRefreshTick, viewModel.stateRevision)
            title: texts.title
            detail: texts.detail
        }
    }

    Component {
        id: offlineView
        OfflineStateView {
            isBusy: viewModel.isBusy
            onAction: viewModel.startService()
        }
    }

    Component {
        id: printersSection
        Column {
            spacing: 12
            Item {
                width: parent.width
                height: refreshButton.implicitHeight
                Row {
                    spacing: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        text: "打印机"
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: AppPalette.textPrimary
                    }
                    Text {
                        text: viewModel.queues.length > 0 ? viewModel.queues.length + " 台可用" : "未发现"
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: AppPalette.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                RefreshPrinterButton {
                    id: refreshButton
                    isRefreshing: viewModel.isRefreshingPrinters
                    title: "重新检查"
                    refreshingTitle: "检查中"
                    tooltip: "重新检索局域网中的打印机"
                    enabled: !viewModel.isBusy
                    anchors.right: parent.right
                    onClicked: viewModel.recheckStatus()
                }
            }
            Card {
                visible: viewModel.queues.length === 0
                width: parent.width
                Row {
                    spacing: 16
                    SymbolImage { name: "printer-secondary"; size: 24; width: 36; height: 36 }
                    Column {
                        spacing: 5
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: "暂未发现可用打印机"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: AppPalette.textPrimary
                        }
                        Text {
                            text: "请确认打印机已开机，并且这台 Mac 可以正常打印。"
                            font.pixelSize: 13
                            color: AppPalette.textSecondary
                        }
                    }
                }
            }
            Card {
                visible: viewModel.queues.length > 0
                width: parent.width
                Text {
                    text: "当前可用打印机"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: AppPalette.textSecondary
                    bottomPadding: 12
                }
                Rectangle { width: parent.width; height: 1; color: AppPalette.border }
                Item { width: 1; height: 2 }
                Repeater {
                    model: viewModel.queues
                    delegate: Column {
                        required property var modelData
                        required property int index
                        width: parent.width
                        PrinterRow {
                            width: parent.width
                            queue: modelData
                            lastPrintedText: window.uiRefreshTick >= 0 ? viewModel.lastPrintedText(modelData.lastPrintedAt) : ""
                            isRefreshingCapability: viewModel.refreshingCapabilityQueueNames.indexOf(modelData.queueName) >= 0
                            onRefreshCapability: viewModel.refreshPrinterCapability(modelData.queueName)
                        }
                        Rectangle {
                            visible: index < viewModel.queues.length - 1
                            x: 44
                            width: parent.width - 44
                            height: 1
                            color: AppPalette.border
                        }
                    }
                }
            }
        }
    }

    PhoneDeviceManagementSheet {
        id: phoneSheet
        objectName: "phoneSheet"
        model: viewModel
        hostWindow: window
        uiRefreshTick: window.uiRefreshTick
        visible: viewModel.isPhoneDeviceManagementVisible
    }
}
