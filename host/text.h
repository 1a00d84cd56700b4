// SPDX-License-Identifier: GPL-3.0-or-later
// The SDK's fixed UTF-16 texts (titles, units, value texts) to and from
// UTF-8 strings.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <string>

namespace kaliro {
namespace host {

/** A zero-terminated UTF-16 text of at most 128 units, as UTF-8. */
std::string toUtf8 (const Steinberg::Vst::TChar* text);

/** text into a String128, cut to fit; UTF-8 sequences become their code
    units of the Basic Multilingual Plane. */
void toString128 (const std::string& text, Steinberg::Vst::String128 out);

} // namespace host
} // namespace kaliro
