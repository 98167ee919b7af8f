// The state of a CUPS queue as the bridge judges it, shared by queue discovery, the cached queue
// state, the printer list and the advertisement. A plain value; safe to copy and share.
#pragma once

namespace zephrin {

enum class QueueStatus { idle, printing, paused, searching, offline, unknown };

} // namespace zephrin
