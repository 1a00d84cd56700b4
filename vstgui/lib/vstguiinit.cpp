// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/vstguiinit.h"

namespace VSTGUI {

namespace {
void* platformInstance = nullptr;

std::string& resourceBasePath ()
{
	static std::string path;
	return path;
}
} // namespace

void init (void* instance) { platformInstance = instance; }

void exit ()
{
	platformInstance = nullptr;
	resourceBasePath ().clear ();
}

void* getPlatformInstance () { return platformInstance; }

void setResourceBasePath (const std::string& path)
{
	resourceBasePath () = path;
	if (!path.empty () && path.back () != '/')
		resourceBasePath () += '/';
}

const std::string& getResourceBasePath () { return resourceBasePath (); }

} // namespace VSTGUI
