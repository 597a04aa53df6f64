// The preview server: cpp-httplib answers on its own threads, every call into the module runs on
// the module thread, every request passes the token, Host, Origin and rate checks first.
#include "serve/preview_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "support/fresh_pages.h"
#include "support/signals.h"
#include "support/spawn.h"
#include "serve/preview_session.h"
#include "project/project_state.h"
#include "serve/in_flight.h"
#include "serve/module_thread.h"
#include "serve/security.h"
#include "serve/web_assets.h"
#include "support/utf_text.h"
#include "project/values.h"

namespace hostsim::serve {

namespace {

using nlohmann::json;

// A request body is a few assignments; a page never sends more than a few hundred bytes.
constexpr std::size_t kMaxBody = 64 * 1024;
constexpr std::size_t kMaxAssignments = 256;
// Jobs waiting for the module; past it a request is told to come back (each holds a connection).
constexpr std::size_t kMaxWaiting = 64;
// How long a stop waits for the answers of requests already begun.
constexpr std::chrono::milliseconds kStopPatience{10000};

// Whether this httplib thread's request passed the pre-routing handler and is counted in flight.
thread_local bool countedInFlight = false;

// Thrown by a route for a request it cannot take; the exception handler answers it.
struct BadRequest {
    int status;
    std::string message;
};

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

void answerJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    answerBytes(res, std::make_shared<const std::string>(body.dump()), "application/json");
}

void answerError(httplib::Response& res, int status, const std::string& message) {
    answerJson(res, status, json{{"error", validUtf8(message)}});
}

bool isJsonType(const std::string& type) {
    const std::string base = type.substr(0, type.find(';'));
    return base == "application/json";
}

std::string bearer(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    return header.compare(0, prefix.size(), prefix) == 0 ? header.substr(prefix.size()) : std::string();
}

json parseBody(const httplib::Request& req) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw BadRequest{400, "the request body is not JSON"};
    if (!body.is_object()) throw BadRequest{400, "the request body is not a JSON object"};
    return body;
}

// body[key]: a list of one to kMaxAssignments texts of the form `form`.
std::vector<std::string> listOf(const json& body, const std::string& key, const std::string& form) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_array() || it->empty()) {
        throw BadRequest{400, "\"" + key + "\" must be a list of one or more \"" + form + "\" texts"};
    }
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

std::optional<std::string> timeOf(const httplib::Request& req) {
    return req.has_param("time") ? std::optional<std::string>(req.get_param_value("time")) : std::nullopt;
}

