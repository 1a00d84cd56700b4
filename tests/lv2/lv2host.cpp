// SPDX-License-Identifier: GPL-3.0-or-later
#include "lv2host.h"

#include "ports.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <cstdlib>
#include <cstring>

namespace kaliro {
namespace test {

// The C callbacks receive this object as their handle, and captureless lambdas convert to the
// required function pointers. Since the handles point at this object, a copy or moved-from map
// would still call into the original. The feature list ends with nullptr, as LV2 feature arrays
// must.
UridMap::UridMap ()
{
	mapData.handle = this;
	mapData.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); };
	unmapData.handle = this;
	unmapData.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) {
		return static_cast<UridMap*> (handle)->unmap (urid);
	};
	mapFeature = {LV2_URID__map, &mapData};
	unmapFeature = {LV2_URID__unmap, &unmapData};
	featureList = {&mapFeature, &unmapFeature, nullptr};
}

LV2_URID UridMap::map (const char* uri)
{
	// Ids are handed out as 1, 2, 3 in order of first request, so 0 is never returned. emplace
	// leaves an existing entry alone, so asking for "a", then "b", then "a" again gives 1, 2 and
	// 1.
	auto [entry, added] = ids.emplace (uri, static_cast<LV2_URID> (uris.size () + 1));
	if (added)
		uris.push_back (uri);
	return entry->second;
}

const char* UridMap::unmap (LV2_URID urid) const
{
	// Ids 0 and anything not handed out give nullptr.
	return urid >= 1 && urid <= uris.size () ? uris[urid - 1].c_str () : nullptr;
}

Lv2World& Lv2World::shared ()
{
	// A function-local static: it is built on first use, once even across threads, and its
	// destructor frees the lilv world at program exit.
	static Lv2World world;
	return world;
}

Lv2World::Lv2World () : lilvWorld (lilv_world_new ())
{
	// The build's bundle and the LV2 vocabularies, nothing installed; the
	// tools a test starts look there too.
	setenv ("LV2_PATH", KALIRO_LV2_PATH, 1);
	lilv_world_load_all (lilvWorld);
}

Lv2World::~Lv2World ()
{
	for (auto& entry : nodes)
		lilv_node_free (entry.second);
	lilv_world_free (lilvWorld);
}

const LilvNode* Lv2World::uri (const std::string& text)
{
	// operator[] inserts an empty entry on first use, which triggers the node's creation. The
	// cache keeps ownership until the world is destroyed.
	auto& node = nodes[text];
	if (!node)
		node = lilv_new_uri (lilvWorld, text.c_str ());
	return node;
}

const LilvPlugin* Lv2World::plugin () const
{
	// The temporary node is freed at once. The plug-in returned belongs to the world and is null
	// when the bundle does not provide it.
	LilvNode* id = lilv_new_uri (lilvWorld, lv2::kPluginUri);
	const LilvPlugin* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (lilvWorld), id);
	lilv_node_free (id);
	return found;
}

int portIndex (const char* symbol)
{
	Lv2World& world = Lv2World::shared ();
	const LilvPlugin* plugin = world.plugin ();
	// Gives -1 both when the plug-in is missing and when no port has this symbol.
	if (!plugin)
		return -1;
	LilvNode* name = lilv_new_string (world.world (), symbol);
	const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, name);
	lilv_node_free (name);
	return port ? static_cast<int> (lilv_port_get_index (plugin, port)) : -1;
}

Lv2Instance::Lv2Instance (double rate, bool activateNow)
{
	Lv2World& world = Lv2World::shared ();
	const LilvPlugin* plugin = world.plugin ();
	if (!plugin)
		return;
	instance = lilv_plugin_instantiate (plugin, rate, world.urids ().features ());
	if (!instance)
		return;
	// The host's ports start at the plug-in's defaults.
	for (uint32_t port = 0; port < lv2::kControlInputCount; ++port)
	{
		LilvNode* defaultValue = nullptr;
		lilv_port_get_range (plugin, lilv_plugin_get_port_by_index (plugin, port), &defaultValue, nullptr, nullptr);
		controls[port] = defaultValue ? lilv_node_as_float (defaultValue) : 0.f;
		lilv_node_free (defaultValue);
		lilv_instance_connect_port (instance, port, &controls[port]);
	}
	lilv_instance_connect_port (instance, lv2::kLatencyPort, &latencyValue);
	if (activateNow)
		activate ();
}

Lv2Instance::~Lv2Instance ()
{
	if (!instance)
		return;
	// The instance is deactivated, if active, before it is freed.
	deactivate ();
	lilv_instance_free (instance);
}

void Lv2Instance::activate ()
{
	// The active flag makes repeated activate or deactivate calls do nothing.
	if (!active)
		lilv_instance_activate (instance);
	active = true;
}

void Lv2Instance::deactivate ()
{
	if (active)
		lilv_instance_deactivate (instance);
	active = false;
}

