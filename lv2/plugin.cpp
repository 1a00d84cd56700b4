// SPDX-License-Identifier: GPL-3.0-or-later
// The plate as an LV2 plug-in: one engine behind the ports of ports.h. A
// parameter port's change is taken as the VST 3 processor takes a queue's
// last point: at the start of the block, for the whole block, the engine's
// glides and the pre-delay sequence spreading it over time. The state is the
// VST 3 processor's 76 bytes.
#include "ports.h"

#include "dsp/plateengine.h"
#include "latestvalue.h"
#include "processorstatebytes.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>

namespace kaliro {
namespace lv2 {

using Steinberg::Vst::ProcessorParams;

namespace {

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

class PlatePlugin
{
public:
	explicit PlatePlugin (double rate) : sampleRate (rate)
	{
		for (uint32_t port = 0; port < kControlInputCount; ++port)
			seenPortValues[port] = portValueOf (params, port);
		published.draft () = params;
		published.publish ();
	}

	/** Whether the engine can run at the rate at all; nothing is kept. */
	bool usableRate ()
	{
		const bool usable = engine.prepare (sampleRate) != dsp::PrepareResult::unusableSampleRate;
		engine.release ();
		return usable;
	}

	void takeFeatures (const LV2_Feature* const* features)
	{
		for (; features && *features; ++features)
		{
			if (std::strcmp ((*features)->URI, LV2_URID__map) != 0 || !(*features)->data)
				continue;
			const auto* map = static_cast<const LV2_URID_Map*> ((*features)->data);
			stateKey = map->map (map->handle, kStateKeyUri);
			chunkType = map->map (map->handle, LV2_ATOM__Chunk);
		}
	}

	void connect (uint32_t port, void* data)
	{
		if (port < kControlInputCount)
			controls[port] = static_cast<const float*> (data);
		else if (port == kInputLeftPort || port == kInputRightPort)
			inputs[port - kInputLeftPort] = static_cast<const float*> (data);
		else if (port == kOutputLeftPort || port == kOutputRightPort)
			outputs[port - kOutputLeftPort] = static_cast<float*> (data);
		else if (port == kLatencyPort)
			latency = static_cast<float*> (data);
	}

	void activate ()
	{
		// A failed activation leaves the plug-in passing its input through.
		if (engine.prepare (sampleRate) == dsp::PrepareResult::ready)
			freshlyActivated = true;
	}

	void deactivate ()
	{
		engine.release ();
		freshlyActivated = false;
	}

	/** Audio thread. */
	void run (uint32_t frames)
	{
		if (freshlyActivated)
		{
			// The values in force when processing starts apply at once, as a
			// VST 3 host's restored state applies at activation.
			takePortChanges (false);
			engine.applyParameters (params, true);
			freshlyActivated = false;
			published.draft () = params;
			published.publish ();
		}
		else if (takePortChanges (true))
		{
			published.draft () = params;
			published.publish ();
		}
		if (latency)
			*latency = 0.f;
		if (frames == 0 || !inputs[0] || !inputs[1] || !outputs[0] || !outputs[1])
			return;
		const auto count = static_cast<int32_t> (frames);
		if (params.bypass || !engine.isPrepared ())
		{
			for (int channel = 0; channel < 2; ++channel)
				if (outputs[channel] != inputs[channel])
					std::memcpy (outputs[channel], inputs[channel], frames * sizeof (float));
			return;
		}
		engine.processBlock (inputs[0], inputs[1], outputs[0], outputs[1], count);
	}

