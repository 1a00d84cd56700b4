// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 bundle through lilv, as LV2 hosts load it: what a host finds in
// its Turtle files (ports from the design's table, presets from the preset
// table), renders against the VST 3 module's on the same settings, states
// saved and restored, the audio thread's rules, and lilv's own lv2apply.
#include "lv2host.h"

#include "bundle.h"
#include "paramids.h"
#include "ports.h"
#include "realtimeprobe.h"
#include "scratchfolder.h"
#include "toolrunner.h"

#include "dsp/design.h"
#include "factorypresets.h"
#include "presetfile.h"
#include "processorstatebytes.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace kaliro::test;
namespace design = kaliro::dsp::design;
namespace lv2 = kaliro::lv2;

namespace {

// Namespace prefixes joined to a term by string-literal concatenation, as RDFS "label" or DOAP
// "license".
#define RDFS "http://www.w3.org/2000/01/rdf-schema#"
#define DOAP "http://usefulinc.com/ns/doap#"

// A null node gives an empty string, so a missing value fails the comparison with readable text
// instead of crashing.
std::string text (const LilvNode* node) { return node ? lilv_node_as_string (node) : ""; }

/** A plug-in value's text, freed here. */
std::string pluginValue (const char* predicate)
{
	// Only the first value of the predicate is kept; a plug-in without one gives an empty string,
	// which then fails the test's comparison.
	Lv2World& world = Lv2World::shared ();
	LilvNodes* values = lilv_plugin_get_value (world.plugin (), world.uri (predicate));
	const std::string result = values ? text (lilv_nodes_get_first (values)) : "";
	lilv_nodes_free (values);
	return result;
}

// The port at an index of the shared world's plug-in; the helpers below all go through it.
const LilvPort* port (uint32_t index) { return lilv_plugin_get_port_by_index (Lv2World::shared ().plugin (), index); }

// True when the port is of the class named by classUri, for example LV2_CORE__AudioPort; the world
// caches the URI node.
bool portIs (uint32_t index, const char* classUri)
{
	Lv2World& world = Lv2World::shared ();
	return lilv_port_is_a (world.plugin (), port (index), world.uri (classUri));
}

bool portHas (uint32_t index, const char* propertyUri)
{
	Lv2World& world = Lv2World::shared ();
	return lilv_port_has_property (world.plugin (), port (index), world.uri (propertyUri));
}

// Like pluginValue, but for a port: the first value of the predicate as text, or empty text.
std::string portValue (uint32_t index, const char* predicate)
{
	Lv2World& world = Lv2World::shared ();
	LilvNodes* values = lilv_port_get_value (world.plugin (), port (index), world.uri (predicate));
	const std::string result = values ? text (lilv_nodes_get_first (values)) : "";
	lilv_nodes_free (values);
	return result;
}

TEST (Lv2Bundle, LilvFindsThePluginByItsUri)
{
	Lv2World& world = Lv2World::shared ();
	const LilvPlugin* plugin = world.plugin ();
	// On failure the message shows LV2_PATH, the folders the shared world was loaded from.
	ASSERT_NE (plugin, nullptr) << "LV2_PATH=" << (std::getenv ("LV2_PATH") ? std::getenv ("LV2_PATH") : "");
	EXPECT_TRUE (lilv_plugin_verify (plugin));

	LilvNode* name = lilv_plugin_get_name (plugin);
	EXPECT_EQ (text (name), "kv KALIRO Plate");
	lilv_node_free (name);
	LilvNode* author = lilv_plugin_get_author_name (plugin);
	EXPECT_EQ (text (author), "ORVELA Soft");
	lilv_node_free (author);
	// The class must be the reverb class itself, compared by URI.
	EXPECT_EQ (text (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin))), LV2_CORE__ReverbPlugin);
	// Version and licence values are compared as text.
	EXPECT_EQ (pluginValue (DOAP "license"), "https://spdx.org/licenses/GPL-3.0-or-later");
	EXPECT_EQ (pluginValue (LV2_CORE__minorVersion), "1");
	EXPECT_EQ (pluginValue (LV2_CORE__microVersion), "0");

	// Real-time safe, and needs nothing a simple host lacks.
	EXPECT_TRUE (lilv_plugin_has_feature (plugin, world.uri (LV2_CORE__hardRTCapable)));
	// An empty list of required features means a host offering none can still instantiate it.
	LilvNodes* required = lilv_plugin_get_required_features (plugin);
	EXPECT_EQ (lilv_nodes_size (required), 0u);
	lilv_nodes_free (required);
	EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, world.uri (LV2_STATE__interface)));

	// The build's bundle, with its library.
	char* binary = lilv_file_uri_parse (text (lilv_plugin_get_library_uri (plugin)).c_str (), nullptr);
	ASSERT_NE (binary, nullptr);
	// equivalent compares the files, not the spellings of the paths, so a relative or linked
	// LV2_PATH still matches the build's bundle.
	EXPECT_TRUE (std::filesystem::equivalent (binary, KALIRO_LV2_BUNDLE_PATH "/kv-kaliro-plate.so")) << binary;
	lilv_free (binary);

	// The editor: an X11 UI in a library of its own.
	LilvUIs* uis = lilv_plugin_get_uis (plugin);
	// The UI is looked up by the plug-in's UI URI; null means the bundle declares no such UI.
	const LilvUI* ui = lilv_uis_get_by_uri (uis, world.uri (lv2::kUiUri));
	ASSERT_NE (ui, nullptr);
	EXPECT_TRUE (lilv_ui_is_a (ui, world.uri (LV2_UI__X11UI)));
	char* uiBinary = lilv_file_uri_parse (text (lilv_ui_get_binary_uri (ui)).c_str (), nullptr);
	EXPECT_TRUE (std::filesystem::equivalent (uiBinary, KALIRO_LV2_BUNDLE_PATH "/kv-kaliro-plate-ui.so")) << uiBinary;
	lilv_free (uiBinary);
	lilv_uis_free (uis);
}

