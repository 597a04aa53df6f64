// One open project in a long-lived host, as the preview server keeps it: every change all or
// nothing and saved, frames rendered from the newest state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "project/keyframes.h"
#include "project/project.h"
#include "render/background.h"
#include "render/frame_render.h"

namespace hostsim {

// PNG, or the straight-alpha RGBA bytes themselves (rows top to bottom, width * 4 bytes each),
// which a page on the same machine draws without a PNG's encoding and decoding, or only the row
// spans that are not transparent black, as they are or run-length coded (frame_spans.h), which
// is what the page asks for.
enum class FrameFormat { Png, Rgba, Spans, Runs };

struct FrameRequest {
    Downsample downsample;
    FrameBackground background;
    FrameFormat format = FrameFormat::Png;
    std::optional<int> frame = std::nullopt;  // the composition frame; none: its first
};

struct Frame {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // in the request's format
    int width = 0;
    int height = 0;
    double renderMs = 0;        // the module's render command alone, for the frame as first drawn
    std::uint64_t version = 0;  // of the state the frame shows
    bool cached = false;        // answered from frames already drawn for this state
};

// A change that was accepted but could not be written to FILE (and so was not kept).
struct SaveFailed : Error {
    using Error::Error;
};

// FILE was changed by someone else since the session loaded or last saved it; saving would
// lose that change, so the session's change is refused.
struct FileChanged : Error {
    using Error::Error;
};

// "full", "half", "third", "quarter" as the host's downsampling 1/1 to 1/4. Throws Error.
Downsample parseResolution(const std::string& text);
// "checker", "RRGGBB" or "#RRGGBB"; empty: none. Throws Error.
FrameBackground parseBackground(const std::string& text);
// "png" (or empty), "rgba", "spans" or "runs". Throws Error.
FrameFormat parseFrameFormat(const std::string& text);

// Not thread-safe: every call goes into the module, and the module is called from one thread
// (the server's module thread).
class PreviewSession {
public:
    // Loads the module and FILE and sends the interface update a host sends on opening a
    // project. Throws Error naming what was wrong.
    PreviewSession(const std::string& modulePath, const std::string& file);
    ~PreviewSession();

    // The object show --json prints for the project as it is now.
    nlohmann::json state() const;
    // Counts accepted changes; a frame or state carries the version it shows.
    std::uint64_t version() const { return version_; }

    // Each change takes FILE's lock as a command changing it does, works on the project and
    // saves FILE; when anything fails (a bad value, a module error, the save: SaveFailed; FILE
    // changed by another program since: FileChanged) the project stays exactly as it was and
    // Error is thrown with the message the command line gives. Answers the new state with "changes" (what a user would
    // see change, as the command line prints it) and "notes" added.
    // at: the composition frame the change is made at, as the command line's --at (set: a key
    // there on an animated control; press: the commands go at that frame; move: a Position key).
    //
    // Each change but undo and redo is one undo step (the module's own undo group, when it made
    // one, becomes part of it and names it), and empties the redo list. Changes that carry the
    // same gesture (a drag, a held key), one after the other, make one step together: the
    // difference from before the first to after the last.
    nlohmann::json set(const std::vector<std::string>& assignments, std::optional<int> at = std::nullopt,
                       const std::optional<std::string>& gesture = std::nullopt);
    nlohmann::json press(const std::string& button, std::optional<int> at = std::nullopt);
    nlohmann::json undo();
    nlohmann::json redo();
    nlohmann::json move(const std::string& layer, double x, double y, std::optional<int> at = std::nullopt,
                        const std::optional<std::string>& gesture = std::nullopt);
    // NAME@TIME=VALUE as key takes them, in the style asked (key's --interpolation, --ease-in,
    // --ease-out); NAME's key at TIME, or all its keys.
    nlohmann::json key(const std::vector<std::string>& assignments, const KeyStyle& style = {});
    nlohmann::json unkey(const std::string& name, const std::optional<std::string>& time);
    // NAME's key at frame moved to `to` and/or remade in style (editKey).
    nlohmann::json editKey(const std::string& name, int frame, std::optional<int> to, const std::optional<KeyStyle>& style,
                           const std::optional<std::string>& gesture = std::nullopt);

    // Whether FILE changed on disk since the session loaded or saved it; when it did and can be
    // read, the session takes it as it is now (the interface update of opening it sent, the
    // version raised), so what another program wrote reaches the page and is never overwritten.
    // {"version", "disk": {"state": "same" or "unreadable", "loads": times it was taken again,
    // "message": why it cannot be read}}.
    nlohmann::json checkDisk();
    // The user's answer to a FILE that cannot be read: the session's project written over it.
    nlohmann::json saveOverDisk();
    // What serve says as it stops: that FILE holds every change, or why it does not.
    std::string stopLine() const;

    // TIME as the command line takes it (frame, seconds with s, timecode), in the composition.
    int frameAt(const std::string& time) const;

    // Every control that holds a value with the value the module is handed (an expression's
    // result where one drives it), in registration order: [{"index", "path", "value"}]; "layers":
    // each layer's position there [{"index", "position"}] (Position keys interpolated); and
    // "notes" for expressions the host cannot evaluate.
    nlohmann::json values(std::optional<int> frame = std::nullopt) const;

    // The frame of the state as it is now. Frames already drawn for this state are answered
    // again without calling the module. Throws Error when the module fails or leaves anything.
    Frame frame(const FrameRequest& request);

    const std::string& file() const { return file_; }
    const std::vector<Control>& controls() const;
    const PF_OutData& globalSetupOut() const { return host_->globalSetupOut(); }

private:
    // The undo step a change makes: its name (a group the module records names it instead), and
    // the gesture it belongs to. None: the change is an undo or a redo.
    struct Step {
        std::string name;
        std::optional<std::string> gesture;
    };
    // The gesture the newest step was made by, and the project before its first change.
    struct Gesture {
        std::string id;
        Project before;
        bool recorded = false;  // its step is the newest (a gesture that changed nothing has none)
    };

    template <class Edit>
    nlohmann::json change(Edit&& edit, const std::optional<Step>& step);
    void record(const Project& before, const Step& step);
    void takeFromDisk(bool locked);
    std::string controlNames(const std::vector<std::string>& assignments) const;

    std::string file_;
    std::unique_ptr<Host> host_;
    LoadNotes notes_;
    std::uint64_t version_ = 0;
    std::string stamp_;  // FILE as last loaded or saved: device, inode, size, modification time
    std::string unreadableStamp_;  // FILE as it was when it could not be read, tried again once it changes
    std::string diskProblem_;      // why FILE cannot be read now; empty: it can
    std::uint64_t diskLoads_ = 0;
    std::optional<Gesture> gesture_;
    std::map<std::string, Frame> frames_;  // of version_, keyed by the request
};

}  // namespace hostsim
