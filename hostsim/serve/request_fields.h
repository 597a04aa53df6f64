// What a preview request asks, read from its JSON body or query: each field checked, and a
// request that does not parse refused with 400 and the reason.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "project/keyframes.h"
#include "serve/preview_session.h"

namespace hostsim::serve {

// Thrown by a route for a request it cannot take; the exception handler answers it.
struct BadRequest {
    int status;
    std::string message;
};

// A request body is a few assignments; a page never sends more than a few hundred bytes.
constexpr std::size_t kMaxBody = 64 * 1024;

nlohmann::json parseBody(const httplib::Request& req);
// body[key]: a list of one to 256 texts of the form `form`.
std::vector<std::string> listOf(const nlohmann::json& body, const std::string& key, const std::string& form);
std::optional<std::string> timeOf(const httplib::Request& req);
std::string layerOf(const nlohmann::json& body);
std::pair<double, double> positionOf(const nlohmann::json& body);
// body[key] as the command line's TIME text: a frame number, or a text (seconds with s,
// timecode); none when absent or null. Read into a frame on the module thread (frameAt).
std::optional<std::string> timeField(const nlohmann::json& body, const char* key);
std::string stringOf(const nlohmann::json& body, const char* key, const char* what);
// body["frames"]: [IN, OUT] as TIME texts or frame numbers; none when absent.
std::optional<std::pair<std::string, std::string>> frameRangeOf(const nlohmann::json& body);
// body["gesture"]: the page's name for a drag or a held key, whose changes make one undo step.
std::optional<std::string> gestureOf(const nlohmann::json& body);
// A key's style as key's --interpolation, --ease-in and --ease-out take it: "interpolation"
// (linear, hold, ease) and each ease as "SPEED,INFLUENCE" or [SPEED, INFLUENCE]. None: nothing given.
std::optional<KeyStyle> keyStyleOf(const nlohmann::json& body);

// A frame as /api/frame takes it, or a change's "render": what to render and at which time.
struct FrameAsk {
    FrameRequest request;
    std::optional<std::string> time;
};

FrameAsk frameAsk(const std::string& resolution, const std::string& background, const std::string& format,
                  std::optional<std::string> time);
FrameAsk frameAskOf(const httplib::Request& req);
// A change's "render": {"resolution"?, "time"?, "background"?, "format"?}, the frame to answer
// with the new state, so the page has both in one round trip.
std::optional<FrameAsk> frameOf(const nlohmann::json& body);

}  // namespace hostsim::serve
