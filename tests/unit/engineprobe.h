// SPDX-License-Identifier: GPL-3.0-or-later
// A processor whose engine members the tests can read and set, with ring
// memory that can be made to run short, and a small rig that drives it as a
// host does.
#pragma once

#include "plugprocessor.h"
#include "pluginhost.h"

#include <gtest/gtest.h>

namespace kaliro {
namespace test {

// Test double that makes the processor's protected engine state public through using-declarations,
// so tests can read and set it directly, and that overrides newRing so one chosen ring allocation
// returns nullptr.
class EngineProbe : public Steinberg::Vst::PlugProcessor
{
public:
	using PlugProcessor::params;
	using PlugProcessor::sampleRate;

	using PlugProcessor::diffusion;
	using PlugProcessor::diffusionTarget;
	using PlugProcessor::hfDampHz;
	using PlugProcessor::level;
	using PlugProcessor::levelTarget;
	using PlugProcessor::lpCutHz;
	using PlugProcessor::mix;
	using PlugProcessor::predelayMs;
	using PlugProcessor::rvbTime;
	using PlugProcessor::rvbTimeTarget;

	using PlugProcessor::ringLength;
	using PlugProcessor::samplesPerMs;
	using PlugProcessor::writeIndex;
	using PlugProcessor::predelayRing;
	using PlugProcessor::tankModOutRingB;

	using PlugProcessor::crossFeedLenA;
	using PlugProcessor::crossFeedLenB;
	using PlugProcessor::diffuserLen1;
	using PlugProcessor::diffuserLen2;
	using PlugProcessor::diffuserLen3;
	using PlugProcessor::diffuserLen4;
	using PlugProcessor::leftTapLen1;
	using PlugProcessor::leftTapLen2;
	using PlugProcessor::leftTapLen3;
	using PlugProcessor::leftTapLen4;
	using PlugProcessor::leftTapLen5;
	using PlugProcessor::leftTapLen6;
	using PlugProcessor::leftTapLen7;
	using PlugProcessor::predelaySamples;
	using PlugProcessor::rightTapLen1;
	using PlugProcessor::rightTapLen2;
	using PlugProcessor::rightTapLen3;
	using PlugProcessor::rightTapLen4;
	using PlugProcessor::rightTapLen5;
	using PlugProcessor::rightTapLen6;
	using PlugProcessor::rightTapLen7;
	using PlugProcessor::tankDelayLenA;
	using PlugProcessor::tankDelayLenB;
	using PlugProcessor::tankDiffLenA;
	using PlugProcessor::tankDiffLenB;

	using PlugProcessor::dampingCoef;
	using PlugProcessor::dampingGain;
	using PlugProcessor::dampingStateA;
	using PlugProcessor::decay;
	using PlugProcessor::decayDiffusion1;
	using PlugProcessor::decayDiffusion2;
	using PlugProcessor::inputDiffusion1;
	using PlugProcessor::inputDiffusion2;
	using PlugProcessor::inputDiffusion3;
	using PlugProcessor::inputDiffusion4;
	using PlugProcessor::inputLowpassCoef;
	using PlugProcessor::inputLowpassGain;
	using PlugProcessor::lfoCounter;
	using PlugProcessor::midHighpassCoef;
	using PlugProcessor::midHighpassGain;
	using PlugProcessor::sideHighpassCoef;
	using PlugProcessor::sideHighpassGain;

	using PlugProcessor::fadeInStep;
	using PlugProcessor::fadeOutStep;
	using PlugProcessor::holdSamples;
	using PlugProcessor::predelayChangePending;
	using PlugProcessor::predelayFadingIn;
	using PlugProcessor::predelayGain;
	using PlugProcessor::smoothingFeedbackCoef;

	using PlugProcessor::applyParameters;
	using PlugProcessor::computeDecay;
	using PlugProcessor::computeDiffusionCoefficients;
	using PlugProcessor::updateCoefficients;

	/** The index of the ring allocation that fails (-1: none). */
	int failingRing = -1;
	// Counts every newRing call, including the one made to fail, starting from zero; so
	// failingRing = 0 fails the first request. The count is never reset, so a second
	// initialization keeps numbering from where the first stopped.
	int ringsRequested = 0;

protected:
	double* newRing (Steinberg::int32 length) override
	{
		// The post-increment compares the count from before this call: with failingRing = 2, the
		// third request returns nullptr and every other request goes to the base allocator. At
		// most one request fails, because the counter passes the chosen index once; with -1, no
		// request matches while the counter stays non-negative.
		return ringsRequested++ == failingRing ? nullptr : PlugProcessor::newRing (length);
	}
};

/** An initialized probe with its processing set up, driven as a host does. */
struct ProbeRig
{
	// Initializes without a host context, then sets up realtime processing at the given rate and
	// sample size. EXPECT rather than ASSERT lets construction finish even when a step fails, so
	// the destructor still runs.
	explicit ProbeRig (double sampleRate = 44100.0, Steinberg::int32 sampleSize = Steinberg::Vst::kSample64)
	    : size (sampleSize)
	{
		EXPECT_EQ (processor->initialize (nullptr), Steinberg::kResultOk);
		// The maximum block is 8192, which leaves room for runSilence's blocks of at most 4096.
		Steinberg::Vst::ProcessSetup setup {Steinberg::Vst::kRealtime, sampleSize, 8192, sampleRate};
		EXPECT_EQ (processor->setupProcessing (setup), Steinberg::kResultOk);
	}
	// Deactivates before terminating, as a host does; this runs whether or not activate was ever
	// called.
	~ProbeRig ()
	{
		processor->setActive (false);
		processor->terminate ();
	}

	// Activation is left to each test, so it can set members or failingRing first.
	Steinberg::tresult activate () { return processor->setActive (true); }

	Steinberg::tresult process (host::AudioBuffers& buffers, Steinberg::int32 frames,
	                            host::ParameterChanges* changes = nullptr)
	{
		Steinberg::Vst::ProcessData data = host::Plugin::makeProcessData (buffers, frames, changes);
		// Keeps process calls in the sample size given to setupProcessing, whatever
		// makeProcessData put there.
		data.symbolicSampleSize = size; // the rig's, as set up
		return processor->process (data);
	}

	/** Runs frames samples of silence, one block at a time of at most 4096. */
	void runSilence (Steinberg::int32 frames)
	{
		// One silent buffer is reused for every block; a short final block uses only its first
		// frames.
		host::AudioBuffers silence (2, 4096, size == Steinberg::Vst::kSample64, false);
		while (frames > 0)
		{
			// For example, 10000 frames run as blocks of 4096, 4096 and 1808; zero or negative
			// frames run nothing.
			const Steinberg::int32 block = frames < 4096 ? frames : 4096;
			process (silence, block);
			frames -= block;
		}
	}

	Steinberg::int32 size;
	// owned adopts the reference from new, so this pointer releases the probe when the rig is
	// destroyed, after the destructor body has terminated it.
	Steinberg::IPtr<EngineProbe> processor = Steinberg::owned (new EngineProbe);
};

} // namespace test
} // namespace kaliro
