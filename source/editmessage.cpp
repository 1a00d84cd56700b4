// SPDX-License-Identifier: GPL-3.0-or-later
#include "editmessage.h"

#include "pluginterfaces/base/fstrdefs.h"

namespace Steinberg {
namespace Vst {

namespace {
constexpr const char* kEditMessageId = "KaliroParameterEdit";
constexpr const char* kIdAttribute = "id";
constexpr const char* kValueAttribute = "value";
constexpr const char* kPerformedAttribute = "performed";
} // namespace

void writeEditMessage (IMessage& message, const ParameterEdit& edit)
{
	message.setMessageID (kEditMessageId);
	IAttributeList* attributes = message.getAttributes ();
	// Without an attribute list the message carries only its ID, which readEditMessage refuses
	// because it needs both id and value.
	if (!attributes)
		return;
	attributes->setInt (kIdAttribute, edit.id);
	attributes->setFloat (kValueAttribute, edit.value);
	attributes->setInt (kPerformedAttribute, edit.performed ? 1 : 0);
}

bool readEditMessage (IMessage* message, ParameterEdit& edit)
{
	if (!message || !FIDStringsEqual (message->getMessageID (), kEditMessageId))
		return false;
	IAttributeList* attributes = message->getAttributes ();
	int64 id = 0;
	double value = 0.0;
	int64 performed = 0;
	// The id is read as int64 and must fit in ParamID's 32 bits, so -1 or 0x100000000 is refused
	// before the cast below. On refusal, edit is left untouched.
	if (!attributes || attributes->getInt (kIdAttribute, id) != kResultOk ||
	    attributes->getFloat (kValueAttribute, value) != kResultOk || id < 0 || id > 0xFFFFFFFFll)
		return false;
	// Performed is optional: when it is missing it stays 0, and the edit counts as the host's.
	attributes->getInt (kPerformedAttribute, performed);
	edit.id = static_cast<ParamID> (id);
	edit.value = value;
	edit.performed = performed != 0;
	return true;
}

} // namespace Vst
} // namespace Steinberg
