// SPDX-License-Identifier: GPL-3.0-or-later
// Class identifiers of the processor and the controller. Hosts store them in
// their projects: never change them.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace Steinberg {
namespace Vst {

static const FUID kPlugProcessorUID (0x894CB386, 0xDFD744F0, 0x8E51446E, 0x27483E93);
static const FUID kPlugControllerUID (0x07537A9A, 0x156045CE, 0xBB9FEF0E, 0x5CE53563);

} // namespace Vst
} // namespace Steinberg
