// The project file: JSON with a format version, values keyed by disk id, everything unknown kept.
// Every value is checked on the way in, and a save is checked the same way before it is written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <unordered_set>

#include "files/atomic_file.h"
#include "support/error.h"
#include "support/json_text.h"
#include "project/keyframe_file.h"
#include "project/project.h"
#include "project/file_forms.h"
#include "project/undo.h"

namespace hostsim {

namespace {

// Where a load names the keys it keeps, if it names them at all.
std::vector<std::string>* unknownKeysIn(LoadNotes* notes) { return notes ? &notes->unknownKeys : nullptr; }

using nlohmann::json;

// Far beyond any project (100,000 layers take some 30 MB); a file or device larger is no project.
constexpr std::size_t kMaxProjectBytes = std::size_t(1) << 30;
// Layer positions go to the module as signed 16.16 fixed point.
constexpr double kCoordinateLimit = 32767.0;

// Returns a reference into j, so j must outlive its use. Only absence is refused here: a key
// holding null is passed on, and the caller checks the type. The expected text goes into the
// message alone.
const json& field(const json& j, const char* key, const std::string& where, const char* expected) {
    if (!j.is_object() || !j.contains(key)) {
        throw Error(where + ": \"" + key + "\" is missing (expected " + expected + ")");
    }
    return j.at(key);
}

// Only an absent key takes the fallback. A key that is there with another type, null included, is
// an error, so a damaged name is not silently replaced by the default.
std::string textField(const json& j, const char* key, const std::string& where, const std::string& fallback) {
    if (!j.contains(key)) return fallback;
    if (!j.at(key).is_string()) throw Error(where + ": \"" + key + "\" is " + excerpt(j.at(key)) + " (expected a string)");
    return j.at(key).get<std::string>();
}

// Width and height have no fallback: a missing key fails in field() and a value outside 1 to 30000
// fails here. That bound also keeps the narrowing to int exact.
int sizeField(const json& j, const char* key, const std::string& where) {
    const json& v = field(j, key, where, "a whole number of pixels 1 to 30000");
    long long n;
    if (!integerIn(v, 1, 30000, &n)) {
        throw Error(where + ": \"" + key + "\" is " + excerpt(v) + " (expected a whole number of pixels 1 to 30000)");
    }
    return int(n);
}

// A float slider's range as the module's 32-bit floats hold it; a number beyond them would
// become infinity, which JSON cannot hold.
bool floatNumber(const json& v, PF_FpShort* out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    // The check is made on the double, before narrowing: 1e39 is finite as a double but above
    // FLT_MAX (about 3.4e38), so it is refused. On failure *out is left untouched.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) return false;
    *out = PF_FpShort(d);
    return true;
}

// The stream state of one control entry; entries of format 1 have none.
ControlState stateFromJson(const json& entry, const Control& c, const std::string& context) {
    ControlState st;
    if (entry.contains("hidden")) {
        if (!entry.at("hidden").is_boolean()) throw Error(context + ": \"hidden\" is not true or false");
        st.hidden = entry.at("hidden").get<bool>();
    }
    // A null expression counts as none, the same as a missing key. Any other value must be text,
    // and the control must be of a type that holds a value.
    if (entry.contains("expression") && !entry.at("expression").is_null()) {
        if (!entry.at("expression").is_string() || !holdsValue(c.type))
            throw Error(context + ": \"expression\" is not the text of an expression on a control with a value");
        st.expression = entry.at("expression").get<std::string>();
    }
    if (entry.contains("range")) {
        const json& r = entry.at("range");
        PF_FpShort n[4];
        bool ok = c.type == ControlType::Float && r.is_array() && r.size() == 4;
        // The loop stops at the first element that fails, and the test below looks at n only when
        // ok is still true, so elements never filled in are not read.
        for (std::size_t i = 0; ok && i < 4; ++i) ok = floatNumber(r[i], &n[i]);
        // Both pairs must be in order, though equal ends pass: [0, 100, 0, 50] is taken, [100, 0,
        // 0, 50] is not. The slider range is not required to lie inside the valid one.
        if (!ok || !(n[0] <= n[1]) || !(n[2] <= n[3]))
            throw Error(context + ": \"range\" " + excerpt(r) +
                        " is not [valid_min, valid_max, slider_min, slider_max] of a float slider, each within "
                        "32-bit floats");
        st.range = FloatRange{n[0], n[1], n[2], n[3]};
    }
    return st;
}

}  // namespace

// Replaces what the effect holds for this control with what the entry says. State and keys absent
// from the entry are removed, not left over from before, so an entry must describe the control in
// full. An entry that fails after the state was parsed leaves e partly changed. Unknown keys are
// not handled here: effectFromJson puts them in keptInControls.
void readControlEntry(const json& entry, const Control& c, EffectInstance& e, const std::string& context) {
    ControlState st = stateFromJson(entry, c, context);
    e.states.erase(c.id);
    e.keys.erase(c.id);
    // An entry in states exists only when something differs from the registered control, which is
    // what a missing entry means to readers of the map.
    if (st.hidden || st.expression || st.range) e.states[c.id] = st;
    // Checked before the return below, so that a control without a value is also refused when it
    // brings keys.
    if (entry.contains("keys") && animatable(c.type) == Animatable::No)
        throw Error(context + ": a " + typeName(c.type) + " cannot be animated, so it has no \"keys\"");
    if (!holdsValue(c.type)) return;
    if (!entry.contains("value")) throw Error(context + " has no \"value\"");
    // A value is checked against the ranges the control has in this project.
    const Control now = currentControl(c, e);
    e.values[c.id] = valueFromFile(now, entry.at("value"), context);
    if (entry.contains("keys")) {
        // Each key's value goes through the same reader as the plain value, with the same ranges;
        // only the place named in an error differs.
        e.keys[c.id] = keysFromJson(
            entry.at("keys"), c.type, [&](const json& v, const std::string& at) { return valueFromFile(now, v, at); },
            context);
    }
}

namespace {

// Reads one effect in two passes: the entries of the file first, then a default for each
// value-holding control that no entry named. The layer is needed for its width and height, from
// which the defaults are worked out, so its size must already be read.
EffectInstance effectFromJson(const json& j, const std::vector<Control>& controls, const Layer& layer,
                              LoadNotes* notes, const std::string& where) {
    if (!j.is_object()) throw Error(where + ": effect " + excerpt(j) + " is not an object");
    EffectInstance e;
    e.name = textField(j, "name", where, "Spanlet");
    e.matchName = textField(j, "match_name", where, "");
    e.kept = keptKeys(j, {"name", "match_name", "controls"}, where + " effect", unknownKeysIn(notes));
    const json& list = field(j, "controls", where, "an array of {\"id\", \"value\"}");
    if (!list.is_array()) throw Error(where + ": \"controls\" is not an array of {\"id\", \"value\"}");
    // Holds registered and unregistered ids alike, so a repeated id is refused even when the
    // module does not know it. Otherwise the later entry would quietly replace the earlier one.
    std::unordered_set<A_long> seen;
    for (const json& entry : list) {
        long long id = 0;
        // Negative ids are accepted; the 32-bit bounds are there so that the casts to A_long below
        // cannot change the number.
        if (!entry.is_object() || !entry.contains("id") || !integerIn(entry.at("id"), INT32_MIN, INT32_MAX, &id)) {
            throw Error(where + ": control entry " + excerpt(entry) + " has no integer \"id\" that fits 32 bits");
        }
        if (!seen.insert(A_long(id)).second) throw Error(where + ": control id " + std::to_string(id) + " appears twice");
        const Control* c = findControlById(controls, A_long(id));
        if (!c) {
            // The entry is kept whole, id included, because effectToJson writes it back exactly as
            // it stands here. Nothing inside it is checked beyond its id.
            e.unknownControls.push_back(entry);
            if (notes) notes->unknownIds.push_back(A_long(id));
            continue;
        }
        std::string context = where + ": control id " + std::to_string(id) + " (" + c->path + ")";
        json kept = keptKeys(entry, {"id", "path", "value", "hidden", "expression", "range", "keys"}, context,
                             unknownKeysIn(notes));
        // empty() is true for null as well as for an empty object, so controls with nothing
        // unknown get no entry in the map.
        if (!kept.empty()) e.keptInControls[c->id] = std::move(kept);
        readControlEntry(entry, *c, e, context);
    }
    // Only a control whose whole entry is missing gets here without a value: an entry that is
    // present but lacks "value" has already failed in readControlEntry. Controls that hold no
    // value are skipped and not reported as missing.
    for (const Control& c : controls) {
        if (!holdsValue(c.type) || e.values.count(c.id)) continue;
        e.values[c.id] = defaultValue(c, layer.width, layer.height);
        if (notes) notes->missingIds.push_back(c.id);
    }
    return e;
}

// The whole file; a directory or an unreadable file is named as such.
std::string readProjectText(const std::string& path) {
    // Closes the descriptor on every way out of the function, the throws in the read loop
    // included.
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) close(fd);
        }
    } file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) throw Error("cannot read project '" + path + "': " + std::strerror(errno));
    struct stat st {};
    fstat(file.fd, &st);
    // Opening a directory for reading succeeds on POSIX systems and only the read fails, so it is
    // recognized here to give a clearer message than the read error would.
    if (S_ISDIR(st.st_mode)) throw Error("project '" + path + "' is a directory, not a file");
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        // One read may return fewer bytes than asked for, so only 0 means the end. A read
        // interrupted by a signal is tried again and has added nothing to text.
        ssize_t n = read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error("cannot read project '" + path + "': " + std::strerror(errno));
        if (n == 0) return text;
        text.append(buffer, std::size_t(n));
        // Tested after each block instead of trusting a reported file size, so an endless device
        // is stopped too. At most one 64 KiB buffer beyond the limit is held in memory; a file of
        // exactly 1 GiB still passes.
        if (text.size() > kMaxProjectBytes) throw Error("project '" + path + "' is larger than 1 GiB, which no project is");
    }
}

