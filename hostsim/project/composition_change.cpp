// A project's composition changed after new: keys kept at their time in seconds, sizes and
// durations checked as new checks them, nothing changed on any refusal.
#include "project/composition_change.h"

#include <cmath>

#include "support/error.h"

namespace hostsim {

namespace {

// Keys moved to the new rate, in order; throws Error naming the stream when two meet.
void moveKeys(std::vector<Keyframe>& keys, const Timeline& from, FrameRate to, const std::string& what) {
    int previous = 0;  // the frame the key before this one had
    // Keys are rewritten in place, front to back. Rounding keeps their order, so two keys that
    // meet are neighbours and comparing with the one before is enough. From 30 to 10 fps, frames 2
    // and 3 both become 1 and are refused. A throw leaves the earlier keys already moved, so the
    // caller must work on a copy.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int old = keys[i].frame;
        keys[i].frame = frameAtRate(old, from, to);
        if (i > 0 && keys[i].frame == keys[i - 1].frame) {
            throw Error(what + ": its keys at frames " + std::to_string(previous) + " and " + std::to_string(old) +
                        " would both fall on frame " + std::to_string(keys[i].frame) + " at " + formatFrameRate(to) +
                        " fps, and one of them would be lost; nothing was changed");
        }
        // The list now holds new numbers, so the old one is kept here for the error text.
        previous = old;
    }
}

// controls serves only to name a stream in the error: keys whose id is not in it are moved all the
// same and reported as "control ID".
void moveEveryKey(Project& p, const Timeline& from, FrameRate to, const std::vector<Control>& controls) {
    for (Layer& layer : p.comp.layers) {
        moveKeys(layer.positionKeys, from, to, "the Position of layer \"" + displayName(layer) + "\"");
        for (EffectInstance& effect : layer.effects) {
            for (auto& [id, keys] : effect.keys) {
                std::string name = "control " + std::to_string(id);
                for (const Control& c : controls) {
                    if (c.id == id) name = c.path;
                }
                moveKeys(keys, from, to, name);
            }
        }
    }
}

bool sameTime(A_Time a, A_Time b) {
    // Cross-multiplied in 64 bits, so equal lengths match across time scales without rounding:
    // 150/30 and 120/24 both give 3600.
    return static_cast<long long>(a.value) * b.scale == static_cast<long long>(b.value) * a.scale;
}

std::vector<std::string> notesOn(const Project& p, const std::vector<Control>& controls) {
    std::vector<std::string> notes;
    const Timeline& t = p.comp.timeline;
    const int last = t.startFrame + t.durationFrames - 1;
    const EffectInstance& effect = effectInstance(p);
    for (const Control& c : controls) {
        const auto keys = effect.keys.find(c.id);
        // Looking at the last key alone relies on a non-empty list in frame order.
        if (keys != effect.keys.end() && keys->second.back().frame > last) {
            notes.push_back(c.path + " has keys after the composition's last frame " + std::to_string(last) +
                            "; they stay, and the value holds from its last key inside");
        }
    }
    return notes;
}

}  // namespace

int frameAtRate(int frame, const Timeline& from, FrameRate to) {
    // Seconds are counted from the start frame, which itself stays put. With start 10, frame 55 at
    // 30 fps is 1.5 s in, and at 24 fps becomes 10 + 36 = 46. The subtraction is done in 64 bits
    // so that it cannot overflow; a key before the start gives negative seconds.
    const double seconds = double(static_cast<long long>(frame) - from.startFrame) / framesPerSecond(from.rate);
    return from.startFrame + int(std::llround(seconds * framesPerSecond(to)));
}

std::vector<std::string> changeComposition(Project& project, const CompositionChange& change,
                                           const std::vector<Control>& controls) {
    // All edits go to this copy, so a throw from any step below leaves the caller's project as it
    // was.
    Project p = project;
    const Timeline before = p.comp.timeline;
    Timeline& t = p.comp.timeline;
    if (change.rate) t.rate = *change.rate;
    if (!change.duration.empty()) {
        // Read at the new rate, set just above: "2.5s" at 24 fps is 60 frames, while a plain "150"
        // stays 150 frames at any rate.
        t.durationFrames = parseDuration(change.duration, t.rate);
    } else if (change.rate) {
        // The same length in seconds, at least one frame.
        t.durationFrames = std::max(1, int(std::llround(before.durationFrames * framesPerSecond(t.rate) /
                                                        framesPerSecond(before.rate))));
    }
    // Checked once rate and duration are both final, before keys are moved by them.
    checkTimeline(t, "set");
    // t already has the new rate, so the old one has to come from before.
    if (change.rate) moveEveryKey(p, before, t.rate, controls);
    const A_Time oldLength = timelineDuration(before);
    for (Layer& layer : p.comp.layers) {
        // Compared with the length before the change, so a layer with a duration of its own keeps
        // it.
        if (sameTime(layer.duration, oldLength)) layer.duration = timelineDuration(t);
    }
    if (change.size) {
        p.comp.width = change.size->first;
        p.comp.height = change.size->second;
        effectLayer(p).width = change.size->first;
        effectLayer(p).height = change.size->second;
    }
    // Taken after the keys have moved, so the notes speak of new frame numbers, and before p is
    // moved from.
    std::vector<std::string> notes = notesOn(p, controls);
    project = std::move(p);
    return notes;
}

}  // namespace hostsim
