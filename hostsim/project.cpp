// The project file: JSON with a format version, values keyed by disk id, unknown ids kept.
#include "project.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

#include "atomic_file.h"
#include "error.h"
#include "undo.h"

namespace hostsim {

namespace {

using nlohmann::json;

// Tests the shape before calling at(), so an absent key ends as an Error that names the place in
// the file and what belongs there, not as a bare JSON exception. The reference points into j and
// lives no longer than j does.
const json& field(const json& j, const char* key, const std::string& where, const char* expected) {
    if (!j.is_object() || !j.contains(key)) {
        throw Error(where + ": \"" + key + "\" is missing (expected " + expected + ")");
    }
    return j.at(key);
}

// Only an absent key yields the fallback; a key that is present with null or a number throws. If j
// is not an object, contains() is false and the fallback comes back too, so effectFromJson relies
// on its later field() call for "controls" to refuse such an entry.
std::string textField(const json& j, const char* key, const std::string& where, const std::string& fallback) {
    if (!j.contains(key)) return fallback;
    if (!j.at(key).is_string()) throw Error(where + ": \"" + key + "\" is " + j.at(key).dump() + " (expected a string)");
    return j.at(key).get<std::string>();
}

// The range is tested as long long before the value is narrowed to int, so a huge number is
// refused and not wrapped into range. 1920.0 is refused as well, because JSON stores it as a
// floating-point number.
int sizeField(const json& j, const char* key, const std::string& where) {
    const json& v = field(j, key, where, "a whole number of pixels 1 to 30000");
    if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 30000) {
        throw Error(where + ": \"" + key + "\" is " + v.dump() + " (expected a whole number of pixels 1 to 30000)");
    }
    return v.get<int>();
}

// The stream state of one control entry; entries of format 1 have none.
ControlState stateFromJson(const json& entry, const Control& c, const std::string& context) {
    ControlState st;
    if (entry.contains("hidden")) {
        if (!entry.at("hidden").is_boolean()) throw Error(context + ": \"hidden\" is not true or false");
        st.hidden = entry.at("hidden").get<bool>();
    }
    // A null expression counts as no expression. A text is accepted only on a control that holds a
    // value, since on others there is nothing for it to drive.
    if (entry.contains("expression") && !entry.at("expression").is_null()) {
        if (!entry.at("expression").is_string() || !holdsValue(c.type))
            throw Error(context + ": \"expression\" is not the text of an expression on a control with a value");
        st.expression = entry.at("expression").get<std::string>();
    }
    if (entry.contains("range")) {
        const json& r = entry.at("range");
        // Anything that is not a number becomes NAN, which makes each comparison below false. That
        // is why the tests read !(a <= b): written as a > b, they would let a NAN through.
        auto number = [&](int i) { return r[i].is_number() ? r[i].get<double>() : NAN; };
        // The order matters: r[i] may be read only once r is known to be an array of four. Equal
        // bounds pass, so [0, 0, 0, 0] is a legal range, while [10, 0, 0, 5] fails on its first
        // pair.
        if (c.type != ControlType::Float || !r.is_array() || r.size() != 4 || !(number(0) <= number(1)) ||
            !(number(2) <= number(3)))
            throw Error(context + ": \"range\" " + r.dump() +
                        " is not [valid_min, valid_max, slider_min, slider_max] of a float slider");
        st.range = FloatRange{PF_FpShort(number(0)), PF_FpShort(number(1)), PF_FpShort(number(2)), PF_FpShort(number(3))};
    }
    return st;
}

// Works in two passes: first the file's entries are placed by id, then each value control the file
// did not mention gets its default. The layer must already have its width and height, because the
// defaults are computed from them. notes may be null.
EffectInstance effectFromJson(const json& j, const std::vector<Control>& controls, const Layer& layer,
                              LoadNotes* notes, const std::string& where) {
    EffectInstance e;
    e.name = textField(j, "name", where, "Spanlet");
    e.matchName = textField(j, "match_name", where, "");
    const json& list = field(j, "controls", where, "an array of {\"id\", \"value\"}");
    if (!list.is_array()) throw Error(where + ": \"controls\" is not an array of {\"id\", \"value\"}");
    std::set<A_long> seen;
    for (const json& entry : list) {
        if (!entry.is_object() || !entry.contains("id") || !entry.at("id").is_number_integer()) {
            throw Error(where + ": control entry " + entry.dump() + " has no integer \"id\"");
        }
        A_long id = entry.at("id").get<A_long>();
        // Runs before the lookup, so a repeated id is refused even when no control is registered
        // for it.
        if (!seen.insert(id).second) throw Error(where + ": control id " + std::to_string(id) + " appears twice");
        const Control* c = findControlById(controls, id);
        if (!c) {
            // The whole entry is kept, not just its id, so that projectToJson can write it back
            // unchanged after the known controls.
            e.unknownControls.push_back(entry);
            if (notes) notes->unknownIds.push_back(id);
            continue;
        }
        std::string context = where + ": control id " + std::to_string(id) + " (" + c->path + ")";
        ControlState st = stateFromJson(entry, *c, context);
        // Must come before the value is read: currentControl takes the range from e.states. With a
        // registered range of 0 to 100 and a stored one of 0 to 500, a value of 300 is judged
        // against 0 to 500. A state with nothing set is not stored, so a missing key in states
        // means the control is as registered.
        if (st.hidden || st.expression || st.range) e.states[id] = st;
        if (!holdsValue(c->type)) continue;
        // An entry that is there but lacks its value is an error, whereas a control with no entry
        // at all takes its default below.
        if (!entry.contains("value")) throw Error(context + " has no \"value\"");
        // A value is checked against the ranges the control has in this project.
        e.values[id] = valueFromFile(currentControl(*c, e), entry.at("value"), context);
    }
    for (const Control& c : controls) {
        if (!holdsValue(c.type) || e.values.count(c.id)) continue;
        e.values[c.id] = defaultValue(c, layer.width, layer.height);
        if (notes) notes->missingIds.push_back(c.id);
    }
    return e;
}

// Far beyond any project (100,000 layers take some 30 MB); a file or device larger is no project.
constexpr std::size_t kMaxProjectBytes = std::size_t(1) << 30;

// The whole file; a folder or an unreadable file is named as such.
std::string readProjectText(const std::string& path) {
    // O_NOCTTY keeps a terminal given as the path from becoming the controlling terminal, and
    // O_CLOEXEC keeps the descriptor from programs started meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw Error("cannot read project '" + path + "': " + std::strerror(errno));
    struct stat st {};
    fstat(fd, &st);
    // Opening a directory read-only succeeds on POSIX systems, so it has to be recognised here to
    // get a clear message.
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        throw Error("project '" + path + "' is a directory, not a file");
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal can interrupt read() before any data arrives; that is no failure, so the read
        // is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close() may change errno, so the reason is saved first.
            int error = errno;
            close(fd);
            throw Error("cannot read project '" + path + "': " + std::strerror(error));
        }
        if (n == 0) break;
        text.append(buffer, std::size_t(n));
        // Tested after each block and not from the file's size, because a device or pipe reports
        // no useful size and may never end. The text therefore exceeds the limit by at most one 64
        // KiB buffer before the read stops.
        if (text.size() > kMaxProjectBytes) {
            close(fd);
            throw Error("project '" + path + "' is larger than 1 GiB, which no project is");
        }
    }
    close(fd);
    return text;
}

