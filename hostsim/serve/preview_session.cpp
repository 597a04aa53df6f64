// The preview server's project: the CLI's actions on one host that stays loaded, each change all
// or nothing and saved, and frames cached per state.
#include "serve/preview_session.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>

#include "actions/effect_commands.h"
#include "serve/frame_spans.h"
#include "actions/key_actions.h"
#include "files/png_io.h"
#include "files/project_lock.h"
#include "project/project_state.h"
#include "project/undo.h"
#include "actions/user_actions.h"
#include "support/utf_text.h"
#include "project/values.h"

namespace hostsim {

namespace {

using nlohmann::json;

// The page wants the frame soon, not small: the fast setting (README, Performance).
constexpr PngCompression kPreviewPng = PngCompression::Fast;

// The PNG's bytes, written by the host's encoder into memory.
std::vector<std::uint8_t> pngBytes(const PixelRows& rows) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // The guard holds the address of buffer, not its value, because open_memstream may move the
    // memory while it is written to. Its destructor closes the stream first and frees second, so a
    // throw from encodePng leaks neither.
    struct Memory {
        std::FILE* file;
        char** buffer;
        ~Memory() {
            if (file) std::fclose(file);
            std::free(*buffer);
        }
    } memory{open_memstream(&buffer, &size), &buffer};
    if (!memory.file) throw Error("cannot encode the frame: out of memory");
    encodePng(memory.file, rows, kPreviewPng, "the frame");
    // Closing gives buffer and size their final values.
    const bool closed = std::fclose(memory.file) == 0;
    // Cleared even when closing failed: fclose ends the stream either way, and the destructor
    // would otherwise close it a second time.
    memory.file = nullptr;
    if (!closed) throw Error("cannot encode the frame: out of memory");
    return std::vector<std::uint8_t>(buffer, buffer + size);
}

// The frame's pixels in a format other than raw RGBA.
std::vector<std::uint8_t> encoded(const PixelRows& rows, FrameFormat format) {
    if (format == FrameFormat::Png) return pngBytes(rows);
    if (format == FrameFormat::Spans) return spansBytes(rows);
    return runsBytes(rows);
}

// Frames kept per state: the resolutions and backgrounds a page switches between.
constexpr std::size_t kCachedFrames = 16;

// The module thread waits for a command line's lock this long at most: every request queues
// behind it.
constexpr std::chrono::milliseconds kLockWait{2000};
// A look at the file that finds it locked looks again on the next one: the page asks every second.
constexpr std::chrono::milliseconds kDiskLookWait{200};

// A control as an undo step names it: by its name, or by its path where another has the name.
std::string stepLabel(const std::vector<Control>& controls, const Control& c) {
    // An unnamed control goes by its path from the start. With two controls named Size, both count
    // as shared and each is labelled by its path; a single one stays plain Size.
    const std::string& name = c.name.empty() ? c.path : c.name;
    const auto shared = std::count_if(controls.begin(), controls.end(), [&](const Control& o) { return o.name == name; });
    return shared > 1 ? c.path : name;
}

// Identity of the file's content without reading it: device, inode, size and modification time to
// the nanosecond. A file replaced by renaming another over it shows as a new inode. Any stat
// failure gives "missing", so a deleted file also compares as changed.
std::string fileStamp(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// Holds each part of a request that alters the resulting bytes; a new field in FrameRequest that
// does so must be added here, or two different frames would share one entry. The project's state
// is left out, since frames_ is emptied when the project changes. A request for frame 12 ends in
// "@12", one without a frame in "@first".
std::string frameKey(const FrameRequest& r) {
    const PF_Pixel& c = r.background.color;
    return std::to_string(int(r.format)) + " " + std::to_string(r.downsample.num) + "/" + std::to_string(r.downsample.den) + " " +
           std::to_string(int(r.background.kind)) + " " + std::to_string(c.red) + "," + std::to_string(c.green) +
           "," + std::to_string(c.blue) + " @" + (r.frame ? std::to_string(*r.frame) : "first");
}

}  // namespace

// Matches whole lower-case words and, unlike the two parsers below, refuses empty text. The result
// is a fraction: "third" gives 1/3.
Downsample parseResolution(const std::string& text) {
    static const std::pair<const char*, A_u_long> kNames[] = {{"full", 1}, {"half", 2}, {"third", 3}, {"quarter", 4}};
    for (auto [name, den] : kNames) {
        if (text == name) return Downsample{1, den};
    }
    throw Error("resolution \"" + validUtf8(text) + "\" is not full, half, third or quarter");
}

// Empty text means no background, which frame() uses to skip drawing one. A colour may carry a
// leading '#', and its digits may be in either case.
FrameBackground parseBackground(const std::string& text) {
    FrameBackground b;
    if (text.empty()) return b;
    if (text == "checker") {
        b.kind = FrameBackground::Kind::Checkerboard;
        return b;
    }
    const std::string hex = text[0] == '#' ? text.substr(1) : text;
    bool ok = hex.size() == 6;
    // The cast matters: isxdigit is undefined for negative values, which a plain char can hold
    // when the text has bytes outside ASCII.
    for (char ch : hex) ok = ok && std::isxdigit(static_cast<unsigned char>(ch));
    if (!ok) throw Error("background \"" + validUtf8(text) + "\" is not checker or a colour RRGGBB (e.g. 202020)");
    // Cannot throw after the check above: six hex digits always fit an unsigned long.
    const unsigned long rgb = std::stoul(hex, nullptr, 16);
    b.kind = FrameBackground::Kind::Color;
    // Alpha comes first and is opaque. Each cast keeps the low 8 bits: for FF8000, rgb >> 16 is
    // FF, rgb >> 8 is FF80 and becomes 80, and rgb itself becomes 00.
    b.color = PF_Pixel{0xFF, A_u_char(rgb >> 16), A_u_char(rgb >> 8), A_u_char(rgb)};
    return b;
}

FrameFormat parseFrameFormat(const std::string& text) {
    if (text.empty() || text == "png") return FrameFormat::Png;
    if (text == "rgba") return FrameFormat::Rgba;
    if (text == "spans") return FrameFormat::Spans;
    if (text == "runs") return FrameFormat::Runs;
    throw Error("format \"" + validUtf8(text) + "\" is not png, rgba, spans or runs");
}

PreviewSession::PreviewSession(const std::string& modulePath, const std::string& file)
    : file_(file), host_(std::make_unique<Host>(modulePath)) {
    // The host starts before the project is read, because loadProject needs the module's controls.
    host_->start();
    {
        // The stamp is taken under the same lock as the load, so it describes the content that was
        // read. The lock ends with this block, before the effect is opened.
        ProjectLock lock(file, LockMode::Shared);
        host_->project() = loadProject(file, host_->controls(), &notes_);
        stamp_ = fileStamp(file);
    }
    openEffect(*host_);
}

PreviewSession::~PreviewSession() = default;

const std::vector<Control>& PreviewSession::controls() const { return host_->controls(); }

json PreviewSession::state() const { return projectStateJson(host_->project(), host_->controls(), notes_); }

// Shared path of the editing calls: lock, compare the stamp, edit, describe, record, save, then
// answer with the new state. The edit may add notes and may set the step's name, which is useful
// when the name is known only once the edit runs. A step without a value means the edit handles
// the undo history itself, as undo and redo do.
template <class Edit>
json PreviewSession::change(Edit&& edit, const std::optional<Step>& step) {
    // Held from before the change until the save is in place, as a command changing FILE holds
    // it; between changes the file is free for others to read (show) or lock.
    ProjectLock lock(file_, LockMode::Exclusive, kLockWait);
    if (fileStamp(file_) != stamp_) {
        // Made on what the page showed, the change could undo what the other program wrote: the
        // file is taken as it is now instead, for the page to show, and the change is not made.
        takeFromDisk(true);
        throw FileChanged("'" + file_ + "' was changed on disk by another program; " +
                          (diskProblem_.empty() ? "serve has taken it as it is now and nothing was changed: make the "
                                                  "change again on what it holds"
                                                : "it cannot be read now (" + diskProblem_ + "), so nothing was changed"));
    }
    // A full copy, used three ways: to describe what changed, to build the undo step, and to put
    // the project back on failure.
    const Project before = host_->project();
    std::vector<std::string> notes;
    Step made = step.value_or(Step{});
    json changes;
    try {
        edit(*host_, notes, made.name);
        changes = describeChanges(before, host_->project(), host_->controls());
        // Recorded before saving, so the undo step reaches the file together with the change it
        // reverses.
        if (step) record(before, made);
        try {
            saveProject(file_, host_->project(), host_->controls());
            // Taken while the lock is still held, so the session's own write is not mistaken for
            // another program's on the next comparison.
            stamp_ = fileStamp(file_);
        } catch (const Error& e) {
            // A separate type lets a caller tell a failed write from an edit that was refused. It
            // still passes through the outer handler, which restores the project.
            throw SaveFailed(e.what());
        }
    } catch (...) {
        host_->project() = before;
        throw;
    }
    // Undo and redo move the history under a running gesture. Were it kept, the next change with
    // the same id would pop a step that may no longer be its own.
    if (!step) gesture_.reset();
    ++version_;
    // The cache key does not include the project's state, so frames from before the change would
    // otherwise be served as current.
    frames_.clear();
    json answer = state();
    answer["changes"] = std::move(changes);
    answer["notes"] = notes;
    return answer;
}

// Turns an edit into at most one undo step. Changes sharing a gesture id merge: a drag from 10 to
// 12 and then to 15 first records 10 to 12, then replaces it with 10 to 15. If the drag returns to
// 10, the difference is empty and no step remains.
void PreviewSession::record(const Project& before, const Step& step) {
    Project& p = host_->project();
    std::string name = step.name;
    // The module's own group (Tie Nulls) is part of the change, so it names the one step.
    if (p.undo.size() > before.undo.size()) {
        // The first group beyond the old size is the one the edit added; its name is kept and the
        // added groups are dropped, to be rebuilt below as a single difference. This must precede
        // the pop for a gesture, which expects the gesture's own step on top.
        name = p.undo[before.undo.size()].name;
        p.undo.resize(before.undo.size());
    }
    const bool going = step.gesture && gesture_ && gesture_->id == *step.gesture;
    // Popped only if the previous change of this gesture left a step; otherwise the top belongs to
    // something earlier.
    if (going && gesture_->recorded) p.undo.pop_back();
    UndoGroup made = differenceStep(name, going ? gesture_->before : before, p, host_->controls());
    const bool recorded = !made.changes.empty();
    if (recorded) {
        p.undo.push_back(std::move(made));
        // Redo steps apply to the state that was just left, so they go once a real change is
        // recorded. An edit that changes nothing keeps them.
        p.redo.clear();
    }
    if (!step.gesture) {
        gesture_.reset();
    } else if (going) {
        gesture_->recorded = recorded;
    } else {
        // A new id replaces any earlier gesture and remembers the project as it was before its
        // first change, the base for later differences.
        gesture_ = Gesture{*step.gesture, before, recorded};
    }
}

// Replaces the project in memory with the file's content. Pass true when the caller already holds
// the lock, as change() does. An Error while loading or opening is not passed on: it is kept in
// diskProblem_, and the project in memory stays in use.
void PreviewSession::takeFromDisk(bool locked) {
    std::optional<ProjectLock> lock;
    if (!locked) {
        try {
            lock.emplace(file_, LockMode::Shared, kDiskLookWait);
        } catch (const Error&) {
            return;  // a command is writing it: looked at again next time
        }
    }
    const std::string stamp = fileStamp(file_);
    try {
        LoadNotes notes;
        Project loaded = loadProject(file_, host_->controls(), &notes);
        // The old project is set aside until openEffect accepts the new one; if that throws, it is
        // put back before the error reaches the outer handler.
        Project mine = std::move(host_->project());
        host_->project() = std::move(loaded);
        try {
            openEffect(*host_);
        } catch (...) {
            host_->project() = std::move(mine);
            throw;
        }
        notes_ = notes;
        stamp_ = stamp;
        diskProblem_.clear();
        unreadableStamp_.clear();
        ++diskLoads_;
        ++version_;
        frames_.clear();
        gesture_.reset();
    } catch (const Error& e) {
        diskProblem_ = e.what();
        // Remembers which content failed, so checkDisk() does not load it again until the file
        // changes. stamp_ keeps its old value, so change() goes on refusing edits meanwhile.
        unreadableStamp_ = stamp;
    }
}

// Cheap when nothing happened: one stat and a comparison. A file that is back at the known stamp
// clears the problem, one already found unreadable is not tried again, and anything else is
// loaded. A rise in "loads" tells a reload from an edit, as both raise the version.
json PreviewSession::checkDisk() {
    const std::string now = fileStamp(file_);
    if (now == stamp_) {
        diskProblem_.clear();
    } else if (now != unreadableStamp_) {
        takeFromDisk(false);
    }
    json disk = {{"state", diskProblem_.empty() ? "same" : "unreadable"}, {"loads", diskLoads_}};
    if (!diskProblem_.empty()) disk["message"] = diskProblem_;
    return {{"version", version_}, {"disk", disk}};
}

// Skips the stamp comparison that change() makes, so whatever the file holds is replaced by the
// project in memory. This is the way on when the file cannot be read.
json PreviewSession::saveOverDisk() {
    ProjectLock lock(file_, LockMode::Exclusive, kLockWait);
    try {
        saveProject(file_, host_->project(), host_->controls());
    } catch (const Error& e) {
        throw SaveFailed(e.what());
    }
    stamp_ = fileStamp(file_);
    diskProblem_.clear();
    unreadableStamp_.clear();
    ++version_;
    json answer = state();
    answer["changes"] = json::array();
    answer["notes"] = json::array({"wrote the page's project over '" + file_ + "'"});
    return answer;
}

std::string PreviewSession::stopLine() const {
    if (diskProblem_.empty()) return "saved " + file_ + " and stopped";
    return "stopped without saving: " + file_ + " on disk cannot be read (" + diskProblem_ + ") and is left as it is";
}

std::string PreviewSession::controlNames(const std::vector<std::string>& assignments) const {
    std::string names;
    for (const std::string& a : assignments) {
        // Cuts at the first '@' or '=', so "Size=5" gives "Size". A bare name has neither and is
        // kept whole, which unkey() and editKey() rely on.
        const std::string name = a.substr(0, a.find_first_of("@="));
        std::string shown = name;
        try {
            // A name that does not resolve is shown as typed: this only builds a label, before
            // change() has run the edit.
            shown = stepLabel(host_->controls(), resolveControl(host_->controls(), name));
        } catch (const Error&) {
        }
        if (names.find(shown) == std::string::npos) names += (names.empty() ? "" : ", ") + shown;
    }
    return names;
}

json PreviewSession::set(const std::vector<std::string>& assignments, std::optional<int> at,
                         const std::optional<std::string>& gesture) {
    return change([&](Host& host, std::vector<std::string>& notes, std::string&) { setControls(host, assignments, &notes, at); },
                  Step{"Change " + controlNames(assignments), gesture});
}

json PreviewSession::press(const std::string& button, std::optional<int> at) {
    // The empty Step still asks for an undo step; its name is filled in here once the button is
    // resolved.
    return change([&](Host& host, std::vector<std::string>&, std::string& name) {
        const std::string path = pressButton(host, button, at);
        // Keeps what follows the last slash: "Group/Reset" gives "Reset". Without a slash, rfind
        // returns npos, and adding 1 wraps to 0, so the whole path is used.
        name = path.substr(path.rfind('/') + 1);
    }, Step{});
}

json PreviewSession::undo() {
    // Passing no step keeps change() from recording the undo as a new edit, which would also empty
    // the redo list.
    return change([&](Host& host, std::vector<std::string>& notes, std::string&) {
        notes.push_back("undid \"" + undoStep(host) + "\"");
    }, std::nullopt);
}

json PreviewSession::redo() {
    return change([&](Host& host, std::vector<std::string>& notes, std::string&) {
        notes.push_back("redid \"" + redoStep(host) + "\"");
    }, std::nullopt);
}

json PreviewSession::move(const std::string& layer, double x, double y, std::optional<int> at,
                          const std::optional<std::string>& gesture) {
    return change([&](Host& host, std::vector<std::string>&, std::string& name) {
        // The layer is resolved inside the edit, hence under the lock and after the check for a
        // changed file.
        name = "Move " + displayName(resolveLayer(host.project(), layer));
        moveLayer(host.project(), layer, formatNumber(x) + "," + formatNumber(y), at);
    }, Step{"", gesture});
}

json PreviewSession::key(const std::vector<std::string>& assignments, const KeyStyle& style) {
    return change([&](Host& host, std::vector<std::string>&, std::string&) { keyControls(host, assignments, style); },
                  Step{"Key " + controlNames(assignments), std::nullopt});
}

json PreviewSession::unkey(const std::string& name, const std::optional<std::string>& time) {
    return change([&](Host& host, std::vector<std::string>& notes, std::string&) {
        const std::optional<int> frame = time ? std::optional<int>(frameAt(*time)) : std::nullopt;
        notes.push_back(unkeyControl(host.project(), host.controls(), name, frame));
        openEffect(host);
    }, Step{std::string(time ? "Remove the Key of " : "Remove the Keys of ") + controlNames({name}), std::nullopt});
}

json PreviewSession::editKey(const std::string& name, int frame, std::optional<int> to,
                             const std::optional<KeyStyle>& style, const std::optional<std::string>& gesture) {
    return change([&](Host& host, std::vector<std::string>& notes, std::string&) {
        // The qualifier is needed: inside the class, plain editKey would find this method and hide
        // the free function.
        notes.push_back(hostsim::editKey(host, name, frame, to, style));
    }, Step{(to ? "Move the Key of " : "Ease the Key of ") + controlNames({name}), gesture});
}

int PreviewSession::frameAt(const std::string& time) const {
    return frameInComposition(time, host_->project().comp.timeline);
}

json PreviewSession::values(std::optional<int> frame) const {
    std::vector<std::string> notes;
    const EffectInstance seen = evaluatedEffect(host_->project(), host_->controls(), &notes, frame);
    json list = json::array();
    for (const Control& c : host_->controls()) {
        if (!holdsValue(c.type)) continue;
        list.push_back({{"index", c.index}, {"path", c.path}, {"value", valueToJson(c, currentValue(c, seen))}});
    }
    const Project& project = host_->project();
    // Without a frame, positions are read at the composition's first frame.
    const int at = frame.value_or(project.comp.timeline.startFrame);
    json layers = json::array();
    for (std::size_t i = 0; i < project.comp.layers.size(); ++i) {
        const A_FloatPoint p = positionAt(project.comp.layers[i], project.comp.timeline, at);
        // Layer indexes in the answer count from 1, so the first element of the vector is layer 1.
        layers.push_back({{"index", i + 1}, {"position", json::array({p.x, p.y})}});
    }
    return {{"values", list}, {"layers", layers}, {"notes", notes}};
}

Frame PreviewSession::frame(const FrameRequest& request) {
    const std::string key = frameKey(request);
    if (auto it = frames_.find(key); it != frames_.end()) {
        // The flag is set on a copy, so the stored entry stays unmarked. The copy shares the pixel
        // bytes through its pointer and does not duplicate them.
        Frame again = it->second;
        again.cached = true;
        return again;
    }
    std::vector<std::string> notes;
    const EffectInstance effect = evaluatedEffect(host_->project(), host_->controls(), &notes, request.frame);
    const Layer& layer = effectLayer(host_->project());
    RenderSettings settings;
    settings.options.frame = request.frame;
    settings.layerWidth = layer.width;
    settings.layerHeight = layer.height;
    settings.downsample = request.downsample;
    RenderResult result = renderFrame(*host_, effect, settings);
    if (result.report.result != PF_Err_NONE) {
        throw Error("render failed: the module returned error " + describeError(result.report.result));
    }
    // Leftovers count as a failure even when the module reported success, and throwing here keeps
    // such a frame out of the cache.
    if (!isClean(result.report)) throw Error("render left things behind:\n" + leftoverSummary(result.report));
    Frame f;
    const bool plain = request.background.kind == FrameBackground::Kind::None;
    if (plain && request.format != FrameFormat::Rgba) {
        // Straight from the host's rows, as render writes its PNG.
        f.bytes = std::make_shared<const std::vector<std::uint8_t>>(encoded(rowsOf(result.output), request.format));
    } else {
        // A converted copy is needed in two cases: drawing a background writes into the pixels,
        // and raw RGBA is handed out as the image's own buffer.
        Image image = toImage(result.output);
        if (!plain) drawOver(rowsOf(image), request.background);
        f.bytes = std::make_shared<const std::vector<std::uint8_t>>(
            request.format == FrameFormat::Rgba ? std::move(image.rgba) : encoded(rowsOf(image), request.format));
    }
    f.width = result.output.def.width;
    f.height = result.output.def.height;
    f.renderMs = result.runMs.empty() ? 0 : result.runMs.front();
    f.version = version_;
    // The cache is emptied whole instead of dropping its oldest entry: the 17th distinct request
    // leaves just itself. Frames already handed out keep their bytes through the shared pointer.
    if (frames_.size() >= kCachedFrames) frames_.clear();
    frames_[key] = f;
    return f;
}

}  // namespace hostsim
