// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter identifiers, shared by processor, controller and editor (the
// control tags of plug.uidesc are these numbers).
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg {
namespace Vst {

enum PlugParamIds : ParamID
{
	kLevelId = 0,
	kMixId = 1,
	kPredelayId = 2,
	kRvbTimeId = 3,
	kDiffusionId = 4,
	kHFDampId = 5,
	kLPCutId = 6,
	kBypassId = 7,

	kNumParams = 8
};

} // namespace Vst
} // namespace Steinberg
