// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: writes the LV2 bundle's Turtle files from the design's table
// and the factory presets' table, so that no number is copied by hand:
//   kaliro-write-lv2-ttl BUNDLE_FOLDER PLUGIN_BINARY UI_BINARY
// BUNDLE_FOLDER gets manifest.ttl, the plug-in's description and
// presets/<preset>.ttl (the preset files an earlier run left there go).
#include "ports.h"

#include "factorypresets.h"
#include "presetfile.h"
#include "processorstatebytes.h"
#include "version.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kaliro;
using namespace kaliro::lv2;
namespace fs = std::filesystem;

namespace {

// Every file this step writes starts with this same block, so each prefix is declared in each file
// whether it uses it or not.
const char* const kPrefixes = R"(@prefix doap:  <http://usefulinc.com/ns/doap#> .
@prefix foaf:  <http://xmlns.com/foaf/0.1/> .
@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix opts:  <http://lv2plug.in/ns/ext/options#> .
@prefix owl:   <http://www.w3.org/2002/07/owl#> .
@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .
@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .
@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .
@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .
@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .
)";

/** The shortest decimal text (at least one decimal) that reads back as the
    same number. */
template <typename Number>
std::string number (Number value)
{
	char text[400] = {};
	// Tries ever more decimals until the text reads back equal, so 20 gives "20.0", which Turtle
	// reads as a decimal rather than an integer.
	for (int decimals = 1; decimals <= 40; ++decimals)
	{
		std::snprintf (text, sizeof text, "%.*f", decimals, static_cast<double> (value));
		// The read-back is cast to Number, so a float needs only the decimals a float holds: 0.1f
		// gives "0.1" although its double is 0.100000001490116.
		if (static_cast<Number> (std::strtod (text, nullptr)) == value)
			return text;
	}
	// Reached when forty decimals are not enough, as for values too small to show in fixed
	// notation; 17 significant digits read back as the same double.
	std::snprintf (text, sizeof text, "%.17g", static_cast<double> (value));
	return text;
}

/** A Turtle string: quotes and backslashes escaped. */
std::string quoted (const std::string& text)
{
	// Only the quote and the backslash are escaped: a"b becomes "a\"b".
	std::string result = "\"";
	for (char c : text)
	{
		if (c == '"' || c == '\\')
			result += '\\';
		result += c;
	}
	return result + '"';
}

std::string base64 (const uint8_t* bytes, size_t size)
{
	// The standard base64 alphabet, as xsd:base64Binary takes it.
	static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string text;
	for (size_t i = 0; i < size; i += 3)
	{
		// Three bytes make one 24-bit group, missing trailing bytes counting as zero; the guards
		// keep the last group from reading past size.
		const uint32_t group = uint32_t (bytes[i]) << 16 | (i + 1 < size ? uint32_t (bytes[i + 1]) << 8 : 0) |
		                       (i + 2 < size ? uint32_t (bytes[i + 2]) : 0);
		text += digits[group >> 18 & 63];
		text += digits[group >> 12 & 63];
		// A one-byte group gives two digits and "==", a two-byte group three digits and "=", so 4
		// bytes come out as 8 characters ending in "==".
		text += i + 1 < size ? digits[group >> 6 & 63] : '=';
		text += i + 2 < size ? digits[group & 63] : '=';
	}
	return text;
}

/** The LV2 unit of a unit the design names. */
const char* unitOf (const std::string& units)
{
	// Exact, case-sensitive matches; any other unit gives nullptr, and the port is written without
	// units:unit.
	if (units == "dB")
		return "units:db";
	if (units == "%")
		return "units:pc";
	if (units == "ms")
		return "units:ms";
	if (units == "s")
		return "units:s";
	if (units == "Hz")
		return "units:hz";
	return nullptr;
}

/** A preset's file name: its name in lower case, words joined by '-'. */
std::string slug (const std::string& name)
{
	std::string result;
	for (char c : name)
	{
		// Letters and digits are kept in lower case; each run of other characters becomes one '-',
		// none at the start or end, so "Big Hall, Dark" gives "big-hall-dark".
		if (std::isalnum (static_cast<unsigned char> (c)))
			result += static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
		else if (!result.empty () && result.back () != '-')
			result += '-';
	}
	while (!result.empty () && result.back () == '-')
		result.pop_back ();
	return result;
}

// Each preset points to presets/<slug>.ttl, the same slug main names the file with and
// presetDescription puts in its URI, so the three must stay in step.
std::string manifest (const std::string& pluginBinary, const std::string& uiBinary, const std::string& pluginFile)
{
	std::ostringstream out;
	out << kPrefixes << "\n";
	out << "<" << kPluginUri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << pluginBinary << "> ;\n\trdfs:seeAlso <"
	    << pluginFile << "> .\n\n";
	out << "<" << kUiUri << ">\n\ta ui:X11UI ;\n\tui:binary <" << uiBinary << "> ;\n\trdfs:seeAlso <" << pluginFile
	    << "> .\n";
	for (const auto& preset : Steinberg::Vst::factoryPresets ())
	{
		const std::string name = slug (preset.name);
		out << "\n<" << kPresetUriBase << name << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << kPluginUri
		    << "> ;\n\trdfs:label " << quoted (preset.name) << " ;\n\trdfs:seeAlso <presets/" << name << ".ttl> .\n";
	}
	return out.str ();
}

