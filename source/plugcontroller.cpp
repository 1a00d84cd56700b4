// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugcontroller.h"

#include "editmessage.h"
#include "kvparameters.h"
#include "paramids.h"
#include "processorstate.h"

#include "dsp/design.h"

#include "pluginterfaces/base/ustring.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace Steinberg {
namespace Vst {

PlugController::~PlugController () = default;

FUnknown* PlugController::createInstance (void* /*context*/)
{
	auto* controller = new (std::nothrow) PlugController;
	return controller ? static_cast<IEditController*> (controller) : nullptr;
}

tresult PLUGIN_API PlugController::initialize (FUnknown* context)
{
	// Initialized already (the base refuses a second context; a host that
	// passes none twice must not get the parameters twice): keep what exists.
	if (EditController::initialize (context) != kResultOk || parameters.getParameterCount () > 0)
		return kResultOk;
	registerParameters ();
	return kResultOk;
}

void PlugController::registerParameters ()
{
	// The design's table, in identifier order: a parameter's index is its identifier.
	using kaliro::dsp::design::kParameters;
	using kaliro::dsp::design::Scale;
	static_assert (std::size (kParameters) == kNumParams, "one row per parameter");
	for (ParamID id = 0; id < kNumParams; ++id)
	{
		const auto& row = kParameters[id];
		const UString128 title (row.title);
		const UString128 units (row.units);
		if (row.scale == Scale::toggle)
		{
			parameters.addParameter (title, nullptr, 1, row.defaultPlain,
			                         ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, id, kRootUnitId,
			                         nullptr);
			continue;
		}
		Parameter* parameter = nullptr;
		if (row.scale == Scale::exponential)
			parameter = new KVExpRangeParameter (title, id, units, row.minimum, row.maximum, row.defaultPlain,
			                                     ParameterInfo::kCanAutomate);
		else
			parameter = new KVRangeParameter (title, id, units, row.minimum, row.maximum, row.defaultPlain,
			                                  ParameterInfo::kCanAutomate);
		parameter->setPrecision (row.decimals);
		parameters.addParameter (parameter);
	}
}

tresult PLUGIN_API PlugController::setComponentState (IBStream* state)
{
	ProcessorParams stored;
	const tresult result = readProcessorState (stored, state);
	if (result != kResultOk)
		return result;

	// The host's own restore: values only, no edits sent back.
	const ParamValue values[] = {stored.levelNorm,     stored.mixNorm,
	                             stored.predelayNorm,  stored.rvbTimeNorm,
	                             stored.diffusionNorm, stored.hfDampNorm,
	                             stored.lpCutNorm}; // ids 0 to 6
	// The processor has these values already: nothing to tell it.
	ParamID id = kLevelId;
	for (ParamValue value : values)
		applyNormalized (id++, value);
	applyNormalized (kBypassId, stored.bypass ? 1.0 : 0.0);
	return kResultOk;
}

ParamValue PlugController::numberOrDefault (ParamID tag, ParamValue value)
{
	if (std::isnan (value))
		if (Parameter* parameter = getParameterObject (tag))
			return parameter->getInfo ().defaultNormalizedValue;
	return value;
}

tresult PlugController::applyNormalized (ParamID tag, ParamValue value)
{
	return EditController::setParamNormalized (tag, numberOrDefault (tag, value));
}

void PlugController::sendEdit (ParamID tag, ParamValue value, bool performed)
{
	if (IPtr<IMessage> message = owned (allocateMessage ()))
	{
		writeEditMessage (*message, {tag, value, performed});
		sendMessage (message);
	}
}

tresult PLUGIN_API PlugController::setParamNormalized (ParamID tag, ParamValue value)
{
	const tresult result = applyNormalized (tag, value);
	if (result == kResultTrue)
		sendEdit (tag, getParamNormalized (tag), false);
	return result;
}

tresult PlugController::performEdit (ParamID tag, ParamValue valueNormalized)
{
	sendEdit (tag, numberOrDefault (tag, valueNormalized), true);
	return EditController::performEdit (tag, valueNormalized);
}

tresult PLUGIN_API PlugController::getParameterInfo (int32 paramIndex, ParameterInfo& info)
{
	// The SDK's container throws for an index it does not hold; a host gets
	// an answer instead.
	if (paramIndex < 0 || paramIndex >= getParameterCount ())
		return kResultFalse;
	return EditController::getParameterInfo (paramIndex, info);
}

tresult PLUGIN_API PlugController::getParamValueByString (ParamID id, TChar* string, ParamValue& valueNormalized)
{
	// Also for Bypass, the SDK's own parameter: on Windows its reading takes
	// any text as a number and leaves the host's value as it was.
	if (!isTypedNumber (string))
		return kResultFalse;
	return EditController::getParamValueByString (id, string, valueNormalized);
}

} // namespace Vst
} // namespace Steinberg
