// SPDX-License-Identifier: GPL-3.0-or-later
// Plain file operations the renderer's inputs and outputs share.
#pragma once

#include <cstddef>
#include <string>

namespace kaliro {
namespace render {

/** "what: " and the text of errno (for EPIPE: that the reader closed it). */
std::string systemError (const std::string& what);

/** Writes all of data to fd, going on after interruptions; false on failure
    (errno tells why). */
bool writeAll (int fd, const char* data, std::size_t size);

/** Copies what is left of from to to; false on failure (errno tells why). */
bool copyAll (int from, int to);

/** A private file under $TMPDIR (else /tmp) that nobody else can open and
    that disappears with its descriptor. */
int anonymousTemporaryFile ();

} // namespace render
} // namespace kaliro