TEST (Lv2Bundle, PortsFollowTheDesignsTable)
{
	Lv2World& world = Lv2World::shared ();
	const LilvPlugin* plugin = world.plugin ();
	ASSERT_NE (plugin, nullptr);
	// The count must match before the loops below address ports by the constants.
	ASSERT_EQ (lilv_plugin_get_num_ports (plugin), uint32_t (lv2::kPortCount));

	// The design table's unit text to LV2 unit URIs; a row with a unit missing here makes units.at
	// throw, which fails the test.
	const std::map<std::string, std::string> units = {
	    {"dB", LV2_UNITS__db}, {"%", LV2_UNITS__pc}, {"ms", LV2_UNITS__ms}, {"s", LV2_UNITS__s}, {"Hz", LV2_UNITS__hz}};
	// Parameter ports come first, and a port's index is its row in design::kParameters.
	for (uint32_t index = 0; index < lv2::kParameterPortCount; ++index)
	{
		SCOPED_TRACE (index);
		const auto& row = design::kParameters[index];
		EXPECT_TRUE (portIs (index, LV2_CORE__InputPort));
		EXPECT_TRUE (portIs (index, LV2_CORE__ControlPort));
		EXPECT_EQ (text (lilv_port_get_symbol (plugin, port (index))), lv2::kParameterSymbols[index]);
		LilvNode* name = lilv_port_get_name (plugin, port (index));
		EXPECT_EQ (text (name), row.title);
		lilv_node_free (name);
		LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
		// The range nodes are new ones, freed below.
		lilv_port_get_range (plugin, port (index), &defaultValue, &minimum, &maximum);
		// Exact float equality: the Turtle values must read back as the design's doubles rounded
		// to float.
		EXPECT_EQ (lilv_node_as_float (defaultValue), float (row.defaultPlain));
		EXPECT_EQ (lilv_node_as_float (minimum), float (row.minimum));
		EXPECT_EQ (lilv_node_as_float (maximum), float (row.maximum));
		lilv_node_free (defaultValue);
		lilv_node_free (minimum);
		lilv_node_free (maximum);
		EXPECT_EQ (portValue (index, LV2_UNITS__unit), units.at (row.units));
		// The logarithmic property must be present for rows with exponential scale and absent for
		// every other row.
		EXPECT_EQ (portHas (index, LV2_PORT_PROPS__logarithmic), row.scale == design::Scale::exponential);
	}
	// The host's bypass.
	EXPECT_EQ (text (lilv_port_get_symbol (plugin, port (lv2::kEnabledPort))), "enabled");
	// The lv2:enabled designation makes this the host's bypass: 1 plays, 0 bypasses, as the later
	// tests set it.
	EXPECT_EQ (portValue (lv2::kEnabledPort, LV2_CORE__designation), LV2_CORE__enabled);
	EXPECT_TRUE (portIs (lv2::kEnabledPort, LV2_CORE__InputPort) && portIs (lv2::kEnabledPort, LV2_CORE__ControlPort));
	EXPECT_TRUE (portHas (lv2::kEnabledPort, LV2_CORE__toggled));
	// Stereo in and out.
	for (uint32_t index : {lv2::kInputLeftPort, lv2::kInputRightPort, lv2::kOutputLeftPort, lv2::kOutputRightPort})
	{
		// Inputs are taken to be the ports numbered below the left output.
		const bool input = index < lv2::kOutputLeftPort;
		const bool left = index == lv2::kInputLeftPort || index == lv2::kOutputLeftPort;
		EXPECT_TRUE (portIs (index, LV2_CORE__AudioPort)) << index;
		EXPECT_TRUE (portIs (index, input ? LV2_CORE__InputPort : LV2_CORE__OutputPort)) << index;
		EXPECT_EQ (portValue (index, LV2_CORE__designation), left ? LV2_PORT_GROUPS__left : LV2_PORT_GROUPS__right);
	}
	// Latency: reported, and 0.
	EXPECT_TRUE (lilv_plugin_has_latency (plugin));
	// The index lilv reports for latency must be the plug-in's own latency port.
	EXPECT_EQ (lilv_plugin_get_latency_port_index (plugin), uint32_t (lv2::kLatencyPort));
	EXPECT_TRUE (portIs (lv2::kLatencyPort, LV2_CORE__OutputPort) && portIs (lv2::kLatencyPort, LV2_CORE__ControlPort));
	// Audio and control ports only: simple hosts refuse a type they do not know.
	for (uint32_t index = 0; index < lv2::kPortCount; ++index)
		EXPECT_NE (portIs (index, LV2_CORE__AudioPort), portIs (index, LV2_CORE__ControlPort)) << index;
}

/** What nm lists of a library of the bundle. */
std::string symbols (const std::vector<std::string>& options, const char* library)
{
	ScratchFolder scratch;
	ToolStart how;
	// nm is run by its absolute path, options first, the library's path last.
	how.arguments = {"/usr/bin/nm"};
	how.arguments.insert (how.arguments.end (), options.begin (), options.end ());
	how.arguments.push_back (std::string (KALIRO_LV2_BUNDLE_PATH "/") + library);
	how.folder = scratch.path ();
	const ToolRun run = runTool (how);
	// A failing nm records a test failure, but its output, perhaps empty, is still returned.
	EXPECT_EQ (run.status, 0) << run.err;
	return run.out;
}