	/** Any thread but the audio thread's, also while it runs. */
	LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle)
	{
		if (!stateKey || !chunkType)
			return LV2_STATE_ERR_NO_FEATURE;
		published.fetch ();
		const Steinberg::Vst::ProcessorStateBytes bytes = processorStateBytes (published.current ());
		return store (handle, stateKey, bytes.data (), bytes.size (), chunkType,
		              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
	}

	/** Never while the audio thread runs. */
	LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
	{
		if (!stateKey || !chunkType)
			return LV2_STATE_ERR_NO_FEATURE;
		size_t size = 0;
		uint32_t type = 0;
		uint32_t flags = 0;
		const void* value = retrieve (handle, stateKey, &size, &type, &flags);
		if (!value)
			return LV2_STATE_ERR_NO_PROPERTY;
		if (type != chunkType)
			return LV2_STATE_ERR_BAD_TYPE;
		if (!readProcessorStateBytes (params, static_cast<const uint8_t*> (value), size))
			return LV2_STATE_ERR_UNKNOWN;
		// The host keeps the port values that show these values (or sets
		// them with the state): those are no change. A port the host holds
		// at another value changes the parameter at the next block.
		for (uint32_t port = 0; port < kControlInputCount; ++port)
			seenPortValues[port] = portValueOf (params, port);
		if (engine.isPrepared () && !freshlyActivated)
			engine.applyParameters (params, false); // glides, as a VST 3 state restored while active
		published.draft () = params;
		published.publish ();
		return LV2_STATE_SUCCESS;
	}

private:
	static float portValueOf (const ProcessorParams& values, uint32_t port)
	{
		if (port == kEnabledPort)
			return enabledValueFor (values.bypass);
		return portValueFor (port, Steinberg::Vst::storedParameter (values, port));
	}

	/** Each control port whose value changed since the last block, in port
	    order, as one queue each; true if any did. */
	bool takePortChanges (bool apply)
	{
		bool changed = false;
		for (uint32_t port = 0; port < kControlInputCount; ++port)
		{
			if (!controls[port])
				continue;
			const float value = *controls[port];
			if (sameBits (value, seenPortValues[port]))
				continue;
			seenPortValues[port] = value;
			const double normalized = port == kEnabledPort ? (bypassedBy (value) ? 1.0 : 0.0)
			                                               : normalizedFromPort (port, value);
			Steinberg::Vst::storeParameter (params, port, normalized);
			if (apply)
				engine.applyParameters (params, false);
			changed = true;
		}
		return changed;
	}

	double sampleRate;
	dsp::PlateEngine engine;
	/** The audio side's values (restore writes them too, never during run). */
	ProcessorParams params;
	/** Per control port: the value params stand for. */
	float seenPortValues[kControlInputCount] {};
	bool freshlyActivated = false;
	/** params for save, which may come while the audio thread runs. */
	Steinberg::Vst::LatestValue<ProcessorParams> published;

	const float* controls[kControlInputCount] {};
	const float* inputs[2] {};
	float* outputs[2] {};
	float* latency = nullptr;
	LV2_URID stateKey = 0;
	LV2_URID chunkType = 0;
};

PlatePlugin* plateOf (LV2_Handle instance) { return static_cast<PlatePlugin*> (instance); }

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
	auto* plugin = new (std::nothrow) PlatePlugin (rate);
	if (!plugin)
		return nullptr;
	if (!plugin->usableRate ())
	{
		delete plugin;
		return nullptr;
	}
	plugin->takeFeatures (features);
	return plugin;
}

void connectPort (LV2_Handle instance, uint32_t port, void* data) { plateOf (instance)->connect (port, data); }
void activate (LV2_Handle instance) { plateOf (instance)->activate (); }
void run (LV2_Handle instance, uint32_t frames) { plateOf (instance)->run (frames); }
void deactivate (LV2_Handle instance) { plateOf (instance)->deactivate (); }
void cleanup (LV2_Handle instance) { delete plateOf (instance); }

LV2_State_Status save (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                       const LV2_Feature* const*)
{
	return plateOf (instance)->save (store, handle);
}

LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                          uint32_t, const LV2_Feature* const*)
{
	return plateOf (instance)->restore (retrieve, handle);
}

const void* extensionData (const char* uri)
{
	static const LV2_State_Interface state {save, restore};
	if (std::strcmp (uri, LV2_STATE__interface) == 0)
		return &state;
	return nullptr;
}

const LV2_Descriptor descriptor {kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup,
                                 extensionData};

} // namespace

} // namespace lv2
} // namespace kaliro

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
	return index == 0 ? &kaliro::lv2::descriptor : nullptr;
}
