// SPDX-License-Identifier: GPL-3.0-or-later
// The processor around its engine: restored states reach the engine at the
// right moment, activation that cannot run passes audio through, buffers
// the engine cannot use, and the memory of a processor destroyed while
// active. The expected audio comes from an engine driven alone.
#include "plugcontroller.h"
#include "plugprocessor.h"

#include "hostobjects.h"
#include "paramids.h"
#include "platformsupport.h"
#include "pluginhost.h"
#include "processorstate.h"
#include "realtimeprobe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kaliro::dsp::PlateEngine;
using kaliro::host::AudioBuffers;
using kaliro::host::HostStream;
using kaliro::host::ParameterChanges;

namespace {

/** An initialized processor with its processing set up, driven as a host does. */
struct ProcessorRig
{
	explicit ProcessorRig (double sampleRate = 44100.0)
	{
		EXPECT_EQ (processor->initialize (nullptr), kResultOk);
		ProcessSetup setup {kRealtime, kSample64, 8192, sampleRate};
		EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
	}
	~ProcessorRig ()
	{
		processor->setActive (false);
		processor->terminate ();
	}

	tresult activate () { return processor->setActive (true); }

	tresult process (AudioBuffers& buffers, int32 frames, ParameterChanges* changes = nullptr)
	{
		ProcessData data = kaliro::host::Plugin::makeProcessData (buffers, frames, changes);
		return processor->process (data);
	}

	IPtr<PlugProcessor> processor = owned (new PlugProcessor);
};

void fillNoise (AudioBuffers& buffers, int32 frames, std::mt19937& random)
{
	std::uniform_real_distribution<double> noise (-0.5, 0.5);
	for (int32 c = 0; c < 2; ++c)
		for (int32 i = 0; i < frames; ++i)
			buffers.setInput (c, i, noise (random));
}

/** The same input through the engine alone; true when the outputs agree. */
::testing::AssertionResult sameAsEngine (PlateEngine& engine, AudioBuffers& buffers, int32 frames)
{
	std::vector<double> inL (frames), inR (frames), outL (frames), outR (frames);
	for (int32 i = 0; i < frames; ++i)
	{
		inL[i] = buffers.input (0, i);
		inR[i] = buffers.input (1, i);
	}
	engine.processBlock (inL.data (), inR.data (), outL.data (), outR.data (), frames);
	for (int32 i = 0; i < frames; ++i)
		if (buffers.output (0, i) != outL[i] || buffers.output (1, i) != outR[i])
			return ::testing::AssertionFailure () << "differs at frame " << i;
	return ::testing::AssertionSuccess ();
}

std::vector<unsigned char> stateBytes (const ProcessorParams& params)
{
	HostStream stream;
	EXPECT_EQ (writeProcessorState (params, &stream), kResultOk);
	return stream.bytes ();
}

tresult restore (PlugProcessor& processor, const std::vector<unsigned char>& bytes)
{
	HostStream stream (bytes.data (), static_cast<TSize> (bytes.size ()));
	return processor.setState (&stream);
}

ProcessorParams readBack (PlugProcessor& processor)
{
	HostStream stream;
	EXPECT_EQ (processor.getState (&stream), kResultOk);
	stream.seek (0, IBStream::kIBSeekSet, nullptr);
	ProcessorParams params;
	EXPECT_EQ (readProcessorState (params, &stream), kResultOk);
	return params;
}

TEST (PlugProcessor, RestoredStateReachesTheEngineAtTheNextBlock)
{
	ProcessorRig rig (44100.0);
	ASSERT_EQ (rig.activate (), kResultOk);
	PlateEngine twin;
	ASSERT_EQ (twin.prepare (44100.0), kaliro::dsp::PrepareResult::ready);
	twin.applyParameters (ProcessorParams {}, true);

	std::mt19937 random (4);
	AudioBuffers buffers (2, 512, true, false);
	fillNoise (buffers, 512, random);
	rig.process (buffers, 512);
	ASSERT_TRUE (sameAsEngine (twin, buffers, 512));

	ProcessorParams restored;
	restored.predelayNorm = 0.6;
	restored.mixNorm = 0.2;
	restored.reserved = 7.0;
	ASSERT_EQ (restore (*rig.processor, stateBytes (restored)), kResultOk);
	EXPECT_EQ (readBack (*rig.processor).predelayNorm, 0.6) << "getState shows it before any block";
	EXPECT_EQ (readBack (*rig.processor).reserved, 7.0);

	// The values glide from the next block on, as after a parameter change.
	twin.applyParameters (restored, false);
	for (int block = 0; block < 4; ++block)
	{
		fillNoise (buffers, 512, random);
		rig.process (buffers, 512);
		ASSERT_TRUE (sameAsEngine (twin, buffers, 512)) << block;
	}
	EXPECT_EQ (readBack (*rig.processor).mixNorm, 0.2);

	// A failed read changes nothing.
	auto shortState = stateBytes (ProcessorParams {});
	shortState.pop_back ();
	EXPECT_EQ (restore (*rig.processor, shortState), kResultFalse);
	EXPECT_EQ (readBack (*rig.processor).predelayNorm, 0.6);
	fillNoise (buffers, 512, random);
	rig.process (buffers, 512);
	EXPECT_TRUE (sameAsEngine (twin, buffers, 512));
}

TEST (PlugProcessor, StateRestoredBeforeActivationAppliesWithReset)
{
	ProcessorRig rig (48000.0);
	ProcessorParams restored;
	restored.mixNorm = 0.9;
	restored.rvbTimeNorm = 1.0;
	ASSERT_EQ (restore (*rig.processor, stateBytes (restored)), kResultOk);
	ASSERT_EQ (rig.activate (), kResultOk);

	PlateEngine twin;
	ASSERT_EQ (twin.prepare (48000.0), kaliro::dsp::PrepareResult::ready);
	twin.applyParameters (restored, true);
	std::mt19937 random (6);
	AudioBuffers buffers (2, 1024, true, false);
	for (int block = 0; block < 30; ++block)
	{
		fillNoise (buffers, 1024, random);
		rig.process (buffers, 1024);
		ASSERT_TRUE (sameAsEngine (twin, buffers, 1024)) << block;
	}
}

TEST (PlugProcessor, ActivationThatCannotRunPassesAudioThrough)
{
	struct Case
	{
		const char* what;
		double rate;
		bool memoryShort;
		tresult expected;
	};
	const Case cases[] = {{"rate 0", 0.0, false, kResultFalse},
	                      {"rate NaN", std::nan (""), false, kResultFalse},
	                      {"memory short", 48000.0, true, kOutOfMemory}};
	for (const Case& c : cases)
	{
		if (c.memoryShort && !kaliro::test::allocationFailureAvailable ())
			continue; // memory cannot be made to run short here
		ProcessorRig rig (c.rate);
		{
			std::unique_ptr<kaliro::test::AllocationFailure> shortage;
			if (c.memoryShort)
				shortage = std::make_unique<kaliro::test::AllocationFailure> (12012 * sizeof (double), 0);
			EXPECT_EQ (rig.activate (), c.expected) << c.what;
		}
		std::mt19937 random (1);
		AudioBuffers buffers (2, 256, true, false);
		fillNoise (buffers, 256, random);
		EXPECT_EQ (rig.process (buffers, 256), kResultOk);
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < 256; ++i)
				ASSERT_EQ (buffers.output (ch, i), buffers.input (ch, i)) << c.what;
	}
}

