// Puts a text (the pairing code) on the desktop clipboard, optionally clearing it again after an
// expiry unless the user has copied something else meanwhile. Use from the thread that owns the
// clipboard (the GUI thread); the expiry runs there too.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zephrin {

// The plain-text side of a clipboard.
class MacControlPasteboard {
public:
    virtual ~MacControlPasteboard() = default;
    // The plain text on the clipboard; none when it holds no text.
    virtual std::optional<std::string> plainText() const = 0;
    virtual void setPlainText(const std::string& text) = 0;
    virtual void clear() = 0;
};

// Runs a callback once, after a delay, on the calling thread's event loop.
using MacControlDelayedRunner = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;

class MacControlPasteboardWriter {
public:
    // The delayed runner defaults to a Qt single-shot timer on the application's thread.
    explicit MacControlPasteboardWriter(std::shared_ptr<MacControlPasteboard> pasteboard,
                                        MacControlDelayedRunner runLater = {});

    // Replaces the clipboard's contents with text and reads it back: returns false when the desktop
    // refused it (a Wayland compositor may refuse a window that has no focus). With expiresAfter, the
    // clipboard is cleared that many seconds later if it still holds exactly this text.
    bool copy(const std::string& text, std::optional<double> expiresAfterSeconds) const;

private:
    std::shared_ptr<MacControlPasteboard> pasteboard_;
    MacControlDelayedRunner runLater_;
};

} // namespace zephrin
