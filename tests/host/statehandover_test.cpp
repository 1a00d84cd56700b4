// SPDX-License-Identifier: GPL-3.0-or-later
// setState and getState on the main thread while process runs on another:
// no data race (the ThreadSanitizer build checks), no torn state, restored
// values visible at once.
#include "processorfixture.h"

#include "paramids.h"

#include <atomic>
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

TEST (StateHandOver, SetAndGetWhileProcessing)
{
	auto plugin = kaliro::test::createPlugin ();
	ASSERT_EQ (plugin->setup (48000.0, 64, kSample32), kResultOk);
	ASSERT_EQ (plugin->activate (true), kResultOk);

	// The audio thread moves Level on its own, to one of these values.
	const double audioLevels[] = {0.61, 0.62};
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

	for (int k = 1; k <= 3000; ++k)
	{
		const double value = k / 4096.0;
		ASSERT_EQ (plugin->component ()->setState (nullptr), kResultFalse);
		kaliro::host::HostStream in (uniformState (value).data (), 76);
		ASSERT_EQ (plugin->component ()->setState (&in), kResultOk);
		for (int read = 0; read < 3; ++read)
		{
			const auto stored = kaliro::test::storedValues (*plugin);
			for (int field = 1; field < 8; ++field)
				ASSERT_EQ (stored.values[field], value) << "field " << field << " after restore " << k;
			const double level = stored.values[kLevelId];
			ASSERT_TRUE (level == value || level == audioLevels[0] || level == audioLevels[1]) << level;
			ASSERT_EQ (stored.bypass, 0);
			plugin->processor ()->getTailSamples ();
		}
		// Keep both threads going: the audio thread at least one block per ten restores.
		while (blocks.load (std::memory_order_relaxed) < k / 10)
			std::this_thread::yield ();
	}
	stop = true;
	audio.join ();
	EXPECT_GT (blocks.load (), 0);
}

} // namespace
