// Reading a preview request's fields: JSON bodies and queries into the values the session takes.
#include "serve/request_fields.h"

#include "project/values.h"
#include "support/error.h"

namespace hostsim::serve {

namespace {

using nlohmann::json;

// Checks the JSON type of a field before converting it, and throws BadRequest with status 400 when
// it does not fit. parseBody comes first, since the body readers look their keys up in the object
// it returns. Optional fields take absent and null alike as not given; required ones refuse both.
// Times stay text here, to be turned into frames later on the module thread. A query (frameAskOf)
// and a change's "render" (frameOf) both end in frameAsk, so the two take the same resolution,
// background and format texts.
constexpr std::size_t kMaxAssignments = 256;
// A gesture's name is the page's own counter; anything longer is no page's.
constexpr std::size_t kMaxGesture = 64;

}  // namespace

json parseBody(const httplib::Request& req) {
    // With exceptions turned off by the false, malformed text comes back as a discarded value
    // instead of a parser exception, so it can be answered as a BadRequest.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw BadRequest{400, "the request body is not JSON"};
    if (!body.is_object()) throw BadRequest{400, "the request body is not a JSON object"};
    return body;
}

std::vector<std::string> listOf(const json& body, const std::string& key, const std::string& form) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_array() || it->empty()) {
        throw BadRequest{400, "\"" + key + "\" must be a list of one or more \"" + form + "\" texts"};
    }
    // Checked before anything is copied: 256 entries pass, 257 are refused.
    if (it->size() > kMaxAssignments) {
        throw BadRequest{400, "\"" + key + "\" holds " + std::to_string(it->size()) + " assignments; at most " +
                                  std::to_string(kMaxAssignments) + " are taken at once"};
    }
    std::vector<std::string> out;
    for (const json& a : *it) {
        if (!a.is_string()) throw BadRequest{400, "\"" + key + "\" holds " + a.dump() + ", not a \"" + form + "\" text"};
        out.push_back(a.get<std::string>());
    }
    return out;
}

// An empty "time=" in the query gives an empty text, not none; none means the parameter was
// absent.
std::optional<std::string> timeOf(const httplib::Request& req) {
    return req.has_param("time") ? std::optional<std::string>(req.get_param_value("time")) : std::nullopt;
}

std::string layerOf(const json& body) {
    auto it = body.find("layer");
    // The number 2 and the text "2" both come out as "2", so the receiver cannot tell which of
    // them was sent.
    if (it != body.end() && it->is_string()) return it->get<std::string>();
    // A negative or fractional number fails this test and falls through to the refusal.
    if (it != body.end() && it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
    throw BadRequest{400, "\"layer\" must be the layer's name or its number from the top (1 = topmost)"};
}

std::pair<double, double> positionOf(const json& body) {
    auto it = body.find("position");
    // The size is tested before the elements are read, because indexing a const json array past
    // its end is unchecked. Whole numbers count as numbers too and become doubles.
    if (it == body.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
        throw BadRequest{400, "\"position\" must be [x, y] in composition pixels"};
    }
    return {(*it)[0].get<double>(), (*it)[1].get<double>()};
}

std::optional<std::string> timeField(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    // A negative frame goes to the time parser too, for the message the CLI gives.
    if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
    // is_number_integer also holds for unsigned values, so the unsigned test must stay first: a
    // number above the int64 range would turn negative here. A fractional number matches neither
    // and is refused, while "1.5s" passes as text.
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    if (it->is_string()) return it->get<std::string>();
    throw BadRequest{400, std::string("\"") + key + "\" must be a frame number or a time text (e.g. 12, \"1.5s\")"};
}

std::string stringOf(const json& body, const char* key, const char* what) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) throw BadRequest{400, std::string("\"") + key + "\" must be " + what};
    return it->get<std::string>();
}

