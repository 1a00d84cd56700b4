// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameterchanges.h"

namespace kaliro {
namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

ParamValueQueue::ParamValueQueue (ParamID id, int32 capacity) : paramId (id)
{
	points.reserve (static_cast<size_t> (capacity));
}

void ParamValueQueue::reset (ParamID id)
{
	paramId = id;
	points.clear ();
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
	if (index < 0 || index >= getPointCount ())
		return kResultFalse;
	sampleOffset = points[static_cast<size_t> (index)].offset;
	value = points[static_cast<size_t> (index)].value;
	return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
	// Points stay ordered by offset; a point at an existing offset replaces it.
	for (size_t i = 0; i < points.size (); ++i)
	{
		if (points[i].offset == sampleOffset)
		{
			points[i].value = value;
			index = static_cast<int32> (i);
			return kResultTrue;
		}
		if (points[i].offset > sampleOffset)
		{
			points.insert (points.begin () + static_cast<std::ptrdiff_t> (i), {sampleOffset, value});
			index = static_cast<int32> (i);
			return kResultTrue;
		}
	}
	points.push_back ({sampleOffset, value});
	index = static_cast<int32> (points.size ()) - 1;
	return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID interfaceId, void** obj)
{
	QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IParamValueQueue)
	QUERY_INTERFACE (interfaceId, obj, IParamValueQueue::iid, IParamValueQueue)
	*obj = nullptr;
	return kNoInterface;
}

ParameterChanges::ParameterChanges (int32 capacity) { queues.reserve (static_cast<size_t> (capacity)); }

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
	if (index < 0 || index >= usedQueues)
		return nullptr;
	return &queues[static_cast<size_t> (index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const ParamID& id, int32& index)
{
	for (int32 i = 0; i < usedQueues; ++i)
	{
		if (queues[static_cast<size_t> (i)].getParameterId () == id)
		{
			index = i;
			return &queues[static_cast<size_t> (i)];
		}
	}
	if (usedQueues < static_cast<int32> (queues.size ()))
		queues[static_cast<size_t> (usedQueues)].reset (id);
	else
		queues.emplace_back (id);
	index = usedQueues++;
	return &queues[static_cast<size_t> (index)];
}

void ParameterChanges::add (ParamID id, ParamValue value, int32 sampleOffset)
{
	int32 index = 0;
	int32 pointIndex = 0;
	addParameterData (id, index)->addPoint (sampleOffset, value, pointIndex);
}

void ParameterChanges::addEmptyQueue (ParamID id)
{
	if (usedQueues < static_cast<int32> (queues.size ()))
		queues[static_cast<size_t> (usedQueues)].reset (id);
	else
		queues.emplace_back (id);
	++usedQueues;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID interfaceId, void** obj)
{
	QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IParameterChanges)
	QUERY_INTERFACE (interfaceId, obj, IParameterChanges::iid, IParameterChanges)
	*obj = nullptr;
	return kNoInterface;
}

} // namespace host
} // namespace kaliro