// Stored as a pair of whole numbers, so a time such as 150150/30000 comes back exactly, with no
// rounding to decimal seconds.
json timeToJson(const A_Time& t) { return json::array({t.value, t.scale}); }

// Both numbers are checked as long long against INT32_MAX before narrowing. Zero is refused for
// either, so a scale read from a file can be divided by. An absent key leaves the caller's
// fallback in place.
A_Time timeField(const json& j, const char* key, const std::string& where, A_Time fallback) {
    if (!j.contains(key)) return fallback;
    const json& t = j.at(key);
    if (!t.is_array() || t.size() != 2 || !t[0].is_number_integer() || !t[1].is_number_integer() ||
        t[0].get<long long>() < 1 || t[0].get<long long>() > INT32_MAX || t[1].get<long long>() < 1 ||
        t[1].get<long long>() > INT32_MAX)
        throw Error(where + ": \"" + key + "\" is " + t.dump() + " (expected [value, scale], both whole and positive)");
    return A_Time{t[0].get<A_long>(), t[1].get<A_u_long>()};
}

// Reads one layer and its effects. The ordinal counts from 1 and serves as the id when the file
// gives none; whether ids are unique can only be seen across layers, so projectFromJson checks
// that.
Layer layerFromJson(const json& j, int ordinal, const std::vector<Control>& controls, LoadNotes* notes,
                    const std::string& at) {
    Layer layer;
    layer.id = ordinal;  // format 1 files carry no ids: they number the layers in order
    if (j.contains("id")) {
        if (!j.at("id").is_number_integer() || j.at("id").get<long long>() < 1 || j.at("id").get<long long>() > INT32_MAX)
            throw Error(at + ": \"id\" is " + j.at("id").dump() + " (expected a whole number from 1)");
        layer.id = j.at("id").get<int>();
    }
    const std::string kind = textField(j, "kind", at, "solid");
    if (kind != "solid" && kind != "null") throw Error(at + ": \"kind\" is \"" + kind + "\" (expected solid or null)");
    layer.kind = kind == "null" ? LayerKind::Null : LayerKind::Solid;
    layer.name = textField(j, "name", at, "");
    layer.sourceName = textField(j, "source_name", at, "Solid 1");
    // The size has to be read before the effects: effectFromJson passes it to defaultValue for
    // controls missing from the file.
    layer.width = sizeField(j, "width", at);
    layer.height = sizeField(j, "height", at);
    if (j.contains("position")) {
        const json& p = j.at("position");
        // The shape is tested before the elements are read. Fractions are fine here, unlike in the
        // layer's size, and both bounds are included.
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number() ||
            std::fabs(p[0].get<double>()) > 32767 || std::fabs(p[1].get<double>()) > 32767)
            throw Error(at + ": \"position\" is " + p.dump() + " (expected [x, y] within -32767 to 32767)");
        layer.position = A_FloatPoint{p[0].get<double>(), p[1].get<double>()};
    }
    if (j.contains("position_expression") && !j.at("position_expression").is_null()) {
        if (!j.at("position_expression").is_string()) throw Error(at + ": \"position_expression\" is not text");
        layer.positionExpression = j.at("position_expression").get<std::string>();
    }
    layer.duration = timeField(j, "duration", at, layer.duration);
    if (j.contains("effects")) {
        const json& effects = j.at("effects");
        if (!effects.is_array()) throw Error(at + ": \"effects\" is not an array");
        for (const json& e : effects) layer.effects.push_back(effectFromJson(e, controls, layer, notes, at));
    }
    return layer;
}

