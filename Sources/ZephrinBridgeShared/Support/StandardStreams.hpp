// Whole writes to file descriptors, and lines to the process's standard streams, unbuffered: a line
// reaches a pipe, a file or the journal at once, in one piece, and is never held back in a buffer
// when the process is killed. Stateless; safe from any thread (lines of different threads never
// interleave within a line of up to PIPE_BUF bytes).
#pragma once

#include <string_view>

namespace zephrin {

// Writes bytes whole to descriptor, going on after interruptions and short writes. False when the
// descriptor refuses (closed, full disk); what was written stays written.
bool writeAll(int descriptor, std::string_view bytes);

// Writes line and a line feed to standard output, as one write when it fits; failures are dropped.
void writeStandardOutputLine(std::string_view line);

// Writes line and a line feed to standard error, as one write when it fits; failures are dropped.
void writeStandardErrorLine(std::string_view line);

} // namespace zephrin
