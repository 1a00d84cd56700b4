// SPDX-License-Identifier: GPL-3.0-or-later
// process() is fit for the audio thread: no allocation, no lock, no system
// call, in every path a host can drive it through.
#include "processorfixture.h"

#include "paramids.h"
#include "realtimeprobe.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::ParameterChanges;

namespace {

/** Drives blocks through every path of process(): plain blocks, parameter
    changes on every parameter, bypass on and off, empty blocks. */
void driveAllPaths (kaliro::host::Plugin& plugin, AudioBuffers& buffers, ParameterChanges& changes, int rounds)
{
	for (int round = 0; round < rounds; ++round)
	{
		changes.clear ();
		for (ParamID id = 0; id < kNumParams; ++id)
			changes.add (id, (round * 7 + id) % 10 / 9.0, id);
		changes.add (kBypassId, round % 3 == 1 ? 1.0 : 0.0);
		plugin.process (buffers, buffers.capacity (), &changes);
		plugin.process (buffers, buffers.capacity () / 3, nullptr);
		plugin.process (buffers, 0, &changes);
	}
}

/** Silence from activation on, in which the plate rests, then sound, which
    it computes: every path, in both. */
void driveSilenceThenSound (kaliro::host::Plugin& plugin, AudioBuffers& buffers, ParameterChanges& changes,
                            int rounds)
{
	for (int32 channel = 0; channel < 2; ++channel)
		for (int32 i = 0; i < buffers.capacity (); ++i)
			buffers.setInput (channel, i, 0.0);
	driveAllPaths (plugin, buffers, changes, rounds);
	for (int32 channel = 0; channel < 2; ++channel)
		for (int32 i = 0; i < buffers.capacity (); ++i)
			buffers.setInput (channel, i, ((i * (channel + 3)) % 17) / 17.0 - 0.5);
	driveAllPaths (plugin, buffers, changes, rounds);
}

class Realtime : public kaliro::test::ActiveProcessor, public ::testing::WithParamInterface<bool>
{
	void SetUp () override { start (48000.0, GetParam () ? kSample64 : kSample32, 256); }
};

TEST_P (Realtime, ProcessAllocatesAndLocksNothing)
{
	if (!kaliro::test::realtimeProbesAvailable ())
		GTEST_SKIP () << "sanitizer build";
	AudioBuffers buffers (2, 256, GetParam (), false);
	ParameterChanges changes;
	driveAllPaths (*plugin, buffers, changes, 2); // warm the host's queues

	kaliro::test::RealtimeProbe probe;
	driveSilenceThenSound (*plugin, buffers, changes, 50);
	EXPECT_EQ (probe.allocations (), 0);
	EXPECT_EQ (probe.locks (), 0);
}

TEST_P (Realtime, ProcessMakesNoSystemCall)
{
	if (!kaliro::test::realtimeProbesAvailable ())
		GTEST_SKIP () << "sanitizer build";
	AudioBuffers buffers (2, 256, GetParam (), false);
	ParameterChanges changes;
	const std::string failure = kaliro::test::runWithoutSystemCalls (
	    [&] { driveAllPaths (*plugin, buffers, changes, 2); },
	    [&] { driveSilenceThenSound (*plugin, buffers, changes, 50); });
	EXPECT_EQ (failure, "");
}

INSTANTIATE_TEST_SUITE_P (SampleSizes, Realtime, ::testing::Bool (),
                          [] (const auto& testInfo) { return testInfo.param ? "f64" : "f32"; });

} // namespace
