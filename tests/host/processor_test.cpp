// SPDX-License-Identifier: GPL-3.0-or-later
// The processor component through the bundle: buses, arrangements, sample
// sizes, parameter intake and bypass.
#include "processorfixture.h"

#include "paramids.h"
#include "text.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::host::AudioBuffers;
using kaliro::host::ParameterChanges;
using kaliro::test::ActiveProcessor;
using kaliro::test::storedValues;

namespace {

// Checks the bus layout: one audio bus each way and no event bus, then for bus 0 of each direction
// its name, two channels, main type, only the default-active flag, and a stereo arrangement as the
// processor reports it.
TEST (Processor, DeclaresOneStereoBusEachWay)
{
	auto plugin = kaliro::test::createPlugin ();
	IComponent* component = plugin->component ();
	EXPECT_EQ (component->getBusCount (kAudio, kInput), 1);
	EXPECT_EQ (component->getBusCount (kAudio, kOutput), 1);
	EXPECT_EQ (component->getBusCount (kEvent, kInput), 0);
	EXPECT_EQ (component->getBusCount (kEvent, kOutput), 0);

	// Pairs each direction with the name its bus must report, so one loop body checks both buses.
	const std::pair<BusDirection, const char*> buses[] = {{kInput, "AudioInput"}, {kOutput, "AudioOutput"}};
	for (const auto& [direction, name] : buses)
	{
		BusInfo info {};
		// ASSERT ends the test here if the info cannot be read, because the checks below would
		// otherwise read a struct that was never filled.
		ASSERT_EQ (component->getBusInfo (kAudio, direction, 0, info), kResultOk);
		EXPECT_EQ (kaliro::host::toUtf8 (info.name), name);
		EXPECT_EQ (info.channelCount, 2);
		EXPECT_EQ (info.busType, kMain);
		EXPECT_EQ (info.flags, static_cast<uint32> (BusInfo::kDefaultActive));
		SpeakerArrangement arrangement = 0;
		EXPECT_EQ (plugin->processor ()->getBusArrangement (direction, 0, arrangement), kResultTrue);
		EXPECT_EQ (arrangement, SpeakerArr::kStereo);
	}
}

// By the table, a bus is accepted when it holds exactly two speakers, whichever two they are. With
// numIns 0 the input arrangement is not looked at, so a mono input then passes and a mono output
// still fails.
TEST (Processor, AcceptsOnlySpeakerPairs)
{
	auto plugin = kaliro::test::createPlugin ();
	IAudioProcessor* processor = plugin->processor ();
	struct Case
	{
		const char* what;
		SpeakerArrangement in;
		int32 numIns;
		SpeakerArrangement out;
		int32 numOuts;
		tresult result;
	};
	// Two speakers that are not left and right. Its acceptance shows that the speaker count
	// decides, not equality with kStereo.
	const SpeakerArrangement surroundPair = kSpeakerLs | kSpeakerRs;
	const Case cases[] = {
	    {"stereo both ways", SpeakerArr::kStereo, 1, SpeakerArr::kStereo, 1, kResultTrue},
	    {"mono input", SpeakerArr::kMono, 1, SpeakerArr::kStereo, 1, kResultFalse},
	    {"mono output", SpeakerArr::kStereo, 1, SpeakerArr::kMono, 1, kResultFalse},
	    {"three speakers", SpeakerArr::k30Cine, 1, SpeakerArr::kStereo, 1, kResultFalse},
	    {"no speakers", SpeakerArr::kEmpty, 1, SpeakerArr::kStereo, 1, kResultFalse},
	    {"output only, stereo", SpeakerArr::kMono, 0, SpeakerArr::kStereo, 1, kResultTrue},
	    {"output only, mono", SpeakerArr::kStereo, 0, SpeakerArr::kMono, 1, kResultFalse},
	    {"surround pair", surroundPair, 1, surroundPair, 1, kResultTrue},
	};
	for (const auto& c : cases)
	{
		// Copies into locals because setBusArrangements takes non-const pointers.
		SpeakerArrangement in = c.in;
		SpeakerArrangement out = c.out;
		EXPECT_EQ (processor->setBusArrangements (&in, c.numIns, &out, c.numOuts), c.result) << c.what;
	}
	// The last accepted arrangement is the one the buses report.
	SpeakerArrangement arrangement = 0;
	// The refused cases come between accepted ones and the surround pair comes last. Reading it
	// back shows that an accepted call replaces the stored input arrangement.
	processor->getBusArrangement (kInput, 0, arrangement);
	EXPECT_EQ (arrangement, surroundPair);
}

// Both sample sizes are accepted, and any other value is refused by canProcessSampleSize and by
// setup alike. Latency is 0, setProcessing is not implemented, and no process context fields are
// required.
TEST (Processor, SampleSizesLatencyAndDefaults)
{
	auto plugin = kaliro::test::createPlugin ();
	IAudioProcessor* processor = plugin->processor ();
	EXPECT_EQ (processor->canProcessSampleSize (kSample32), kResultTrue);
	EXPECT_EQ (processor->canProcessSampleSize (kSample64), kResultTrue);
	// 2 is neither kSample32 nor kSample64, the only two sizes the interface defines.
	EXPECT_EQ (processor->canProcessSampleSize (2), kResultFalse);
	EXPECT_EQ (plugin->setup (48000.0, 256, 2), kResultFalse);
	EXPECT_EQ (plugin->setup (48000.0, 256, kSample64), kResultOk);
	EXPECT_EQ (processor->getLatencySamples (), 0u);
	EXPECT_EQ (processor->setProcessing (true), kNotImplemented);

	// FUnknownPtr queries the interface and holds null when it is not supported, so the ASSERT
	// guards the call below.
	FUnknownPtr<IProcessContextRequirements> requirements (processor);
	ASSERT_TRUE (requirements);
	EXPECT_EQ (requirements->getProcessContextRequirements (), 0u);
}

// Gives the intake tests their own fixture name; it adds no members to ActiveProcessor.
class ProcessorIntake : public ActiveProcessor
{
};

// Only the last point of a queue counts: Mix gets 0.3, from offset 20. A value above 1 is kept
// unchanged, an unknown id does not make process fail, and an empty queue leaves Level at 0.75.
TEST_F (ProcessorIntake, KeepsTheLastPointOfEachQueue)
{
	AudioBuffers buffers (2, 64, false, false);
	ParameterChanges changes;
	changes.add (kMixId, 0.1, 0);
	changes.add (kMixId, 0.2, 10);
	changes.add (kMixId, 0.3, 20);
	changes.add (kLPCutId, 1.7, 5); // stored as received
	changes.add (99, 0.9, 0);       // no such parameter
	changes.addEmptyQueue (kLevelId);
	ASSERT_EQ (plugin->process (buffers, 64, &changes), kResultOk);

	const auto stored = storedValues (*plugin);
	EXPECT_EQ (stored.values[kMixId], 0.3);
	EXPECT_EQ (stored.values[kLPCutId], 1.7);
	EXPECT_EQ (stored.values[kLevelId], 0.75);
}

// Bypass turns on only above 0.5. Exactly 0.5 turns it off again, so the state follows each
// block's value and does not stick.
TEST_F (ProcessorIntake, BypassAboveOneHalf)
{
	AudioBuffers buffers (2, 16, false, false);
	// Each pair is a normalized value and the bypass state expected after the block that carries
	// it.
	const std::pair<double, int32> steps[] = {{0.5, 0}, {0.5000001, 1}, {0.5, 0}, {1.0, 1}, {0.0, 0}};
	for (const auto& [value, expected] : steps)
	{
		ParameterChanges changes;
		changes.add (kBypassId, value);
		plugin->process (buffers, 16, &changes);
		EXPECT_EQ (storedValues (*plugin).bypass, expected) << value;
	}
}

// Parameter changes take effect both in a block of 0 frames and in a call with no buses at all,
// and neither writes audio.
TEST_F (ProcessorIntake, ChangesApplyWithoutAudio)
{
	AudioBuffers buffers (2, 16, false, false);
	for (int32 c = 0; c < 2; ++c)
		for (int32 i = 0; i < 16; ++i)
			buffers.setInput (c, i, 0.5);

	ParameterChanges changes;
	changes.add (kMixId, 0.25);
	EXPECT_EQ (plugin->process (buffers, 0, &changes), kResultOk);
	EXPECT_EQ (storedValues (*plugin).values[kMixId], 0.25);
	// Every input sample is 0.5, so a processed or copied output sample would not read 0.
	EXPECT_EQ (buffers.output (0, 0), 0.0) << "a block of 0 samples touches no audio";

	// A parameter flush: no buses at all.
	changes.clear ();
	changes.add (kMixId, 0.75);
	// ProcessData is built by hand so that both bus counts can be set to 0 before the component is
	// called directly.
	ProcessData data = plugin->makeProcessData (buffers, 16, &changes);
	data.numInputs = 0;
	data.numOutputs = 0;
	EXPECT_EQ (plugin->processor ()->process (data), kResultOk);
	EXPECT_EQ (storedValues (*plugin).values[kMixId], 0.75);
	EXPECT_EQ (buffers.output (0, 0), 0.0);
}

// One case of the bypass suite: 64-bit or 32-bit samples, and whether input and output share
// memory.
struct BypassCase
{
	bool is64;
	bool inPlace;
};

class ProcessorBypass : public ActiveProcessor, public ::testing::WithParamInterface<BypassCase>
{
	// Each instance starts the fixture at 44100 Hz, in its case's sample size, before the test
	// body runs.
	void SetUp () override { start (44100.0, GetParam ().is64 ? kSample64 : kSample32); }
};

// With bypass on, every output sample equals its input. The input must also still hold what was
// written, which matters most in place, where both share memory.
TEST_P (ProcessorBypass, CopiesInputToOutput)
{
	const int32 frames = 100;
	AudioBuffers buffers (2, frames, GetParam ().is64, GetParam ().inPlace);
	for (int32 c = 0; c < 2; ++c)
		for (int32 i = 0; i < frames; ++i)
			buffers.setInput (c, i, (c + 1) * 0.001 * i - 0.05);

	ParameterChanges changes;
	changes.add (kBypassId, 1.0);
	ASSERT_EQ (plugin->process (buffers, frames, &changes), kResultOk);
	for (int32 c = 0; c < 2; ++c)
		for (int32 i = 0; i < frames; ++i)
			ASSERT_EQ (buffers.output (c, i), buffers.input (c, i)) << c << ":" << i;
	// Recomputes the written values. For 32-bit buffers the value is rounded to float first,
	// because that is what the buffer stored.
	for (int32 i = 0; i < frames; ++i)
		ASSERT_EQ (buffers.input (1, i), static_cast<double> (GetParam ().is64 ? 2 * 0.001 * i - 0.05
		                                                                       : static_cast<float> (2 * 0.001 * i - 0.05)))
		    << "input untouched";
}

// All four combinations of sample size and layout. The generator names them f32_separate,
// f32_inplace, f64_separate and f64_inplace.
INSTANTIATE_TEST_SUITE_P (SampleSizes, ProcessorBypass,
                          ::testing::Values (BypassCase {false, false}, BypassCase {false, true},
                                             BypassCase {true, false}, BypassCase {true, true}),
                          [] (const auto& testInfo) {
	                          return std::string (testInfo.param.is64 ? "f64" : "f32") +
	                                 (testInfo.param.inPlace ? "_inplace" : "_separate");
                          });

} // namespace
