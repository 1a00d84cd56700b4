// SPDX-License-Identifier: GPL-3.0-or-later
// What the tools share: numbers and quoted text in messages, JSON, and the
// parameters' values as people write them, converted by the plug-in's own
// controller from the built bundle.
#include "bundle.h"
#include "paramids.h"

#include "common/error.h"
#include "common/json.h"
#include "common/parameters.h"
#include "common/texttools.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>

using namespace kaliro::tools;

namespace {

TEST (ToolText, NumbersAreDecimalAndNothingElse)
{
	const struct
	{
		const char* text;
		bool accepted;
		double value;
	} cases[] = {
	    {"2.5", true, 2.5}, {" -6 ", true, -6.0}, {"+3", true, 3.0},   {".5", true, 0.5},   {"2e3", true, 2000.0},
	    {"1E-2", true, 0.01}, {"0x10", false, 0},  {"inf", false, 0},  {"nan", false, 0},   {"1,5", false, 0},
	    {"", false, 0},      {"-", false, 0},      {"1e999", false, 0}, {"12abc", false, 0}, {"2.5 s", false, 0},
	};
	for (const auto& c : cases)
	{
		double value = 0.0;
		EXPECT_EQ (parseDecimal (c.text, value), c.accepted) << c.text;
		if (c.accepted)
		{
			EXPECT_EQ (value, c.value) << c.text;
		}
	}
}

TEST (ToolText, QuotedTextIsShortAndHarmless)
{
	EXPECT_EQ (quoted ("Mix"), "\"Mix\"");
	EXPECT_EQ (quoted (std::string (50000000, 'x')), "\"" + std::string (40, 'x') + "...\"");
	EXPECT_EQ (quoted ("a\nb\x1b[2J\x7f"), "\"a\\x0Ab\\x1B[2J\\x7F\"");
	EXPECT_EQ (quoted ("caf\xC3\xA9 \xFF"), "\"caf\xC3\xA9 \\xFF\"");
	EXPECT_EQ (quoted ("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2), "\"\xE2\x82\xAC\xE2\x82\xAC...\"");
}

TEST (ToolText, JsonReadsBackAsWritten)
{
	JsonWriter json;
	json.beginObject ();
	json.key ("text").value ("quote \" backslash \\ line\nbell\x07");
	json.key ("number").value (249.99999999999997);
	json.key ("missing").value (std::optional<double> ());
	json.key ("nan").value (std::nan (""));
	json.key ("list").beginArray ().value (1).value (true).beginObject ().endObject ().beginArray ().endArray ().endArray ();
	json.endObject ();
	rapidjson::Document document;
	document.Parse (json.text ().c_str ());
	ASSERT_FALSE (document.HasParseError ()) << json.text ();
	EXPECT_STREQ (document["text"].GetString (), "quote \" backslash \\ line\nbell\x07");
	EXPECT_EQ (document["number"].GetDouble (), 250.0);
	EXPECT_TRUE (document["missing"].IsNull ());
	EXPECT_TRUE (document["nan"].IsNull ());
	EXPECT_EQ (document["list"].Size (), 4u);
}

TEST (ToolText, JsonIsValidUtf8AndKeepsNamesExactly)
{
	// Bytes that are not UTF-8 (a Latin-1 name, a cut sequence, an encoded
	// surrogate, an overlong form) become U+FFFD in text; a file name's
	// bytes also follow in hexadecimal.
	const std::string latin1 = "caf\xE9.wav", cut = "\xE2\x82", surrogate = "\xED\xA0\x80", overlong = "\xC0\xAF";
	EXPECT_TRUE (isUtf8 ("caf\xC3\xA9 \xF0\x9F\x8E\xB5"));
	for (const auto& bad : {latin1, cut, surrogate, overlong})
		EXPECT_FALSE (isUtf8 (bad)) << quoted (bad);
	EXPECT_EQ (toValidUtf8 (latin1), "caf\xEF\xBF\xBD.wav");
	JsonWriter json;
	json.beginObject ();
	json.fileName ("input", latin1).fileName ("output", "caf\xC3\xA9.wav").key ("error").value (cut + surrogate);
	json.endObject ();
	rapidjson::Document document;
	document.Parse<rapidjson::kParseValidateEncodingFlag> (json.text ().c_str ());
	ASSERT_FALSE (document.HasParseError ()) << json.text ();
	EXPECT_STREQ (document["input"].GetString (), "caf\xEF\xBF\xBD.wav");
	EXPECT_STREQ (document["inputBytes"].GetString (), "636166e92e776176");
	EXPECT_STREQ (document["output"].GetString (), "caf\xC3\xA9.wav");
	EXPECT_FALSE (document.HasMember ("outputBytes"));
	EXPECT_STREQ (document["error"].GetString (), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST (ToolText, AMisspeltNameFindsTheNearestOne)
{
	const std::vector<std::string> titles = {"Level", "Mix", "Predelay", "Rvb Time", "Diffusion", "HFDamp", "LPCut"};
	const struct
	{
		const char* typed;
		const char* meant;
	} cases[] = {
	    {"Rvb Tme", "Rvb Time"},   {"reverb time", "Rvb Time"}, {"predly", "Predelay"}, {"DIFUSION", "Diffusion"},
	    {"lp", "LPCut"},           {"Rvb", "Rvb Time"},         {"Wet", ""},            {"Size", ""},
	    {"x", ""},                 {"", ""},
	};
	for (const auto& c : cases)
		EXPECT_EQ (closestName (c.typed, titles), c.meant) << c.typed;
	const std::vector<std::string> presets = {"Vocal Plate", "Snare Plate", "Dark Long Plate"};
	EXPECT_EQ (closestName ("Vocal Plates", presets), "Vocal Plate");
	EXPECT_EQ (closestName ("dark long", presets), "Dark Long Plate");
	EXPECT_EQ (closestName ("Cathedral", presets), "");
}

class ParameterValues : public ::testing::Test
{
protected:
	void SetUp () override
	{
		plugin = kaliro::test::createPlugin ();
		parameters.emplace (plugin->controller ());
	}

	double normalized (const char* title, const std::string& text, std::string* warning = nullptr)
	{
		std::string said;
		const double value = parameters->fromText (parameters->find (title), text, said);
		if (warning)
			*warning = said;
		else
			EXPECT_EQ (said, "") << title << "=" << text;
		return value;
	}

	std::string refusal (const char* title, const std::string& text)
	{
		try
		{
			std::string warning;
			parameters->fromText (parameters->find (title), text, warning);
		}
		catch (const Error& error)
		{
			return error.what ();
		}
		return "(accepted)";
	}

	std::unique_ptr<kaliro::host::Plugin> plugin;
	std::optional<Parameters> parameters;
};

TEST_F (ParameterValues, TakeTheUnitsOfTheirKind)
{
	const struct
	{
		const char* title;
		std::vector<std::string> spellings; // all the same value
		double expected;
	} cases[] = {
	    {"Rvb Time", {"2.5", "2.5 s", "2.5s", "2500 ms", "2500MS"}, std::log (2.5 / 0.8) / std::log (7.5)},
	    {"Predelay", {"20", "20 ms", "0.02 s", "2e1"}, std::log (20.0) / std::log (250.0)},
	    {"LPCut", {"8000", "8k", "8 kHz", "8000 Hz", "8 KHZ", "8.0k"}, 0.8},
	    {"Level", {"-6", "-6 dB", "-6dB", " -6.0 db "}, 30.0 / 48.0},
	    {"Mix", {"30", "30 %", "30%"}, 0.3},
	    {"Bypass", {"on", "On", "YES", "true", "1"}, 1.0},
	    {"Bypass", {"off", "no", "False", "0"}, 0.0},
	    {"Predelay", {"250", "0.25 s"}, 1.0},
	    {"Level", {"-36", "12"}, -1.0}, // the ends of the range: no warning
	};
	for (const auto& c : cases)
		for (const auto& spelling : c.spellings)
		{
			const double value = normalized (c.title, spelling);
			if (c.expected >= 0.0)
			{
				EXPECT_NEAR (value, c.expected, 1e-9) << c.title << "=" << spelling;
			}
		}
	std::string warning;
	EXPECT_EQ (normalized ("Predelay", "251", &warning), 1.0);
	EXPECT_EQ (warning, "Predelay 251 is outside 1.0 ms to 250.0 ms; it becomes 250.0 ms");
	EXPECT_EQ (normalized ("LPCut", "20k", &warning), 1.0);
	EXPECT_EQ (warning, "LPCut 20k is outside 500 Hz to 16000 Hz; it becomes 16000 Hz");

	// A bare fraction for a percentage is what 0..1 habits write: taken as
	// written, with a word; a written unit or a whole number says it was meant.
	const struct
	{
		const char* title;
		const char* text;
		const char* warning;
	} fractions[] = {
	    {"Mix", "0.3", "Mix=0.3 is 0.3 %; for 30 % write 30"},
	    {"Diffusion", "0.5", "Diffusion=0.5 is 0.5 %; for 50 % write 50"},
	    {"Mix", "0.3 %", ""},
	    {"Mix", "0", ""},
	    {"HFDamp", "1", ""},
	};
	for (const auto& c : fractions)
	{
		normalized (c.title, c.text, &warning);
		EXPECT_EQ (warning, c.warning) << c.title << "=" << c.text;
	}
	EXPECT_NEAR (normalized ("Mix", "0.3", &warning), 0.003, 1e-12);
}

TEST_F (ParameterValues, RefuseWhatIsNotAValueAndSayWhy)
{
	const struct
	{
		const char* title;
		const char* text;
		const char* message;
	} cases[] = {
	    {"Predelay", "20 Hz", "unknown unit \"Hz\" for Predelay, which is in ms (ms or s)"},
	    {"Predelay", "20 min", "unknown unit \"min\" for Predelay, which is in ms (ms or s)"},
	    {"LPCut", "8 ms", "unknown unit \"ms\" for LPCut, which is in Hz (Hz, kHz or k)"},
	    {"Mix", "0x10", "value \"0x10\" for Mix is not a number"},
	    {"Mix", "inf", "value \"inf\" for Mix is not a number"},
	    {"Mix", "nan", "value \"nan\" for Mix is not a number"},
	    {"Mix", "1,5", "value \"1,5\" for Mix is not a number"},
	    {"Mix", "", "value \"\" for Mix is not a number"},
	    {"Bypass", "0.7", "value \"0.7\" for Bypass is not one of on, off, yes, no, true, false, 1 and 0"},
	    {"Bypass", "enabled", "value \"enabled\" for Bypass is not one of on, off, yes, no, true, false, 1 and 0"},
	};
	for (const auto& c : cases)
		EXPECT_EQ (refusal (c.title, c.text), c.message);
	const std::string huge (1000000, '9');
	EXPECT_LT (refusal ("Mix", huge + "x").size (), 120u) << "a long value is quoted short";
	try
	{
		parameters->find ("Wet\x1b[31m");
		ADD_FAILURE ();
	}
	catch (const Error& error)
	{
		EXPECT_STREQ (error.what (), "unknown parameter \"Wet\\x1B[31m\" (the plug-in has Level, Mix, Predelay, "
		                             "Rvb Time, Diffusion, HFDamp, LPCut, Bypass)");
	}
}

TEST_F (ParameterValues, RowsShowRangesDefaultsAndUnits)
{
	const auto rows = parameters->rows ();
	ASSERT_EQ (rows.size (), 8u);
	EXPECT_EQ (rows[2].info.title, "Predelay");
	EXPECT_EQ (rows[2].minimumText, "1.0");
	EXPECT_EQ (rows[2].maximumText, "250.0");
	EXPECT_NEAR (rows[2].maximum, 250.0, 1e-9);
	EXPECT_EQ (rows[2].defaultText, "10.0");
	EXPECT_EQ (rows[2].info.units, "ms");
	EXPECT_TRUE (rows[7].info.isBypass);
	const std::string table = parameterTable (rows, 2);
	EXPECT_EQ (table.substr (0, table.find ('\n')), "  id  parameter  range            default  current  unit");
	EXPECT_NE (table.find ("  3   Rvb Time   0.80 to 6.00     1.60     1.60     s\n"), std::string::npos) << table;
}

} // namespace