void parameterPort (std::ostream& out, uint32_t index)
{
	// index is both the port index and the design table's row, so kParameterSymbols must list the
	// symbols in table order.
	const auto& row = dsp::design::kParameters[index];
	// Only the body of one port's blank node; the caller writes the brackets and separators around
	// it.
	out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n";
	out << "\t\tlv2:index " << index << " ;\n";
	out << "\t\tlv2:symbol " << quoted (kParameterSymbols[index]) << " ;\n";
	out << "\t\tlv2:name " << quoted (row.title) << " ;\n";
	out << "\t\tlv2:default " << number (row.defaultPlain) << " ;\n";
	out << "\t\tlv2:minimum " << number (row.minimum) << " ;\n";
	out << "\t\tlv2:maximum " << number (row.maximum) << " ;\n";
	// An exponential row is marked logarithmic, the LV2 hint for a control shown on a log scale.
	if (row.scale == dsp::design::Scale::exponential)
		out << "\t\tlv2:portProperty pprops:logarithmic ;\n";
	if (const char* unit = unitOf (row.units))
		out << "\t\tunits:unit " << unit << " ;\n";
}

void audioPort (std::ostream& out, uint32_t index, bool input, bool left)
{
	const char* side = left ? "left" : "right";
	out << "\t\ta lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n";
	out << "\t\tlv2:index " << index << " ;\n";
	out << "\t\tlv2:symbol \"" << (input ? "in_" : "out_") << (left ? "l" : "r") << "\" ;\n";
	out << "\t\tlv2:name \"" << (input ? "In " : "Out ") << (left ? "L" : "R") << "\" ;\n";
	// Each side joins the #in or #out group declared in pluginDescription, with pg:left or
	// pg:right as its place in the pair.
	out << "\t\tpg:group <" << kPluginUri << (input ? "#in" : "#out") << "> ;\n";
	out << "\t\tlv2:designation pg:" << side << " ;\n";
}

std::string pluginDescription ()
{
	// Expanded from the version macro; [1] and [2] become the minor and micro versions, and [0] is
	// not written.
	constexpr int version[] = {KALIRO_VERSION_NUMBERS};
	std::ostringstream out;
	out << kPrefixes << "\n";
	out << "<" << kPluginUri << ">\n";
	out << "\ta lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n";
	out << "\tdoap:name " << quoted (KALIRO_PRODUCT_NAME) << " ;\n";
	out << "\tdoap:shortdesc \"A stereo plate reverb\" ;\n";
	out << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n";
	out << "\tdoap:maintainer [\n\t\tfoaf:name " << quoted (KALIRO_VENDOR) << " ;\n\t\tfoaf:homepage <"
	    << KALIRO_URL << "> ;\n\t\tfoaf:mbox <" << KALIRO_EMAIL << ">\n\t] ;\n";
	out << "\tdoap:release [\n\t\tdoap:revision " << quoted (KALIRO_VERSION_TEXT) << "\n\t] ;\n";
	// The major version is the URI's: a plug-in that breaks its projects gets another.
	out << "\tlv2:minorVersion " << version[1] << " ;\n\tlv2:microVersion " << version[2] << " ;\n";
	out << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map ;\n";
	out << "\tlv2:extensionData state:interface ;\n";
	out << "\tui:ui <" << kUiUri << "> ;\n";
	// The port list opens one blank node here; each port ends it with "] , [" and the latency port
	// with "] .", so the ports follow in index order.
	out << "\tlv2:port [\n";
	for (uint32_t index = 0; index < kParameterPortCount; ++index)
	{
		parameterPort (out, index);
		out << "\t] , [\n";
	}
	// The host's bypass: 1 processes, 0 passes the input through.
	out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << kEnabledPort
	    << " ;\n\t\tlv2:symbol \"enabled\" ;\n\t\tlv2:name \"Enabled\" ;\n\t\tlv2:designation lv2:enabled ;\n"
	    << "\t\tlv2:portProperty lv2:toggled , lv2:integer ;\n\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n"
	    << "\t\tlv2:maximum 1 ;\n\t] , [\n";
	audioPort (out, kInputLeftPort, true, true);
	out << "\t] , [\n";
	audioPort (out, kInputRightPort, true, false);
	out << "\t] , [\n";
	audioPort (out, kOutputLeftPort, false, true);
	out << "\t] , [\n";
	audioPort (out, kOutputRightPort, false, false);
	out << "\t] , [\n";
	// Minimum and maximum are 0, as run always writes 0 to this port.
	out << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << kLatencyPort
	    << " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n\t\tlv2:designation lv2:latency ;\n"
	    << "\t\tlv2:portProperty lv2:integer , pprops:notOnGUI ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 0 ;\n"
	    << "\t\tunits:unit units:frame ;\n\t] .\n\n";

	out << "<" << kPluginUri << "#in>\n\ta pg:StereoGroup , pg:InputGroup ;\n\tlv2:symbol \"in\" ;\n"
	    << "\trdfs:label \"Input\" .\n\n";
	out << "<" << kPluginUri << "#out>\n\ta pg:StereoGroup , pg:OutputGroup ;\n\tlv2:symbol \"out\" ;\n"
	    << "\trdfs:label \"Output\" ;\n\tpg:source <" << kPluginUri << "#in> .\n\n";

	// The property under which save and the preset files keep the state, typed as base64 binary;
	// its comment text carries kProcessorStateSize.
	out << "<" << kStateKeyUri << ">\n\ta rdf:Property , owl:DatatypeProperty ;\n\trdfs:label \"state\" ;\n"
	    << "\trdfs:comment \"Every parameter's normalized value, and what no port holds: the "
	    << Steinberg::Vst::kProcessorStateSize << " bytes of the VST 3 processor's state.\" ;\n"
	    << "\trdfs:range xsd:base64Binary .\n\n";

	// The editor, in a window of the host's; it runs from the host's idle calls.
	out << "<" << kUiUri << ">\n\ta ui:X11UI ;\n";
	// The UI's open fails without ui:parent, and the editor runs only from idle calls, so both are
	// required; the rest are optional.
	out << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n";
	out << "\tlv2:optionalFeature ui:resize , ui:touch , urid:map , opts:options ;\n";
	out << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";
	return out.str ();
}

