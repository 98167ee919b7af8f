/*
 * Implements the clipboard writer. copy clears the clipboard, sets the text and reads it back. The
 * expiry is scheduled through runLater, which by default is a Qt single-shot timer with the
 * application object as its context, so the callback runs on that object's thread.
 */
#include "ZephrinMacControlSurface/OutputAdapter/MacControlPasteboardWriter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <QCoreApplication>
#include <QTimer>

namespace zephrin {
namespace {

void runOnApplicationThread(std::chrono::milliseconds delay, std::function<void()> callback) {
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(callback));
}

} // namespace

MacControlPasteboardWriter::MacControlPasteboardWriter(std::shared_ptr<MacControlPasteboard> pasteboard, MacControlDelayedRunner runLater)
    : pasteboard_(std::move(pasteboard)), runLater_(runLater ? std::move(runLater) : MacControlDelayedRunner(runOnApplicationThread)) {}

bool MacControlPasteboardWriter::copy(const std::string& text, std::optional<double> expiresAfterSeconds) const {
    pasteboard_->clear();
    pasteboard_->setPlainText(text);
    // The readback compares an optional with the text, so a clipboard that holds no text counts as
    // refused.
    const bool accepted = pasteboard_->plainText() == text;
    if (expiresAfterSeconds) {
        // The delay is converted to milliseconds and rounded. For example, 30.4 s becomes 30400
        // ms, and a negative value becomes 0 ms.
        const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(std::max(0.0, *expiresAfterSeconds) * 1000)));
        // The lambda holds its own shared_ptr and copy of the text, so it can still run after the
        // writer is gone.
        runLater_(delay, [pasteboard = pasteboard_, text] {
            // The clipboard is cleared only if it still holds exactly this text, so something the
            // user copied since is kept.
            if (pasteboard->plainText() == text) pasteboard->clear();
        });
    }
    return accepted;
}

} // namespace zephrin
