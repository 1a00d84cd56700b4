// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostobjects.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstpluginterfacesupport.h"

namespace kaliro {
namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

HostStream::HostStream (const void* data, TSize byteCount)
{
	int32 written = 0;
	write (const_cast<void*> (data), static_cast<int32> (byteCount), &written);
	seek (0, kIBSeekSet, nullptr);
}

tresult PLUGIN_API HostStream::seek (int64 pos, int32 mode, int64* result)
{
	int64 base = 0;
	if (mode == kIBSeekCur)
		tell (&base);
	else if (mode == kIBSeekEnd)
		base = getSize ();
	else if (mode != kIBSeekSet)
		return kInvalidArgument;
	if (base + pos < 0)
		return kInvalidArgument;
	return MemoryStream::seek (pos, mode, result);
}

std::vector<unsigned char> HostStream::bytes ()
{
	const auto* data = reinterpret_cast<const unsigned char*> (getData ());
	return std::vector<unsigned char> (data, data + getSize ());
}

tresult PLUGIN_API HostContext::queryInterface (const TUID interfaceId, void** obj)
{
	if (FUnknownPrivate::iidEqual (interfaceId, IPlugInterfaceSupport::iid) && getPlugInterfaceSupport ())
		return getPlugInterfaceSupport ()->queryInterface (interfaceId, obj);
	return HostApplication::queryInterface (interfaceId, obj);
}

uint32 PLUGIN_API HostContext::release ()
{
	const uint32 count = --refCount;
	if (count == 0)
		delete this;
	return count;
}

tresult PLUGIN_API HostContext::getName (String128 name)
{
	UString (name, 128).fromAscii ("kaliro host");
	return kResultTrue;
}

tresult PLUGIN_API ComponentHandler::beginEdit (ParamID id)
{
	edits.push_back ({EditKind::Begin, id, 0.0});
	return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit (ParamID id, ParamValue valueNormalized)
{
	edits.push_back ({EditKind::Perform, id, valueNormalized});
	return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit (ParamID id)
{
	edits.push_back ({EditKind::End, id, 0.0});
	return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
	restarts.push_back (flags);
	return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID interfaceId, void** obj)
{
	QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IComponentHandler)
	QUERY_INTERFACE (interfaceId, obj, IComponentHandler::iid, IComponentHandler)
	*obj = nullptr;
	return kNoInterface;
}

uint32 PLUGIN_API ComponentHandler::release ()
{
	const uint32 count = --refCount;
	if (count == 0)
		delete this;
	return count;
}

} // namespace host
} // namespace kaliro
