// SPDX-License-Identifier: GPL-3.0-or-later
#include "vstgui/lib/cfont.h"

#include <map>

namespace VSTGUI {

const CFontDesc* getStandardFont (const std::string& name)
{
	static const std::map<std::string, CFontDesc> fonts {
	    {"SystemFont", {"DejaVu Sans", 12}},         {"NormalFontVeryBig", {"DejaVu Sans", 18}},
	    {"NormalFontBig", {"DejaVu Sans", 14}},      {"NormalFont", {"DejaVu Sans", 12}},
	    {"NormalFontSmall", {"DejaVu Sans", 11}},    {"NormalFontSmaller", {"DejaVu Sans", 10}},
	    {"NormalFontVerySmall", {"DejaVu Sans", 9}}, {"SymbolFont", {"DejaVu Sans", 12}},
	};
	auto it = fonts.find (name);
	return it == fonts.end () ? nullptr : &it->second;
}

} // namespace VSTGUI