TEST (Lv2Bundle, EachLibraryHoldsItsOwnPartAndShowsOnlyItsEntry)
{
	// The UI's library links no engine; the plug-in's none of the SDK's
	// controller or editor.
	const std::string ui = symbols ({"-C"}, "kv-kaliro-plate-ui.so");
	const std::string plugin = symbols ({"-C"}, "kv-kaliro-plate.so");
	EXPECT_NE (ui.find ("VST3Editor"), std::string::npos);
	EXPECT_EQ (ui.find ("PlateEngine"), std::string::npos);
	EXPECT_NE (plugin.find ("PlateEngine"), std::string::npos);
	EXPECT_EQ (plugin.find ("Steinberg::FObject"), std::string::npos);
	EXPECT_EQ (plugin.find ("VSTGUI"), std::string::npos);
	// Each shows the host its descriptor function alone.
	const auto exported = [] (const std::string& listing) {
		std::vector<std::string> names;
		std::istringstream lines (listing);
		for (std::string address, kind, name; lines >> address >> kind >> name;)
			names.push_back (name);
		return names;
	};
	// Equality with a one-element vector means the descriptor is the only defined dynamic symbol.
	EXPECT_EQ (exported (symbols ({"-D", "--defined-only"}, "kv-kaliro-plate.so")),
	           std::vector<std::string> {"lv2_descriptor"});
	EXPECT_EQ (exported (symbols ({"-D", "--defined-only"}, "kv-kaliro-plate-ui.so")),
	           std::vector<std::string> {"lv2ui_descriptor"});
}

/** The rate's blocks: frames of each, then which controls change before it. */
struct Step
{
	// Frames in the block; the scenario's largest is 511, inside the VST 3 build's 512-frame
	// maximum.
	uint32_t frames;
	// For parameters the port index doubles as the VST 3 parameter ID.
	std::vector<std::pair<uint32_t, float>> changes; // port, value
	// Null in most blocks.
	const FactoryPreset* restore = nullptr;          // a state handed over before the block
};

/** What the two builds render: an impulse, noise bursts and a tone, blocks
    of changing length, every parameter automated now and then (several in
    one block, glides under way, a pre-delay change during another), bypass
    on and off, and a state restored while playing. */
std::vector<Step> scenario (double rate)
{
	// A factory preset by name; an unknown name gives null, and that block then restores nothing.
	const auto preset = [] (const char* name) {
		for (const auto& entry : factoryPresets ())
			if (std::string (entry.name) == name)
				return &entry;
		return static_cast<const FactoryPreset*> (nullptr);
	};
	std::vector<Step> steps;
	// Block lengths cycle through these six, 1265 frames per cycle, including a block of a single
	// frame.
	const uint32_t sizes[] = {256, 100, 1, 511, 64, 333};
	// 3.2 seconds of frames, truncated: 44100 Hz gives 141120, about 112 cycles or 670 blocks, so
	// every block number in the switch is reached at each tested rate; the last block may run up
	// to 510 frames past this count.
	const auto seconds = static_cast<uint32_t> (rate * 3.2);
	uint32_t done = 0;
	for (size_t block = 0; done < seconds; ++block)
	{
		// Changes start empty and restore stays null unless the switch sets them.
		Step step {sizes[block % std::size (sizes)], {}};
		switch (block)
		{
			// Block 30 begins after five full cycles, 6325 frames in; IDs name ports as well as
			// VST 3 parameters.
			case 30: step.changes = {{kRvbTimeId, 4.0f}, {kMixId, 70.0f}}; break;
			case 60: step.changes = {{kPredelayId, 60.0f}}; break;
			case 70: step.changes = {{kPredelayId, 25.0f}, {kDiffusionId, 35.0f}}; break; // while fading out
			case 100: step.changes = {{kLPCutId, 3000.0f}, {kHFDampId, 70.0f}, {kLevelId, 4.0f}}; break;
			// Enabled 0 bypasses both builds, through the inversion in vst3Value.
			case 130: step.changes = {{lv2::kEnabledPort, 0.0f}}; break;
			case 150: step.changes = {{lv2::kEnabledPort, 1.0f}, {kRvbTimeId, 0.8f}}; break;
			case 180: step.restore = preset ("Vocal Plate"); break;
			case 220: step.changes = {{kPredelayId, 1.0f}, {kDiffusionId, 0.0f}, {kMixId, 100.0f}}; break;
			default: break;
		}
		steps.push_back (step);
		done += step.frames;
	}
	return steps;
}

/** The same input for both: an impulse, noise bursts, a tone. */
void fillInput (std::vector<float>& left, std::vector<float>& right, double rate)
{
	// A fixed seed, set again on each call, so both builds and every render get the very same
	// samples.
	uint64_t state = 12345;
	for (size_t i = 0; i < left.size (); ++i)
	{
		// A 64-bit linear congruential step; unsigned overflow wraps modulo 2^64 as the language
		// defines.
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		// The shift keeps the top 53 bits, the scale maps them into [0, 1), and the subtraction
		// centres them into [-0.5, 0.5).
		const double noise = static_cast<double> (state >> 11) * (1.0 / 9007199254740992.0) - 0.5;
		const double t = double (i) / rate;
		// Noise sounds for the first 0.15 s of every 0.8 s: at t = 0.9 s, fmod gives 0.1 and the
		// burst is on.
		const bool burst = std::fmod (t, 0.8) < 0.15;
		// Only the left channel carries the unit impulse, at frame 0.
		left[i] = static_cast<float> ((i == 0 ? 1.0 : 0.0) + (burst ? 0.6 * noise : 0.0) + 0.1 * std::sin (t * 2760.0));
		// The right channel's noise is the left's noise with opposite sign and smaller scale, -0.4
		// against 0.6.
		right[i] = static_cast<float> ((burst ? -0.4 * noise : 0.0) + 0.1 * std::sin (t * 1700.0));
	}
}

