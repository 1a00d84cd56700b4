// SPDX-License-Identifier: GPL-3.0-or-later
// Small text helpers shared by the tools: trimming, letter case, strict
// numbers, and user text quoted safely into one-line messages.
#pragma once

#include "typedvalue.h" // trim, sameLetters and scanDecimal: the plug-in's own

#include <cstddef>
#include <string>
#include <vector>

namespace kaliro {
namespace tools {

using kaliro::sameLetters;
using kaliro::scanDecimal;
using kaliro::trim;

std::string lowercase (std::string text);

/** text in double quotes for a message: cut to at most maxChars characters
    (with "..." after the cut), control characters and invalid UTF-8 shown as
    \xNN, so that whatever a file or command line holds prints as one short,
    harmless line. */
std::string quoted (const std::string& text, std::size_t maxChars = 40);

/** Whether text is valid UTF-8 throughout. */
bool isUtf8 (const std::string& text);
/** text with every byte that is not part of valid UTF-8 replaced by U+FFFD. */
std::string toValidUtf8 (const std::string& text);

/** The whole of text (spaces around allowed) as a decimal number. */
bool parseDecimal (const std::string& text, double& value);

/** The shortest text that reads back as value ("0.1", "2.5", "1e-07"). */
std::string shortestText (double value);

/** The candidate that word most likely misspells, letter case aside: the
    one it begins (when only one does), else the nearest by edit distance
    if a third of word's letters or fewer differ; empty when none is near. */
std::string closestName (const std::string& word, const std::vector<std::string>& candidates);

} // namespace tools
} // namespace kaliro
