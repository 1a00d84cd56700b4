// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "processorparams.h"
#include "public.sdk/source/vst/vstaudioeffect.h"

namespace Steinberg {
namespace Vst {

/** The plate reverb's audio processor. The host calls process() on its audio
    thread and everything else on its main thread. */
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
	ProcessorParams params;
	double sampleRate = 0.0;

	// Engine (filled in by the reverberator).
	double rvbTimeTarget = 0.0;

	void readParameterChanges (IParameterChanges* changes);
	void copyBypassed (ProcessData& data) const;

	/** Activation sequence of the engine. */
	bool activateEngine ();
	/** Frees the delay memory. */
	void releaseRings ();
	/** Maps the stored values to engine targets. */
	void applyParameters (bool reset);
	/** The per-sample kernel over one block. */
	template <typename SampleType>
	void processBlock (SampleType** inputChannels, SampleType** outputChannels, int32 numSamples);
};

} // namespace Vst
} // namespace Steinberg