/** The settings both start from, away from the defaults. */
const std::vector<std::pair<uint32_t, float>> kStartSettings = {
    {kLevelId, -3.0f},   {kMixId, 40.0f},     {kPredelayId, 20.0f}, {kRvbTimeId, 2.2f},
    {kDiffusionId, 80.0f}, {kHFDampId, 30.0f}, {kLPCutId, 9000.0f}};

/** A control's port value as the VST 3 build takes it: through its
    controller's own conversion. */
ParamValue vst3Value (IEditController& controller, uint32_t port, float value)
{
	// The LV2 enabled port and the VST 3 bypass run opposite ways: port 1 gives 0.0, port 0 gives
	// 1.0, with 0.5 as the cut.
	if (port == lv2::kEnabledPort)
		return value < 0.5f ? 1.0 : 0.0;
	// Other ports are passed as their parameter ID, so each port index must equal its VST 3
	// parameter ID for the builds to agree.
	return controller.plainParamToNormalized (port, static_cast<double> (value));
}

class Lv2Render : public ::testing::TestWithParam<double>
{
};

TEST_P (Lv2Render, EqualsTheVst3Build)
{
	const double rate = GetParam ();
	const std::vector<Step> steps = scenario (rate);
	uint32_t total = 0;
	for (const Step& step : steps)
		total += step.frames;
	// Whole-render buffers for the LV2 side; the VST 3 side is compared block by block as it
	// renders.
	std::vector<float> inL (total), inR (total), lv2L (total), lv2R (total);
	fillInput (inL, inR, rate);

	// LV2: the host sets the ports before processing starts.
	Lv2Instance lv2Plate (rate);
	ASSERT_TRUE (lv2Plate.valid ());
	// Set before the first run, where the plug-in first reads its control ports.
	for (const auto& [port, value] : kStartSettings)
		lv2Plate.control (port) = value;

	// VST 3: the same settings as a restored state, applied at activation.
	auto vst3Plate = createPlugin ();
	ASSERT_TRUE (vst3Plate);
	IEditController& controller = *vst3Plate->controller ();
	ProcessorParams start;
	// The same plain values, converted by the controller, stored as the processor's state.
	for (const auto& [port, value] : kStartSettings)
		storeParameter (start, port, vst3Value (controller, port, value));
	const ProcessorStateBytes startBytes = processorStateBytes (start);
	// The 512-frame maximum covers the scenario's largest block of 511.
	ASSERT_EQ (vst3Plate->setup (rate, 512), kResultOk);
	ASSERT_EQ (vst3Plate->setComponentState ({startBytes.begin (), startBytes.end ()}), kResultOk);
	ASSERT_EQ (vst3Plate->activate (true), kResultOk);
	kaliro::host::AudioBuffers buffers (2, 512, false, false);
	kaliro::host::ParameterChanges changes;

	double largest = 0;
	uint32_t at = 0;
	for (const Step& step : steps)
	{
		// Cleared each block, so a change goes to VST 3 in its own block only, while the LV2 port
		// keeps its new value.
		changes.clear ();
		for (const auto& [port, value] : step.changes)
		{
			lv2Plate.control (port) = value;
			// The enabled port is sent as kBypassId; every other port goes as its own parameter
			// ID.
			changes.add (port == lv2::kEnabledPort ? ParamID (kBypassId) : port, vst3Value (controller, port, value));
		}
		if (step.restore)
		{
			// As lilv restores a state: the property, then the port values.
			const ProcessorStateBytes bytes = processorStateBytes (presetState (step.restore->values));
			// The preset as the VST 3 processor's state bytes, handed to the LV2 plug-in's
			// restore.
			ASSERT_EQ (lv2Plate.restoreProperty ({bytes.begin (), bytes.end ()}), LV2_STATE_SUCCESS);
			// Then the host's ports take the preset's values, so they agree with the restored
			// state.
			for (uint32_t port = 0; port < lv2::kParameterPortCount; ++port)
				lv2Plate.control (port) = lv2::portValueFor (port, step.restore->values[port]);
			// The VST 3 build takes the same bytes, between the same two blocks.
			ASSERT_EQ (vst3Plate->setComponentState ({bytes.begin (), bytes.end ()}), kResultOk);
		}
		lv2Plate.run (&inL[at], &inR[at], &lv2L[at], &lv2R[at], step.frames);
		for (uint32_t frame = 0; frame < step.frames; ++frame)
		{
			buffers.setInput (0, int32 (frame), inL[at + frame]);
			buffers.setInput (1, int32 (frame), inR[at + frame]);
		}
		// Null when the block brings no changes.
		vst3Plate->process (buffers, int32 (step.frames), changes.empty () ? nullptr : &changes);
		for (uint32_t frame = 0; frame < step.frames; ++frame)
		{
			// The largest absolute sample difference over both channels and all blocks.
			largest = std::max (largest, std::fabs (buffers.output (0, int32 (frame)) - lv2L[at + frame]));
			largest = std::max (largest, std::fabs (buffers.output (1, int32 (frame)) - lv2R[at + frame]));
		}
		at += step.frames;
	}
	EXPECT_LE (largest, 1e-6);
	std::cout << "largest difference from the VST 3 build at " << rate << " Hz over " << total
	          << " frames: " << largest << "\n";
	// The render has sound: the comparison is not one of silences.
	const float peak = *std::max_element (lv2L.begin (), lv2L.end ());
	EXPECT_GT (peak, 0.1f);
	// The latency port, written by the plug-in, must read 0 after the render.
	EXPECT_EQ (lv2Plate.latency (), 0.f);
}