// Leaves out whatever has nothing to say: no value, no state, no key. The path is there for people
// reading the file; loading goes by the id alone.
json controlEntry(const Control& c, const EffectInstance& e) {
    // projectToJson counts on exactly these two keys being present at the start: it drops entries
    // with no more than two. Another unconditional key here would make it write an entry for each
    // control.
    json entry = {{"id", c.id}, {"path", c.path}};
    auto it = e.values.find(c.id);
    if (holdsValue(c.type) && it != e.values.end()) entry["value"] = valueToFile(c, it->second);
    auto st = e.states.find(c.id);
    if (st == e.states.end()) return entry;
    if (st->second.hidden) entry["hidden"] = true;
    if (st->second.expression) entry["expression"] = *st->second.expression;
    // The order of the four numbers must match the one stateFromJson reads.
    if (const auto& r = st->second.range) entry["range"] = json::array({r->validMin, r->validMax, r->sliderMin, r->sliderMax});
    return entry;
}

}  // namespace

// Builds one layer of the composition's size carrying one effect. The layer's size is set before
// the loop, since defaultValue works from it.
Project newProject(const std::vector<Control>& controls, const ProjectSettings& s) {
    Project p;
    p.comp.width = s.width;
    p.comp.height = s.height;
    Layer layer;
    layer.name = s.layerName;
    layer.sourceName = s.sourceName;
    layer.width = s.width;
    layer.height = s.height;
    EffectInstance e;
    e.name = s.effectName;
    for (const Control& c : controls) {
        if (holdsValue(c.type)) e.values[c.id] = defaultValue(c, layer.width, layer.height);
    }
    layer.effects.push_back(std::move(e));
    p.comp.layers.push_back(std::move(layer));
    return p;
}

// Returns the first layer with an effect, or null if there is none; projectFromJson accepts only
// projects with exactly one. The pointer goes into comp.layers, so adding or removing layers can
// leave it dangling.
Layer* findEffectLayer(Project& p) {
    for (Layer& l : p.comp.layers) {
        if (!l.effects.empty()) return &l;
    }
    return nullptr;
}
// Casting const away is harmless here: the other overload changes nothing, and the result is const
// again.
const Layer* findEffectLayer(const Project& p) { return findEffectLayer(const_cast<Project&>(p)); }