json timeToJson(const A_Time& t) { return json::array({t.value, t.scale}); }

// Both numbers must be at least 1, which lets timelineFromJson divide by the scale without a test
// for zero. The fallback is returned as given.
A_Time timeField(const json& j, const char* key, const std::string& where, A_Time fallback) {
    if (!j.contains(key)) return fallback;
    const json& t = j.at(key);
    long long value, scale;
    if (!t.is_array() || t.size() != 2 || !integerIn(t[0], 1, INT32_MAX, &value) || !integerIn(t[1], 1, INT32_MAX, &scale))
        throw Error(where + ": \"" + key + "\" is " + excerpt(t) +
                    " (expected [value, scale], both whole, positive and 32-bit)");
    return A_Time{A_long(value), A_u_long(scale)};
}

// Format 3 keeps the rate, the frames and the start frame; older files had a duration in
// seconds only, which becomes frames at the default rate.
Timeline timelineFromJson(const json& comp, long long format, const std::string& where) {
    Timeline t;
    if (format < 3) {
        // t still has its default rate here, so the fallback and the conversion below use the same
        // frames per second.
        const A_Time d = timeField(comp, "duration", where, timelineDuration(t));
        // Seconds times rate, rounded to the nearest frame: [300, 30] is 10 s, at 30 fps 300
        // frames. [1, 100] gives 0.3, which rounds to 0 and is raised to 1, as a composition has
        // at least one frame. The upper limit is applied while the number is still a long long,
        // since a large value with scale 1 would not fit an int.
        t.durationFrames = int(std::min<long long>(
            kMaxDurationFrames, std::max<long long>(1, std::llround(double(d.value) / d.scale * t.rate.num / t.rate.den))));
        checkTimeline(t, where);
        return t;
    }
    // An absent key gives the fallback, so a format 3 file without these keys gets the defaults of
    // Timeline. The limits are used both for the check and for the text of the error.
    auto whole = [&](const char* key, long long low, long long high, long long fallback) {
        if (!comp.contains(key)) return fallback;
        long long n;
        if (!integerIn(comp.at(key), low, high, &n))
            throw Error(where + ": \"" + key + "\" is " + excerpt(comp.at(key)) + " (expected a whole number " +
                        std::to_string(low) + " to " + std::to_string(high) + ")");
        return n;
    };
    if (comp.contains("frame_rate")) {
        const json& r = comp.at("frame_rate");
        long long num, den;
        if (!r.is_array() || r.size() != 2 || !integerIn(r[0], 1, INT32_MAX, &num) || !integerIn(r[1], 1, INT32_MAX, &den))
            throw Error(where + ": \"frame_rate\" is " + excerpt(r) + " (expected [numerator, denominator], e.g. [30000, 1001])");
        t.rate = FrameRate{A_long(num), A_long(den)};
    }
    t.durationFrames = int(whole("duration_frames", 1, kMaxDurationFrames, t.durationFrames));
    t.startFrame = int(whole("start_frame", 0, kMaxStartFrame, t.startFrame));
    // Called once the rate, length and start frame are all set, so that they are checked as a
    // whole and not only one by one.
    checkTimeline(t, where);
    return t;
}

