// SPDX-License-Identifier: GPL-3.0-or-later
// The LV2 plug-in's identity and ports, shared by the plug-in, its UI and
// the build step that writes the bundle's Turtle files. A parameter's port
// carries its plain value in the design's units; the plug-in and the UI
// turn it into the normalized value the engine and the controller take,
// by the controller's laws (parameterlaws.h).
#pragma once

#include "dsp/design.h"

#include <cstdint>

namespace kaliro {
namespace lv2 {

#define KALIRO_LV2_URI "https://www.orvelasoft.com/plugins/kv-kaliro-plate"
constexpr const char* kPluginUri = KALIRO_LV2_URI;
constexpr const char* kUiUri = KALIRO_LV2_URI "#ui";
/** The key of the state's one property: the processor's 76 bytes. */
constexpr const char* kStateKeyUri = KALIRO_LV2_URI "#state";
/** Factory presets are <kPresetUriBase><file name without .ttl>. */
constexpr const char* kPresetUriBase = KALIRO_LV2_URI "/presets/";

/** Ports 0 to 6 are the parameters of those identifiers; then the host's
    bypass, the audio, and the latency report. */
enum Port : uint32_t
{
	kEnabledPort = dsp::design::kBypass, // lv2:enabled: 1 processes, 0 bypasses
	kInputLeftPort,
	kInputRightPort,
	kOutputLeftPort,
	kOutputRightPort,
	kLatencyPort, // always 0
	kPortCount
};
/** The ports the host writes values into: the parameters and enabled. */
constexpr uint32_t kControlInputCount = kEnabledPort + 1;
constexpr uint32_t kParameterPortCount = dsp::design::kBypass;

constexpr const char* kParameterSymbols[kParameterPortCount] = {"level",     "mix",    "predelay", "rvb_time",
                                                                "diffusion", "hfdamp", "lpcut"};

/** The normalized value a parameter port's value stands for: the plain
    value held within the parameter's range, by the controller's law. A NaN
    stays one (the engine takes it as the default). */
double normalizedFromPort (uint32_t parameter, float value);

/** The port value that shows a normalized value: the table's plain default
    for the processor's default, else the nearest float to the law's plain
    value. A state restored with these port values keeps its normalized
    values exactly. */
float portValueFor (uint32_t parameter, double normalized);

/** The enabled port: bypassed below 0.5. */
inline bool bypassedBy (float enabled) { return enabled < 0.5f; }
inline float enabledValueFor (bool bypass) { return bypass ? 0.f : 1.f; }

} // namespace lv2
} // namespace kaliro
