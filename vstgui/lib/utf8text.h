// SPDX-License-Identifier: GPL-3.0-or-later
// Text that comes from outside (file names, a host's strings) as the UTF-8
// the UI layer draws: what is no UTF-8 becomes U+FFFD, so that one bad byte
// never stops the drawing of what follows it.
#pragma once

#include <string>
#include <string_view>

namespace VSTGUI {

/** text with every byte sequence that is not UTF-8 (cut short, overlong,
    a surrogate, beyond U+10FFFF) replaced by U+FFFD, one for each maximal
    ill-formed part, as Unicode recommends. */
std::string validUtf8 (std::string_view text);

/** One code point (at most U+10FFFF) in UTF-8. */
std::string utf8FromCodePoint (char32_t codePoint);

/** UTF-16 as UTF-8, each unpaired surrogate replaced by U+FFFD. */
std::string utf8FromUtf16 (std::u16string_view text);

} // namespace VSTGUI