Layer layerFromJson(const json& j, int ordinal, const std::vector<Control>& controls, LoadNotes* notes,
                    const std::string& at) {
    if (!j.is_object()) throw Error(at + ": " + excerpt(j) + " is not a layer object");
    Layer layer;
    layer.id = ordinal;  // format 1 files carry no ids: they number the layers in order
    // Uniqueness is not checked here but in projectFromJson, which sees all layers. A layer
    // without an id takes its place in the list even beside layers that have one: if the first
    // layer has id 2 and the second has none, both are 2 and the file is refused.
    if (j.contains("id")) {
        long long id;
        if (!integerIn(j.at("id"), 1, INT32_MAX, &id))
            throw Error(at + ": \"id\" is " + excerpt(j.at("id")) + " (expected a whole number 1 to 2147483647)");
        layer.id = int(id);
    }
    const std::string kind = textField(j, "kind", at, "solid");
    if (kind != "solid" && kind != "null") throw Error(at + ": \"kind\" is " + excerpt(kind) + " (expected solid or null)");
    layer.kind = kind == "null" ? LayerKind::Null : LayerKind::Solid;
    layer.name = textField(j, "name", at, "");
    layer.sourceName = textField(j, "source_name", at, "Solid 1");
    layer.width = sizeField(j, "width", at);
    layer.height = sizeField(j, "height", at);
    if (j.contains("position")) {
        const json& p = j.at("position");
        // The limit is written as a negated <= so that a NaN, for which each comparison is false,
        // is refused along with numbers that are too large.
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number() ||
            !(std::fabs(p[0].get<double>()) <= kCoordinateLimit) || !(std::fabs(p[1].get<double>()) <= kCoordinateLimit))
            throw Error(at + ": \"position\" is " + excerpt(p) + " (expected [x, y] within -32767 to 32767)");
        layer.position = A_FloatPoint{p[0].get<double>(), p[1].get<double>()};
    }
    if (j.contains("position_expression") && !j.at("position_expression").is_null()) {
        if (!j.at("position_expression").is_string()) throw Error(at + ": \"position_expression\" is not text");
        layer.positionExpression = j.at("position_expression").get<std::string>();
    }
    if (j.contains("position_keys")) {
        // Position keys are read as those of a point control, with the coordinates in v.point.
        // They have the same limits as the plain position, since either can become the layer's
        // position at a frame.
        layer.positionKeys = keysFromJson(
            j.at("position_keys"), ControlType::Point,
            [](const json& p, const std::string& where) {
                if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number() ||
                    !(std::fabs(p[0].get<double>()) <= kCoordinateLimit) ||
                    !(std::fabs(p[1].get<double>()) <= kCoordinateLimit))
                    throw Error(where + ": position " + excerpt(p) + " is not [x, y] within -32767 to 32767");
                ControlValue v;
                v.point = A_FloatPoint{p[0].get<double>(), p[1].get<double>()};
                return v;
            },
            at + " position");
    }
    layer.duration = timeField(j, "duration", at, layer.duration);
    // This list has to name each key the function reads. One left out would be kept as unknown and
    // reported to the user although it had been used.
    layer.kept = keptKeys(j,
                          {"id", "kind", "name", "source_name", "width", "height", "position", "position_expression",
                           "position_keys", "duration", "effects"},
                          at, unknownKeysIn(notes));
    // Effects come last because effectFromJson needs the layer's width and height for point
    // defaults. Without "effects" the layer simply carries none; how many layers may carry one is
    // settled in projectFromJson.
    if (j.contains("effects")) {
        const json& effects = j.at("effects");
        if (!effects.is_array()) throw Error(at + ": \"effects\" is not an array");
        for (const json& e : effects) layer.effects.push_back(effectFromJson(e, controls, layer, notes, at));
    }
    return layer;
}

