// SPDX-License-Identifier: GPL-3.0-or-later
// A UI description that gives no view to show, through a copy of the bundle
// whose plug.uidesc the test replaces: createView answers null, so that the
// host falls back to its own editor, and no description crashes the host.
#include "bundle.h"
#include "editorfixture.h"

#include <filesystem>
#include <fstream>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

namespace fs = std::filesystem;

/** A description with the given "templates" section. */
std::string withTemplates (const std::string& templates)
{
	return R"({"vstgui-ui-description": {"version": "1", "templates": )" + templates + "}}";
}

std::string withView (const std::string& attributes)
{
	return withTemplates (R"({"view": {"attributes": {)" + attributes + "}}}");
}

std::string nestedBrackets (size_t depth)
{
	return withTemplates (R"({"view": )" + std::string (depth, '[') + std::string (depth, ']') + "}");
}

std::string nestedViews (size_t depth)
{
	const std::string open = R"({"attributes": {"class": "CViewContainer", "size": "720, 280"}, "children": {"CViewContainer": )";
	std::string text;
	text.reserve (depth * (open.size () + 2));
	for (size_t level = 1; level < depth; ++level)
		text += open;
	text += R"({"attributes": {"class": "CViewContainer", "size": "720, 280"}})";
	for (size_t level = 1; level < depth; ++level)
		text += "}}";
	return withTemplates (R"({"view": )" + text + "}");
}

class BrokenDescriptionTest : public ::testing::Test
{
protected:
	/** A copy of the built bundle in the build folder, loaded as a module of
	    its own, from a folder whose name is not ASCII: the module finds its
	    files by their UTF-16 names on Windows. */
	static void SetUpTestSuite ()
	{
		const fs::path copy = fs::u8path (kaliro::test::outputPath ("description-b\u00fcndle \u97f3")) / "KV_KALIROPlate.vst3";
		fs::remove_all (copy);
		fs::create_directories (copy.parent_path ());
		fs::copy (kaliro::test::bundlePath (), copy, fs::copy_options::recursive);
		description = copy / "Contents" / "Resources" / "plug.uidesc";
		std::ifstream original (description, std::ios::binary);
		shipped.assign (std::istreambuf_iterator<char> (original), {});
		module = new kaliro::host::Module;
		std::string error;
		if (!module->load (copy.u8string (), error))
			ADD_FAILURE () << error;
		kaliro::test::keepDrawingLibrariesLoaded ();
	}
	static void TearDownTestSuite ()
	{
		delete module;
		module = nullptr;
	}

	void SetUp () override
	{
		ASSERT_TRUE (module && module->loaded ());
		std::string error;
		plugin = kaliro::host::Plugin::create (*module, error);
		ASSERT_TRUE (plugin && plugin->controller ()) << error;
	}

	static void write (const std::string& text)
	{
		std::ofstream file (description, std::ios::binary | std::ios::trunc);
		file << text;
	}
	IPtr<IPlugView> createEditor () { return owned (plugin->controller ()->createView (ViewType::kEditor)); }

	static inline kaliro::host::Module* module = nullptr;
	static inline fs::path description;
	static inline std::string shipped;
	std::unique_ptr<kaliro::host::Plugin> plugin;
};

TEST_F (BrokenDescriptionTest, NoUsableViewGivesNoEditor)
{
	struct Case
	{
		const char* what;
		std::string text;
	};
	const Case cases[] = {
	    {"empty", ""},
	    {"no JSON", "{\"vstgui-ui-description\": {"},
	    {"another format's version", R"({"vstgui-ui-description": {"version": "2", "templates": {}}})"},
	    {"no template \"view\"", withTemplates (R"({"other": {"attributes": {"class": "CViewContainer", "size": "720, 280"}}})")},
	    {"no size", withView (R"("class": "CViewContainer")")},
	    {"zero size", withView (R"("class": "CViewContainer", "size": "0, 0")")},
	    {"negative width", withView (R"("class": "CViewContainer", "size": "-720, 280")")},
	    {"3000000000 wide", withView (R"("class": "CViewContainer", "size": "3000000000, 280")")},
	    {"8193 high", withView (R"("class": "CViewContainer", "size": "720, 8193")")},
	    {"not finite", withView (R"("class": "CViewContainer", "size": "1e999, 280")")},
	    {"a root of no known class", withView (R"("class": "CFancyView", "size": "720, 280")")},
	    {"views nested 200000 deep", nestedViews (200000)},
	    {"200000 nested brackets", nestedBrackets (200000)},
	};
	for (const auto& c : cases)
	{
		write (c.text);
		EXPECT_EQ (createEditor (), nullptr) << c.what;
	}
	fs::remove (description);
	EXPECT_EQ (createEditor (), nullptr) << "no file";

	// The largest size there may be, and the shipped description, give views.
	write (withView (R"("class": "CViewContainer", "size": "8192, 8192")"));
	IPtr<IPlugView> largest = createEditor ();
	ASSERT_TRUE (largest);
	ViewRect size;
	ASSERT_EQ (largest->getSize (&size), kResultTrue);
	EXPECT_EQ (size.getWidth (), 8192);
	EXPECT_EQ (size.getHeight (), 8192);
	write (shipped);
	EXPECT_TRUE (createEditor ());
}

} // namespace
