// SPDX-License-Identifier: GPL-3.0-or-later
// Hosts that scan or sandbox plug-ins load and unload a module many times:
// load, create processor and controller, open and close the editor, release
// them, unload. What the module takes of the process (memory; on Windows
// handles and GDI objects too) must come back each time, once the first few
// rounds have made what a process keeps once (the drawing libraries' font
// configuration and caches). This program draws with nothing itself and
// loads the module alone, so that every unload is a real one.
#include "bundle.h"
#include "editorhost.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace host = kaliro::host;

namespace {

/** One host's round with the module; false (with a failure) when a step fails. */
bool oneRound (host::EditorWindow& window)
{
	host::Module module;
	std::string error;
	if (!module.load (kaliro::test::bundlePath (), error))
	{
		ADD_FAILURE () << error;
		return false;
	}
	{
		auto plugin = host::Plugin::create (module, error);
		if (!plugin || !plugin->controller ())
		{
			ADD_FAILURE () << "no plug-in: " << error;
			return false;
		}
		IPtr<IPlugView> view = owned (plugin->controller ()->createView (ViewType::kEditor));
		if (!view || !window.open (view, error))
		{
			ADD_FAILURE () << "no editor: " << error;
			return false;
		}
		// Drawn at least once, so that fonts and caches are made.
		window.runFor (std::chrono::milliseconds (60));
		window.close ();
	}
	module.unload ();
	return true;
}

} // namespace

TEST (ModuleReload, LoadEditorUnloadAHundredTimesKeepsNoMemory)
{
	host::EditorWindow window;
	ASSERT_TRUE (window.valid ()) << "no window system";
	constexpr int kRounds = 100;
	constexpr int kSettling = 10; // rounds before the baseline
	constexpr double kMaxGrowthPerRound = 50 * 1024;

	const std::size_t start = kaliro::test::residentBytes ();
	std::size_t baseline = 0;
	kaliro::test::SystemResources resourcesAtBaseline;
	for (int round = 0; round < kRounds; ++round)
	{
		ASSERT_TRUE (oneRound (window)) << "round " << round;
		if (round == kSettling - 1)
		{
			baseline = kaliro::test::residentBytes ();
			resourcesAtBaseline = kaliro::test::systemResourcesInUse ();
		}
	}
	const double perRound =
	    (static_cast<double> (kaliro::test::residentBytes ()) - static_cast<double> (baseline)) / (kRounds - kSettling);
	std::printf ("resident memory: %.0f kB kept by the first %d rounds, then %.1f kB per round over %d rounds\n",
	             (static_cast<double> (baseline) - static_cast<double> (start)) / 1024, kSettling, perRound / 1024,
	             kRounds - kSettling);
	EXPECT_LT (perRound, kMaxGrowthPerRound) << "bytes per round";
	EXPECT_EQ (kaliro::test::systemResourcesInUse (), resourcesAtBaseline);
	EXPECT_FALSE (kaliro::test::isLibraryLoaded (host::libraryPath (kaliro::test::bundlePath ())));
}