// Starts with id and path and adds only what the control has: no value for a type without one, no
// keys when it is not animated, no state that equals the registered one. effectToJson relies on
// this to tell an empty entry by its size, and controlForm uses the same entry for the undo steps.
json controlEntry(const Control& c, const EffectInstance& e) {
    json entry = {{"id", c.id}, {"path", c.path}};
    auto it = e.values.find(c.id);
    if (holdsValue(c.type) && it != e.values.end()) entry["value"] = valueToFile(c, it->second);
    if (const auto* keys = controlKeys(c, e)) {
        entry["keys"] = keysToJson(*keys, [&](const ControlValue& v) { return valueToFile(c, v); });
    }
    auto st = e.states.find(c.id);
    if (st == e.states.end()) return entry;
    if (st->second.hidden) entry["hidden"] = true;
    if (st->second.expression) entry["expression"] = *st->second.expression;
    if (const auto& r = st->second.range) entry["range"] = json::array({r->validMin, r->validMax, r->sliderMin, r->sliderMax});
    return entry;
}

json effectToJson(const EffectInstance& e, const std::vector<Control>& controls) {
    json list = json::array();
    for (const Control& c : controls) {
        json entry = controlEntry(c, e);
        auto kept = e.keptInControls.find(c.id);
        // The kept keys are added before the size is tested, so a control with nothing of its own
        // but unknown data is still written.
        if (kept != e.keptInControls.end()) putKept(entry, kept->second);
        if (entry.size() > 2) list.push_back(std::move(entry));  // more than id and path
    }
    // Unknown entries follow all registered ones. findKept counts from the end of the list to tell
    // the two kinds apart, so this order must stay.
    for (const json& kept : e.unknownControls) list.push_back(kept);
    json effect = json::object();
    effect["name"] = e.name;
    effect["match_name"] = e.matchName;
    effect["controls"] = std::move(list);
    putKept(effect, e.kept);
    return effect;
}

