// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dsp/parametervalues.h"

namespace Steinberg {
namespace Vst {

/** The processor's stored parameter values: the seven normalized values as
    received (unclamped), a reserved number and the bypass flag. This is
    what the state carries. */
struct ProcessorParams : kaliro::dsp::ParameterValues
{
	double reserved = 0.0; // no parameter: carried through the state unchanged
	bool bypass = false;
};

} // namespace Vst
} // namespace Steinberg
