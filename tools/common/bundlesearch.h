// SPDX-License-Identifier: GPL-3.0-or-later
// Where the tools find the plug-in's bundle when the command line names none.
#pragma once

#include <string>
#include <vector>

namespace kaliro {
namespace host {
class Module;
}

namespace tools {

/** The folders searched, in order: those of VST3_PATH (separated by ':',
    on Windows ';'), then where hosts look: ~/.vst3, /usr/local/lib/vst3 and
    /usr/lib/vst3; on Windows Common Files\VST3. */
std::vector<std::string> bundleFolders ();

/** The bundle to load: explicitPath when given (it has to be a folder),
    else the first folder of bundleFolders() holding bundleName. Fails with
    one line naming the folders searched and how to choose a bundle. */
std::string findBundle (const std::string& explicitPath, const std::string& bundleName);

/** Loads bundle into module as a host does; fails with the loader's
    one-line reason. */
void loadBundle (host::Module& module, const std::string& bundle);

/** One paragraph of a tool's --help on how the bundle is found. */
std::string bundleSearchHelp (const std::string& bundleName);

} // namespace tools
} // namespace kaliro
