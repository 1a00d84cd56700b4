// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside as the UTF-8 the UI layer draws: good text unchanged,
// each ill-formed part one U+FFFD, and the text after it kept.
#include "vstgui/lib/utf8text.h"

#include <gtest/gtest.h>

using namespace VSTGUI;

namespace {

#define R "\xef\xbf\xbd" // U+FFFD

TEST (Utf8Text, EachIllFormedPartBecomesOneReplacement)
{
	const struct
	{
		const char* what;
		std::string in;
		std::string out;
	} cases[] = {
	    {"ASCII", "Vocal Plate", "Vocal Plate"},
	    {"two, three and four bytes", "\xc3\xa9\xe2\x80\x94\xf0\x9f\x8e\xb9", "\xc3\xa9\xe2\x80\x94\xf0\x9f\x8e\xb9"},
	    {"a lone continuation byte", "a\x80z", "a" R "z"},
	    {"a byte never in UTF-8", "a\xff\xfez", "a" R R "z"},
	    {"a sequence cut short by text", "a\xe2\x80z", "a" R "z"},
	    {"a sequence cut short at the end", "a\xf0\x9f\x8e", "a" R},
	    {"an overlong form", "\xc0\xaf\xe0\x80\xaf", R R R R R},
	    {"a surrogate", "\xed\xa0\x80", R R R},
	    {"beyond U+10FFFF", "\xf4\x90\x80\x80", R R R R},
	    {"a NUL stays", std::string ("a\0b", 3), std::string ("a\0b", 3)},
	};
	for (const auto& c : cases)
		EXPECT_EQ (validUtf8 (c.in), c.out) << c.what;
}

TEST (Utf8Text, Utf16PairsJoinAndUnpairedSurrogatesAreReplaced)
{
	EXPECT_EQ (utf8FromUtf16 (u"Plate \u00e9\u2014"), "Plate \xc3\xa9\xe2\x80\x94");
	EXPECT_EQ (utf8FromUtf16 (u"\U0001F3B9"), "\xf0\x9f\x8e\xb9");
	const char16_t unpaired[] = {u'a', 0xd800, u'b', 0xdc00, 0xdbff, 0};
	EXPECT_EQ (utf8FromUtf16 (unpaired), "a" R "b" R R);
}

#undef R

} // namespace