// Test names come from the rate cut to an integer, as 44100Hz.
INSTANTIATE_TEST_SUITE_P (Rates, Lv2Render, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& rate) { return std::to_string (int (rate.param)) + "Hz"; });

std::vector<uint8_t> bytesOf (const ProcessorParams& params)
{
	const ProcessorStateBytes bytes = processorStateBytes (params);
	return {bytes.begin (), bytes.end ()};
}

/** Renders a second of the same input. */
std::vector<float> renderSecond (Lv2Instance& plate, double rate)
{
	// One second of frames; out holds left, then right starting at index frames.
	const auto frames = static_cast<uint32_t> (rate);
	std::vector<float> inL (frames), inR (frames), out (2 * frames);
	// The input is rebuilt from the fixed seed on every call, while the instance keeps its own
	// state from earlier calls.
	fillInput (inL, inR, rate);
	// Blocks of 256 with a shorter last one: 48000 frames end with 128, 44100 with 68.
	for (uint32_t at = 0; at < frames; at += 256)
	{
		const uint32_t count = std::min (256u, frames - at);
		plate.run (&inL[at], &inR[at], &out[at], &out[frames + at], count);
	}
	return out;
}

TEST (Lv2State, AFreshPluginSavesTheProcessorsDefaultState)
{
	Lv2Instance plate (48000);
	ASSERT_TRUE (plate.valid ());
	std::vector<float> silence (64);
	// Inputs and outputs share one buffer of zeros; the property is read after this first run.
	plate.run (silence.data (), silence.data (), silence.data (), silence.data (), 64);
	auto vst3Plate = createPlugin ();
	ASSERT_TRUE (vst3Plate);
	// The VST 3 processor's state right after creation is the reference.
	const auto expected = vst3Plate->componentState ();
	EXPECT_EQ (plate.stateProperty (), std::vector<uint8_t> (expected.begin (), expected.end ()));
	EXPECT_EQ (plate.stateProperty ().size (), size_t (kProcessorStateSize));
}

TEST (Lv2State, LilvRoundTripIsExact)
{
	const double rate = 44100;
	// A project: ports moved by the host, then saved as text and read back.
	Lv2Instance original (rate);
	for (const auto& [port, value] : kStartSettings)
		original.control (port) = value;
	// A run lets the plug-in take the port values before the state is saved.
	renderSecond (original, rate);
	LilvState* saved = original.saveState ();
	ASSERT_NE (saved, nullptr);
	Lv2World& world = Lv2World::shared ();
	// The saved state as Turtle text under the subject urn:kaliro:project, as a project file would
	// hold it.
	char* project = lilv_state_to_string (world.world (), world.urids ().mapFeatureData (),
	                                      world.urids ().unmapFeatureData (), saved, "urn:kaliro:project", nullptr);
	lilv_state_free (saved);
	ASSERT_NE (project, nullptr);
	// Parsed back from the text alone, through the URID map.
	LilvState* reread = lilv_state_new_from_string (world.world (), world.urids ().mapFeatureData (), project);
	lilv_free (project);
	ASSERT_NE (reread, nullptr);

	// Restored into a new instance before it plays.
	Lv2Instance restored (rate, false);
	// Restored while inactive, then activated before the first run.
	restored.restoreState (reread);
	lilv_state_free (reread);
	restored.activate ();
	// Every control input, the enabled port included, must match the original's.
	for (uint32_t port = 0; port < lv2::kControlInputCount; ++port)
		EXPECT_EQ (restored.control (port), original.control (port)) << port;
	EXPECT_EQ (restored.stateProperty (), original.stateProperty ());

	// It plays as a new instance set up the same way.
	Lv2Instance same (rate);
	for (const auto& [port, value] : kStartSettings)
		same.control (port) = value;
	// Both are fresh instances at the same settings, so their renders must match sample for
	// sample.
	EXPECT_EQ (renderSecond (restored, rate), renderSecond (same, rate));
	// Playing must leave the restored property unchanged.
	EXPECT_EQ (restored.stateProperty (), original.stateProperty ());
}