// The expression and the keys of the position are written only when present, while the plain
// position is always written, also for an animated layer, so it survives the removal of the keys.
json layerToJson(const Layer& layer, const std::vector<Control>& controls) {
    json l = json::object();
    l["id"] = layer.id;
    l["kind"] = kindName(layer.kind);
    l["name"] = layer.name;
    l["source_name"] = layer.sourceName;
    l["width"] = layer.width;
    l["height"] = layer.height;
    l["position"] = json::array({layer.position.x, layer.position.y});
    l["duration"] = timeToJson(layer.duration);
    json effects = json::array();
    for (const EffectInstance& e : layer.effects) effects.push_back(effectToJson(e, controls));
    l["effects"] = std::move(effects);
    if (layer.positionExpression) l["position_expression"] = *layer.positionExpression;
    if (!layer.positionKeys.empty()) {
        l["position_keys"] = keysToJson(layer.positionKeys, [](const ControlValue& v) {
            return json::array({v.point.x, v.point.y});
        });
    }
    putKept(l, layer.kept);
    return l;
}

// Every kept value in the finished tree, found where putKept placed it, so the text can write
// them compact: pretty-printing them again on each save multiplies deep or long data.
void findKept(const json& j, const Project& p, std::unordered_set<const json*>& compact) {
    // Marks the address of each kept value inside the finished tree, not of the copy in the
    // project, because the writer walks the tree. at() throws if a kept key is not there, so
    // putKept must have run on the same object first.
    auto mark = [&](const json& object, const json& kept) {
        if (!kept.is_object()) return;
        for (auto it = kept.begin(); it != kept.end(); ++it) compact.insert(&object.at(it.key()));
    };
    mark(j, p.kept);
    const json& comp = j.at("composition");
    mark(comp, p.comp.kept);
    const json& layers = comp.at("layers");
    // Layers and effects are matched by index, which holds because layerToJson and projectToJson
    // write them in the order of their vectors.
    for (std::size_t i = 0; i < p.comp.layers.size(); ++i) {
        const Layer& layer = p.comp.layers[i];
        mark(layers[i], layer.kept);
        for (std::size_t k = 0; k < layer.effects.size(); ++k) {
            const EffectInstance& e = layer.effects[k];
            const json& effect = layers[i].at("effects")[k];
            mark(effect, e.kept);
            // The registered controls' entries first, then the unknown ones as they came.
            const json& list = effect.at("controls");
            // With 12 entries in the list and 3 unknown controls, the first 9 belong to registered
            // controls. Those are looked up by id and not by index, since controls with nothing to
            // write were left out of the list.
            const std::size_t known = list.size() - e.unknownControls.size();
            for (std::size_t n = 0; n < known; ++n) {
                auto kept = e.keptInControls.find(list[n].at("id").get<A_long>());
                if (kept != e.keptInControls.end()) mark(list[n], kept->second);
            }
            // An unknown entry is kept as a whole, so the entry itself is marked, not its single
            // keys.
            for (std::size_t n = known; n < list.size(); ++n) compact.insert(&list[n]);
        }
    }
    for (auto [key, steps] : {std::pair<const char*, const std::vector<UndoGroup>*>{"undo", &p.undo}, {"redo", &p.redo}}) {
        // "redo" is missing from the tree when there is nothing to redo. For the steps that are
        // there, the indexing below needs undoToJson to write one element per group and one per
        // change, in order.
        if (!j.contains(key)) continue;
        const json& list = j.at(key);
        for (std::size_t i = 0; i < steps->size(); ++i) {
            mark(list[i], (*steps)[i].kept);
            const json& changes = list[i].at("changes");
            for (std::size_t n = 0; n < (*steps)[i].changes.size(); ++n) mark(changes[n], (*steps)[i].changes[n].kept);
        }
    }
}

