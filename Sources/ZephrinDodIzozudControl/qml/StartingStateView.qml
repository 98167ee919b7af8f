// The loading view: the paper plane, a title, a detail of at most two lines and three pulsing dots.
import QtQuick

Item {
    property string title
    property string detail

    implicitHeight: column.implicitHeight + 96

    Column {
        id: column
        width: parent.width
        y: 48
        spacing: 16

        AnimatedImage {
            // Plays the frames with the delays stored in the GIF; a missing file leaves the space empty.
            source: resourceBundleURL + "paperplane-loading.gif"
            width: 112
            height: 112
            fillMode: Image.PreserveAspectFit
            anchors.horizontalCenter: parent.horizontalCenter
            playing: true
        }
        Text {
            text: title
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: AppPalette.textPrimary
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            text: detail
            width: Math.min(implicitWidth, parent.width)
            font.pixelSize: 13
            color: AppPalette.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Row {
            spacing: 7
            topPadding: 2
            anchors.horizontalCenter: parent.horizontalCenter
            ProgressDot { delay: 0 }
            ProgressDot { delay: 0.16 }
            ProgressDot { delay: 0.32 }
        }
    }
}
