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
	/** How many of a parameter's latest queue values the main side can
	    tell echoes by. */
	static constexpr uint32 kRecentQueueValues = 16;

	/** A queue value the audio thread took. */
	struct QueueValue
	{
		ParamValue value = 0.0;
		uint64 arrival = 0;     // its place in the order of arrivals
		uint32 generation = 0;  // the restored state in force when it came
	};
	/** Per parameter (ids 0 to 7): what the audio thread took from the host's queues. */
	struct QueueRecord
	{
		uint32 count = 0; // queue values taken so far
		/** The latest ones; the newest at (count - 1) % kRecentQueueValues. */
		QueueValue recent[kRecentQueueValues];

		const QueueValue& newest () const { return recent[(count - 1) % kRecentQueueValues]; }
		/** The recent values from the newest back, while visit answers true. */
		template <typename Visit>
		void fromNewest (Visit&& visit) const
		{
			for (uint32 back = 0; back < count && back < kRecentQueueValues; ++back)
				if (!visit (recent[(count - 1 - back) % kRecentQueueValues]))
					return;
		}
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
	/** An edit message as the main side took it. */
	struct TakenEdit
	{
		ParamValue value = 0.0;
		uint64 arrival = 0; // 0: none
		/** The arrival of the last edit before it with a value of its own:
		    what a host echoes after that is newer. */
		uint64 since = 0;
		uint32 generation = 0;
		bool performed = false;
	};

	//--- Audio side (and setActive, while processing is off) ------------------
	ProcessorParams params;
	kaliro::dsp::PlateEngine engine;
	uint32 takenGeneration = 0;
	QueueRecord queues[kNumParams];

	//--- Both sides ---------------------------------------------------------
	/** Orders what reaches the processor by either path: each queue value
	    the audio thread takes, each edit and restore the main side takes,
	    draws the next number. The latest arrival of a parameter's value
	    wins, whatever brought it. */
	std::atomic<uint64> arrivals {0};
	static_assert (std::atomic<uint64>::is_always_lock_free, "the audio thread must not lock");

	//--- Main side: under mainMutex ----------------------------------------
	std::mutex mainMutex;
	/** The host's sample rate; the engine takes it at activation. */
	double sampleRate = 0.0;
	/** The newest parameters the main side knows: what getState writes and
	    the next activation applies. */
	ProcessorParams mainParams;
	/** Per parameter: the arrival of the value mainParams holds. */
	uint64 mainArrival[kNumParams] {};
	uint32 restoreGeneration = 0;
	/** The audio thread's queue records as last published. */
	QueueRecord knownQueues[kNumParams];
	/** Per parameter: the edit whose value mainParams holds, if it does. */
	TakenEdit heldEdit[kNumParams];
	/** Per parameter: the arrival of the last edit that brought a value of
	    its own (no echo, not the newest queue value). */
	uint64 ownEditArrival[kNumParams] {};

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
	/** The input copied to the output, silence flags and all. */
	void copyBypassed (ProcessData& data) const;
	/** The block through the engine, or silence while it rests. */
	template <typename SampleType>
	void renderReverb (const AudioBusBuffers& inBus, AudioBusBuffers& outBus, SampleType** in, SampleType** out,
	                   int32 frames);
	bool hasStereoBuffers (ProcessData& data) const;
	/** Audio side: takes a restored state if one is waiting; true if so. */
	bool takeRestoredState ();
	/** Audio side: tells the main side the current parameters. */
	void publishParameters ();
	/** Main side: takes in what the audio thread took from the host's queues
	    since it last looked: each parameter's newest queue value, where it
	    arrived after the value held. */
	void refreshMainParams ();
	/** Main side: stores the edit a message brings, unless it echoes
	    automation that a newer value has replaced. */
	void takeEdit (const ParameterEdit& edit);
	/** Main side: whether the edit repeats one of the parameter's recent
	    queue values (newer than the last edit with a value of its own) that
	    a later queue value or a restore had replaced before the edit came:
	    a host showing automation that has moved on. */
	bool isEcho (ParamID id, const TakenEdit& edit) const;
	/** Main side: whether the edit brings the value of the parameter's
	    newest queue value before it. */
	bool repeatsNewestQueueValue (ParamID id, const TakenEdit& edit) const;
};

} // namespace Vst
} // namespace Steinberg
