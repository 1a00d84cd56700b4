// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/plateengine.h"
#include "editmessage.h"
#include "latestvalue.h"
#include "processorparams.h"
#include "public.sdk/source/vst/vstaudioeffect.h"

#include <atomic>
#include <mutex>

namespace Steinberg {
namespace Vst {

/** The plate reverb's audio processor: the VST 3 side (buses, parameter
    queues, bypass, states) around one plate engine. The host calls process()
    on its audio thread; every other operation may come from any other
    thread, several at once: they take turns on mainMutex, which the audio
    thread never touches. */
class PlugProcessor : public AudioEffect
{
public:
	PlugProcessor ();
	~PlugProcessor () SMTG_OVERRIDE;

	static FUnknown* createInstance (void* context);

	//--- IPluginBase (main side) ------------------------------------------
	tresult PLUGIN_API initialize (FUnknown* context) SMTG_OVERRIDE;
	tresult PLUGIN_API terminate () SMTG_OVERRIDE;
	//--- IConnectionPoint (main side) ---------------------------------------
	tresult PLUGIN_API connect (IConnectionPoint* other) SMTG_OVERRIDE;
	tresult PLUGIN_API disconnect (IConnectionPoint* other) SMTG_OVERRIDE;
	/** Takes the controller's parameter edits into the state (see editmessage.h). */
	tresult PLUGIN_API notify (IMessage* message) SMTG_OVERRIDE;
	//--- IComponent (main side) ---------------------------------------------
	tresult PLUGIN_API getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus) SMTG_OVERRIDE;
	int32 PLUGIN_API getBusCount (MediaType type, BusDirection dir) SMTG_OVERRIDE;
	tresult PLUGIN_API getRoutingInfo (RoutingInfo& inInfo, RoutingInfo& outInfo) SMTG_OVERRIDE;
	tresult PLUGIN_API activateBus (MediaType type, BusDirection dir, int32 index, TBool state) SMTG_OVERRIDE;
	tresult PLUGIN_API setIoMode (IoMode mode) SMTG_OVERRIDE;
	tresult PLUGIN_API setActive (TBool state) SMTG_OVERRIDE;
	tresult PLUGIN_API setState (IBStream* state) SMTG_OVERRIDE;
	tresult PLUGIN_API getState (IBStream* state) SMTG_OVERRIDE;
	//--- IAudioProcessor ----------------------------------------------------
	// main side, processing off:
	tresult PLUGIN_API setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
	                                       SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
	tresult PLUGIN_API getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arr) SMTG_OVERRIDE;
	tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) SMTG_OVERRIDE;
	tresult PLUGIN_API setupProcessing (ProcessSetup& setup) SMTG_OVERRIDE;
	// audio thread:
	tresult PLUGIN_API process (ProcessData& data) SMTG_OVERRIDE;
	// main side:
	uint32 PLUGIN_API getTailSamples () SMTG_OVERRIDE;

private:
	/** Per parameter (ids 0 to 7): what the audio thread took from the host's queues. */
	struct QueueRecord
	{
		uint32 count = 0;       // queues read so far
		uint32 generation = 0;  // the restored state in force when the last one came
		ParamValue value = 0.0; // the last one's value
		int64 frame = 0;        // and the position of its block in the frames processed
	};
	/** A restored state on its way from setState to the audio thread. */
	struct RestoredState
	{
		ProcessorParams params;
		uint32 generation = 0;
	};
	/** The audio thread's parameters, for the main side. */
	struct PublishedState
	{
		ProcessorParams params;
		uint32 generation = 0; // of the last restored state taken over
		QueueRecord queues[kNumParams];
	};

	//--- Audio side (and setActive, while processing is off) ------------------
	ProcessorParams params;
	kaliro::dsp::PlateEngine engine;
	uint32 takenGeneration = 0;
	QueueRecord queues[kNumParams];
	/** Frames processed since construction. */
	int64 framesProcessed = 0;
	/** framesProcessed, for the main side. */
	std::atomic<int64> framesSeen {0};
	static_assert (std::atomic<int64>::is_always_lock_free, "the audio thread must not lock");

	//--- Main side: under mainMutex ----------------------------------------
	std::mutex mainMutex;
	/** The host's sample rate; the engine takes it at activation. */
	double sampleRate = 0.0;
	/** The newest parameters the main side knows: what getState writes and
	    the next activation applies. */
	ProcessorParams mainParams;
	uint32 restoreGeneration = 0;
	/** The audio thread's last queue record per parameter that mainParams
	    already reflects. */
	QueueRecord knownQueue[kNumParams];
	/** Per parameter: the value of the last edit message. */
	ParamValue lastEditValue[kNumParams] {};

	//--- Hand-over between the sides, wait-free -------------------------------
	/** setState → audio thread: taken at the start of the next block. */
	LatestValue<RestoredState> restoredState;
	/** Audio thread → main side, after every block that changed a parameter. */
	LatestValue<PublishedState> publishedState;

	template <typename Call>
	auto onMainSide (Call&& call)
	{
		std::lock_guard<std::mutex> lock (mainMutex);
		return call ();
	}

	bool readParameterChanges (IParameterChanges* changes);
	/** The block's audio: the engine, or the input copied through. */
	void renderBlock (ProcessData& data);
	void copyBypassed (ProcessData& data) const;
	bool hasStereoBuffers (ProcessData& data) const;
	/** Audio side: takes a restored state if one is waiting; true if so. */
	bool takeRestoredState ();
	/** Audio side: tells the main side the current parameters. */
	void publishParameters ();
	/** Main side: takes in what the audio thread took from the host's queues
	    since it last looked. */
	void refreshMainParams ();
	/** Main side: the edit a message brings, unless it is the host echoing
	    automation that newer queue values have already replaced. */
	void takeEdit (const ParameterEdit& edit);
	/** Main side: every parameter's baseline for telling echoes from edits. */
	void resetEditRecords ();
	/** Main side: automation of the parameter played within the last second. */
	bool recentlyAutomated (ParamID id) const;
};

} // namespace Vst
} // namespace Steinberg
