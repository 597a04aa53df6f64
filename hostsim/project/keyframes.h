// Keyframes on a control or a layer's Position, and their value at any time, as the host
// interpolates them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "project/controls.h"
#include "project/values.h"

namespace hostsim {

enum class Interpolation { Linear, Hold, Bezier };

// Temporal ease of one side of a key: speed in the value's units per second (pixels per second
// along the path for points, 0..255 channel units for colours), influence in percent of the time
// to the neighbouring key (0.1 to 100).
struct Ease {
    double speed = 0;
    double influence = 100.0 / 3;
};

// Easy Ease: speed 0, influence 33.333 %.
constexpr Ease kEasyEase{0, 100.0 / 3};

struct Keyframe {
    int frame = 0;  // composition frame
    ControlValue value;
    Interpolation in = Interpolation::Linear;   // of the segment arriving at this key
    Interpolation out = Interpolation::Linear;  // of the segment leaving it
    Ease easeIn;                                // used when in is Bezier
    Ease easeOut;                               // used when out is Bezier
};

bool operator==(const Ease& a, const Ease& b);
bool operator==(const Keyframe& a, const Keyframe& b);

// What a control can be animated with: sliders, colours and points every interpolation, popups
// and checkboxes hold only; buttons and groups not at all.
enum class Animatable { No, HoldOnly, Fully };
Animatable animatable(ControlType type);

// The value at a frame (fractional frames allowed) of keys sorted by frame, none at one frame.
// Before the first key and after the last the value holds; at a key's frame it is that key's
// value exactly. Sliders follow the value graph's cubic; colours (per channel, rounded to 8 bits)
// and points move along the straight line between keys with the ease applied along its length.
// fps turns the ease speeds (per second) into per-frame slopes. keys must not be empty.
ControlValue valueAt(const std::vector<Keyframe>& keys, ControlType type, double frame, double fps);

// Checks and orders keys: sorted by frame; throws Error (with context in front) for two keys at
// one frame, an influence outside 0.1-100, a non-finite speed, or an interpolation the control
// cannot take.
void checkKeys(std::vector<Keyframe>& keys, ControlType type, const std::string& context);

// Inserts or replaces the key at key.frame (a key already there is replaced, as setting a value
// at a keyed time does in the host).
void putKey(std::vector<Keyframe>& keys, const Keyframe& key);

// "linear", "hold", "bezier"; parseInterpolation takes these and "ease" (Bezier both sides).
const char* interpolationName(Interpolation i);

// How the user asked a key to be made (key and move --at): --interpolation, --ease-in, --ease-out.
struct KeyStyle {
    std::optional<std::string> interpolation;  // linear | hold | ease
    std::optional<std::string> easeIn;         // SPEED,INFLUENCE
    std::optional<std::string> easeOut;
};

// A new key at frame with value in the style asked: linear unless told otherwise (hold for a
// hold-only control); "ease" is Easy Ease on both sides; an ease given for one side makes that
// side Bezier. Throws Error naming what = the control or layer for a control that cannot be
// animated, a hold-only control given linear or an ease, or a malformed SPEED,INFLUENCE.
Keyframe makeKey(const std::string& what, ControlType type, int frame, const ControlValue& value, const KeyStyle& style);

}  // namespace hostsim
