// SPDX-License-Identifier: GPL-3.0-or-later
// The host-side objects a plug-in talks to: the application context, the
// component handler that receives the controller's edits, and the memory
// stream that carries states.
#pragma once

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <string>
#include <vector>

namespace kaliro {
namespace host {

/** A memory stream that refuses seeking before its start, as hosts do. */
class HostStream : public Steinberg::MemoryStream
{
public:
	HostStream () = default;
	HostStream (const void* data, Steinberg::TSize byteCount);

	Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode,
	                                    Steinberg::int64* result) override;

	/** Everything written so far. */
	std::vector<unsigned char> bytes ();
};

/** The application context given to initialize(). It answers the query for
    IPlugInterfaceSupport itself (the SDK's HostApplication forwards it with
    the wrong id) and counts its references (the SDK's does not). */
class HostContext : public Steinberg::Vst::HostApplication
{
public:
	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
	Steinberg::uint32 PLUGIN_API addRef () override { return ++refCount; }
	Steinberg::uint32 PLUGIN_API release () override;
	Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;

private:
	std::atomic<Steinberg::uint32> refCount {1};
};

/** Records the controller's edits in the order they arrive. */
class ComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
	enum class EditKind { Begin, Perform, End };
	struct Edit
	{
		EditKind kind;
		Steinberg::Vst::ParamID id;
		Steinberg::Vst::ParamValue value;
	};

	std::vector<Edit> edits;
	std::vector<Steinberg::int32> restarts;

	Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
	Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id,
	                                           Steinberg::Vst::ParamValue valueNormalized) override;
	Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
	Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

	Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
	Steinberg::uint32 PLUGIN_API addRef () override { return ++refCount; }
	Steinberg::uint32 PLUGIN_API release () override;
	virtual ~ComponentHandler () = default;

private:
	std::atomic<Steinberg::uint32> refCount {1};
};

} // namespace host
} // namespace kaliro
