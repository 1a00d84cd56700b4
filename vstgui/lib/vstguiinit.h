// SPDX-License-Identifier: GPL-3.0-or-later
// Set-up of the UI layer for the module it lives in.
#pragma once

#include <string>

namespace VSTGUI {

/** Called once when the module is entered, with the module's handle. */
void init (void* instance);
/** Called once when the module is left. */
void exit ();
void* getPlatformInstance ();

/** The folder where UI description files and their images are looked up,
    with a trailing separator. */
void setResourceBasePath (const std::string& path);
const std::string& getResourceBasePath ();

} // namespace VSTGUI