// For callers that cannot go on without the effect: it throws where findEffectLayer returns null.
Layer& effectLayer(Project& p) {
    Layer* l = findEffectLayer(p);
    if (!l) throw Error("the project has no layer carrying the effect");
    return *l;
}
const Layer& effectLayer(const Project& p) { return effectLayer(const_cast<Project&>(p)); }
// effectLayer returns only a layer whose effects are not empty, so at(0) finds an element.
EffectInstance& effectInstance(Project& p) { return effectLayer(p).effects.at(0); }
const EffectInstance& effectInstance(const Project& p) { return effectLayer(p).effects.at(0); }

Layer* findLayer(Project& p, int id) {
    for (Layer& l : p.comp.layers) {
        if (l.id == id) return &l;
    }
    return nullptr;
}
const Layer* findLayer(const Project& p, int id) { return findLayer(const_cast<Project&>(p), id); }

// One above the highest id, not the number of layers plus one: with ids 1 and 3 it gives 4, where
// counting would give 3 again. An empty composition gives 1.
int nextLayerId(const Project& p) {
    int id = 0;
    for (const Layer& l : p.comp.layers) id = std::max(id, l.id);
    return id + 1;
}

// Returns a reference into the layer, so it must not outlive the layer.
const std::string& displayName(const Layer& layer) { return layer.name.empty() ? layer.sourceName : layer.name; }

// These words go into the project file, and layerFromJson refuses others, so both must change
// together.
const char* kindName(LayerKind kind) { return kind == LayerKind::Null ? "null" : "solid"; }

// newProject and effectFromJson fill in each control that holds a value, so the default serves
// instances built in another way. No layer is passed in, hence the fixed size.
ControlValue currentValue(const Control& c, const EffectInstance& e) {
    auto it = e.values.find(c.id);
    return it != e.values.end() ? it->second : defaultValue(c, 1920, 1080);
}

// A range stored for this instance wins over the registered one. Call it for float sliders only,
// because the fallback reads the slider member of the definition's union.
FloatRange floatRange(const Control& c, const EffectInstance& e) {
    auto st = e.states.find(c.id);
    if (st != e.states.end() && st->second.range) return *st->second.range;
    const PF_FloatSliderDef& d = c.def.u.fs_d;
    return FloatRange{d.valid_min, d.valid_max, d.slider_min, d.slider_max};
}

// Works on a copy, so a range changed in one instance does not reach the registered control that
// others share. Types other than Float come back as registered.
Control currentControl(const Control& c, const EffectInstance& e) {
    Control now = c;
    if (c.type == ControlType::Float) {
        const FloatRange r = floatRange(c, e);
        now.def.u.fs_d.valid_min = r.validMin;
        now.def.u.fs_d.valid_max = r.validMax;
        now.def.u.fs_d.slider_min = r.sliderMin;
        now.def.u.fs_d.slider_max = r.sliderMax;
    }
    return now;
}

// Checks from the outside in and throws at the first problem, so the caller gets a complete
// project or none. notes may already hold some ids when it throws.
Project projectFromJson(const json& j, const std::vector<Control>& controls, LoadNotes* notes,
                        const std::string& where) {
    if (!j.is_object()) throw Error(where + ": not a project (expected a JSON object)");
    const json& format = field(j, "format", where, "the format number");
    if (!format.is_number_integer() || format.get<long long>() < 1) {
        throw Error(where + ": \"format\" is " + format.dump() + " (expected the format number " +
                    std::to_string(kProjectFormat) + ")");
    }
    // Tested before anything else is read, so a newer file is reported as newer and not as having
    // a missing or odd field.
    if (format.get<long long>() > kProjectFormat) {
        throw Error(where + ": format " + format.dump() + " is newer than this host reads (" +
                    std::to_string(kProjectFormat) + "); use a newer spanlet-host");
    }
    const json& comp = field(j, "composition", where, "an object");
    Project p;
    p.comp.name = textField(comp, "name", where, "Comp 1");
    p.comp.width = sizeField(comp, "width", where + " composition");
    p.comp.height = sizeField(comp, "height", where + " composition");
    p.comp.duration = timeField(comp, "duration", where + " composition", p.comp.duration);
    const json& layers = field(comp, "layers", where, "an array holding the effect's layer");
    if (!layers.is_array() || layers.empty()) throw Error(where + ": \"layers\" must hold the effect's layer");
    std::set<int> ids;
    int carriers = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        std::string at = where + " layer " + std::to_string(i + 1);
        Layer layer = layerFromJson(layers[i], int(i) + 1, controls, notes, at);
        // Catches clashes between given and counted ids as well: if the first layer says id 2 and
        // the second gives none, the second is numbered 2 and refused.
        if (!ids.insert(layer.id).second) throw Error(at + ": layer id " + std::to_string(layer.id) + " appears twice");
        if (!layer.effects.empty()) {
            ++carriers;
            if (layer.effects.size() != 1) {
                throw Error(at + ": a layer carries one effect here, this one carries " +
                            std::to_string(layer.effects.size()));
            }
        }
        p.comp.layers.push_back(std::move(layer));
    }
    // The find functions take the first layer with an effect, so a second carrier would be
    // silently ignored if it were let through.
    if (carriers != 1) {
        throw Error(where + ": exactly one layer must carry the effect, " + std::to_string(carriers) + " do");
    }
    // Read last, because undoFromJson is handed the project with its layers already in place.
    if (j.contains("undo")) p.undo = undoFromJson(j.at("undo"), p, controls, where);
    return p;
}

