// One of the app's symbol images (SVG files of the resource bundle), drawn at a point size.
import QtQuick

Image {
    property string name
    property real size: 14

    source: name.length > 0 ? resourceBundleURL + "icons/" + name + ".svg" : ""
    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    fillMode: Image.PreserveAspectFit
    smooth: true
}
