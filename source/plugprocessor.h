// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "latestvalue.h"
#include "processorparams.h"
#include "public.sdk/source/vst/vstaudioeffect.h"

#include <array>
#include <memory>

namespace Steinberg {
namespace Vst {

/** The plate reverb's audio processor. The host calls process() on its audio
    thread and everything else on its main thread. The reverberator's state
    is the members below; its operations are defined in source/dsp/. */
class PlugProcessor : public AudioEffect
{
public:
	PlugProcessor ();
	~PlugProcessor () SMTG_OVERRIDE;

	static FUnknown* createInstance (void* context);

	//--- IPluginBase (main thread) ----------------------------------------
	tresult PLUGIN_API initialize (FUnknown* context) SMTG_OVERRIDE;
	//--- IComponent (main thread) -----------------------------------------
	tresult PLUGIN_API setActive (TBool state) SMTG_OVERRIDE;
	tresult PLUGIN_API setState (IBStream* state) SMTG_OVERRIDE;
	tresult PLUGIN_API getState (IBStream* state) SMTG_OVERRIDE;
	//--- IAudioProcessor --------------------------------------------------
	// main thread, processing off:
	tresult PLUGIN_API setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
	                                       SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
	tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) SMTG_OVERRIDE;
	tresult PLUGIN_API setupProcessing (ProcessSetup& setup) SMTG_OVERRIDE;
	// audio thread:
	tresult PLUGIN_API process (ProcessData& data) SMTG_OVERRIDE;
	// main thread:
	uint32 PLUGIN_API getTailSamples () SMTG_OVERRIDE;

protected:
	using Ring = std::unique_ptr<double[]>;

	/** A restored state on its way from setState to the audio thread. */
	struct RestoredState
	{
		ProcessorParams params;
		uint32 generation = 0;
	};
	/** What the audio thread last did with the parameters, for getState and
	    getTailSamples on the main thread. */
	struct PublishedState
	{
		ProcessorParams params;
		double rvbTimeTarget = 0.0;
		uint32 generation = 0; // of the last restored state taken over
	};
	/** Where a modulated read falls this tick: whole samples and the
	    interpolation coefficient (one minus the fraction). */
	struct ModulatedDistance
	{
		int32 whole;
		double eta;
	};

	//--- Stored parameters (the audio thread's; see the hand-over below) ----
	ProcessorParams params;
	double sampleRate = 0.0;

	//--- Parameter targets and smoothed values ------------------------------
	double levelTarget = 0.0;
	double mixTarget = 0.0;
	double predelayMs = 0.0;
	double rvbTimeTarget = 0.0;
	double diffusionTarget = 0.0;
	double hfDampHz = 0.0;
	double lpCutHz = 0.0;
	double level = 0.0;
	double mix = 0.0;
	double rvbTime = 0.0;
	double diffusion = 0.0;

	//--- Delay memory --------------------------------------------------------
	int32 writeIndex = 0;
	int32 ringLength = 0;
	double dryGain = 0.0;
	double samplesPerMs = 0.0;
	double radiansPerHz = 0.0;
	double lastPredelayMs = 0.0;

	Ring predelayRing;
	Ring diffuserInRing1;
	Ring diffuserOutRing1;
	Ring diffuserInRing2;
	Ring diffuserOutRing2;
	Ring diffuserInRing3;
	Ring diffuserOutRing3;
	Ring diffuserInRing4;
	Ring diffuserOutRing4;
	Ring tankModInRingA;
	Ring tankModOutRingA;
	Ring tankDiffInRingA;
	Ring tankDiffOutRingA;
	Ring tankModInRingB;
	Ring tankModOutRingB;
	Ring tankDiffInRingB;
	Ring tankDiffOutRingB;

	double inputDiffusion1 = 0.0;
	double inputDiffusion2 = 0.0;
	double inputDiffusion3 = 0.0;
	double inputDiffusion4 = 0.0;
	double decayDiffusion1 = 0.0;
	double decayDiffusion2 = 0.0;
	double decay = 0.0;
	double crossFeedToB = 0.0;
	double crossFeedToA = 0.0;
	double diffuserMs1 = 0.0;
	double diffuserMs2 = 0.0;
	double diffuserMs3 = 0.0;
	double diffuserMs4 = 0.0;
	double modCentreMsA = 0.0;
	double modCentreMsB = 0.0;

	int32 predelaySamples = 0;
	int32 diffuserLen1 = 0;
	int32 diffuserLen2 = 0;
	int32 diffuserLen3 = 0;
	int32 diffuserLen4 = 0;
	int32 tankDiffLenA = 0;
	int32 tankDelayLenA = 0;
	int32 crossFeedLenA = 0;
	int32 tankDiffLenB = 0;
	int32 tankDelayLenB = 0;
	int32 crossFeedLenB = 0;
	int32 leftTapLen1 = 0;
	int32 leftTapLen2 = 0;
	int32 leftTapLen3 = 0;
	int32 leftTapLen4 = 0;
	int32 leftTapLen5 = 0;
	int32 leftTapLen6 = 0;
	int32 leftTapLen7 = 0;
	int32 rightTapLen1 = 0;
	int32 rightTapLen2 = 0;
	int32 rightTapLen3 = 0;
	int32 rightTapLen4 = 0;
	int32 rightTapLen5 = 0;
	int32 rightTapLen6 = 0;
	int32 rightTapLen7 = 0;

