// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/uidescription/uidescription.h"

#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/uidescription/icontroller.h"
#include "vstgui/uidescription/uiviewfactory.h"

// rapidjson keeps repeated member names, in order: a "children" object names
// one member per child, and children of the same class repeat that name.
#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace VSTGUI {

namespace {

using JsonValue = rapidjson::Value;

bool readAttributes (const JsonValue& object, UIAttributes& attributes)
{
	if (!object.IsObject ())
		return false;
	for (auto it = object.MemberBegin (); it != object.MemberEnd (); ++it)
	{
		if (!it->value.IsString ())
			return false;
		attributes.setAttribute (it->name.GetString (), it->value.GetString ());
	}
	return true;
}

bool readNode (const JsonValue& object, UIDescription::Node& node, int depth)
{
	if (!object.IsObject () || depth > UIDescription::kMaxViewNesting)
		return false;
	for (auto it = object.MemberBegin (); it != object.MemberEnd (); ++it)
	{
		const std::string key = it->name.GetString ();
		if (key == "attributes")
		{
			if (!readAttributes (it->value, node.attributes))
				return false;
		}
		else if (key == "children")
		{
			if (!it->value.IsObject ())
				return false;
			for (auto child = it->value.MemberBegin (); child != it->value.MemberEnd (); ++child)
			{
				node.children.emplace_back ();
				if (!readNode (child->value, node.children.back (), depth + 1))
					return false;
			}
		}
	}
	return true;
}

int hexDigit (char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

bool standardColor (const std::string& name, CColor& color)
{
	static const std::map<std::string, CColor> standard {
	    {"TransparentCColor", kTransparentCColor}, {"BlackCColor", kBlackCColor},
	    {"WhiteCColor", kWhiteCColor},             {"GreyCColor", kGreyCColor},
	    {"RedCColor", kRedCColor},                 {"GreenCColor", kGreenCColor},
	    {"BlueCColor", kBlueCColor},               {"YellowCColor", kYellowCColor},
	    {"CyanCColor", kCyanCColor},               {"MagentaCColor", kMagentaCColor},
	};
	auto it = standard.find (name);
	if (it == standard.end ())
		return false;
	color = it->second;
	return true;
}

const std::string kStandardPrefix = "~ ";

} // namespace

bool parseColor (const std::string& text, CColor& color)
{
	if ((text.size () != 7 && text.size () != 9) || text[0] != '#')
		return false;
	uint8_t channels[4] {0, 0, 0, 255};
	for (size_t i = 0; i + 1 < text.size (); i += 2)
	{
		const int high = hexDigit (text[i + 1]);
		const int low = hexDigit (text[i + 2]);
		if (high < 0 || low < 0)
			return false;
		channels[i / 2] = static_cast<uint8_t> (high * 16 + low);
	}
	color = CColor (channels[0], channels[1], channels[2], channels[3]);
	return true;
}

UIDescription::UIDescription (std::string path) : filePath (std::move (path)) {}

bool UIDescription::parse ()
{
	// UTF-8 on every platform: Windows opens it by its UTF-16 name.
	std::ifstream file (std::filesystem::u8path (filePath), std::ios::binary);
	if (!file)
		return false;
	std::ostringstream text;
	text << file.rdbuf ();
	return parseText (text.str ());
}

bool UIDescription::parseText (const std::string& text)
{
	// All or nothing: a description that fails leaves nothing behind.
	auto clear = [this] {
		templates.clear ();
		colors.clear ();
		fonts.clear ();
		controlTags.clear ();
	};
	clear ();

	// Iterative parsing: however deep the nesting, the stack stays flat.
	rapidjson::Document document;
	document.Parse<rapidjson::kParseIterativeFlag> (text.data (), text.size ());
	if (document.HasParseError () || !document.IsObject ())
		return false;
	auto root = document.FindMember ("vstgui-ui-description");
	if (root == document.MemberEnd () || !root->value.IsObject ())
		return false;
	const JsonValue& description = root->value;
	auto version = description.FindMember ("version");
	if (version == description.MemberEnd () || !version->value.IsString () ||
	    std::strcmp (version->value.GetString (), "1") != 0)
		return false;

	bool valid = true;
	for (auto section = description.MemberBegin (); valid && section != description.MemberEnd (); ++section)
	{
		const std::string name = section->name.GetString ();
		const JsonValue& value = section->value;
		if (name == "version" || (name != "colors" && name != "fonts" && name != "bitmaps" &&
		                          name != "control-tags" && name != "templates"))
			continue; // variables, gradients and custom data play no part here
		valid = value.IsObject ();
		if (!valid)
			break;
		for (auto entry = value.MemberBegin (); valid && entry != value.MemberEnd (); ++entry)
		{
			const std::string key = entry->name.GetString ();
			if (name == "templates")
			{
				Node node;
				valid = readNode (entry->value, node, 1);
				templates.emplace_back (key, std::move (node));
			}
			else if (name == "colors")
			{
				CColor color;
				valid = entry->value.IsString () && parseColor (entry->value.GetString (), color);
				colors[key] = color;
			}
			else if (name == "control-tags")
			{
				double number = 0;
				valid = entry->value.IsString () && UIAttributes::parseNumber (entry->value.GetString (), number) &&
				        number >= -1 && number <= 2147483647. && number == std::trunc (number);
				if (valid)
					controlTags[key] = static_cast<int32_t> (number);
			}
			else
			{
				UIAttributes attributes;
				valid = readAttributes (entry->value, attributes);
				// Bitmaps are checked but not used: every view here is drawn with vectors.
				if (name == "fonts")
				{
					double size = 12;
					attributes.getDoubleAttribute ("size", size);
					bool bold = false, italic = false;
					attributes.getBooleanAttribute ("bold", bold);
					attributes.getBooleanAttribute ("italic", italic);
					const std::string* fontName = attributes.getAttributeValue ("font-name");
					fonts[key] = CFontDesc (fontName ? *fontName : "DejaVu Sans", size,
					                        (bold ? kBoldFace : 0) | (italic ? kItalicFace : 0));
				}
			}
		}
	}
	if (!valid)
		clear ();
	return valid;
}

const UIDescription::Node* UIDescription::findTemplate (const std::string& name) const
{
	for (const auto& [templateName, node] : templates)
		if (templateName == name)
			return &node;
	return nullptr;
}

CView* UIDescription::createView (UTF8StringPtr templateName, IController* topController) const
{
	const Node* node = templateName ? findTemplate (templateName) : nullptr;
	if (!node)
		return nullptr;
	IController* previous = controller;
	controller = topController;
	CView* view = createViewFromNode (*node);
	controller = previous;
	return view;
}

CView* UIDescription::createViewFromNode (const Node& node) const
{
	const UIAttributes& attributes = node.attributes;
	IController* parentController = controller;
	IController* subController = nullptr;
	const std::string* subControllerName = attributes.getAttributeValue ("sub-controller");
	if (subControllerName && controller)
	{
		subController = controller->createSubController (subControllerName->c_str (), this);
		if (subController)
			controller = subController;
	}

	CView* view = controller ? controller->createView (attributes, this) : nullptr;
	if (view)
		applyViewAttributes (view, attributes, this);
	else
		view = createViewOfClass (attributes, this);

	if (view)
	{
		if (auto control = dynamic_cast<CControl*> (view))
		{
			const std::string* tagName = attributes.getAttributeValue ("control-tag");
			if (tagName)
			{
				int32_t tag = getTagForName (tagName->c_str ());
				if (controller)
					tag = controller->getTagForName (tagName->c_str (), tag);
				if (tag != -1)
					control->setTag (tag);
			}
			if (controller)
				control->setListener (controller->getControlListener (tagName ? tagName->c_str () : nullptr));
		}
		if (CViewContainer* container = view->asViewContainer ())
		{
			for (const Node& child : node.children)
				if (CView* childView = createViewFromNode (child))
					container->addView (childView);
		}
		if (controller)
			view = controller->verifyView (view, attributes, this);
	}
	if (view && subController)
		view->setController (subController);
	else
		delete subController;
	controller = parentController;
	return view;
}

void UIDescription::collectControlTagNames (std::list<const std::string*>& names) const
{
	for (const auto& entry : controlTags)
		names.push_back (&entry.first);
}

const CFontDesc* UIDescription::getFont (UTF8StringPtr name) const
{
	if (!name)
		return nullptr;
	const std::string text = name;
	if (text.compare (0, kStandardPrefix.size (), kStandardPrefix) == 0)
		return getStandardFont (text.substr (kStandardPrefix.size ()));
	auto it = fonts.find (text);
	return it == fonts.end () ? nullptr : &it->second;
}

bool UIDescription::getColor (UTF8StringPtr name, CColor& color) const
{
	if (!name)
		return false;
	const std::string text = name;
	if (text.compare (0, kStandardPrefix.size (), kStandardPrefix) == 0)
		return standardColor (text.substr (kStandardPrefix.size ()), color);
	auto it = colors.find (text);
	if (it != colors.end ())
	{
		color = it->second;
		return true;
	}
	return parseColor (text, color);
}

int32_t UIDescription::getTagForName (UTF8StringPtr name) const
{
	auto it = name ? controlTags.find (name) : controlTags.end ();
	return it == controlTags.end () ? -1 : it->second;
}

IControlListener* UIDescription::getControlListener (UTF8StringPtr name) const
{
	return controller ? controller->getControlListener (name) : nullptr;
}

const UIAttributes* UIDescription::getViewAttributes (UTF8StringPtr name) const
{
	const Node* node = name ? findTemplate (name) : nullptr;
	return node ? &node->attributes : nullptr;
}

} // namespace VSTGUI
