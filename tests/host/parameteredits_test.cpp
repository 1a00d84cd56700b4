// SPDX-License-Identifier: GPL-3.0-or-later
// Values set through the controller reach the processor's state at once, as
// the host connected the two: a project saved before any block was processed
// holds the last edit, however recently automation played. The latest value
// wins, by whichever path it came, and no clock decides. While automation
// plays, the values a host echoes to the controller never override newer
// ones in the state, nor the audio.
#include "processorfixture.h"

#include "paramids.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::ParameterChanges;
using kaliro::test::createPlugin;
using kaliro::test::storedValues;

namespace {

double storedValue (kaliro::host::Plugin& plugin, ParamID id)
{
	const auto stored = storedValues (plugin);
	return id == kBypassId ? stored.bypass : stored.values[id];
}

TEST (ParameterEdits, SavedWithoutProcessing)
{
	struct Case
	{
		const char* what;
		bool active;
	};
	for (const Case c : {Case {"inactive", false}, Case {"active, no block processed", true}})
	{
		SCOPED_TRACE (c.what);
		auto plugin = createPlugin ();
		ASSERT_EQ (plugin->setup (48000.0, 512), kResultOk);
		if (c.active)
		{
			ASSERT_EQ (plugin->activate (true), kResultOk);
		}
		IEditController* controller = plugin->controller ();
		const double edited[kNumParams] = {0.722296, 0.1, 0.9, 0.05, 0.3, 0.77, 0.25, 1.0};
		for (ParamID id = 0; id < kNumParams; ++id)
		{
			ASSERT_EQ (controller->setParamNormalized (id, edited[id]), kResultOk);
			EXPECT_EQ (storedValue (*plugin, id), edited[id]) << "id " << id;
		}

		// A validator's round: save, set other values, load what was saved.
		const auto saved = plugin->componentState ();
		std::mt19937 random (3);
		std::uniform_real_distribution<double> unit (0.0, 1.0);
		for (ParamID id = 0; id < kNumParams; ++id)
			controller->setParamNormalized (id, unit (random));
		ASSERT_EQ (plugin->setComponentState (saved), kResultOk);
		for (ParamID id = 0; id < kNumParams; ++id)
		{
			EXPECT_EQ (controller->getParamNormalized (id), edited[id]) << "id " << id;
			EXPECT_EQ (storedValue (*plugin, id), edited[id]) << "id " << id;
		}
	}
}

TEST (ParameterEdits, SavedRightAfterAutomationHoldsTheEditsWhateverTheDelay)
{
	// A JUCE-based validator's order: a test processes blocks with random
	// queues for every parameter; the next sets every parameter through the
	// controller, at once, saves processor and controller, sets other
	// values and loads what it saved. Every parameter must read back as it
	// was set before the save: also after a pause, and while the audio
	// thread goes on processing (without changes) all along.
	struct Case
	{
		const char* what;
		std::chrono::milliseconds delay;
		bool audioRunning;
	};
	using std::chrono::milliseconds;
	const Case cases[] = {
	    {"at once", milliseconds (0), false},          {"1 ms later", milliseconds (1), false},
	    {"50 ms later", milliseconds (50), false},     {"2 s later", milliseconds (2000), false},
	    {"at once, audio running", milliseconds (0), true}, {"50 ms later, audio running", milliseconds (50), true},
	};
	std::mt19937 random (6);
	std::uniform_real_distribution<double> unit (0.0, 1.0);
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto plugin = createPlugin ();
		ASSERT_EQ (plugin->setup (44100.0, 256), kResultOk);
		ASSERT_EQ (plugin->activate (true), kResultOk);
		IEditController* controller = plugin->controller ();

		std::vector<std::vector<double>> automation (40, std::vector<double> (kNumParams));
		for (auto& block : automation)
			for (double& value : block)
				value = unit (random);
		std::atomic<bool> automationDone {false}, stop {false};
		std::thread audio ([&] {
			AudioBuffers buffers (2, 256, false, false);
			ParameterChanges changes;
			for (const auto& block : automation)
			{
				changes.clear ();
				for (ParamID id = 0; id < kNumParams; ++id)
					changes.add (id, block[id]);
				plugin->process (buffers, 256, &changes);
			}
			automationDone = true;
			while (c.audioRunning && !stop.load ())
				plugin->process (buffers, 256);
		});
		while (!automationDone.load ())
			std::this_thread::yield ();
		if (!c.audioRunning)
			audio.join ();
		std::this_thread::sleep_for (c.delay);

		double edited[kNumParams];
		for (ParamID id = 0; id < kNumParams; ++id)
		{
			edited[id] = unit (random);
			ASSERT_EQ (controller->setParamNormalized (id, edited[id]), kResultOk);
		}
		const auto saved = plugin->componentState ();
		kaliro::host::HostStream controllerState;
		controller->getState (&controllerState); // a host asks; the controller keeps nothing
		for (ParamID id = 0; id < kNumParams; ++id)
			controller->setParamNormalized (id, unit (random));
		ASSERT_EQ (plugin->setComponentState (saved), kResultOk);

		for (ParamID id = 0; id < kBypassId; ++id)
		{
			EXPECT_EQ (controller->getParamNormalized (id), edited[id]) << "id " << id;
			EXPECT_EQ (storedValue (*plugin, id), edited[id]) << "id " << id;
		}
		const double bypass = edited[kBypassId] > 0.5 ? 1.0 : 0.0;
		EXPECT_EQ (controller->getParamNormalized (kBypassId), bypass);
		EXPECT_EQ (storedValue (*plugin, kBypassId), bypass);
		stop = true;
		if (audio.joinable ())
			audio.join ();
	}
}

