// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugprocessor.h"

#include "plugids.h"
#include "processorstate.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

namespace Steinberg {
namespace Vst {

PlugProcessor::PlugProcessor () { setControllerClass (kPlugControllerUID); }

// The engine owns its memory: a processor destroyed while active frees it.
PlugProcessor::~PlugProcessor () = default;

FUnknown* PlugProcessor::createInstance (void* /*context*/)
{
	auto* processor = new (std::nothrow) PlugProcessor;
	return processor ? static_cast<IAudioProcessor*> (processor) : nullptr;
}

tresult PLUGIN_API PlugProcessor::initialize (FUnknown* context)
{
	return onMainSide ([&] () -> tresult {
		if (AudioEffect::initialize (context) != kResultOk)
			return kResultFalse;
		addAudioInput (STR16 ("AudioInput"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
		addAudioOutput (STR16 ("AudioOutput"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
		sampleRate = 44100.0;
		return kResultOk;
	});
}

tresult PLUGIN_API PlugProcessor::terminate ()
{
	return onMainSide ([&] { return AudioEffect::terminate (); });
}

tresult PLUGIN_API PlugProcessor::connect (IConnectionPoint* other)
{
	return onMainSide ([&] { return AudioEffect::connect (other); });
}

tresult PLUGIN_API PlugProcessor::disconnect (IConnectionPoint* other)
{
	return onMainSide ([&] { return AudioEffect::disconnect (other); });
}

tresult PLUGIN_API PlugProcessor::getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
	return onMainSide ([&] { return AudioEffect::getBusInfo (type, dir, index, bus); });
}

int32 PLUGIN_API PlugProcessor::getBusCount (MediaType type, BusDirection dir)
{
	return onMainSide ([&] { return AudioEffect::getBusCount (type, dir); });
}

tresult PLUGIN_API PlugProcessor::getRoutingInfo (RoutingInfo& inInfo, RoutingInfo& outInfo)
{
	return onMainSide ([&] { return AudioEffect::getRoutingInfo (inInfo, outInfo); });
}

tresult PLUGIN_API PlugProcessor::activateBus (MediaType type, BusDirection dir, int32 index, TBool state)
{
	return onMainSide ([&] { return AudioEffect::activateBus (type, dir, index, state); });
}

tresult PLUGIN_API PlugProcessor::setIoMode (IoMode mode)
{
	return onMainSide ([&] { return AudioEffect::setIoMode (mode); });
}

tresult PLUGIN_API PlugProcessor::getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arr)
{
	return onMainSide ([&] { return AudioEffect::getBusArrangement (dir, index, arr); });
}

tresult PLUGIN_API PlugProcessor::setActive (TBool state)
{
	return onMainSide ([&] () -> tresult {
		if (!state)
		{
			engine.release ();
			return AudioEffect::setActive (state);
		}
		// Processing is off: this thread may do the audio thread's part. The
		// engine starts from the newest values the main side knows; a
		// restored state still on its way is among them.
		refreshMainParams ();
		takeRestoredState ();
		params = mainParams;
		takenGeneration = restoreGeneration;
		const kaliro::dsp::PrepareResult prepared = engine.prepare (sampleRate);
		if (prepared == kaliro::dsp::PrepareResult::outOfMemory)
			return kOutOfMemory;
		if (prepared != kaliro::dsp::PrepareResult::ready)
			return kResultFalse;
		engine.applyParameters (params, true);
		return AudioEffect::setActive (state);
	});
}

// Parameters between the sides. The audio thread owns params and the engine;
// it takes a restored state at the start of its next block and publishes its
// parameters, with the latest queue values it took of each, after every
// block that changed one. The main side keeps mainParams: per parameter the
// value that arrived last, by either path (a queue value, the controller's
// edit, a restore), in the order the shared arrival count gives them. No
// side ever waits for the other, and no clock decides anything.

bool PlugProcessor::takeRestoredState ()
{
	if (!restoredState.fetch ())
		return false;
	params = restoredState.current ().params;
	takenGeneration = restoredState.current ().generation;
	return true;
}

void PlugProcessor::publishParameters ()
{
	PublishedState& draft = publishedState.draft ();
	draft.params = params;
	draft.generation = takenGeneration;
	std::copy (std::begin (queues), std::end (queues), std::begin (draft.queues));
	publishedState.publish ();
}

bool PlugProcessor::isEcho (ParamID id, const TakenEdit& edit) const
{
	// Hosts also show their automation through the controller, later than
	// they hand it to the audio thread, and the controller passes such a
	// value on as an edit. It repeats a queue value the processor has had,
	// which something else had replaced by the time the edit came. The
	// controller's own edits (performEdit) are never echoes.
	if (edit.performed)
		return false;
	bool echo = false;
	bool newest = true;
	knownQueues[id].fromNewest ([&] (const QueueValue& queued) {
		if (queued.arrival > edit.arrival)
			return true;
		if (queued.arrival <= edit.since)
			return false;
		if (newest)
		{
			newest = false;
			// The value in force, unless a restore came between.
			echo = queued.value == edit.value && queued.generation != edit.generation;
			return queued.value != edit.value;
		}
		echo = queued.value == edit.value;
		return !echo;
	});
	return echo;
}

bool PlugProcessor::repeatsNewestQueueValue (ParamID id, const TakenEdit& edit) const
{
	bool repeats = false;
	knownQueues[id].fromNewest ([&] (const QueueValue& queued) {
		if (queued.arrival > edit.arrival)
			return true;
		repeats = queued.value == edit.value && queued.generation == edit.generation;
		return false;
	});
	return repeats;
}

void PlugProcessor::refreshMainParams ()
{
	if (!publishedState.fetch ())
		return;
	const PublishedState& published = publishedState.current ();
	for (ParamID id = 0; id < kNumParams; ++id)
	{
		const QueueRecord& record = published.queues[id];
		if (record.count == knownQueues[id].count)
			continue;
		knownQueues[id] = record;
		// A queue value taken before the audio thread had the newest
		// restored state was replaced by that state.
		const QueueValue& newest = record.newest ();
		if (newest.generation != restoreGeneration)
			continue;
		// Newer than the value held; or older, but showing only now that
		// the edit held was an echo after all.
		const bool newer = newest.arrival > mainArrival[id];
		if (newer || (heldEdit[id].arrival == mainArrival[id] && isEcho (id, heldEdit[id])))
		{
			storeParameter (mainParams, id, newest.value);
			mainArrival[id] = newest.arrival;
			heldEdit[id] = {};
		}
	}
}

void PlugProcessor::takeEdit (const ParameterEdit& edit)
{
	refreshMainParams ();
	if (edit.id >= kNumParams)
		return;
	// Edits never reach the audio: the host hands them over in its queues,
	// as it does every edit. They make the state hold the value at once.
	const TakenEdit taken {edit.value, arrivals.fetch_add (1, std::memory_order_relaxed) + 1, ownEditArrival[edit.id],
	                       restoreGeneration, edit.performed};
	if (isEcho (edit.id, taken))
		return;
	if (!repeatsNewestQueueValue (edit.id, taken))
		ownEditArrival[edit.id] = taken.arrival;
	storeParameter (mainParams, edit.id, edit.value);
	mainArrival[edit.id] = taken.arrival;
	heldEdit[edit.id] = taken;
}

tresult PLUGIN_API PlugProcessor::notify (IMessage* message)
{
	ParameterEdit edit;
	if (!readEditMessage (message, edit))
		return AudioEffect::notify (message);
	onMainSide ([&] { takeEdit (edit); });
	return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setState (IBStream* state)
{
	return onMainSide ([&] () -> tresult {
		refreshMainParams ();
		ProcessorParams restored = mainParams;
		const tresult result = readProcessorState (restored, state);
		if (result != kResultOk)
			return result; // the values in force stay, as if applied again
		mainParams = restored;
		const uint64 restoreArrival = arrivals.fetch_add (1, std::memory_order_relaxed) + 1;
		std::fill (std::begin (mainArrival), std::end (mainArrival), restoreArrival);
		std::fill (std::begin (heldEdit), std::end (heldEdit), TakenEdit {});
		RestoredState& draft = restoredState.draft ();
		draft.params = restored;
		draft.generation = ++restoreGeneration;
		restoredState.publish ();
		return result;
	});
}

tresult PLUGIN_API PlugProcessor::getState (IBStream* state)
{
	return onMainSide ([&] {
		refreshMainParams ();
		return writeProcessorState (mainParams, state);
	});
}

tresult PLUGIN_API PlugProcessor::setBusArrangements (SpeakerArrangement* inputs, int32 numIns,
                                                      SpeakerArrangement* outputs, int32 numOuts)
{
	const auto isSpeakerPair = [] (SpeakerArrangement arrangement) {
		return std::bitset<64> (arrangement).count () == 2;
	};
	if (numIns != 0 && (!inputs || !isSpeakerPair (inputs[0])))
		return kResultFalse;
	if (numOuts != 0 && (!outputs || !isSpeakerPair (outputs[0])))
		return kResultFalse;
	return onMainSide ([&] { return AudioEffect::setBusArrangements (inputs, numIns, outputs, numOuts); });
}

tresult PLUGIN_API PlugProcessor::canProcessSampleSize (int32 symbolicSampleSize)
{
	return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
	                                                                          : kResultFalse;
}

tresult PLUGIN_API PlugProcessor::setupProcessing (ProcessSetup& setup)
{
	return onMainSide ([&] {
		sampleRate = setup.sampleRate;
		return AudioEffect::setupProcessing (setup);
	});
}

bool PlugProcessor::readParameterChanges (IParameterChanges* changes)
{
	const int32 queueCount = changes->getParameterCount ();
	for (int32 i = 0; i < queueCount; ++i)
	{
		IParamValueQueue* queue = changes->getParameterData (i);
		if (!queue)
			continue;
		const int32 pointCount = queue->getPointCount ();
		const ParamID id = queue->getParameterId ();
		int32 sampleOffset = 0;
		ParamValue value = 0.0;
		if (queue->getPoint (pointCount - 1, sampleOffset, value) == kResultTrue && storeParameter (params, id, value))
		{
			QueueRecord& record = queues[id];
			record.recent[record.count % kRecentQueueValues] = {
			    value, arrivals.fetch_add (1, std::memory_order_relaxed) + 1, takenGeneration};
			++record.count;
		}
		engine.applyParameters (params, false);
	}
	return queueCount > 0;
}

namespace {
template <typename SampleType>
bool allZero (const SampleType* samples, int32 count)
{
	// A zero has no bit set but, for -0, the sign. Chunks without a branch
	// inside go as fast as the compiler's vectors; the first chunk with
	// sound ends the look.
	using Bits = std::conditional_t<sizeof (SampleType) == sizeof (uint64), uint64, uint32>;
	static_assert (sizeof (Bits) == sizeof (SampleType), "samples are 32 or 64-bit floats");
	constexpr int32 kChunk = 64;
	for (int32 start = 0; start < count; start += kChunk)
	{
		const int32 end = std::min (count, start + kChunk);
		Bits bits = 0;
		for (int32 i = start; i < end; ++i)
		{
			Bits sample = 0;
			memcpy (&sample, samples + i, sizeof sample);
			bits |= sample << 1;
		}
		if (bits != 0)
			return false;
	}
	return true;
}

template <typename SampleType>
bool allInaudible (const SampleType* samples, int32 count)
{
	for (int32 i = 0; i < count; ++i)
		if (!(std::fabs (static_cast<double> (samples[i])) <= kaliro::dsp::PlateEngine::kInaudible))
			return false;
	return true;
}

bool isFlaggedSilent (const AudioBusBuffers& bus, int32 channel)
{
	return channel < 64 && ((bus.silenceFlags >> channel) & 1u) != 0;
}

uint64 channelBit (int32 channel) { return uint64 {1} << channel; }

template <typename SampleType>
bool hasTwoChannels (const AudioBusBuffers& bus, SampleType** buffers)
{
	return bus.numChannels >= 2 && buffers && buffers[0] && buffers[1];
}
} // namespace

void PlugProcessor::copyBypassed (ProcessData& data) const
{
	const AudioBusBuffers& in = data.inputs[0];
	AudioBusBuffers& out = data.outputs[0];
	const bool is64 = data.symbolicSampleSize == kSample64;
	const size_t bytes = static_cast<size_t> (data.numSamples) * (is64 ? sizeof (Sample64) : sizeof (Sample32));
	const auto channel = [is64] (const AudioBusBuffers& bus, int32 c) -> void* {
		if (c >= bus.numChannels)
			return nullptr;
		if (is64)
			return bus.channelBuffers64 ? bus.channelBuffers64[c] : nullptr;
		return bus.channelBuffers32 ? bus.channelBuffers32[c] : nullptr;
	};
	const auto isSilent = [&] (const void* samples, int32 c) {
		if (isFlaggedSilent (in, c))
			return true;
		return is64 ? allZero (static_cast<const Sample64*> (samples), data.numSamples)
		            : allZero (static_cast<const Sample32*> (samples), data.numSamples);
	};
	uint64 silent = 0;
	for (int32 c = 0; c < out.numChannels; ++c)
	{
		void* dest = channel (out, c);
		void* source = channel (in, c);
		if (!dest)
			continue;
		// An output channel without an input to copy would otherwise keep
		// whatever the host's buffer held.
		if (!source)
			memset (dest, 0, bytes);
		else if (source != dest)
			memcpy (dest, source, bytes);
		if (!source || isSilent (source, c))
			silent |= channelBit (c);
	}
	out.silenceFlags = silent;
}

bool PlugProcessor::hasStereoBuffers (ProcessData& data) const
{
	const AudioBusBuffers& in = data.inputs[0];
	const AudioBusBuffers& out = data.outputs[0];
	if (data.symbolicSampleSize == kSample32)
		return hasTwoChannels (in, in.channelBuffers32) && hasTwoChannels (out, out.channelBuffers32);
	return hasTwoChannels (in, in.channelBuffers64) && hasTwoChannels (out, out.channelBuffers64);
}

tresult PLUGIN_API PlugProcessor::process (ProcessData& data)
{
	bool changed = false;
	if (takeRestoredState ())
	{
		engine.applyParameters (params, false);
		changed = true;
	}
	if (data.inputParameterChanges && readParameterChanges (data.inputParameterChanges))
		changed = true;
	if (changed)
		publishParameters ();

	// A call without buses or samples applies its parameter changes only.
	if (data.numInputs != 0 && data.numOutputs != 0 && data.inputs && data.outputs && data.numSamples > 0)
		renderBlock (data);
	return kResultOk;
}

void PlugProcessor::renderBlock (ProcessData& data)
{
	// Without a running engine (activation failed) or without both channels
	// of a side, the block passes through like a bypassed one and the engine
	// stands still.
	if (params.bypass || !engine.isPrepared () || !hasStereoBuffers (data))
		copyBypassed (data);
	else if (data.symbolicSampleSize == kSample32)
		renderReverb (data.inputs[0], data.outputs[0], data.inputs[0].channelBuffers32,
		              data.outputs[0].channelBuffers32, data.numSamples);
	else
		renderReverb (data.inputs[0], data.outputs[0], data.inputs[0].channelBuffers64,
		              data.outputs[0].channelBuffers64, data.numSamples);
}

template <typename SampleType>
void PlugProcessor::renderReverb (const AudioBusBuffers& inBus, AudioBusBuffers& outBus, SampleType** in,
                                  SampleType** out, int32 frames)
{
	const auto silentInput = [&] (int32 c) { return isFlaggedSilent (inBus, c) || allZero (in[c], frames); };
	// Silence into a reverberation that has died away gives silence out:
	// the engine rests and only what moves with time moves on.
	if (silentInput (0) && silentInput (1) && engine.hasDecayed ())
	{
		engine.restThrough (frames);
		std::fill_n (out[0], frames, SampleType {0});
		std::fill_n (out[1], frames, SampleType {0});
		outBus.silenceFlags = channelBit (0) | channelBit (1);
		return;
	}
	engine.processBlock (in[0], in[1], out[0], out[1], frames);
	// A channel that stays below what any output carries (the engine adds a
	// tiny offset to its input) is written as the silence it is, and flagged.
	uint64 silent = 0;
	for (int32 c = 0; c < 2; ++c)
		if (allInaudible (out[c], frames))
		{
			std::fill_n (out[c], frames, SampleType {0});
			silent |= channelBit (c);
		}
	outBus.silenceFlags = silent;
}

uint32 PLUGIN_API PlugProcessor::getTailSamples ()
{
	return onMainSide ([&] () -> uint32 {
		refreshMainParams ();
		const double tail = kaliro::dsp::PlateEngine::tailSamples (mainParams, sampleRate);
		// Any rate a host sets up: keep the conversion defined and the tail finite.
		if (!(tail >= 0.0))
			return 0;
		if (tail >= static_cast<double> (kInfiniteTail))
			return kInfiniteTail - 1;
		return static_cast<uint32> (tail);
	});
}

} // namespace Vst
} // namespace Steinberg