std::optional<std::pair<std::string, std::string>> frameRangeOf(const json& body) {
    auto it = body.find("frames");
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_array() || it->size() != 2) throw BadRequest{400, "\"frames\" must be [in, out]: two frames or times"};
    // Wrapped in an object so that timeField can look the two up by key, its messages then naming
    // "in" or "out". [0, "2s"] becomes the texts "0" and "2s".
    const json pair = {{"in", (*it)[0]}, {"out", (*it)[1]}};
    const std::optional<std::string> in = timeField(pair, "in"), out = timeField(pair, "out");
    // timeField takes a null element as not given, so [null, 10] is refused here instead of
    // passing as half a range. The order of the two times is not compared.
    if (!in || !out) throw BadRequest{400, "\"frames\" must be [in, out]: two frames or times"};
    return std::pair{*in, *out};
}

std::optional<std::string> gestureOf(const json& body) {
    auto it = body.find("gesture");
    if (it == body.end() || it->is_null()) return std::nullopt;
    // The length is that of the dumped JSON, quotes and escapes included: a plain text of 62
    // characters makes 64 and passes, 63 are refused.
    if ((!it->is_string() && !it->is_number_unsigned()) || it->dump().size() > kMaxGesture) {
        throw BadRequest{400, "\"gesture\" must be the page's name for a drag: a short text or number"};
    }
    // The number 7 and the text "7" name the same gesture.
    return it->is_string() ? it->get<std::string>() : std::to_string(it->get<std::uint64_t>());
}

std::optional<KeyStyle> keyStyleOf(const json& body) {
    KeyStyle style;
    bool given = false;
    // Just the JSON type is checked; the text goes on as it was sent.
    if (auto it = body.find("interpolation"); it != body.end() && !it->is_null()) {
        if (!it->is_string()) throw BadRequest{400, "\"interpolation\" must be \"linear\", \"hold\" or \"ease\""};
        style.interpolation = it->get<std::string>();
        given = true;
    }
    // Pairs a key with the address of the style member it fills, so both eases share one set of
    // checks and writing through side changes style itself.
    for (auto [key, side] : {std::pair<const char*, std::optional<std::string>*>{"ease_in", &style.easeIn},
                             {"ease_out", &style.easeOut}}) {
        auto it = body.find(key);
        if (it == body.end() || it->is_null()) continue;
        if (it->is_string()) {
            *side = it->get<std::string>();
        } else if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
            *side = formatNumber((*it)[0].get<double>()) + "," + formatNumber((*it)[1].get<double>());
        } else {
            throw BadRequest{400, std::string("\"") + key + "\" must be \"SPEED,INFLUENCE\" or [SPEED, INFLUENCE]"};
        }
        given = true;
    }
    // None, not an empty KeyStyle, when no field was given, so a caller can tell "no style asked"
    // from a style.
    return given ? std::optional<KeyStyle>(style) : std::nullopt;
}

FrameAsk frameAsk(const std::string& resolution, const std::string& background, const std::string& format,
                  std::optional<std::string> time) {
    FrameAsk ask;
    // The parsers throw Error; it is turned into BadRequest with the same message, so a bad value
    // is answered with 400.
    try {
        ask.request.downsample = parseResolution(resolution);
        ask.request.background = parseBackground(background);
        ask.request.format = parseFrameFormat(format);
    } catch (const Error& e) {
        throw BadRequest{400, e.what()};
    }
    ask.time = std::move(time);
    return ask;
}

FrameAsk frameAskOf(const httplib::Request& req) {
    // Only resolution needs a default here: a missing background or format reads as an empty text,
    // which the parsers take as none and PNG.
    return frameAsk(req.has_param("resolution") ? req.get_param_value("resolution") : "full",
                    req.get_param_value("background"), req.get_param_value("format"), timeOf(req));
}

std::optional<FrameAsk> frameOf(const json& body) {
    auto it = body.find("render");
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) throw BadRequest{400, "\"render\" must be an object like /api/frame's query, e.g. {\"resolution\": \"half\"}"};
    // Gives absent and null the same defaults as the query has. The time goes through timeField
    // instead, so here it may also be a frame number.
    auto text = [&](const char* key, const char* absent) {
        auto v = it->find(key);
        if (v == it->end() || v->is_null()) return std::string(absent);
        if (!v->is_string()) throw BadRequest{400, std::string("\"render\": \"") + key + "\" must be a text"};
        return v->get<std::string>();
    };
    return frameAsk(text("resolution", "full"), text("background", ""), text("format", ""), timeField(*it, "time"));
}

}  // namespace hostsim::serve
