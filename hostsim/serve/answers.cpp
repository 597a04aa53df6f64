// The preview server's answers: JSON and errors, frame headers, a state with its frame.
#include "serve/answers.h"

#include <cstdio>

#include "support/utf_text.h"

namespace hostsim::serve {

using nlohmann::json;

void answerJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    answerBytes(res, std::make_shared<const std::string>(body.dump()), "application/json");
}

void answerError(httplib::Response& res, int status, const std::string& message) {
    answerJson(res, status, json{{"error", validUtf8(message)}});
}

void frameHeaders(httplib::Response& res, const Frame& f) {
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", f.renderMs);
    res.set_header("X-Render-Ms", ms);
    res.set_header("X-Frame-Size", std::to_string(f.width) + "x" + std::to_string(f.height));
    res.set_header("X-Frame-Cached", f.cached ? "1" : "0");
}

void answerStateAndFrame(httplib::Response& res, const json& state, const Frame& f) {
    frameHeaders(res, f);
    std::string text = state.dump();
    text.append((4 - text.size() % 4) % 4, ' ');
    auto both = std::make_shared<std::vector<std::uint8_t>>();
    both->reserve(4 + text.size() + f.bytes->size());
    for (int shift = 0; shift < 32; shift += 8) both->push_back(std::uint8_t(text.size() >> shift));
    both->insert(both->end(), text.begin(), text.end());
    both->insert(both->end(), f.bytes->begin(), f.bytes->end());
    answerBytes(res, std::shared_ptr<const std::vector<std::uint8_t>>(std::move(both)), kStateAndFrame);
}

}  // namespace hostsim::serve