std::string projectText(const Project& p, const std::vector<Control>& controls) {
    // The set built below holds addresses of nodes in j, so j must stay unmoved and unchanged
    // until prettyJson has returned.
    const json j = projectToJson(p, controls);
    std::unordered_set<const json*> compact;
    findKept(j, p, compact);
    return prettyJson(j, compact) + "\n";
}

// A command never writes a file this host would refuse to open: the text is read back as a
// load reads it before anything is written.
std::string checkedProjectText(const std::string& path, const Project& p, const std::vector<Control>& controls) {
    const std::string text = projectText(p, controls);
    try {
        // The result is thrown away; only whether it can be read matters, and no notes are
        // collected. A change that left two layers with the same id, for example, stops here and
        // not at the next load.
        projectFromJson(parseJsonText(text, "the new project"), controls, nullptr, "the new project");
    } catch (const Error& e) {
        throw Error("nothing was written to '" + path + "': the change would leave a project this host cannot open (" +
                    e.what() + ")");
    }
    return text;
}

}  // namespace

// The id and path are dropped because the undo change names its control in its target. What is
// left is what readControlEntry takes back. Unknown keys from keptInControls are not part of the
// form.
json controlForm(const Control& c, const EffectInstance& e) {
    json form = controlEntry(c, e);
    form.erase("id");
    form.erase("path");
    return form;
}

