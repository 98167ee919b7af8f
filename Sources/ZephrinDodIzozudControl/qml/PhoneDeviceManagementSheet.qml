// The phone sheet: its title, the done button (also Return) and the two pairing cards.
import QtQuick
import QtQuick.Controls

Popup {
    id: sheet
    property var model
    property int uiRefreshTick: 0
    property var hostWindow

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: 560
    padding: 22
    anchors.centerIn: Overlay.overlay
    background: Rectangle { color: AppPalette.pageBackground; radius: 10; border.color: AppPalette.border }
    onClosed: model.isPhoneDeviceManagementVisible = false
    // As a sheet does, the window grows to hold it.
    function fitWindow() {
        if (visible && hostWindow && hostWindow.height < implicitHeight + 24) hostWindow.height = implicitHeight + 24
    }
    onOpened: fitWindow()
    onImplicitHeightChanged: fitWindow()

    contentItem: Column {
        spacing: 16
        focus: true
        Keys.onReturnPressed: sheet.model.isPhoneDeviceManagementVisible = false
        Keys.onEnterPressed: sheet.model.isPhoneDeviceManagementVisible = false

        Item {
            width: parent.width
            height: doneButton.implicitHeight
            Text {
                text: "手机认证"
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: AppPalette.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Button {
                id: doneButton
                text: "完成"
                highlighted: true
                anchors.right: parent.right
                onClicked: sheet.model.isPhoneDeviceManagementVisible = false
            }
        }
        PairingManagementSection {
            width: parent.width
            model: sheet.model
            uiRefreshTick: sheet.uiRefreshTick
        }
    }
}
