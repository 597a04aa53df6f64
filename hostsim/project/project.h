// The small project the host holds: one composition, one layer, one effect instance and its values.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "aegp_suites.h"
#include "project/comp_time.h"
#include "project/controls.h"
#include "project/keyframes.h"
#include "project/values.h"

namespace hostsim {

// The format this host writes; files with a newer one are refused, not guessed at. Format 2
// added the streams' states, layer ids, kinds, positions and durations, and the undo journal;
// format 3 the composition's frame rate, duration in frames and start frame, and keyframes.
// Older files read as projects without what came later (30 fps, start frame 0, no keys).
constexpr int kProjectFormat = 3;

// A float slider's ranges, in display units.
struct FloatRange {
    PF_FpShort validMin = 0, validMax = 0, sliderMin = 0, sliderMax = 0;
};

// What the host keeps about a control's stream besides its value.
struct ControlState {
    bool hidden = false;                    // AEGP_DynStreamFlag_HIDDEN
    std::optional<std::string> expression;  // UTF-8
    std::optional<FloatRange> range;        // as the module last set it; none: as registered
};

struct EffectInstance {
    std::string name = "Spanlet";
    std::string matchName;
    // Keyed by disk id, one entry per control that holds a value.
    std::map<A_long, ControlValue> values;
    // Keyed by disk id; a control without an entry is shown, has no expression and keeps the
    // ranges it registered.
    std::map<A_long, ControlState> states;
    // Keyed by disk id: the keys of an animated control, sorted by frame, never empty. Its entry
    // in values stays as the value it has without keys.
    std::map<A_long, std::vector<Keyframe>> keys;
    // Entries of the file whose ids the module does not register, kept as read and written back.
    std::vector<nlohmann::json> unknownControls;
    // Keys this host does not know, of the effect and of registered controls' entries: kept as read
    // and written back (an object, or null for none).
    nlohmann::json kept;
    std::map<A_long, nlohmann::json> keptInControls;
};

enum class LayerKind { Solid, Null };

struct Layer {
    int id = 1;  // unique in the composition, never reused while the layer exists
    LayerKind kind = LayerKind::Solid;
    std::string name;  // empty: the user never named it
    std::string sourceName = "Solid 1";
    int width = 1920;
    int height = 1080;
    // Composition pixels. Layers have their anchor at their own origin, so a layer at (0, 0) has
    // layer pixels equal to composition pixels; the effect's layer stays there.
    A_FloatPoint position{};
    std::optional<std::string> positionExpression;  // kept and shown, not evaluated
    std::vector<Keyframe> positionKeys;             // none: the position above at every frame
    A_Time duration{300, 30};
    std::vector<EffectInstance> effects;
    nlohmann::json kept;  // keys this host does not know, as for EffectInstance
};

struct Composition {
    std::string name = "Comp 1";
    int width = 1920;
    int height = 1080;
    // Rate, length and first frame number; a null created without a duration lasts as long
    // as the composition (timelineDuration).
    Timeline timeline;
    // Top to bottom, as the host lists them: a new layer goes on top. Exactly one layer (the
    // first one of a new project) carries the effect.
    std::vector<Layer> layers;
    nlohmann::json kept;  // keys this host does not know, as for EffectInstance
};

// Which stream an undo change restores: an effect control by disk id, or (control 0) the
// layer's Position.
struct StreamTarget {
    int layer = 0;
    A_long control = 0;
};

// What the module's undo groups record (AddLayer, Expression, Value, Hidden: what undoing
// restores), and what a step of the host's own records: a control's or a layer's whole form in
// the file before and after it (file_forms.h), and the order of the layers.
enum class ChangeKind { AddLayer, Expression, Value, Hidden, ControlForm, LayerForm, LayerOrder };

// One undoable change with what undoing it restores.
struct UndoChange {
    ChangeKind kind = ChangeKind::Value;
    StreamTarget target;  // AddLayer: the layer added
    std::optional<std::string> expression;
    ControlValue value;  // a Position in value.point
    bool hidden = false;
    // ControlForm, LayerForm (null: no such layer), LayerOrder (the layer ids, top first). Redo
    // needs the form after as undo needs the one before; each is checked against the project
    // before it is replaced, so a change made since by another program is never overwritten.
    nlohmann::json before, after;
    nlohmann::json kept;  // keys this host does not know, as for EffectInstance
};

struct UndoGroup {
    std::string name;
    std::vector<UndoChange> changes;
    nlohmann::json kept;  // keys this host does not know, as for EffectInstance
};

struct Project {
    Composition comp;
    std::vector<UndoGroup> undo;  // oldest first
    std::vector<UndoGroup> redo;  // the steps undone, the next to redo last
    nlohmann::json kept;          // top-level keys this host does not know, as for EffectInstance
};

struct ProjectSettings {
    int width = 1920;
    int height = 1080;
    std::string layerName;
    std::string sourceName = "Solid 1";
    std::string effectName = "Spanlet";
    Timeline timeline;
};

// A project with every control at its default; point defaults in pixels of the layer.
Project newProject(const std::vector<Control>& controls, const ProjectSettings& settings = {});

// The layer carrying the effect; effectLayer throws Error when the project has none.
Layer& effectLayer(Project& project);
const Layer& effectLayer(const Project& project);
EffectInstance& effectInstance(Project& project);
const EffectInstance& effectInstance(const Project& project);
Layer* findEffectLayer(Project& project);
const Layer* findEffectLayer(const Project& project);
Layer* findLayer(Project& project, int id);
const Layer* findLayer(const Project& project, int id);
// One above the largest id in use; 0 when that is 2147483647 and no id is left.
int nextLayerId(const Project& project);
// The name the host shows and expressions look layers up by: the layer name, else the source's.
const std::string& displayName(const Layer& layer);
const char* kindName(LayerKind kind);

// The value and ranges a control has now: the stored value (a project stores one for every
// control that holds a value; a 1920x1080 layer's default stands in otherwise); the ranges the
// module set, else the registered ones.
ControlValue currentValue(const Control& control, const EffectInstance& effect);
FloatRange floatRange(const Control& control, const EffectInstance& effect);
// The keys of a control, or null when it is not animated.
const std::vector<Keyframe>* controlKeys(const Control& control, const EffectInstance& effect);
// A layer's position at a frame: its keys evaluated there, else its one position.
A_FloatPoint positionAt(const Layer& layer, const Timeline& timeline, int frame);
// The control as the user sees it now: its definition carrying the current float ranges, so
// parseValue checks a value against them.
Control currentControl(const Control& control, const EffectInstance& effect);

// What loading found besides the values it placed.
struct LoadNotes {
    std::vector<A_long> unknownIds;        // kept in the project and written back on save
    std::vector<A_long> missingIds;        // took their defaults
    std::vector<std::string> unknownKeys;  // where and which, quoted as JSON: "layer 2 \"tags\""; kept
};

// The notes a user gets on opening FILE, one line each.
std::vector<std::string> describeLoadNotes(const LoadNotes& notes, const std::string& file);

// Values are matched to controls by disk id, never by position. Throws Error naming the file and
// what was wrong: unreadable, not JSON or nested deeper than 100 levels, no or a newer "format", a
// value or integer that does not fit its field (never wrapped), quoting at most the start of it.
Project projectFromJson(const nlohmann::json& json, const std::vector<Control>& controls, LoadNotes* notes,
                        const std::string& where);
nlohmann::json projectToJson(const Project& project, const std::vector<Control>& controls);
Project loadProject(const std::string& path, const std::vector<Control>& controls, LoadNotes* notes = nullptr);
// Written with writeFileSafely: a failure leaves path as it was. The text is read back as a load
// reads it first: a project this host would refuse to open is never written (Error, nothing
// written). Kept unknown data is written compact, so it never grows from save to save. A caller
// that loaded the project to change it holds a ProjectLock on path from before the load until
// saveProject returns.
void saveProject(const std::string& path, const Project& project, const std::vector<Control>& controls);
// Creates path only when nothing is there: false, writing nothing, when something is.
bool saveNewProject(const std::string& path, const Project& project, const std::vector<Control>& controls);

// Sets NAME=VALUE assignments as a user in the effect controls would: all or none.
void applyAssignments(Project& project, const std::vector<Control>& controls,
                      const std::vector<std::string>& assignments);

}  // namespace hostsim