std::string presetDescription (const Steinberg::Vst::FactoryPreset& preset)
{
	// The preset's values become the processor's parameters and then the same bytes save stores,
	// so a preset and a saved state share one format.
	const Steinberg::Vst::ProcessorParams params = Steinberg::Vst::presetState (preset.values);
	const Steinberg::Vst::ProcessorStateBytes state = Steinberg::Vst::processorStateBytes (params);
	std::ostringstream out;
	out << kPrefixes << "\n";
	out << "<" << kPresetUriBase << slug (preset.name) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << kPluginUri
	    << "> ;\n\trdfs:label " << quoted (preset.name) << " ;\n\trdfs:comment " << quoted (preset.purpose)
	    << " ;\n";
	// The ports show the values; the state holds them exactly, and the
	// ports at these values leave them so.
	out << "\tlv2:port ";
	for (uint32_t index = 0; index < kParameterPortCount; ++index)
		out << (index ? " , " : "") << "[\n\t\tlv2:symbol " << quoted (kParameterSymbols[index])
		    << " ;\n\t\tpset:value " << number (portValueFor (index, preset.values[index])) << "\n\t]";
	// The state goes in as one base64 literal under the state key, beside the port values.
	out << " ;\n\tstate:state [\n\t\t<" << kStateKeyUri << "> \"" << base64 (state.data (), state.size ())
	    << "\"^^xsd:base64Binary\n\t] .\n";
	return out.str ();
}

bool writeFile (const fs::path& path, const std::string& text)
{
	// Binary mode writes the text's '\n' line ends unchanged.
	std::ofstream file (path, std::ios::binary);
	file << text;
	// Closing first flushes the stream, so a failed final write also shows in the check below.
	file.close ();
	if (!file)
		std::fprintf (stderr, "cannot write %s\n", path.string ().c_str ());
	return static_cast<bool> (file);
}

} // namespace

int main (int argc, char** argv)
{
	// Exit code 2 for wrong usage, 1 for any failure to make the folder or write a file.
	if (argc != 4)
	{
		std::fprintf (stderr, "usage: %s BUNDLE_FOLDER PLUGIN_BINARY UI_BINARY\n", argv[0]);
		return 2;
	}
	const fs::path bundle = argv[1];
	const fs::path presets = bundle / "presets";
	std::error_code error;
	fs::create_directories (presets, error);
	if (error)
	{
		std::fprintf (stderr, "cannot make %s: %s\n", presets.string ().c_str (), error.message ().c_str ());
		return 1;
	}
	// A renamed or removed preset must not linger in the build.
	for (const auto& entry : fs::directory_iterator (presets))
		if (entry.path ().extension () == ".ttl")
			fs::remove (entry.path ());

	// This one name is both the file written and the manifest's rdfs:seeAlso target.
	const std::string pluginFile = "kv-kaliro-plate.ttl";
	// && stops at the first failed file: no later file is written and main returns 1.
	bool written = writeFile (bundle / "manifest.ttl", manifest (argv[2], argv[3], pluginFile)) &&
	               writeFile (bundle / pluginFile, pluginDescription ());
	for (const auto& preset : Steinberg::Vst::factoryPresets ())
		written = written && writeFile (presets / (slug (preset.name) + ".ttl"), presetDescription (preset));
	return written ? 0 : 1;
}
