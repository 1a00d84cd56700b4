// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/platform/iplatformframe.h"

#include <cairo.h>
#include <dlfcn.h>

namespace VSTGUI {

void initPlatform ()
{
	// cairo, and fontconfig and FreeType under it, keep what they read and
	// make (the font configuration, font faces, glyph caches, their
	// start-up tables) for as long as they are loaded, and nothing frees it
	// safely while the host may draw with them as well. Unloaded with this
	// module, they would lose it and make it anew at the next load, a host
	// that scans or reloads plug-ins losing memory every time. Kept loaded,
	// they make it once per process, and every later load shares it.
	Dl_info info {};
	if (dladdr (reinterpret_cast<void*> (&cairo_create), &info) && info.dli_fname)
		if (void* cairo = dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
			dlclose (cairo);
}

} // namespace VSTGUI
