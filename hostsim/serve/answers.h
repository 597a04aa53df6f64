// How the preview server answers: bytes sent from where they are, JSON, errors, and a state with
// its frame in one body.
#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "serve/preview_session.h"

namespace hostsim::serve {

// The bytes go out from where they are, through a content provider of known length: no copy
// into the response (a frame is megabytes, held in the session's cache), and no compression,
// which httplib applies to a body given by set_content when the client accepts it: brotli, about
// 12 ms for a state's JSON from a browser, where the answer crosses this machine's loopback.
template <class Bytes>
void answerBytes(httplib::Response& res, std::shared_ptr<const Bytes> bytes, const char* type) {
    const std::size_t size = bytes->size();
    res.set_content_provider(size, type, [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(reinterpret_cast<const char*>(bytes->data()) + offset, length);
    });
}

void answerJson(httplib::Response& res, int status, const nlohmann::json& body);
void answerError(httplib::Response& res, int status, const std::string& message);

// X-Render-Ms, X-Frame-Size and X-Frame-Cached.
void frameHeaders(httplib::Response& res, const Frame& f);

// The answer to a change with a "render": the state's JSON, padded with spaces to a multiple of
// four bytes so that the frame after it can be read as 32-bit numbers where it lies, after the
// JSON's length as a 32-bit little-endian number.
constexpr const char* kStateAndFrame = "application/x-spanlet-state-frame";
void answerStateAndFrame(httplib::Response& res, const nlohmann::json& state, const Frame& f);

// A file as it is on disk, read as it is sent (a video may be large); 404 when it cannot be opened.
void answerFile(httplib::Response& res, const std::string& path);

}  // namespace hostsim::serve
