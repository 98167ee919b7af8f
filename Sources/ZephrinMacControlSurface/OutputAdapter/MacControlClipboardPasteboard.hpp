// The desktop clipboard (QClipboard) as a MacControlPasteboard. Header-only, so that the control
// library itself needs no Qt Gui: only the programs that include this link it. Use on the GUI thread
// of a QGuiApplication.
#pragma once

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ZephrinMacControlSurface/OutputAdapter/MacControlPasteboardWriter.hpp"

namespace zephrin {

class MacControlClipboardPasteboard final : public MacControlPasteboard {
public:
    std::optional<std::string> plainText() const override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data == nullptr || !data->hasText()) return std::nullopt;
        return data->text().toStdString();
    }
    void setPlainText(const std::string& text) override { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }
    void clear() override { QGuiApplication::clipboard()->clear(); }
};

} // namespace zephrin