	//--- Filters and modulation ---------------------------------------------
	double inputLowpassGain = 0.0;
	double inputLowpassCoef = 0.0;
	double inputLowpassPrevIn = 0.0;
	double inputLowpassPrevOut = 0.0;
	double dampingGain = 0.0;
	double dampingCoef = 0.0;
	double dampingStateA = 0.0;
	double dampingStateB = 0.0;
	double midHighpassHz = 0.0;
	double sideHighpassHz = 0.0;
	double midHighpassGain = 0.0;
	double midHighpassCoef = 0.0;
	double midPrevIn = 0.0;
	double midPrevOut = 0.0;
	double sideHighpassGain = 0.0;
	double sideHighpassCoef = 0.0;
	double sidePrevIn = 0.0;
	double sidePrevOut = 0.0;
	double lfoDepthMs = 0.0;
	double interpInA = 0.0;
	double interpInB = 0.0;
	double interpOutA = 0.0;
	double interpOutB = 0.0;
	double lfoPhaseStep = 0.0;
	int32 lfoCounter = 0;

	//--- Pre-delay change sequence and smoothing -----------------------------
	bool predelayChangePending = false;
	bool predelayFadingIn = false;
	double predelayFade = 0.0;
	double predelayGain = 0.0;
	int32 holdCounter = 0;
	int32 holdSamples = 0;
	double fadeInStep = 0.0;
	double fadeOutStep = 0.0;
	double smoothingInputCoef = 0.0;
	double smoothingFeedbackCoef = 0.0;
	double smoothingMs = 0.0;

	//--- Bookkeeping of this implementation -----------------------------------
	/** Rings allocated and the network cleared: the kernel may run. */
	bool engineReady = false;
	/** The smoothed values the per-sample coefficients were last computed
	    from; they settle within about a second of a change, and the powers
	    are only evaluated again when they move. */
	double decayComputedFor = 0.0;
	double diffusionComputedFor = 0.0;

	/** setState → audio thread: picked up at the start of the next block (or
	    by the next activation). */
	LatestValue<RestoredState> restoredState;
	/** Audio thread → getState / getTailSamples. */
	LatestValue<PublishedState> publishedState;
	/** Main thread only: what getState reports, and the number of the last
	    restored state. */
	PublishedState mainView;
	uint32 restoreGeneration = 0;
	/** Audio side: the number of the last restored state taken over. */
	uint32 takenGeneration = 0;

	//--- Component helpers (plugprocessor.cpp) --------------------------------
	bool readParameterChanges (IParameterChanges* changes);
	void copyBypassed (ProcessData& data) const;
	bool hasStereoBuffers (ProcessData& data) const;
	/** Audio side: takes a restored state if one is waiting; true if so. */
	bool takeRestoredState ();
	/** Audio side: tells the main thread the current parameters. */
	void publishParameters ();
	/** Main side: brings mainView up to what the audio thread published. */
	void refreshMainView ();

	//--- Delay memory (dsp/delaymemory.cpp) -----------------------------------
	/** The seventeen rings, in declaration order. */
	std::array<Ring*, 17> allRings ();
	void releaseRings ();
	bool allocateRings (int32 length);
	void clearEngine (int32 length);
	void sizeDelays ();
	/** One ring of length samples, or null when memory is short. */
	virtual double* newRing (int32 length);
	inline double readRing (const Ring& ring, int32 distance) const;
	inline void advanceWriteIndex ();

	//--- Coefficients (dsp/coefficients.cpp) ----------------------------------
	/** The activation sequence. kResultOk, or the reason the engine cannot
	    run (sample rate out of range, memory short), leaving it inactive. */
	tresult activateEngine ();
	void updateCoefficients (bool reset);
	inline void updateSmoothedCoefficients ();
	void computeDecay ();
	void computeDiffusionCoefficients ();
	/** Coefficient and gain of the first-order high-pass at hz. */
	void highpassAt (double hz, double& coef, double& gain) const;

	//--- Parameter application and smoothing (dsp/parameters.cpp) ------------
	void applyParameters (bool reset);
	/** The reverb-time target in ms for a normalized value. */
	static double rvbTimeTargetFor (double norm);
	/** The pre-delay in samples, kept inside the ring whatever the value. */
	int32 predelayLengthFor (double ms) const;
	inline void smoothingStep ();
	inline void predelayChangeStep ();

	//--- Input section, tank, kernel (dsp/) -----------------------------------
	/** One tick; modulationA and modulationB are where this tick's
	    modulated reads of halves A and B fall (see modulationAhead). */
	inline void engineTick (double inL, double inR, ModulatedDistance modulationA,
	                        ModulatedDistance modulationB, double& outL, double& outR);
	/** Input section: the channel sum through the low-pass, the pre-delay and
	    the diffusers; returns what enters both tank halves. */
	inline double inputSection (double inL, double inR);
	inline double diffuseInput (double x);
	inline void tankStep (double inA, double inB, ModulatedDistance modulationA, ModulatedDistance modulationB,
	                      double& tapL, double& tapR);
	inline ModulatedDistance modulatedDistance (double phase, double centreMs) const;
	/** The modulated distances of both halves for the next count ticks. The
	    phase depends on the tick counter alone, so the sines can be taken
	    ahead of the ticks, in one run without the rest of the tick around. */
	inline void modulationAhead (int32 count, ModulatedDistance* modulationA, ModulatedDistance* modulationB) const;
	inline double modulatedRead (const Ring& ring, ModulatedDistance distance, double& memory) const;
	inline void midSideStage (double tapL, double tapR, double& wetL, double& wetR);
	/** Clears the network if a non-finite value has reached it. */
	void guardEngineState ();
	template <typename SampleType>
	void processBlock (SampleType** inputChannels, SampleType** outputChannels, int32 numSamples);
};

} // namespace Vst
} // namespace Steinberg
