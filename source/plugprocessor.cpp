// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugprocessor.h"

#include "paramids.h"
#include "plugids.h"
#include "processorstate.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include <bitset>
#include <cstring>
#include <new>

namespace Steinberg {
namespace Vst {

PlugProcessor::PlugProcessor () { setControllerClass (kPlugControllerUID); }

// The rings are owned members: a processor destroyed while active frees them.
PlugProcessor::~PlugProcessor () = default;

FUnknown* PlugProcessor::createInstance (void* /*context*/)
{
	auto* processor = new (std::nothrow) PlugProcessor;
	return processor ? static_cast<IAudioProcessor*> (processor) : nullptr;
}

tresult PLUGIN_API PlugProcessor::initialize (FUnknown* context)
{
	if (AudioEffect::initialize (context) != kResultOk)
		return kResultFalse;
	addAudioInput (STR16 ("AudioInput"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
	addAudioOutput (STR16 ("AudioOutput"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
	sampleRate = 44100.0;
	return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setActive (TBool state)
{
	if (state)
	{
		// Processing is off: this thread may do the audio thread's part.
		takeRestoredState ();
		const kaliro::dsp::PrepareResult prepared = engine.prepare (sampleRate);
		if (prepared == kaliro::dsp::PrepareResult::ready)
			engine.applyParameters (params, true);
		publishParameters ();
		if (prepared == kaliro::dsp::PrepareResult::outOfMemory)
			return kOutOfMemory;
		if (prepared != kaliro::dsp::PrepareResult::ready)
			return kResultFalse;
	}
	else
	{
		engine.release ();
	}
	return AudioEffect::setActive (state);
}

// Parameters between the threads: the audio thread owns params and the
// engine. setState hands a restored record over through restoredState,
// which process takes at the start of its next block; the audio thread
// publishes what it holds through publishedState. The main thread keeps
// mainView, which shows a restored state at once and the audio thread's
// values once it has taken that state over. No side ever waits.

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
	publishedState.publish ();
}

void PlugProcessor::refreshMainView ()
{
	// A publication from before the audio thread took the last restored
	// state would show values that state has replaced.
	if (publishedState.fetch () && publishedState.current ().generation == restoreGeneration)
		mainView = publishedState.current ();
}

tresult PLUGIN_API PlugProcessor::setState (IBStream* state)
{
	refreshMainView ();
	ProcessorParams restored = mainView.params;
	const tresult result = readProcessorState (restored, state);
	if (result == kResultOk)
	{
		mainView.params = restored;
		mainView.generation = ++restoreGeneration;
		RestoredState& draft = restoredState.draft ();
		draft.params = restored;
		draft.generation = restoreGeneration;
		restoredState.publish ();
	}
	return result;
}

tresult PLUGIN_API PlugProcessor::getState (IBStream* state)
{
	refreshMainView ();
	return writeProcessorState (mainView.params, state);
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
	return AudioEffect::setBusArrangements (inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API PlugProcessor::canProcessSampleSize (int32 symbolicSampleSize)
{
	return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
	                                                                          : kResultFalse;
}

tresult PLUGIN_API PlugProcessor::setupProcessing (ProcessSetup& setup)
{
	sampleRate = setup.sampleRate;
	return AudioEffect::setupProcessing (setup);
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
		if (queue->getPoint (pointCount - 1, sampleOffset, value) == kResultTrue)
		{
			switch (id)
			{
				case kLevelId: params.levelNorm = value; break;
				case kMixId: params.mixNorm = value; break;
				case kPredelayId: params.predelayNorm = value; break;
				case kRvbTimeId: params.rvbTimeNorm = value; break;
				case kDiffusionId: params.diffusionNorm = value; break;
				case kHFDampId: params.hfDampNorm = value; break;
				case kLPCutId: params.lpCutNorm = value; break;
				case kBypassId: params.bypass = value > 0.5; break;
				default: break;
			}
		}
		engine.applyParameters (params, false);
	}
	return queueCount > 0;
}

void PlugProcessor::copyBypassed (ProcessData& data) const
{
	const AudioBusBuffers& in = data.inputs[0];
	const AudioBusBuffers& out = data.outputs[0];
	const bool is64 = data.symbolicSampleSize == kSample64;
	const size_t bytes = static_cast<size_t> (data.numSamples) * (is64 ? sizeof (Sample64) : sizeof (Sample32));
	const auto channel = [is64] (const AudioBusBuffers& bus, int32 c) -> void* {
		if (c >= bus.numChannels)
			return nullptr;
		if (is64)
			return bus.channelBuffers64 ? bus.channelBuffers64[c] : nullptr;
		return bus.channelBuffers32 ? bus.channelBuffers32[c] : nullptr;
	};
	for (int32 c = 0; c < out.numChannels; ++c)
	{
		void* dest = channel (out, c);
		void* source = channel (in, c);
		if (!dest || source == dest)
			continue;
		// An output channel without an input to copy would otherwise keep
		// whatever the host's buffer held.
		if (source)
			memcpy (dest, source, bytes);
		else
			memset (dest, 0, bytes);
	}
}

namespace {
template <typename SampleType>
bool hasTwoChannels (const AudioBusBuffers& bus, SampleType** buffers)
{
	return bus.numChannels >= 2 && buffers && buffers[0] && buffers[1];
}
} // namespace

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

	if (data.numInputs == 0 || data.numOutputs == 0 || !data.inputs || !data.outputs)
		return kResultOk;
	if (data.numSamples <= 0)
		return kResultOk;

	// Without a running engine (activation failed) or without both channels
	// of a side, the block passes through like a bypassed one and the engine
	// stands still.
	if (params.bypass || !engine.isPrepared () || !hasStereoBuffers (data))
	{
		copyBypassed (data);
	}
	else if (data.symbolicSampleSize == kSample32)
	{
		Sample32** in = data.inputs[0].channelBuffers32;
		Sample32** out = data.outputs[0].channelBuffers32;
		engine.processBlock (in[0], in[1], out[0], out[1], data.numSamples);
	}
	else
	{
		Sample64** in = data.inputs[0].channelBuffers64;
		Sample64** out = data.outputs[0].channelBuffers64;
		engine.processBlock (in[0], in[1], out[0], out[1], data.numSamples);
	}
	return kResultOk;
}

uint32 PLUGIN_API PlugProcessor::getTailSamples ()
{
	refreshMainView ();
	const double tail = kaliro::dsp::PlateEngine::tailSamples (mainView.params, sampleRate);
	// Unclamped stored values may map to any number: keep the conversion
	// defined and the tail finite.
	if (!(tail >= 0.0))
		return 0;
	if (tail >= static_cast<double> (kInfiniteTail))
		return kInfiniteTail - 1;
	return static_cast<uint32> (tail);
}

} // namespace Vst
} // namespace Steinberg
