// SPDX-License-Identifier: GPL-3.0-or-later
// A small LV2 host on lilv, as hosts load the plug-in: the world from the
// folders of LV2_PATH, the plug-in by its URI, an instance whose ports it
// owns (control values, stereo audio, the latency report), and states saved
// and restored the way lilv's hosts do.
#pragma once

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kaliro {
namespace test {

/** URIs to numbers and back, as a host's urid:map and urid:unmap. */
class UridMap
{
public:
	UridMap ();
	LV2_URID map (const char* uri);
	const char* unmap (LV2_URID urid) const;

	LV2_URID_Map* mapFeatureData () { return &mapData; }
	LV2_URID_Unmap* unmapFeatureData () { return &unmapData; }
	/** urid:map and urid:unmap, null-terminated. */
	const LV2_Feature* const* features () const { return featureList.data (); }

private:
	std::map<std::string, LV2_URID> ids;
	std::vector<std::string> uris;
	LV2_URID_Map mapData {};
	LV2_URID_Unmap unmapData {};
	LV2_Feature mapFeature {};
	LV2_Feature unmapFeature {};
	std::array<const LV2_Feature*, 3> featureList {};
};

/** The world of LV2_PATH, once per program, and the plug-in in it. */
class Lv2World
{
public:
	static Lv2World& shared ();

	LilvWorld* world () const { return lilvWorld; }
	/** The plug-in of the URI; null if the world has none. */
	const LilvPlugin* plugin () const;
	UridMap& urids () { return uridMap; }
	/** A node for a URI, owned by the world object (freed with it). */
	const LilvNode* uri (const std::string& text);

private:
	Lv2World ();
	~Lv2World ();
	LilvWorld* lilvWorld;
	UridMap uridMap;
	std::map<std::string, LilvNode*> nodes;
};

/** One instance of the plug-in with its ports. */
class Lv2Instance
{
public:
	/** Instantiated at rate and, unless told otherwise, activated. */
	explicit Lv2Instance (double rate, bool activate = true);
	~Lv2Instance ();
	Lv2Instance (const Lv2Instance&) = delete;
	Lv2Instance& operator= (const Lv2Instance&) = delete;

	bool valid () const { return instance != nullptr; }
	LilvInstance* lilvInstance () const { return instance; }
	void activate ();
	void deactivate ();

	/** A control input port's value, as the host holds it (0..7). */
	float& control (uint32_t port) { return controls[port]; }
	float latency () const { return latencyValue; }

	/** Runs frames frames of in (two channels) into out. */
	void run (const float* inL, const float* inR, float* outL, float* outR, uint32_t frames);
	/** Runs in place: the output overwrites the input. */
	void runInPlace (float* left, float* right, uint32_t frames);

	/** The state as lilv saves it (port values and the plug-in's
	    properties); the caller frees it with lilv_state_free. */
	LilvState* saveState ();
	/** lilv's restore: the plug-in's properties, then the saved port values
	    into this host's ports. */
	void restoreState (const LilvState* state);
	/** The plug-in's state property alone, through its state interface:
	    the bytes it stores (empty if it stores none). */
	std::vector<uint8_t> stateProperty ();
	/** Hands bytes to the plug-in's restore as its state property; its answer. */
	int restoreProperty (const std::vector<uint8_t>& bytes);

private:
	LilvInstance* instance = nullptr;
	bool active = false;
	std::array<float, 8> controls {};
	float latencyValue = -1.f;
};

/** The plug-in's port index of a symbol, or -1. */
int portIndex (const char* symbol);

} // namespace test
} // namespace kaliro
