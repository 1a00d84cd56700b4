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
		activateEngine ();
	else
		releaseRings ();
	return AudioEffect::setActive (state);
}

tresult PLUGIN_API PlugProcessor::setState (IBStream* state)
{
	const tresult result = readProcessorState (params, state);
	applyParameters (false);
	return result;
}

tresult PLUGIN_API PlugProcessor::getState (IBStream* state)
{
	return writeProcessorState (params, state);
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

void PlugProcessor::readParameterChanges (IParameterChanges* changes)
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
		applyParameters (false);
	}
}

void PlugProcessor::copyBypassed (ProcessData& data) const
{
	const AudioBusBuffers& in = data.inputs[0];
	const AudioBusBuffers& out = data.outputs[0];
	const bool is64 = data.symbolicSampleSize == kSample64;
	const size_t bytes = static_cast<size_t> (data.numSamples) * (is64 ? sizeof (Sample64) : sizeof (Sample32));
	const int32 channels = in.numChannels < out.numChannels ? in.numChannels : out.numChannels;
	for (int32 c = 0; c < channels; ++c)
	{
		void* source = is64 ? static_cast<void*> (in.channelBuffers64 ? in.channelBuffers64[c] : nullptr)
		                    : static_cast<void*> (in.channelBuffers32 ? in.channelBuffers32[c] : nullptr);
		void* dest = is64 ? static_cast<void*> (out.channelBuffers64 ? out.channelBuffers64[c] : nullptr)
		                  : static_cast<void*> (out.channelBuffers32 ? out.channelBuffers32[c] : nullptr);
		if (source && dest && source != dest)
			memcpy (dest, source, bytes);
	}
}

tresult PLUGIN_API PlugProcessor::process (ProcessData& data)
{
	if (data.inputParameterChanges)
		readParameterChanges (data.inputParameterChanges);

	if (data.numInputs == 0 || data.numOutputs == 0 || !data.inputs || !data.outputs)
		return kResultOk;
	if (data.numSamples <= 0)
		return kResultOk;

	if (params.bypass)
		copyBypassed (data);
	else if (data.symbolicSampleSize == kSample32)
		processBlock (data.inputs[0].channelBuffers32, data.outputs[0].channelBuffers32, data.numSamples);
	else
		processBlock (data.inputs[0].channelBuffers64, data.outputs[0].channelBuffers64, data.numSamples);
	return kResultOk;
}

uint32 PLUGIN_API PlugProcessor::getTailSamples ()
{
	return static_cast<uint32> ((rvbTimeTarget * 0.001 + 0.5) * sampleRate);
}

//--- Engine call sites ----------------------------------------------------
// Until the reverberator is in place a block passes its input through.

bool PlugProcessor::activateEngine () { return true; }

void PlugProcessor::releaseRings () {}

void PlugProcessor::applyParameters (bool /*reset*/) {}

template <typename SampleType>
void PlugProcessor::processBlock (SampleType** inputChannels, SampleType** outputChannels,
                                  int32 numSamples)
{
	for (int32 c = 0; c < 2; ++c)
		if (inputChannels[c] != outputChannels[c])
			memcpy (outputChannels[c], inputChannels[c], sizeof (SampleType) * static_cast<size_t> (numSamples));
}

} // namespace Vst
} // namespace Steinberg
