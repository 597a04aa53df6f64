// Keyframes to and from JSON: frame, value, the interpolation of each side and its ease.
#include "project/keyframe_file.h"

#include <cmath>
#include <cstdint>

#include "support/error.h"

namespace hostsim {

namespace {

using nlohmann::json;

// A missing key means Linear. Names are matched against interpolationName, so the reader takes the
// very strings keysToJson writes; "ease", which makeKey accepts, is refused here.
Interpolation interpolationFrom(const json& j, const char* key, const std::string& at) {
    if (!j.contains(key)) return Interpolation::Linear;
    const json& v = j.at(key);
    for (Interpolation i : {Interpolation::Linear, Interpolation::Hold, Interpolation::Bezier}) {
        // The is_string test has to come first: get on a number would throw the JSON library's own
        // type error instead of the Error below with its context.
        if (v.is_string() && v.get<std::string>() == interpolationName(i)) return i;
    }
    throw Error(at + ": \"" + key + "\" is " + v.dump() + " (expected \"linear\", \"hold\" or \"bezier\")");
}

// Checks only the shape, two numbers in an array; their ranges are left to checkKeys. A missing
// ease becomes Easy Ease, which passes that check, so linear and hold sides can go without one.
Ease easeFrom(const json& j, const char* key, const std::string& at) {
    if (!j.contains(key)) return kEasyEase;
    const json& v = j.at(key);
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw Error(at + ": \"" + key + "\" is " + v.dump() + " (expected [speed, influence])");
    return Ease{v[0].get<double>(), v[1].get<double>()};
}

}  // namespace

json keysToJson(const std::vector<Keyframe>& keys, const std::function<json(const ControlValue&)>& value) {
    json list = json::array();
    for (const Keyframe& k : keys) {
        json entry = {{"frame", k.frame}, {"value", value(k.value)}, {"in", interpolationName(k.in)},
                      {"out", interpolationName(k.out)}};
        if (k.in == Interpolation::Bezier) entry["ease_in"] = json::array({k.easeIn.speed, k.easeIn.influence});
        if (k.out == Interpolation::Bezier) entry["ease_out"] = json::array({k.easeOut.speed, k.easeOut.influence});
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<Keyframe> keysFromJson(const json& j, ControlType type,
                                   const std::function<ControlValue(const json&, const std::string&)>& value,
                                   const std::string& context) {
    // An empty array is refused because valueAt reads the first and last key without looking.
    if (!j.is_array() || j.empty()) throw Error(context + ": \"keys\" is not a non-empty array of keys");
    std::vector<Keyframe> keys;
    for (const json& entry : j) {
        // The tests rely on short-circuiting, each making the next one legal. The upper bound,
        // 1073741823, lets the frame fit the int read below; 12.0 is refused as not an integer.
        if (!entry.is_object() || !entry.contains("frame") || !entry.at("frame").is_number_integer() ||
            entry.at("frame").get<long long>() < 0 || entry.at("frame").get<long long>() > INT32_MAX / 2)
            throw Error(context + ": key " + entry.dump() + " has no whole \"frame\" from 0");
        Keyframe k;
        k.frame = entry.at("frame").get<int>();
        const std::string at = context + ": key at frame " + std::to_string(k.frame);
        if (!entry.contains("value")) throw Error(at + " has no \"value\"");
        k.value = value(entry.at("value"), at);
        k.in = interpolationFrom(entry, "in", at);
        k.out = interpolationFrom(entry, "out", at);
        k.easeIn = easeFrom(entry, "ease_in", at);
        k.easeOut = easeFrom(entry, "ease_out", at);
        keys.push_back(k);
    }
    // Runs once all keys are read, since it sorts them and finds two at one frame. A popup key
    // without "in" and "out" fails here, having defaulted to Linear.
    checkKeys(keys, type, context);
    return keys;
}

}  // namespace hostsim