void Lv2Instance::run (const float* inL, const float* inR, float* outL, float* outR, uint32_t frames)
{
	// The audio ports are reconnected on every run, so the buffers may change from one call to the
	// next. The const_cast exists only because connection takes a non-const pointer.
	lilv_instance_connect_port (instance, lv2::kInputLeftPort, const_cast<float*> (inL));
	lilv_instance_connect_port (instance, lv2::kInputRightPort, const_cast<float*> (inR));
	lilv_instance_connect_port (instance, lv2::kOutputLeftPort, outL);
	lilv_instance_connect_port (instance, lv2::kOutputRightPort, outR);
	lilv_instance_run (instance, frames);
}

void Lv2Instance::runInPlace (float* left, float* right, uint32_t frames) { run (left, right, left, right, frames); }

namespace {

/** Where lilv reads and writes the host's port values. */
const void* portValueOf (const char* symbol, void* host, uint32_t* size, uint32_t* type)
{
	// lilv calls this for each port while saving. Returning null for anything but a control input
	// leaves those ports out of the state, and the value is read in place from the instance's
	// control array.
	const int index = portIndex (symbol);
	if (index < 0 || index >= int (lv2::kControlInputCount))
		return nullptr;
	*size = sizeof (float);
	*type = Lv2World::shared ().urids ().map (LV2_ATOM__Float);
	return &static_cast<Lv2Instance*> (host)->control (static_cast<uint32_t> (index));
}

void setPortValue (const char* symbol, void* host, const void* value, uint32_t size, uint32_t type)
{
	const int index = portIndex (symbol);
	// Wrong ports, sizes or types are ignored without a word.
	if (index < 0 || index >= int (lv2::kControlInputCount) || size != sizeof (float) ||
	    type != Lv2World::shared ().urids ().map (LV2_ATOM__Float))
		return;
	std::memcpy (&static_cast<Lv2Instance*> (host)->control (static_cast<uint32_t> (index)), value, sizeof (float));
}

// Passed as the handle to the plug-in's own save and restore calls: bytes collects what save
// stores, and given points at the bytes that restore hands out.
struct PropertyStore
{
	UridMap& urids;
	std::vector<uint8_t> bytes;
	const std::vector<uint8_t>* given = nullptr;
};

} // namespace

LilvState* Lv2Instance::saveState ()
{
	Lv2World& world = Lv2World::shared ();
	// The caller owns the returned state.
	return lilv_state_new_from_instance (world.plugin (), instance, world.urids ().mapFeatureData (), nullptr, nullptr,
	                                     nullptr, nullptr, portValueOf, this,
	                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, world.urids ().features ());
}

void Lv2Instance::restoreState (const LilvState* state)
{
	lilv_state_restore (state, instance, setPortValue, this, 0, Lv2World::shared ().urids ().features ());
}

// Calls the plug-in's save directly. Only the one key stored as a Chunk is kept, and a later store
// of it replaces the earlier one. The result is empty when there is no state interface or the key
// is never stored.
std::vector<uint8_t> Lv2Instance::stateProperty ()
{
	const auto* state =
	    static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
	PropertyStore store {Lv2World::shared ().urids (), {}, nullptr};
	if (!state)
		return {};
	const auto keep = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
	                      uint32_t) -> LV2_State_Status {
		auto& target = *static_cast<PropertyStore*> (handle);
		if (key != target.urids.map (lv2::kStateKeyUri) || type != target.urids.map (LV2_ATOM__Chunk))
			return LV2_STATE_ERR_NO_PROPERTY;
		const auto* first = static_cast<const uint8_t*> (value);
		target.bytes.assign (first, first + size);
		return LV2_STATE_SUCCESS;
	};
	state->save (lilv_instance_get_handle (instance), keep, &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
	             Lv2World::shared ().urids ().features ());
	return store.bytes;
}

// Returns -1 without a state interface, and otherwise the plug-in's own status. The callback
// answers only the one key and points into the caller's bytes, which must stay alive for the whole
// restore call.
int Lv2Instance::restoreProperty (const std::vector<uint8_t>& bytes)
{
	const auto* state =
	    static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
	if (!state)
		return -1;
	PropertyStore store {Lv2World::shared ().urids (), {}, nullptr};
	store.given = &bytes;
	const auto give = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
	                      uint32_t* flags) -> const void* {
		auto& source = *static_cast<PropertyStore*> (handle);
		if (key != source.urids.map (lv2::kStateKeyUri))
			return nullptr;
		*size = source.given->size ();
		*type = source.urids.map (LV2_ATOM__Chunk);
		*flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
		return source.given->data ();
	};
	return state->restore (lilv_instance_get_handle (instance), give, &store, 0,
	                       Lv2World::shared ().urids ().features ());
}

} // namespace test
} // namespace kaliro