TEST (ParameterEdits, ActivationStartsFromTheEditedValues)
{
	// Edited while inactive: the reverb starts from them, exactly as from a
	// restored state with those values.
	auto edited = createPlugin ();
	auto restored = createPlugin ();
	const double values[] = {0.6, 0.8, 0.2, 0.7, 0.5, 0.6, 0.5};
	for (ParamID id = 0; id < kBypassId; ++id)
		edited->controller ()->setParamNormalized (id, values[id]);
	ASSERT_EQ (restored->setComponentState (edited->componentState ()), kResultOk);
	AudioBuffers editedBuffers (2, 1024, true, false);
	AudioBuffers restoredBuffers (2, 1024, true, false);
	for (auto* plugin : {edited.get (), restored.get ()})
	{
		ASSERT_EQ (plugin->setup (44100.0, 1024, kSample64), kResultOk);
		ASSERT_EQ (plugin->activate (true), kResultOk);
	}
	std::mt19937 random (4);
	std::uniform_real_distribution<double> noise (-0.5, 0.5);
	for (int block = 0; block < 40; ++block)
	{
		for (int32 c = 0; c < 2; ++c)
			for (int32 i = 0; i < 1024; ++i)
			{
				const double sample = noise (random);
				editedBuffers.setInput (c, i, sample);
				restoredBuffers.setInput (c, i, sample);
			}
		edited->process (editedBuffers, 1024);
		restored->process (restoredBuffers, 1024);
		for (int32 c = 0; c < 2; ++c)
			for (int32 i = 0; i < 1024; ++i)
				ASSERT_EQ (editedBuffers.output (c, i), restoredBuffers.output (c, i)) << block << ":" << i;
	}
}

TEST (ParameterEdits, AutomationEchoesNeverOverrideNewerValues)
{
	// The host plays automation of Level and Mix and echoes each value to
	// the controller a few blocks late, as hosts update their displays. A
	// second plug-in gets the same automation and no echoes. Audio and
	// state must be the same in both at every block; after the automation
	// stops, a value the host sets through the controller is saved.
	auto echoed = createPlugin ();
	auto quiet = createPlugin ();
	for (auto* plugin : {echoed.get (), quiet.get ()})
	{
		ASSERT_EQ (plugin->setup (48000.0, 256, kSample64), kResultOk);
		ASSERT_EQ (plugin->activate (true), kResultOk);
	}
	// Level ramps, then jumps and holds; Mix steps now and then.
	std::vector<double> level;
	for (int block = 0; block < 60; ++block)
		level.push_back (0.3 + 0.005 * block);
	for (int block = 0; block < 60; ++block)
		level.push_back (0.9);
	const auto mixAt = [] (int block) { return block % 25 < 5 ? 0.2 : 0.7; };
	constexpr int kLag = 3;

	AudioBuffers echoedBuffers (2, 256, true, false);
	AudioBuffers quietBuffers (2, 256, true, false);
	ParameterChanges changes;
	std::mt19937 random (5);
	std::uniform_real_distribution<double> noise (-0.5, 0.5);
	for (int block = 0; block < static_cast<int> (level.size ()); ++block)
	{
		changes.clear ();
		if (block == 0 || level[block] != level[block - 1])
			changes.add (kLevelId, level[block]);
		if (block == 0 || mixAt (block) != mixAt (block - 1))
			changes.add (kMixId, mixAt (block));
		for (int32 c = 0; c < 2; ++c)
			for (int32 i = 0; i < 256; ++i)
			{
				const double sample = noise (random);
				echoedBuffers.setInput (c, i, sample);
				quietBuffers.setInput (c, i, sample);
			}
		echoed->process (echoedBuffers, 256, &changes);
		quiet->process (quietBuffers, 256, &changes);
		if (block >= kLag)
		{
			echoed->controller ()->setParamNormalized (kLevelId, level[block - kLag]);
			echoed->controller ()->setParamNormalized (kMixId, mixAt (block - kLag));
		}
		for (int32 c = 0; c < 2; ++c)
			for (int32 i = 0; i < 256; ++i)
				ASSERT_EQ (echoedBuffers.output (c, i), quietBuffers.output (c, i)) << block << ":" << i;
		ASSERT_EQ (storedValue (*echoed, kLevelId), level[block]) << block;
		ASSERT_EQ (storedValue (*echoed, kMixId), mixAt (block)) << block;
	}

	// The transport stops; the user sets Level in the host's own view and saves.
	echoed->controller ()->setParamNormalized (kLevelId, 0.45);
	EXPECT_EQ (storedValue (*echoed, kLevelId), 0.45);
	echoed->controller ()->setParamNormalized (kMixId, 0.7); // the same again
	EXPECT_EQ (storedValue (*echoed, kMixId), 0.7);
}

} // namespace
