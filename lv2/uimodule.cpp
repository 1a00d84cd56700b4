// SPDX-License-Identifier: GPL-3.0-or-later
// The UI's library as the UI layer's module: no VST 3 host enters it, so the
// LV2 UI does, with the bundle's folder as the one its files are read from
// (the UI description lies in the bundle beside the Turtle files).
#include "public.sdk/source/main/moduleinit.h"

#include <string>

namespace Steinberg {

void* moduleHandle = nullptr;

namespace {
std::string bundleFolder;
std::string enteringFolder;

void recordModule () { bundleFolder = enteringFolder; }
} // namespace

const std::string& getModulePath () { return bundleFolder; }
const std::string& getModuleResourcePath () { return bundleFolder; }

} // namespace Steinberg

namespace kaliro {
namespace lv2 {

/** Each open UI enters once; the first entry takes its bundle's folder. */
void enterUiModule (const char* bundlePath)
{
	std::string folder = bundlePath ? bundlePath : "";
	if (!folder.empty () && folder.back () != '/')
		folder += '/';
	Steinberg::enteringFolder = folder;
	Steinberg::enterModule (Steinberg::recordModule);
}

void leaveUiModule () { Steinberg::leaveModule (); }

} // namespace lv2
} // namespace kaliro