TEST (PlugProcessor, FewerThanTwoChannelsPassThroughWhatExistsAndSilenceTheRest)
{
	struct Case
	{
		const char* what;
		int32 inputChannels, outputChannels;
		bool dropRightInput;
	};
	const Case cases[] = {{"mono input", 1, 2, false},
	                      {"mono output", 2, 1, false},
	                      {"no input channel", 0, 2, false},
	                      {"missing right input buffer", 2, 2, true}};
	for (const Case& c : cases)
	{
		ProcessorRig rig (44100.0);
		ASSERT_EQ (rig.activate (), kResultOk);
		AudioBuffers buffers (2, 64, true, false);
		for (int32 i = 0; i < 64; ++i)
		{
			buffers.setInput (0, i, 0.01 * i);
			buffers.setInput (1, i, -0.01 * i);
		}
		buffers.inputBus ().numChannels = c.inputChannels;
		buffers.outputBus ().numChannels = c.outputChannels;
		if (c.dropRightInput)
			buffers.inputBus ().channelBuffers64[1] = nullptr;
		for (int32 ch = 0; ch < 2; ++ch)
			for (int32 i = 0; i < 64; ++i)
				buffers.outputBus ().channelBuffers64[ch][i] = 7.0; // what the host left there
		EXPECT_EQ (rig.process (buffers, 64), kResultOk) << c.what;
		const int32 shared = std::min (c.inputChannels, c.outputChannels);
		for (int32 i = 0; i < 64; ++i)
		{
			if (shared >= 1)
				ASSERT_EQ (buffers.output (0, i), 0.01 * i) << c.what;
			else
				ASSERT_EQ (buffers.output (0, i), 0.0) << c.what << ": silenced";
			// A mono output bus has no second channel to touch.
			ASSERT_EQ (buffers.output (1, i), c.outputChannels > 1 ? 0.0 : 7.0) << c.what;
		}

		// The engine stood still: the next stereo block is the first it sees.
		PlateEngine twin;
		ASSERT_EQ (twin.prepare (44100.0), kaliro::dsp::PrepareResult::ready);
		twin.applyParameters (ProcessorParams {}, true);
		std::mt19937 random (2);
		AudioBuffers stereo (2, 64, true, false);
		fillNoise (stereo, 64, random);
		rig.process (stereo, 64);
		EXPECT_TRUE (sameAsEngine (twin, stereo, 64)) << c.what;
	}
}