std::string layerOf(const json& body) {
    auto it = body.find("layer");
    if (it != body.end() && it->is_string()) return it->get<std::string>();
    if (it != body.end() && it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
    throw BadRequest{400, "\"layer\" must be the layer's name or its number from the top (1 = topmost)"};
}

std::pair<double, double> positionOf(const json& body) {
    auto it = body.find("position");
    if (it == body.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
        throw BadRequest{400, "\"position\" must be [x, y] in composition pixels"};
    }
    return {(*it)[0].get<double>(), (*it)[1].get<double>()};
}

// body[key] as the command line's TIME text: a frame number, or a text (seconds with s,
// timecode); none when absent or null. Read into a frame on the module thread (frameAt).
std::optional<std::string> timeField(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    // A negative frame goes to the time parser too, for the message the CLI gives.
    if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    if (it->is_string()) return it->get<std::string>();
    throw BadRequest{400, std::string("\"") + key + "\" must be a frame number or a time text (e.g. 12, \"1.5s\")"};
}

// A frame as /api/frame takes it, or a change's "render": what to render and at which time.
struct FrameAsk {
    FrameRequest request;
    std::optional<std::string> time;
};

FrameAsk frameAsk(const std::string& resolution, const std::string& background, const std::string& format,
                  std::optional<std::string> time) {
    FrameAsk ask;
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

// A change's "render": {"resolution"?, "time"?, "background"?, "format"?}, the frame to answer
// with the new state, so the page has both in one round trip.
std::optional<FrameAsk> frameOf(const json& body) {
    auto it = body.find("render");
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) throw BadRequest{400, "\"render\" must be an object like /api/frame's query, e.g. {\"resolution\": \"half\"}"};
    auto text = [&](const char* key, const char* absent) {
        auto v = it->find(key);
        if (v == it->end() || v->is_null()) return std::string(absent);
        if (!v->is_string()) throw BadRequest{400, std::string("\"render\": \"") + key + "\" must be a text"};
        return v->get<std::string>();
    };
    return frameAsk(text("resolution", "full"), text("background", ""), text("format", ""), timeField(*it, "time"));
}

// The answer to a change with a "render": the state's JSON, padded with spaces to a multiple of
// four bytes so that the frame after it can be read as 32-bit numbers where it lies, after the
// JSON's length as a 32-bit little-endian number.
constexpr const char* kStateAndFrame = "application/x-spanlet-state-frame";

// A key's style as key's --interpolation, --ease-in and --ease-out take it: "interpolation"
// (linear, hold, ease) and each ease as "SPEED,INFLUENCE" or [SPEED, INFLUENCE]. None: nothing given.
std::optional<KeyStyle> keyStyleOf(const json& body) {
    KeyStyle style;
    bool given = false;
    if (auto it = body.find("interpolation"); it != body.end() && !it->is_null()) {
        if (!it->is_string()) throw BadRequest{400, "\"interpolation\" must be \"linear\", \"hold\" or \"ease\""};
        style.interpolation = it->get<std::string>();
        given = true;
    }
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
    return given ? std::optional<KeyStyle>(style) : std::nullopt;
}

std::string stringOf(const json& body, const char* key, const char* what) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) throw BadRequest{400, std::string("\"") + key + "\" must be " + what};
    return it->get<std::string>();
}

// Starts the desktop's browser on the page, without a shell between; the page stays until the
// server stops.
void openBrowser(const std::string& url, std::optional<RedirectPage>& page) {
    try {
        page.emplace(url);
    } catch (const Error& e) {
        std::cerr << "spanlet-host: note: " << e.what() << "; open the URL above in a browser\n";
        return;
    }
    const std::string target = page->fileUrl();
    pid_t pid;
    if (spawnProgram(&pid, "xdg-open", {"xdg-open", target}, {}) != 0) {
        std::cerr << "spanlet-host: note: could not start xdg-open; open the URL above in a browser\n";
        return;
    }
    std::thread([pid] { waitForExit(pid); }).detach();
}

class PreviewServer {
public:
    explicit PreviewServer(const ServeOptions& o)
        : options_(o), token_(makeToken()), rate_(o.maxRate, o.maxRate), module_(kMaxWaiting) {
        module_.call([&] { session_ = std::make_unique<PreviewSession>(o.modulePath, o.file); });
        module_.call([&] {
            const bool collapsible =
                (session_->globalSetupOut().out_flags2 & PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG) != 0;
            json list = json::array();
            // As info --json lists them, with what a panel needs besides: the choices as a list,
            // and whether a group starts collapsed (it asks to, and global set-up enabled that).
            for (const Control& c : session_->controls()) {
                json entry = controlDefinitionJson(c);
                if (c.type == ControlType::Popup) entry["choice_list"] = c.choiceList;
                if (c.type == ControlType::GroupStart) {
                    entry["collapsed"] = collapsible && (c.def.flags & PF_ParamFlag_START_COLLAPSED) != 0;
                }
                list.push_back(std::move(entry));
            }
            controls_ = std::make_shared<const std::string>(json{{"controls", list}}.dump());
        });
        routes();
    }

    ~PreviewServer() {
        module_.call([&] { session_.reset(); });
        module_.stop();
    }

