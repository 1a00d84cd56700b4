// SPDX-License-Identifier: GPL-3.0-or-later
#include "processorstate.h"

namespace Steinberg {
namespace Vst {

tresult writeProcessorState (const ProcessorParams& params, IBStream* stream)
{
	if (!stream)
		return kResultFalse;
	const ProcessorStateBytes bytes = processorStateBytes (params);
	const uint8* field = bytes.data ();
	for (int32 size : kProcessorStateFieldSizes)
	{
		int32 written = 0;
		stream->write (const_cast<uint8*> (field), size, &written);
		if (written != size)
			return kResultFalse;
		field += size;
	}
	return kResultOk;
}

tresult readProcessorState (ProcessorParams& target, IBStream* stream)
{
	if (!stream)
		return kResultFalse;
	ProcessorStateBytes bytes {};
	uint8* field = bytes.data ();
	for (int32 size : kProcessorStateFieldSizes)
	{
		int32 read = 0;
		stream->read (field, size, &read);
		if (read != size)
			return kResultFalse;
		field += size;
	}
	return readProcessorStateBytes (target, bytes.data (), bytes.size ()) ? kResultOk : kResultFalse;
}

} // namespace Vst
} // namespace Steinberg
