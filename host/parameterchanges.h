// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter queues as a host hands them to process(). The objects live as
// long as their owner keeps them (process never keeps them), so their
// reference counts are nominal. Capacity is reserved up front: filling the
// queues between blocks does not allocate once it is warm.
#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include <vector>

namespace kaliro {
namespace host {

using Steinberg::int32;
using Steinberg::tresult;
using Steinberg::uint32;
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
	explicit ParamValueQueue (ParamID id = 0, int32 capacity = 64);
	virtual ~ParamValueQueue () = default;

	void reset (ParamID id);

	ParamID PLUGIN_API getParameterId () override { return paramId; }
	int32 PLUGIN_API getPointCount () override { return static_cast<int32> (points.size ()); }
	tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override;
	tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override;

	tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
	uint32 PLUGIN_API addRef () override { return 1; }
	uint32 PLUGIN_API release () override { return 1; }

private:
	struct Point
	{
		int32 offset;
		ParamValue value;
	};
	ParamID paramId;
	std::vector<Point> points;
};

class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
	explicit ParameterChanges (int32 capacity = 16);
	virtual ~ParameterChanges () = default;

	/** Appends a point to the queue of id, creating the queue if needed. */
	void add (ParamID id, ParamValue value, int32 sampleOffset = 0);
	/** Appends an empty queue for id (a queue without points). */
	void addEmptyQueue (ParamID id);
	void clear () { usedQueues = 0; }
	bool empty () const { return usedQueues == 0; }

	int32 PLUGIN_API getParameterCount () override { return usedQueues; }
	Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
	Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override;

	tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
	uint32 PLUGIN_API addRef () override { return 1; }
	uint32 PLUGIN_API release () override { return 1; }

private:
	std::vector<ParamValueQueue> queues;
	int32 usedQueues = 0;
};

} // namespace host
} // namespace kaliro
