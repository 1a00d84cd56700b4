// SPDX-License-Identifier: GPL-3.0-or-later
// The processor state through a host's stream: one writer and one reader,
// used by the processor and the controller alike, field by field around the
// one layout of processorstatebytes.h.
#pragma once

#include "processorstatebytes.h"
#include "pluginterfaces/base/ibstream.h"

namespace Steinberg {
namespace Vst {

/** Writes params; kResultFalse at the first field the stream does not take
    whole (or without a stream). */
tresult writeProcessorState (const ProcessorParams& params, IBStream* stream);

/** Reads a state into target; all or nothing: target is untouched unless
    every field was read. */
tresult readProcessorState (ProcessorParams& target, IBStream* stream);

} // namespace Vst
} // namespace Steinberg
