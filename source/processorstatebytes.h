// SPDX-License-Identifier: GPL-3.0-or-later
// The processor state's one layout: 76 bytes, little-endian, with no stream
// around them. The VST 3 processor and controller carry them through the
// host's streams (processorstate.h); the LV2 plug-in saves them as its state.
#pragma once

#include "processorparams.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Steinberg {
namespace Vst {

constexpr int32 kProcessorStateSize = 76;

/** The fields' sizes in order: the header, the eight numbers, the bypass flag. */
constexpr int32 kProcessorStateFieldSizes[] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 4};

using ProcessorStateBytes = std::array<std::uint8_t, kProcessorStateSize>;

/** The state of params: the header 0, the seven values and the reserved
    number as they are, the bypass flag as 1 or 0. */
ProcessorStateBytes processorStateBytes (const ProcessorParams& params);

/** Reads a state from its first kProcessorStateSize bytes (more are
    ignored); false, and target untouched, when fewer are given. The values
    are taken as they are; the header is not examined; a bypass field above
    0 is on. */
bool readProcessorStateBytes (ProcessorParams& target, const std::uint8_t* bytes, std::size_t size);

} // namespace Vst
} // namespace Steinberg
