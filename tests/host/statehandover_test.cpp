// SPDX-License-Identifier: GPL-3.0-or-later
// The main side from two threads at once while process runs on a third:
// restores, states, tails and bus queries on one, the controller's edits,
// which it passes on to the processor, on the other.
// No data race (the ThreadSanitizer build checks), no torn state, restored
// values visible at once.
#include "processorfixture.h"

#include "paramids.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::ParameterChanges;

namespace {

std::vector<unsigned char> uniformState (double value)
{
	std::vector<unsigned char> bytes (76, 0);
	for (int field = 0; field < 8; ++field)
		std::memcpy (bytes.data () + 8 + 8 * field, &value, 8);
	return bytes;
}

/** A restore writes k / 4096 into every field. */
bool isRestoredValue (double value)
{
	const double k = value * 4096.0;
	return k >= 1.0 && k == std::floor (k);
}

TEST (StateHandOver, TwoMainThreadsBesideTheAudioThread)
{
	auto plugin = kaliro::test::createPlugin ();
	ASSERT_EQ (plugin->setup (48000.0, 64, kSample32), kResultOk);
	ASSERT_EQ (plugin->activate (true), kResultOk);

	kaliro::host::HostStream first (uniformState (1.0 / 4096.0).data (), 76);
	ASSERT_EQ (plugin->component ()->setState (&first), kResultOk);

	// The audio thread moves Level on its own, the controller's edits Mix.
	const double audioLevels[] = {0.61, 0.62};
	const double editedMixes[] = {0.11, 0.12};
	std::atomic<bool> stop {false};
	std::atomic<long> blocks {0};
	std::thread audio ([&] {
		AudioBuffers buffers (2, 64, false, false);
		ParameterChanges changes;
		for (long n = 0; !stop.load (std::memory_order_relaxed); ++n)
		{
			changes.clear ();
			if (n % 3 == 0)
				changes.add (kLevelId, audioLevels[n % 2]);
			plugin->process (buffers, 64, &changes);
			blocks.fetch_add (1, std::memory_order_relaxed);
		}
	});

	std::atomic<long> edits {0};
	std::thread editor ([&] {
		// The host's user-interface thread sets Mix through the controller,
		// which tells the processor; this thread alone uses the controller.
		for (long n = 0; !stop.load (std::memory_order_relaxed); ++n)
		{
			EXPECT_EQ (plugin->controller ()->setParamNormalized (kMixId, editedMixes[n % 2]), kResultOk);
			const auto stored = kaliro::test::storedValues (*plugin);
			for (int field = 2; field < 8; ++field)
				ASSERT_TRUE (isRestoredValue (stored.values[field])) << field << " " << stored.values[field];
			EXPECT_GT (plugin->processor ()->getTailSamples (), 0u);
			BusInfo bus {};
			EXPECT_EQ (plugin->component ()->getBusInfo (kAudio, kInput, 0, bus), kResultOk);
			SpeakerArrangement arrangement = 0;
			EXPECT_EQ (plugin->processor ()->getBusArrangement (kOutput, 0, arrangement), kResultOk);
			edits.fetch_add (1, std::memory_order_relaxed);
		}
	});

	for (int k = 1; k <= 3000; ++k)
	{
		const double value = k / 4096.0;
		ASSERT_EQ (plugin->component ()->setState (nullptr), kResultFalse);
		kaliro::host::HostStream in (uniformState (value).data (), 76);
		ASSERT_EQ (plugin->component ()->setState (&in), kResultOk);
		for (int read = 0; read < 3; ++read)
		{
			const auto stored = kaliro::test::storedValues (*plugin);
			for (int field = 2; field < 8; ++field)
				ASSERT_EQ (stored.values[field], value) << "field " << field << " after restore " << k;
			const double level = stored.values[kLevelId];
			ASSERT_TRUE (isRestoredValue (level) || level == audioLevels[0] || level == audioLevels[1]) << level;
			const double mix = stored.values[kMixId];
			ASSERT_TRUE (mix == value || mix == editedMixes[0] || mix == editedMixes[1]) << mix;
			ASSERT_EQ (stored.bypass, 0);
			plugin->processor ()->getTailSamples ();
		}
		// Keep every thread going: the others at least one round per ten restores.
		while (blocks.load (std::memory_order_relaxed) < k / 10 || edits.load (std::memory_order_relaxed) < k / 10)
			std::this_thread::yield ();
	}
	stop = true;
	audio.join ();
	editor.join ();
	EXPECT_GT (blocks.load (), 0);
	EXPECT_GT (edits.load (), 0);
}

} // namespace