json layerForm(const Layer& layer, const std::vector<Control>& controls) {
    // Works on a copy so that the effects can be cleared before writing. layerToJson still writes
    // an empty "effects" array, which is erased too, as layerFromForm refuses a form that has one.
    Layer bare = layer;
    bare.effects.clear();
    json form = layerToJson(bare, controls);
    form.erase("effects");
    return form;
}

Layer layerFromForm(const json& form, const std::vector<Control>& controls, const std::string& at) {
    if (!form.is_object() || form.contains("effects")) throw Error(at + ": " + excerpt(form) + " is not a layer without effects");
    // The ordinal 1 matters only for a form without an id; layerForm always writes one. The
    // unknown keys of the layer come back in its kept data, without being reported.
    return layerFromJson(form, 1, controls, nullptr, at);
}

// Reads from the outside in: the format first, then the composition and its layers, and the undo
// and redo steps last. The first problem throws, so a caller gets a complete project or none,
// though notes may already hold entries by then.
Project projectFromJson(const json& j, const std::vector<Control>& controls, LoadNotes* notes,
                        const std::string& where) {
    if (!j.is_object()) throw Error(where + ": not a project (expected a JSON object)");
    const json& format = field(j, "format", where, "the format number");
    long long version;
    if (!integerIn(format, 1, INT32_MAX, &version)) {
        throw Error(where + ": \"format\" is " + excerpt(format) + " (expected the format number " +
                    std::to_string(kProjectFormat) + ")");
    }
    // Tested before any other field is read, so a newer file is reported as newer and not as
    // having some field wrong that its format may have changed.
    if (version > kProjectFormat) {
        throw Error(where + ": format " + std::to_string(version) + " is newer than this host reads (" +
                    std::to_string(kProjectFormat) + "); use a newer spanlet-host");
    }
    const json& comp = field(j, "composition", where, "an object");
    if (!comp.is_object()) throw Error(where + ": \"composition\" is " + excerpt(comp) + " (expected an object)");
    Project p;
    p.kept = keptKeys(j, {"format", "composition", "undo", "redo"}, "top level", unknownKeysIn(notes));
    // Format 3 replaced the duration by frames; an older file's is read, a newer file's kept.
    p.comp.kept = keptKeys(comp,
                           version < 3 ? std::initializer_list<const char*>{"name", "width", "height", "duration", "layers"}
                                       : std::initializer_list<const char*>{"name", "width", "height", "frame_rate",
                                                                            "duration_frames", "start_frame", "layers"},
                           "composition", unknownKeysIn(notes));
    p.comp.name = textField(comp, "name", where, "Comp 1");
    p.comp.width = sizeField(comp, "width", where + " composition");
    p.comp.height = sizeField(comp, "height", where + " composition");
    p.comp.timeline = timelineFromJson(comp, version, where + " composition");
    const json& layers = field(comp, "layers", where, "an array holding the effect's layer");
    if (!layers.is_array() || layers.empty()) throw Error(where + ": \"layers\" must hold the effect's layer");
    std::unordered_set<int> ids;
    int carriers = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        std::string at = where + " layer " + std::to_string(i + 1);
        Layer layer = layerFromJson(layers[i], int(i) + 1, controls, notes, at);
        if (!ids.insert(layer.id).second) throw Error(at + ": layer id " + std::to_string(layer.id) + " appears twice");
        // An empty "effects" array counts as carrying nothing, so such a layer is an ordinary one.
        if (!layer.effects.empty()) {
            ++carriers;
            if (layer.effects.size() != 1) {
                throw Error(at + ": a layer carries one effect here, this one carries " +
                            std::to_string(layer.effects.size()));
            }
        }
        p.comp.layers.push_back(std::move(layer));
    }
    if (carriers != 1) {
        throw Error(where + ": exactly one layer must carry the effect, " + std::to_string(carriers) + " do");
    }
    // The steps are read against p, so its composition must be complete by now, ids and the
    // effect's layer included.
    if (j.contains("undo")) p.undo = undoFromJson(j.at("undo"), p, controls, where, unknownKeysIn(notes));
    if (j.contains("redo")) p.redo = undoFromJson(j.at("redo"), p, controls, where, unknownKeysIn(notes), "redo");
    return p;
}

