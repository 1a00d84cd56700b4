// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/vstguiinit.h"

#include "vstgui/lib/platform/iplatformframe.h"

#include <filesystem>

namespace VSTGUI {

namespace {
void* platformInstance = nullptr;

std::string& resourceBasePath ()
{
	static std::string path;
	return path;
}
} // namespace

void init (void* instance)
{
	platformInstance = instance;
	initPlatform ();
}

void exit ()
{
	platformInstance = nullptr;
	resourceBasePath ().clear ();
}

void* getPlatformInstance () { return platformInstance; }

void setResourceBasePath (const std::string& path)
{
	resourceBasePath () = path;
	if (path.empty ())
		return;
	// A Windows folder may end in its own separator ("...\Resources\").
	const auto last = static_cast<std::filesystem::path::value_type> (path.back ());
	if (last != '/' && last != std::filesystem::path::preferred_separator)
		resourceBasePath () += '/';
}

const std::string& getResourceBasePath () { return resourceBasePath (); }

} // namespace VSTGUI
