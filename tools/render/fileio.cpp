// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio.h"

#include "common/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kaliro {
namespace render {

std::string systemError (const std::string& what)
{
	// A reader that stops early is a common way for a pipe to end: say so
	// in the user's words rather than as "Broken pipe".
	if (errno == EPIPE)
		return what + ": the program reading it has closed it (broken pipe)";
	return what + ": " + std::strerror (errno);
}

bool writeAll (int fd, const char* data, std::size_t size)
{
	while (size > 0)
	{
		const ssize_t done = ::write (fd, data, size);
		if (done < 0 && errno == EINTR)
			continue;
		if (done <= 0)
			return false;
		data += done;
		size -= static_cast<std::size_t> (done);
	}
	return true;
}

bool copyAll (int from, int to)
{
	char buffer[65536];
	for (;;)
	{
		const ssize_t got = ::read (from, buffer, sizeof (buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return false;
		if (got == 0)
			return true;
		if (!writeAll (to, buffer, static_cast<std::size_t> (got)))
			return false;
	}
}

int anonymousTemporaryFile ()
{
	const char* folder = std::getenv ("TMPDIR");
	const std::string base = folder && *folder ? folder : "/tmp";
	int fd = ::open (base.c_str (), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (fd < 0)
	{
		// File systems without O_TMPFILE: a named file, unlinked at once.
		std::string pattern = base + "/kaliro-render-XXXXXX";
		fd = mkostemp (pattern.data (), O_CLOEXEC);
		if (fd >= 0)
			unlink (pattern.c_str ());
	}
	if (fd < 0)
		throw tools::Error (systemError ("cannot create a temporary file in " + base));
	return fd;
}

} // namespace render
} // namespace kaliro
