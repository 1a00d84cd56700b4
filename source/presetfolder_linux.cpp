// SPDX-License-Identifier: GPL-3.0-or-later
#include "presetfolder.h"

#include "version.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Steinberg {
namespace Vst {

namespace {

std::filesystem::path homeFolder ()
{
	const char* home = std::getenv ("HOME");
	if (home && home[0] == '/')
		return home;
	// No usable HOME (a host started without one): the account's.
	std::vector<char> buffer (16384);
	passwd entry {};
	passwd* found = nullptr;
	if (getpwuid_r (getuid (), &entry, buffer.data (), buffer.size (), &found) == 0 && found && found->pw_dir &&
	    found->pw_dir[0] == '/')
		return found->pw_dir;
	return {};
}

} // namespace

std::filesystem::path userPresetFolder ()
{
	const std::filesystem::path home = homeFolder ();
	if (home.empty ())
		return {};
	return home / ".vst3" / "presets" / KALIRO_VENDOR / KALIRO_PRODUCT_NAME;
}

} // namespace Vst
} // namespace Steinberg