TEST (Lv2State, KeepsWhatNoPortCanHold)
{
	// Normalized values no float port shows exactly, a reserved number, bypass.
	ProcessorParams params;
	// Fractions such as 1/3 have no exact float, so no port can carry them; reserved has no port
	// at all.
	params.levelNorm = 1.0 / 3.0;
	params.mixNorm = 0.123456789012345;
	params.predelayNorm = 0.0;
	params.rvbTimeNorm = 0.7;
	params.hfDampNorm = 0.999999999;
	params.reserved = 123.25;
	params.bypass = true;
	const std::vector<uint8_t> bytes = bytesOf (params);

	Lv2Instance plate (48000);
	ASSERT_EQ (plate.restoreProperty (bytes), LV2_STATE_SUCCESS);
	// The host keeps ports that show the values (a restored project sets them).
	for (uint32_t port = 0; port < lv2::kParameterPortCount; ++port)
		plate.control (port) = lv2::portValueFor (port, storedParameter (params, port));
	// Enabled 0 matches params.bypass being true.
	plate.control (lv2::kEnabledPort) = 0.f;
	renderSecond (plate, 48000);
	// The exact bytes after a second of play: ports that show the stored values, rounded, do not
	// overwrite the exact normalized ones.
	EXPECT_EQ (plate.stateProperty (), bytes);

	// Through lilv's text and into another instance.
	LilvState* saved = plate.saveState ();
	Lv2World& world = Lv2World::shared ();
	char* project = lilv_state_to_string (world.world (), world.urids ().mapFeatureData (),
	                                      world.urids ().unmapFeatureData (), saved, "urn:kaliro:project", nullptr);
	LilvState* reread = lilv_state_new_from_string (world.world (), world.urids ().mapFeatureData (), project);
	Lv2Instance other (48000);
	other.restoreState (reread);
	renderSecond (other, 48000);
	// The property survives lilv's text round trip, and the enabled port comes back from the saved
	// port values.
	EXPECT_EQ (other.stateProperty (), bytes);
	EXPECT_EQ (other.control (lv2::kEnabledPort), 0.f);
	lilv_state_free (reread);
	lilv_free (project);
	lilv_state_free (saved);

	// A port the host moves afterwards takes over its parameter, and only it.
	other.control (kMixId) = 25.f;
	// The run in which the plug-in sees the moved mix port.
	renderSecond (other, 48000);
	ProcessorParams moved = params;
	// Only mix changes, to the port's conversion of 25; every other field, reserved included,
	// stays as restored.
	moved.mixNorm = lv2::normalizedFromPort (kMixId, 25.f);
	EXPECT_EQ (other.stateProperty (), bytesOf (moved));
}

TEST (Lv2State, TakesTheVst3ProcessorsStateAndPlaysAlike)
{
	// Factory preset 3 with a reserved value of its own, which no port shows.
	ProcessorParams params = presetState (factoryPresets ().at (3).values);
	params.reserved = -7.5;
	const std::vector<uint8_t> bytes = bytesOf (params);
	auto vst3Plate = createPlugin ();
	ASSERT_TRUE (vst3Plate);
	// Blocks of 256, as renderSecond uses, so both builds see the same block edges.
	ASSERT_EQ (vst3Plate->setup (48000, 256), kResultOk);
	ASSERT_EQ (vst3Plate->setComponentState ({bytes.begin (), bytes.end ()}), kResultOk);
	ASSERT_EQ (vst3Plate->activate (true), kResultOk);

	// Inactive until the ports agree with the restored property.
	Lv2Instance plate (48000, false);
	ASSERT_EQ (plate.restoreProperty (bytes), LV2_STATE_SUCCESS);
	for (uint32_t port = 0; port < lv2::kParameterPortCount; ++port)
		plate.control (port) = lv2::portValueFor (port, storedParameter (params, port));
	plate.activate ();
	const std::vector<float> lv2Out = renderSecond (plate, 48000);

	std::vector<float> inL (48000), inR (48000);
	fillInput (inL, inR, 48000);
	kaliro::host::AudioBuffers buffers (2, 256, false, false);
	double largest = 0;
	for (uint32_t at = 0; at < 48000; at += 256)
	{
		// The last block is 128 frames: 48000 is 187 blocks of 256 plus 128.
		const uint32_t count = std::min (256u, 48000 - at);
		for (uint32_t frame = 0; frame < count; ++frame)
		{
			buffers.setInput (0, int32 (frame), inL[at + frame]);
			buffers.setInput (1, int32 (frame), inR[at + frame]);
		}
		vst3Plate->process (buffers, int32 (count));
		for (uint32_t frame = 0; frame < count; ++frame)
		{
			largest = std::max (largest, std::fabs (buffers.output (0, int32 (frame)) - lv2Out[at + frame]));
			// The right channel of lv2Out starts at index 48000.
			largest = std::max (largest, std::fabs (buffers.output (1, int32 (frame)) - lv2Out[48000 + at + frame]));
		}
	}
	EXPECT_LE (largest, 1e-6);
	EXPECT_EQ (plate.stateProperty (), bytes);
	const auto vst3Bytes = vst3Plate->componentState ();
	// The VST 3 processor saves the same bytes back.
	EXPECT_EQ (std::vector<uint8_t> (vst3Bytes.begin (), vst3Bytes.end ()), bytes);
}

TEST (Lv2State, RestoreRefusesWhatIsNoState)
{
	Lv2Instance plate (48000);
	const std::vector<uint8_t> before = plate.stateProperty ();
	// One byte short of a full state.
	std::vector<uint8_t> shortState = bytesOf (presetState (factoryPresets ().at (1).values));
	shortState.pop_back ();
	// A short and an empty input are both refused, and leave the property as it was.
	EXPECT_NE (plate.restoreProperty (shortState), LV2_STATE_SUCCESS);
	EXPECT_NE (plate.restoreProperty ({}), LV2_STATE_SUCCESS);
	EXPECT_EQ (plate.stateProperty (), before);
	// A longer one is read as its first 76 bytes.
	std::vector<uint8_t> longer = bytesOf (presetState (factoryPresets ().at (1).values));
	const std::vector<uint8_t> expected = longer;
	// Padding with 0xff past the end must be ignored.
	longer.resize (100, 0xff);
	EXPECT_EQ (plate.restoreProperty (longer), LV2_STATE_SUCCESS);
	EXPECT_EQ (plate.stateProperty (), expected);
}