// Entries follow the order of the registered controls, not that of the file that was loaded, and
// the kept unknown entries come after them.
json projectToJson(const Project& p, const std::vector<Control>& controls) {
    json layers = json::array();
    for (const Layer& layer : p.comp.layers) {
        json effects = json::array();
        for (const EffectInstance& e : layer.effects) {
            json list = json::array();
            for (const Control& c : controls) {
                json entry = controlEntry(c, e);
                if (entry.size() > 2) list.push_back(std::move(entry));  // more than id and path
            }
            for (const json& kept : e.unknownControls) list.push_back(kept);
            effects.push_back({{"name", e.name}, {"match_name", e.matchName}, {"controls", list}});
        }
        json l = {{"id", layer.id},
                  {"kind", kindName(layer.kind)},
                  {"name", layer.name},
                  {"source_name", layer.sourceName},
                  {"width", layer.width},
                  {"height", layer.height},
                  {"position", json::array({layer.position.x, layer.position.y})},
                  {"duration", timeToJson(layer.duration)},
                  {"effects", effects}};
        if (layer.positionExpression) l["position_expression"] = *layer.positionExpression;
        layers.push_back(std::move(l));
    }
    return {{"format", kProjectFormat},
            {"composition",
             {{"name", p.comp.name},
              {"width", p.comp.width},
              {"height", p.comp.height},
              {"duration", timeToJson(p.comp.duration)},
              {"layers", layers}}},
            {"undo", undoToJson(p.undo, controls)}};
}

// Only the parsing sits in the try block; an Error from projectFromJson already names the file and
// passes through as it is.
Project loadProject(const std::string& path, const std::vector<Control>& controls, LoadNotes* notes) {
    const std::string text = readProjectText(path);
    json j;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        throw Error("project '" + path + "' is not valid JSON (" + e.what() + ")");
    }
    return projectFromJson(j, controls, notes, "project '" + path + "'");
}

// The whole text exists before the write begins, so if dump() throws, as it does on a string that
// is not valid UTF-8, path has not been touched.
void saveProject(const std::string& path, const Project& p, const std::vector<Control>& controls) {
    writeTextFileSafely(path, projectToJson(p, controls).dump(2) + "\n");
}

// As in saveProject, the text is finished first, so a failure to build it does not leave a new
// file behind.
bool saveNewProject(const std::string& path, const Project& p, const std::vector<Control>& controls) {
    const std::string text = projectToJson(p, controls).dump(2) + "\n";
    return createFileExclusively(path, [&](std::FILE* f) { std::fwrite(text.data(), 1, text.size(), f); });
}

void applyAssignments(Project& project, const std::vector<Control>& controls,
                      const std::vector<std::string>& assignments) {
    // The assignments go to a copy. If one fails to parse, the exception leaves the project as it
    // was, even when earlier ones succeeded.
    EffectInstance changed = effectInstance(project);
    for (const std::string& text : assignments) {
        auto [name, value] = splitAssignment(text);
        const Control& c = resolveControl(controls, name);
        const Layer& layer = effectLayer(project);
        // A name given twice is parsed twice and the later value stays. currentControl supplies
        // the instance's own slider range and not the registered one.
        changed.values[c.id] = parseValue(currentControl(c, changed), value, layer.width, layer.height);
    }
    effectInstance(project) = std::move(changed);
}

}  // namespace hostsim
