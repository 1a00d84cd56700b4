// SPDX-License-Identifier: GPL-3.0-or-later
// The one message the controller sends the processor: a parameter value it
// has reported to the host (performEdit) or been given by the host
// (setParamNormalized). The processor's state then holds the value even if
// the host saves before it has processed a block.
#pragma once

#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg {
namespace Vst {

struct ParameterEdit
{
	ParamID id = 0;
	ParamValue value = 0.0;
	/** Reported with performEdit: the controller's own edit, never an echo
	    of the host's automation. */
	bool performed = false;
};

/** Fills message (allocated by the host) with edit. */
void writeEditMessage (IMessage& message, const ParameterEdit& edit);
/** True, with edit filled, when message is an edit message. */
bool readEditMessage (IMessage* message, ParameterEdit& edit);

} // namespace Vst
} // namespace Steinberg
