// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder under /tmp for a test's files, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kaliro {
namespace test {

class ScratchFolder
{
public:
	ScratchFolder ()
	{
		char pattern[] = "/tmp/kaliro-test-XXXXXX";
		if (mkdtemp (pattern))
			folder = pattern;
		else
			ADD_FAILURE () << "cannot create a folder under /tmp";
	}
	~ScratchFolder ()
	{
		if (!folder.empty ())
			std::filesystem::remove_all (folder);
	}
	ScratchFolder (const ScratchFolder&) = delete;
	ScratchFolder& operator= (const ScratchFolder&) = delete;

	const std::string& path () const { return folder; }

private:
	std::string folder;
};

} // namespace test
} // namespace kaliro