TEST (PlugProcessor, ControllerEditsReachTheState)
{
	// Processor and controller connected as a host connects them, with a
	// host context that allocates their messages.
	IPtr<kaliro::host::HostContext> host = owned (new kaliro::host::HostContext);
	ProcessorRig rig (48000.0);
	IPtr<PlugController> controller = owned (new PlugController);
	ASSERT_EQ (rig.processor->terminate (), kResultOk);
	ASSERT_EQ (rig.processor->initialize (static_cast<IHostApplication*> (host.get ())), kResultOk);
	ASSERT_EQ (controller->initialize (static_cast<IHostApplication*> (host.get ())), kResultOk);
	ASSERT_EQ (rig.processor->connect (controller), kResultOk);
	ASSERT_EQ (controller->connect (rig.processor), kResultOk);
	ASSERT_EQ (rig.activate (), kResultOk);

	// Mix automated: 0.2, then 0.8.
	ParameterChanges changes;
	AudioBuffers buffers (2, 64, true, false);
	for (double mix : {0.2, 0.8})
	{
		changes.clear ();
		changes.add (kMixId, mix);
		rig.process (buffers, 64, &changes);
	}
	EXPECT_EQ (readBack (*rig.processor).mixNorm, 0.8);

	// The host showing the older automation value through the controller
	// is an echo: the newer queue value stays.
	EXPECT_EQ (controller->setParamNormalized (kMixId, 0.2), kResultOk);
	EXPECT_EQ (readBack (*rig.processor).mixNorm, 0.8);
	// Any other value the host sets is the latest, at once, however
	// recently automation played.
	EXPECT_EQ (controller->setParamNormalized (kMixId, 0.3), kResultOk);
	EXPECT_EQ (readBack (*rig.processor).mixNorm, 0.3);
	EXPECT_EQ (controller->setParamNormalized (kLevelId, 0.1), kResultOk);
	EXPECT_EQ (readBack (*rig.processor).levelNorm, 0.1);
	// The controller's own edit always counts, even of an older value.
	controller->performEdit (kMixId, 0.8);
	controller->performEdit (kMixId, 0.2);
	EXPECT_EQ (readBack (*rig.processor).mixNorm, 0.2);
	// So does a host's value of the automation's once the user has set one
	// of their own since: no echo comes after that.
	EXPECT_EQ (controller->setParamNormalized (kMixId, 0.45), kResultOk);
	EXPECT_EQ (controller->setParamNormalized (kMixId, 0.2), kResultOk);
	EXPECT_EQ (readBack (*rig.processor).mixNorm, 0.2);

	// Other messages and edits of no parameter change nothing.
	IPtr<IMessage> other = owned (allocateMessage (host));
	ASSERT_TRUE (other);
	other->setMessageID ("SomethingElse");
	other->getAttributes ()->setInt ("id", kLevelId);
	other->getAttributes ()->setFloat ("value", 0.9);
	rig.processor->notify (other);
	controller->performEdit (99, 0.9);
	EXPECT_EQ (readBack (*rig.processor).levelNorm, 0.1);

	// A restore of the controller tells the processor nothing: it has the
	// values already, and a NaN in its state must stay one.
	ProcessorParams restored;
	restored.diffusionNorm = std::nan ("");
	ASSERT_EQ (restore (*rig.processor, stateBytes (restored)), kResultOk);
	HostStream stream (stateBytes (restored).data (), 76);
	ASSERT_EQ (controller->setComponentState (&stream), kResultOk);
	EXPECT_TRUE (std::isnan (readBack (*rig.processor).diffusionNorm));

	controller->disconnect (rig.processor);
	rig.processor->disconnect (controller);
	controller->terminate ();
}

TEST (PlugProcessor, DestroyedWhileActiveFreesItsRings)
{
	if (!kaliro::test::realtimeProbesAvailable ())
		GTEST_SKIP () << "sanitizer build (its leak checker covers this)";
	const auto inUse = kaliro::test::heapBytesInUse;
	const size_t before = inUse ();
	{
		IPtr<PlugProcessor> processor = owned (new PlugProcessor);
		ASSERT_EQ (processor->initialize (nullptr), kResultOk);
		ProcessSetup setup {kRealtime, kSample32, 512, 48000.0};
		ASSERT_EQ (processor->setupProcessing (setup), kResultOk);
		ASSERT_EQ (processor->setActive (true), kResultOk);
		EXPECT_GT (inUse (), before + 17 * 12012 * sizeof (double));
		// Released here while still active.
	}
	EXPECT_LT (inUse (), before + 12012 * sizeof (double));
}

} // namespace
