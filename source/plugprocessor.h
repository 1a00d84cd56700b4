// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/plateengine.h"
#include "latestvalue.h"
#include "processorparams.h"
#include "public.sdk/source/vst/vstaudioeffect.h"

namespace Steinberg {
namespace Vst {

/** The plate reverb's audio processor: the VST 3 side (buses, parameter
    queues, bypass, states) around one plate engine. The host calls process()
    on its audio thread and everything else on its main thread. */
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

private:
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
		uint32 generation = 0; // of the last restored state taken over
	};

	/** Stored parameters (the audio thread's; see the hand-over below). */
	ProcessorParams params;
	/** The host's sample rate; the engine takes it at activation. */
	double sampleRate = 0.0;
	kaliro::dsp::PlateEngine engine;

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

	bool readParameterChanges (IParameterChanges* changes);
	void copyBypassed (ProcessData& data) const;
	bool hasStereoBuffers (ProcessData& data) const;
	/** Audio side: takes a restored state if one is waiting; true if so. */
	bool takeRestoredState ();
	/** Audio side: tells the main thread the current parameters. */
	void publishParameters ();
	/** Main side: brings mainView up to what the audio thread published. */
	void refreshMainView ();
};

} // namespace Vst
} // namespace Steinberg
