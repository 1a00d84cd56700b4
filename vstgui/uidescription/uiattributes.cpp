// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/uidescription/uiattributes.h"

#include <charconv>
#include <cmath>

namespace VSTGUI {

const std::string* UIAttributes::getAttributeValue (const std::string& name) const
{
	auto it = values.find (name);
	return it == values.end () ? nullptr : &it->second;
}

bool UIAttributes::parseNumber (const std::string& text, double& value)
{
	// Independent of the host's locale: always a decimal point.
	const char* begin = text.data ();
	const char* end = text.data () + text.size ();
	while (begin < end && *begin == ' ')
		++begin;
	while (end > begin && end[-1] == ' ')
		--end;
	if (begin < end && *begin == '+')
		++begin;
	double parsed = 0;
	const auto result = std::from_chars (begin, end, parsed);
	if (result.ec != std::errc () || result.ptr != end || !std::isfinite (parsed))
		return false;
	value = parsed;
	return true;
}

bool UIAttributes::parsePoint (const std::string& text, CPoint& point)
{
	const auto comma = text.find (',');
	if (comma == std::string::npos)
		return false;
	CPoint parsed;
	if (!parseNumber (text.substr (0, comma), parsed.x) || !parseNumber (text.substr (comma + 1), parsed.y))
		return false;
	point = parsed;
	return true;
}

bool UIAttributes::getBooleanAttribute (const std::string& name, bool& value) const
{
	const std::string* text = getAttributeValue (name);
	if (!text || (*text != "true" && *text != "false"))
		return false;
	value = *text == "true";
	return true;
}

bool UIAttributes::getIntegerAttribute (const std::string& name, int32_t& value) const
{
	double number = 0;
	const std::string* text = getAttributeValue (name);
	if (!text || !parseNumber (*text, number) || number != std::trunc (number) || std::fabs (number) > 2147483647.)
		return false;
	value = static_cast<int32_t> (number);
	return true;
}

bool UIAttributes::getDoubleAttribute (const std::string& name, double& value) const
{
	const std::string* text = getAttributeValue (name);
	return text && parseNumber (*text, value);
}

bool UIAttributes::getPointAttribute (const std::string& name, CPoint& point) const
{
	const std::string* text = getAttributeValue (name);
	return text && parsePoint (*text, point);
}

} // namespace VSTGUI