TEST (Lv2Presets, HostsListTheFactoryPresetsWithTheirExactValues)
{
	Lv2World& world = Lv2World::shared ();
	const LilvPlugin* plugin = world.plugin ();
	ASSERT_NE (plugin, nullptr);
	// The presets are the resources related to the plug-in and typed pset:Preset.
	LilvNodes* presets = lilv_plugin_get_related (plugin, world.uri (LV2_PRESETS__Preset));
	ASSERT_NE (presets, nullptr);
	std::set<std::string> labels;
	LILV_FOREACH (nodes, i, presets)
	{
		const LilvNode* preset = lilv_nodes_get (presets, i);
		// Loads the preset's own data so its label and port values are in the world.
		lilv_world_load_resource (world.world (), preset);
		// The rdfs:label is matched against the factory presets' names.
		LilvNodes* label = lilv_world_find_nodes (world.world (), preset, world.uri (RDFS "label"), nullptr);
		ASSERT_NE (label, nullptr);
		const std::string name = text (lilv_nodes_get_first (label));
		lilv_nodes_free (label);
		labels.insert (name);

		const auto factory = std::find_if (factoryPresets ().begin (), factoryPresets ().end (),
		                                   [&] (const FactoryPreset& entry) { return name == entry.name; });
		// Each listed preset must be a factory preset.
		ASSERT_NE (factory, factoryPresets ().end ()) << name;
		// A state from the world's data for this preset: its port values and any properties.
		LilvState* state = lilv_state_new_from_world (world.world (), world.urids ().mapFeatureData (), preset);
		ASSERT_NE (state, nullptr) << name;
		Lv2Instance plate (48000);
		plate.control (lv2::kEnabledPort) = 0.f; // a preset leaves bypass alone
		plate.restoreState (state);
		lilv_state_free (state);
		std::vector<float> silence (64);
		// A run so the plug-in takes the restored port values.
		plate.run (silence.data (), silence.data (), silence.data (), silence.data (), 64);
		ProcessorParams expected = presetState (factory->values);
		// The enabled port stays at 0, so the expected state has bypass set.
		expected.bypass = true;
		EXPECT_EQ (plate.stateProperty (), bytesOf (expected)) << name;
		for (uint32_t port = 0; port < lv2::kParameterPortCount; ++port)
			EXPECT_EQ (plate.control (port), lv2::portValueFor (port, factory->values[port])) << name << " " << port;
		EXPECT_EQ (plate.control (lv2::kEnabledPort), 0.f) << name;
	}
	lilv_nodes_free (presets);
	// labels is a set, so a duplicate label or a missing preset leaves it smaller than the factory
	// list.
	EXPECT_EQ (labels.size (), factoryPresets ().size ());
}

TEST (Lv2Plugin, BypassPassesTheInputThroughAndTheEngineStandsStill)
{
	const double rate = 48000;
	Lv2Instance bypassed (rate), playing (rate);
	std::vector<float> inL (4096), inR (4096), outL (4096), outR (4096);
	fillInput (inL, inR, rate);
	// Ten blocks bypassed, in place and not: the input comes out as it went in.
	bypassed.control (lv2::kEnabledPort) = 0.f;
	for (int block = 0; block < 10; ++block)
	{
		// Out of place, then in place; each must leave the input exactly as it was.
		bypassed.run (inL.data (), inR.data (), outL.data (), outR.data (), 4096);
		EXPECT_EQ (outL, inL);
		EXPECT_EQ (outR, inR);
		std::vector<float> left = inL, right = inR;
		bypassed.runInPlace (left.data (), right.data (), 4096);
		EXPECT_EQ (left, inL);
	}
	// Enabled again, it plays as one that never was bypassed.
	bypassed.control (lv2::kEnabledPort) = 1.f;
	// Equal to a never-bypassed instance: the twenty bypassed runs left the engine's state
	// untouched.
	EXPECT_EQ (renderSecond (bypassed, rate), renderSecond (playing, rate));
}

TEST (Lv2Plugin, RefusesARateItCannotRun)
{
	Lv2World& world = Lv2World::shared ();
	ASSERT_NE (world.plugin (), nullptr);
	// A zero, a negative and a NaN rate.
	for (double rate : {0.0, -44100.0, std::nan ("")})
	{
		// Instantiated directly with the URID features, without Lv2Instance.
		LilvInstance* instance = lilv_plugin_instantiate (world.plugin (), rate, world.urids ().features ());
		EXPECT_EQ (instance, nullptr) << rate;
		// An instance that came back despite the failed expectation is still freed.
		if (instance)
			lilv_instance_free (instance);
	}
}

