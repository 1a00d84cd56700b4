// SPDX-License-Identifier: GPL-3.0-or-later
// Font descriptions and the standard fonts that UI descriptions name with "~".
#pragma once

#include "vstgui/lib/vstguibase.h"

#include <string>

namespace VSTGUI {

enum CTxtFace : int32_t
{
	kNormalFace = 0,
	kBoldFace = 1 << 1,
	kItalicFace = 1 << 2,
};

class CFontDesc
{
public:
	CFontDesc (std::string fontName = "DejaVu Sans", CCoord fontSize = 12, int32_t fontStyle = kNormalFace)
	: name (std::move (fontName)), size (fontSize), style (fontStyle)
	{
	}

	const std::string& getName () const { return name; }
	CCoord getSize () const { return size; }
	int32_t getStyle () const { return style; }

	bool operator== (const CFontDesc& o) const { return name == o.name && size == o.size && style == o.style; }

private:
	std::string name;
	CCoord size;
	int32_t style;
};

/** The standard font of a name such as "NormalFont" (without the "~ "), or
    nullptr when there is none of that name. */
const CFontDesc* getStandardFont (const std::string& name);

} // namespace VSTGUI
