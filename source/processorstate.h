// SPDX-License-Identifier: GPL-3.0-or-later
// The processor state: 76 bytes, little-endian. One writer and one reader,
// used by the processor and the controller alike.
#pragma once

#include "processorparams.h"
#include "pluginterfaces/base/ibstream.h"

namespace Steinberg {
namespace Vst {

constexpr int32 kProcessorStateSize = 76;

/** Writes params; kResultFalse at the first field the stream does not take
    whole (or without a stream). */
tresult writeProcessorState (const ProcessorParams& params, IBStream* stream);

/** Reads a state into target; all or nothing: target is untouched unless
    every field was read. */
tresult readProcessorState (ProcessorParams& target, IBStream* stream);

} // namespace Vst
} // namespace Steinberg