TEST (Lv2Plugin, RunIsFitForTheAudioThread)
{
	if (!realtimeProbesAvailable ())
		GTEST_SKIP () << "sanitizer build";
	Lv2Instance plate (48000);
	std::vector<float> left (512), right (512);
	fillInput (left, right, 48000);
	// Each round moves every parameter port, bypasses on every third round, and runs blocks of
	// 512, 0 and 1 frames.
	const auto drive = [&] (int rounds) {
		for (int round = 0; round < rounds; ++round)
		{
			for (uint32_t port = 0; port < lv2::kParameterPortCount; ++port)
			{
				const auto& row = design::kParameters[port];
				// (round * 7 + port) % 10 picks one of ten evenly spaced points: round 0, port 0
				// gives the minimum; round 1, port 2 gives 9/9, the maximum.
				plate.control (port) = float (row.minimum + (row.maximum - row.minimum) * ((round * 7 + port) % 10) / 9.0);
			}
			plate.control (lv2::kEnabledPort) = round % 3 == 1 ? 0.f : 1.f;
			plate.runInPlace (left.data (), right.data (), 512);
			plate.runInPlace (left.data (), right.data (), 0);
			plate.runInPlace (left.data (), right.data (), 1);
		}
	};
	// Two warm-up rounds, so work done on the first runs is not counted.
	drive (2);
	{
		// Counts allocations and locks while in scope.
		RealtimeProbe probe;
		drive (50);
		EXPECT_EQ (probe.allocations (), 0);
		EXPECT_EQ (probe.locks (), 0);
	}
	// The warm-up drive, then the measured one; an empty report is expected.
	EXPECT_EQ (runWithoutSystemCalls ([&] { drive (2); }, [&] { drive (50); }), "");
}

/** A 32-bit float WAV file. */
void writeWav (const std::string& path, const std::vector<float>& left, const std::vector<float>& right, uint32_t rate)
{
	std::ofstream file (path, std::ios::binary);
	const auto put32 = [&] (uint32_t value) { file.write (reinterpret_cast<const char*> (&value), 4); };
	const auto put16 = [&] (uint16_t value) { file.write (reinterpret_cast<const char*> (&value), 2); };
	// Two channels of 4-byte floats: 8 bytes per frame.
	const auto dataBytes = static_cast<uint32_t> (left.size () * 8);
	file.write ("RIFF", 4);
	// The RIFF size: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the data header, then the samples.
	put32 (36 + dataBytes);
	file.write ("WAVEfmt ", 8);
	// An fmt chunk of 16 bytes.
	put32 (16);
	put16 (3); // IEEE float
	// Two channels.
	put16 (2);
	put32 (rate);
	// Bytes per second, then 8 bytes per frame and 32 bits per sample.
	put32 (rate * 8);
	put16 (8);
	put16 (32);
	file.write ("data", 4);
	put32 (dataBytes);
	// Frames interleaved, left then right.
	for (size_t i = 0; i < left.size (); ++i)
	{
		file.write (reinterpret_cast<const char*> (&left[i]), 4);
		file.write (reinterpret_cast<const char*> (&right[i]), 4);
	}
}

/** The samples of a 32-bit float stereo WAV file lv2apply wrote, interleaved. */
std::vector<float> readWavSamples (const std::string& path)
{
	std::ifstream file (path, std::ios::binary);
	std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char> ());
	// Chunks start after the 12-byte RIFF header; each has a 4-byte id and a 4-byte size, then its
	// body.
	for (size_t at = 12; at + 8 <= bytes.size ();)
	{
		uint32_t size = 0;
		std::memcpy (&size, &bytes[at + 4], 4);
		if (std::memcmp (&bytes[at], "data", 4) == 0)
		{
			// The size is clamped to the bytes left, so a truncated file yields only what it
			// holds.
			std::vector<float> samples (std::min<size_t> (size, bytes.size () - at - 8) / 4);
			std::memcpy (samples.data (), &bytes[at + 8], samples.size () * 4);
			return samples;
		}
		// A body of odd size is padded to an even one.
		at += 8 + size + (size & 1);
	}
	// No data chunk gives an empty vector.
	return {};
}

TEST (Lv2Apply, LilvsOwnToolRendersAFile)
{
	// A program without the sanitizers' runtime cannot load a module built with them.
	if (sanitizerBuild ())
		GTEST_SKIP () << "sanitizer build";
	ScratchFolder scratch;
	const std::string folder = scratch.path ();
	const uint32_t rate = 44100;
	// Half a second: 22050 frames.
	std::vector<float> inL (rate / 2), inR (rate / 2);
	fillInput (inL, inR, rate);
	writeWav (folder + "/in.wav", inL, inR, rate);
	ToolStart how;
	// Controls set by symbol, mix 75 and rvb_time 3, then the plug-in's URI.
	how.arguments = {"/usr/bin/lv2apply", "-i", folder + "/in.wav", "-o", folder + "/out.wav", "-c", "mix", "75",
	                 "-c", "rvb_time", "3", lv2::kPluginUri};
	how.folder = folder;
	// lv2apply loads its world from this LV2_PATH.
	how.environment = {"LV2_PATH=" KALIRO_LV2_PATH};
	const ToolRun run = runTool (how);
	ASSERT_EQ (run.status, 0) << run.err;
	const std::vector<float> samples = readWavSamples (folder + "/out.wav");
	// Interleaved stereo: two samples per input frame.
	ASSERT_EQ (samples.size (), 2 * inL.size ());

	// The same through this host.
	Lv2Instance plate (rate);
	// The same controls through this host, rendered in a single block of 22050 frames.
	plate.control (kMixId) = 75.f;
	plate.control (kRvbTimeId) = 3.f;
	std::vector<float> outL (inL.size ()), outR (inL.size ());
	plate.run (inL.data (), inR.data (), outL.data (), outR.data (), uint32_t (inL.size ()));
	double largest = 0;
	// Interleaved index 2i is left and 2i + 1 right.
	for (size_t i = 0; i < inL.size (); ++i)
		largest = std::max ({largest, std::fabs (double (samples[2 * i]) - outL[i]),
		                     std::fabs (double (samples[2 * i + 1]) - outR[i])});
	EXPECT_LE (largest, 1e-6);
}

} // namespace
