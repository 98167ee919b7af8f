// Keeps one running copy of a companion program per user: the first copy listens on a private local
// socket; a later copy finds it there, asks it to come forward and should then quit. The socket lives
// in the user's private temporary folder, so other users can neither see nor answer it. Use on the
// thread that runs the Qt event loop.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QObject>

class QLocalServer;

namespace zephrin {

class MacControlSingleInstance {
public:
    // socketPath: where the first copy listens. activate runs in the first copy each time a later
    // copy asks it to come forward.
    MacControlSingleInstance(std::filesystem::path socketPath, std::function<void()> activate);
    ~MacControlSingleInstance();
    MacControlSingleInstance(const MacControlSingleInstance&) = delete;
    MacControlSingleInstance& operator=(const MacControlSingleInstance&) = delete;

    // True when this is the first copy (it now listens); false when another copy answered and has
    // been asked to come forward. A socket left behind by a copy that crashed is replaced.
    bool claim();

private:
    std::filesystem::path socketPath_;
    std::function<void()> activate_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace zephrin
