// SPDX-License-Identifier: GPL-3.0-or-later
// A folder's modification time moved on, as a file saved into it moves it,
// whatever the file system's resolution.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace kaliro {
namespace test {

/** Moves folder's time on from before: set where it can be, else (Windows)
    by a file put into the folder and taken out again until the time has
    moved (at most two seconds). */
inline void moveFolderTime (const std::filesystem::path& folder, std::filesystem::file_time_type before,
                            int seconds)
{
	namespace fs = std::filesystem;
	std::error_code error;
	fs::last_write_time (folder, before + std::chrono::seconds (seconds), error);
	for (int tries = 0; error && tries < 200 && fs::last_write_time (folder, error) == before; ++tries)
	{
		std::this_thread::sleep_for (std::chrono::milliseconds (10));
		std::ofstream (folder / "touch.tmp") << "x";
		fs::remove (folder / "touch.tmp", error);
		error = std::make_error_code (std::errc::operation_not_permitted);
	}
}

} // namespace test
} // namespace kaliro