// The current format number is written whatever the file had, so a format 1 or 2 project becomes
// format 3 at its first save, its duration in seconds replaced by frames.
json projectToJson(const Project& p, const std::vector<Control>& controls) {
    json layers = json::array();
    for (const Layer& layer : p.comp.layers) layers.push_back(layerToJson(layer, controls));
    json comp = json::object();
    comp["name"] = p.comp.name;
    comp["width"] = p.comp.width;
    comp["height"] = p.comp.height;
    comp["frame_rate"] = json::array({p.comp.timeline.rate.num, p.comp.timeline.rate.den});
    comp["duration_frames"] = p.comp.timeline.durationFrames;
    comp["start_frame"] = p.comp.timeline.startFrame;
    comp["layers"] = std::move(layers);
    putKept(comp, p.comp.kept);
    json j = json::object();
    j["format"] = kProjectFormat;
    j["composition"] = std::move(comp);
    j["undo"] = undoToJson(p.undo, controls);
    // Written only when there is something to redo, so a project never undone keeps its form.
    if (!p.redo.empty()) j["redo"] = undoToJson(p.redo, controls);
    putKept(j, p.kept);
    return j;
}

Project loadProject(const std::string& path, const std::vector<Control>& controls, LoadNotes* notes) {
    const std::string where = "project '" + path + "'";
    return projectFromJson(parseJsonText(readProjectText(path), where), controls, notes, where);
}

void saveProject(const std::string& path, const Project& p, const std::vector<Control>& controls) {
    // The text is built and checked before writeTextFileSafely is entered, so a refused project
    // does not touch the file.
    writeTextFileSafely(path, checkedProjectText(path, p, controls));
}

bool saveNewProject(const std::string& path, const Project& p, const std::vector<Control>& controls) {
    // Done before the file is created: a project that fails the check leaves no empty file behind
    // at path.
    const std::string text = checkedProjectText(path, p, controls);
    return createFileExclusively(path, [&](std::FILE* f) { std::fwrite(text.data(), 1, text.size(), f); });
}

// Gives one line for each kind of note that has entries, so a file without surprises gives an
// empty vector. All three are information only: nothing they report stopped the load.
std::vector<std::string> describeLoadNotes(const LoadNotes& notes, const std::string& file) {
    auto list = [](const auto& items) {
        std::string text;
        for (const auto& item : items) {
            if (!text.empty()) text += ", ";
            // The choice has to be made at compile time: the lambda serves both lists, and
            // std::to_string does not accept a string, so a plain if would not compile.
            if constexpr (std::is_same_v<std::decay_t<decltype(item)>, std::string>) {
                text += item;
            } else {
                text += std::to_string(item);
            }
        }
        return text;
    };
    std::vector<std::string> lines;
    if (!notes.unknownIds.empty()) {
        lines.push_back("'" + file + "' holds control ids the module does not register (" + list(notes.unknownIds) +
                        "); they are kept as they are");
    }
    if (!notes.unknownKeys.empty()) {
        lines.push_back("'" + file + "' holds keys this host does not know (" + list(notes.unknownKeys) +
                        "); they are kept as they are");
    }
    if (!notes.missingIds.empty()) {
        lines.push_back("'" + file + "' has no value for control ids " + list(notes.missingIds) +
                        "; they take their defaults");
    }
    return lines;
}

}  // namespace hostsim