    // Binds, prints the URL, answers until a stop signal arrives; returns that signal.
    int serve() {
        listen_.address = options_.listen;
        if (options_.port == 0) {
            listen_.port = http_.bind_to_any_port(options_.listen);
        } else {
            listen_.port = http_.bind_to_port(options_.listen, options_.port) ? options_.port : -1;
        }
        if (listen_.port <= 0) {
            throw Error("cannot listen on " + options_.listen + " port " + std::to_string(options_.port) + ": " +
                        std::strerror(errno));
        }
        const std::string url = serverUrl(listen_, token_);
        std::thread answering([&] { http_.listen_after_bind(); });
        std::cout << "serving " << url << std::endl;
        std::optional<RedirectPage> opener;
        if (options_.open) openBrowser(url, opener);
        const int received = waitForStop();
        stop(answering);
        return received;  // the page of --open goes with `opener`
    }

private:
    // The way out of serve, whatever signal asked for it: requests begun are answered in full (a
    // change's answer says it was saved), later ones are refused, then the answering thread ends.
    void stop(std::thread& answering) {
        inFlight_.close(kStopPatience);
        http_.stop();
        answering.join();
    }

    void routes() {
        http_.set_payload_max_length(kMaxBody);
        http_.set_keep_alive_max_count(1000);
        // An answer goes out in more than one write; Nagle's algorithm would hold the last one
        // for the client's delayed acknowledgement, tens of milliseconds a request.
        http_.set_tcp_nodelay(true);
        // Each open connection holds one of httplib's threads while it idles, so idle ones are
        // let go soon: a page that is busy keeps its connections, a forgotten tab frees them.
        http_.set_keep_alive_timeout(2);
        http_.set_default_headers({{"Cache-Control", "no-store"},
                                   {"X-Content-Type-Options", "nosniff"},
                                   {"Referrer-Policy", "no-referrer"},
                                   {"X-Frame-Options", "DENY"}});
        // Each request is read, answered and logged on one of httplib's threads: what began here
        // ends in the logger, which runs once its answer is written.
        http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (!inFlight_.begin()) {
                // A body of its own: once the server is stopped, httplib writes no provider's.
                res.set_header("Connection", "close");
                res.set_content(json{{"error", "the server is stopping"}}.dump(), "application/json");
                res.status = 503;
                return httplib::Server::HandlerResponse::Handled;
            }
            countedInFlight = true;
            return admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                   : httplib::Server::HandlerResponse::Handled;
        });
        http_.set_logger([this](const httplib::Request&, const httplib::Response&) {
            if (!countedInFlight) return;  // refused by httplib before the pre-routing handler
            countedInFlight = false;
            inFlight_.end();
        });
        // Whatever httplib answers by itself (no route, a body too large) is answered in JSON too.
        http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty() || res.has_header("Content-Type")) return;  // a route answered already
            const std::string reason = res.status == 404   ? "no such page or API"
                                       : res.status == 413 ? "the request body is larger than 64 KiB"
                                                           : "the request could not be answered (HTTP " +
                                                                 std::to_string(res.status) + ")";
            answerError(res, res.status, reason);
        });
        http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const BadRequest& bad) {
                answerError(res, bad.status, bad.message);
            } catch (...) {
                answerError(res, 500, "the server failed to answer this request");
            }
        });

        http_.Get("/", [this](const httplib::Request&, httplib::Response& res) { page(res); });
        for (std::size_t i = 0; i < kWebAssetCount; ++i) {
            const WebAsset& a = kWebAssets[i];
            if (a.path == "/index.html") continue;
            http_.Get(std::string(a.path), [&a](const httplib::Request&, httplib::Response& res) {
                res.set_content(a.bytes.data(), a.bytes.size(), std::string(a.type));
            });
        }

        http_.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
            run(res, [&] { return session_->state(); });
        });
        http_.Get("/api/controls", [this](const httplib::Request&, httplib::Response& res) {
            answerBytes(res, controls_, "application/json");
        });
        http_.Get("/api/values", [this](const httplib::Request& req, httplib::Response& res) {
            const std::optional<std::string> time = timeOf(req);
            run(res, [&] { return session_->values(atFrame(time)); });
        });
        http_.Post("/api/key", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            const auto assignments = listOf(body, "key", "NAME@TIME=VALUE");
            const KeyStyle style = keyStyleOf(body).value_or(KeyStyle{});
            run(res, [&] { return session_->key(assignments, style); }, frameOf(body));
        });
        http_.Post("/api/unkey", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            const std::string name = stringOf(body, "name", "the control's name");
            const std::optional<std::string> time = timeField(body, "time");
            run(res, [&] { return session_->unkey(name, time); }, frameOf(body));
        });
        http_.Post("/api/keyframe", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            const std::string name = stringOf(body, "name", "the control's name");
            const std::optional<std::string> frame = timeField(body, "frame");
            if (!frame) throw BadRequest{400, "\"frame\" must name the key: its frame number or time text"};
            const std::optional<std::string> to = timeField(body, "to");
            const std::optional<KeyStyle> style = keyStyleOf(body);
            if (!to && !style) {
                throw BadRequest{400, "nothing to change: give \"to\" (a frame) and/or \"interpolation\", "
                                      "\"ease_in\", \"ease_out\""};
            }
            run(res, [&] {
                return session_->editKey(name, session_->frameAt(*frame), atFrame(to), style);
            }, frameOf(body));
        });
        http_.Post("/api/set", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            const auto assignments = listOf(body, "set", "NAME=VALUE");
            const std::optional<std::string> at = timeField(body, "at");
            run(res, [&] { return session_->set(assignments, atFrame(at)); }, frameOf(body));
        });
        http_.Post("/api/press", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            const std::string button = stringOf(body, "button", "the button's name, e.g. \"Create Nulls\"");
            const std::optional<std::string> at = timeField(body, "at");
            run(res, [&] { return session_->press(button, atFrame(at)); }, frameOf(body));
        });
        http_.Post("/api/undo", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            run(res, [&] { return session_->undo(); }, frameOf(body));
        });
        http_.Post("/api/move", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            const std::string layer = layerOf(body);
            // A pair, not a structured binding: clang 14 (the fuzz build) cannot capture bindings.
            const std::pair<double, double> position = positionOf(body);
            const std::optional<std::string> at = timeField(body, "at");
            run(res, [&] { return session_->move(layer, position.first, position.second, atFrame(at)); }, frameOf(body));
        });
        http_.Get("/api/frame", [this](const httplib::Request& req, httplib::Response& res) { frame(req, res); });

        // The other method on a known path: say which one it takes.
        for (const char* path : {"/api/set", "/api/press", "/api/undo", "/api/move", "/api/key", "/api/unkey", "/api/keyframe"}) {
            http_.Get(path, [](const httplib::Request&, httplib::Response& res) {
                res.set_header("Allow", "POST");
                answerError(res, 405, "this API changes the project: send a POST with a JSON body");
            });
        }
        for (const char* path : {"/api/state", "/api/controls", "/api/values", "/api/frame"}) {
            http_.Post(path, [](const httplib::Request&, httplib::Response& res) {
                res.set_header("Allow", "GET");
                answerError(res, 405, "this API only reads: send a GET");
            });
        }
    }

    // The checks every request passes before its route; false: refused, res says why.
    bool admit(const httplib::Request& req, httplib::Response& res) {
        if (!rate_.take()) {
            res.set_header("Retry-After", "1");
            answerError(res, 429, "too many requests; slow down");
            return false;
        }
        const std::string host = req.get_header_value("Host");
        if (!hostAllowed(host, listen_)) {
            answerError(res, 403, "the Host header \"" + host + "\" is not this server's address");
            return false;
        }
        const std::string given = req.has_param("token") ? req.get_param_value("token") : bearer(req);
        if (!sameSecret(given, token_)) {
            answerError(res, 403, "a token is needed: open the URL spanlet-host serve printed, with its ?token=");
            return false;
        }
        if (req.method == "POST") {
            if (!originAllowed(req.get_header_value("Origin"), host)) {
                answerError(res, 403, "a change must come from this server's own page (the Origin header \"" +
                                          req.get_header_value("Origin") + "\" is not http://" + host + ")");
                return false;
            }
            if (!isJsonType(req.get_header_value("Content-Type"))) {
                answerError(res, 415, "a change is sent as JSON (Content-Type: application/json)");
                return false;
            }
            // Checked here, before the body is read: a chunked body has no length to check. The
            // unread body would be taken for the next request, so the connection closes.
            if (!req.has_header("Content-Length")) {
                res.set_header("Connection", "close");
                answerError(res, 411, "a change needs a Content-Length");
                return false;
            }
            if (req.get_header_value<uint64_t>("Content-Length") > kMaxBody) {
                res.set_header("Connection", "close");
                answerError(res, 413, "the request body is larger than 64 KiB");
                return false;
            }
        } else if (req.method != "GET") {
            res.set_header("Allow", "GET, POST");
            answerError(res, 405, "only GET and POST are answered");
            return false;
        }
        return true;
    }

    // The page with the token in its own links and the module map, and a script nonce for this
    // answer alone.
    void page(httplib::Response& res) {
        std::string html;
        std::string importMap = "{\"imports\": {";
        for (std::size_t i = 0; i < kWebAssetCount; ++i) {
            const WebAsset& a = kWebAssets[i];
            if (a.path == "/index.html") html = std::string(a.bytes);
            if (a.path.size() > 3 && a.path.substr(a.path.size() - 3) == ".js") {
                importMap += std::string(importMap.back() == '{' ? "" : ", ") + "\"" + std::string(a.path) +
                             "\": \"" + std::string(a.path) + "?token=" + token_ + "\"";
            }
        }
        importMap += "}}";
        const std::string nonce = makeToken();
        for (auto [key, value] : {std::pair<std::string, std::string>{"{{TOKEN}}", token_},
                                  {"{{NONCE}}", nonce},
                                  {"{{IMPORTMAP}}", importMap}}) {
            for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + value.size())) {
                html.replace(at, key.size(), value);
            }
        }
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; script-src 'self' 'nonce-" + nonce +
                           "'; style-src 'self'; img-src 'self' blob: data:; connect-src 'self'; "
                           "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
        res.set_content(html, "text/html; charset=utf-8");
    }

    // TIME text as a composition frame; called on the module thread.
    std::optional<int> atFrame(const std::optional<std::string>& time) const {
        return time ? std::optional<int>(session_->frameAt(*time)) : std::nullopt;
    }

    // Runs job on the module thread and answers its JSON, or the error it threw; with a frame
    // asked for, that frame of the state the job left, rendered in the same turn.
    template <class Job>
    void run(httplib::Response& res, Job&& job, std::optional<FrameAsk> ask = std::nullopt) {
        try {
            // The version is read on the module thread with the answer: by the time this thread
            // looks, another change may have followed.
            std::optional<Frame> f;
            auto [answer, version] = module_.call([&] {
                json j = job();
                if (ask) {
                    // A frame that cannot be had (a time outside the composition, a failed
                    // render) leaves the answer the state alone: /api/frame says what went wrong.
                    try {
                        if (ask->time) ask->request.frame = session_->frameAt(*ask->time);
                        f = session_->frame(ask->request);
                    } catch (const Error&) {
                    }
                }
                return std::pair{std::move(j), session_->version()};
            });
            res.set_header("X-State-Version", std::to_string(version));
            if (!f) return answerJson(res, 200, answer);
            frameHeaders(res, *f);
            std::string text = answer.dump();
            text.append((4 - text.size() % 4) % 4, ' ');
            auto both = std::make_shared<std::vector<std::uint8_t>>();
            both->reserve(4 + text.size() + f->bytes->size());
            for (int shift = 0; shift < 32; shift += 8) both->push_back(std::uint8_t(text.size() >> shift));
            both->insert(both->end(), text.begin(), text.end());
            both->insert(both->end(), f->bytes->begin(), f->bytes->end());
            answerBytes(res, std::shared_ptr<const std::vector<std::uint8_t>>(std::move(both)), kStateAndFrame);
        } catch (const QueueFull& e) {
            res.set_header("Retry-After", "1");
            answerError(res, 503, e.what());
        } catch (const SaveFailed& e) {
            answerError(res, 500, e.what());
        } catch (const FileChanged& e) {
            answerError(res, 409, e.what());
        } catch (const Error& e) {
            answerError(res, 400, e.what());
        }
    }

    static void frameHeaders(httplib::Response& res, const Frame& f) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.3f", f.renderMs);
        res.set_header("X-Render-Ms", ms);
        res.set_header("X-Frame-Size", std::to_string(f.width) + "x" + std::to_string(f.height));
        res.set_header("X-Frame-Cached", f.cached ? "1" : "0");
    }

    void frame(const httplib::Request& req, httplib::Response& res) {
        FrameAsk ask = frameAsk(req.has_param("resolution") ? req.get_param_value("resolution") : "full",
                                req.get_param_value("background"),
                                req.get_param_value("format"), timeOf(req));
        FrameRequest& request = ask.request;
        try {
            const Frame f = module_.call([&] {
                if (ask.time) request.frame = session_->frameAt(*ask.time);
                return session_->frame(request);
            });
            res.set_header("X-State-Version", std::to_string(f.version));
            frameHeaders(res, f);
            answerBytes(res, f.bytes, request.format == FrameFormat::Png ? "image/png" : "application/octet-stream");
        } catch (const QueueFull& e) {
            res.set_header("Retry-After", "1");
            answerError(res, 503, e.what());
        } catch (const Error& e) {
            // A time outside the composition is the request's fault, a failed render the host's.
            answerError(res, ask.time && !request.frame ? 400 : 500, e.what());
        }
    }

    ServeOptions options_;
    std::string token_;
    ListenAddress listen_;
    RateLimit rate_;
    InFlight inFlight_;
    ModuleThread module_;
    std::unique_ptr<PreviewSession> session_;  // made, used and destroyed on the module thread
    std::shared_ptr<const std::string> controls_;
    httplib::Server http_;
};

}  // namespace

int runServer(const ServeOptions& options) {
    in6_addr any;
    if (inet_pton(AF_INET, options.listen.c_str(), &any) != 1 && inet_pton(AF_INET6, options.listen.c_str(), &any) != 1) {
        throw Error("--listen \"" + validUtf8(options.listen) + "\" is not an IP address (e.g. 127.0.0.1 or ::1)");
    }
    if (options.port < 0 || options.port > 65535) {
        throw Error("--port " + std::to_string(options.port) + " is not 0 (any free port) to 65535");
    }
    if (options.listen != "127.0.0.1" && options.listen != "::1") {
        std::cerr << "spanlet-host: warning: listening on " << options.listen
                  << ", not only on this machine: anyone who can reach it and has the URL's token can change "
                  << options.file << "\n";
    }
    // The stops reach the main thread alone, which waits for them; the threads started from here
    // on inherit the mask. A stop signal ignored at start (nohup's hangup) stays ignored.
    deferStops();
    keepStopsForThisThread();
    // Every frame has the size of the last: its worlds' memory is kept from one frame to the next.
    keepReleasedBlocks(4);
    PreviewServer server(options);
    return server.serve();
}

}  // namespace hostsim::serve
