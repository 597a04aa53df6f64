// The preview server: cpp-httplib answers on its own threads, every call into the module runs on
// the module thread, every request passes the token, Host, Origin and rate checks first.
#include "serve/preview_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "project/project_state.h"
#include "project/values.h"
#include "serve/answers.h"
#include "serve/connections.h"
#include "serve/in_flight.h"
#include "serve/module_thread.h"
#include "serve/page_render.h"
#include "serve/preview_session.h"
#include "serve/request_fields.h"
#include "serve/security.h"
#include "serve/web_assets.h"
#include "support/fresh_pages.h"
#include "support/signals.h"
#include "support/spawn.h"
#include "support/utf_text.h"

namespace hostsim::serve {

namespace {

using nlohmann::json;

// Jobs waiting for the module; past it a request is told to come back (each holds a connection).
constexpr std::size_t kMaxWaiting = 64;
// How long a stop waits for the answers of requests already begun.
constexpr std::chrono::milliseconds kStopPatience{10000};
// The Keep-Alive header's promise: as the connection loop keeps an idle connection.
constexpr int kKeepAliveSeconds = 2;
constexpr std::size_t kKeepAliveRequests = 1000;

// Whether this thread's request passed the checks and is counted in flight, and whether its
// answer asked for the connection to close.
thread_local bool countedInFlight = false;
thread_local bool gateDone = false;
thread_local bool closeAsked = false;

bool isJsonType(const std::string& type) {
    const std::string base = type.substr(0, type.find(';'));
    return base == "application/json";
}

std::string bearer(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    return header.compare(0, prefix.size(), prefix) == 0 ? header.substr(prefix.size()) : std::string();
}

bool hasBody(const httplib::Request& req) {
    return req.has_header("Transfer-Encoding") ||
           (req.has_header("Content-Length") && req.get_header_value<uint64_t>("Content-Length") > 0);
}

// spanlet-host itself, for the renders the page asks for.
std::string thisProgram() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("spanlet-host") : self.string();
}

// A query parameter that must be a whole number; none when absent.
std::optional<int> wholeParam(const httplib::Request& req, const char* key) {
    if (!req.has_param(key)) return std::nullopt;
    const std::string text = req.get_param_value(key);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) throw BadRequest{400, std::string("\"") + key + "\" must be a whole number"};
    return value;
}

// httplib's routing, answering a request read from the connection loop's stream. httplib writes a
// body from a content provider only while it takes itself to be listening, which it reads off its
// own listening socket: that is the loop's, for as long as the loop answers.
class Routes : public httplib::Server {
public:
    bool answer(httplib::Stream& stream, bool last, bool& closed) { return process_request(stream, last, closed, nullptr); }
    void answering(int listener) { svr_sock_ = listener; }
    void stopped() { svr_sock_ = INVALID_SOCKET; }
};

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
        : options_(o), token_(makeToken()), rate_(o.maxRate, o.maxRate), module_(kMaxWaiting),
          render_(thisProgram(), o.modulePath, o.file) {
        module_.call([&] { session_ = std::make_unique<PreviewSession>(o.modulePath, o.file); });
        module_.call([&] { controls_ = std::make_shared<const std::string>(controlsJson().dump()); });
        configure();
        pageRoutes();
        readRoutes();
        changeRoutes();
        renderRoutes();
        methodRoutes();
    }

    ~PreviewServer() {
        module_.call([&] { session_.reset(); });
        module_.stop();
    }

    // Binds, prints the URL, answers until a stop signal arrives; returns that signal.
    int serve() {
        const Listener listener = listenOn(options_.listen, options_.port);
        listen_.address = options_.listen;
        listen_.port = listener.port;
        ConnectionLoop connections(listener, ConnectionLimits{}, [this](httplib::Stream& s, bool last, bool& closeAfter) {
            return answer(s, last, closeAfter);
        });
        http_.answering(listener.fd);
        connections.start();
        const std::string url = serverUrl(listen_, token_);
        std::cout << "serving " << url << std::endl;
        std::optional<RedirectPage> opener;
        if (options_.open) openBrowser(url, opener);
        const int received = waitForStop();
        // Requests begun are answered in full (a change's answer says it was saved); later ones
        // are refused.
        inFlight_.close(kStopPatience);
        connections.stop();
        http_.stopped();
        std::cout << module_.call([&] { return session_->stopLine(); }) << std::endl;
        return received;  // the page of --open goes with `opener`
    }

private:
    // As info --json lists the controls, with what a panel needs besides: the choices as a list,
    // and whether a group starts collapsed (it asks to, and global set-up enabled that).
    json controlsJson() const {
        const bool collapsible =
            (session_->globalSetupOut().out_flags2 & PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG) != 0;
        json list = json::array();
        for (const Control& c : session_->controls()) {
            json entry = controlDefinitionJson(c);
            if (c.type == ControlType::Popup) entry["choice_list"] = c.choiceList;
            if (c.type == ControlType::GroupStart) {
                entry["collapsed"] = collapsible && (c.def.flags & PF_ParamFlag_START_COLLAPSED) != 0;
            }
            list.push_back(std::move(entry));
        }
        return json{{"controls", list}};
    }

    bool answer(httplib::Stream& stream, bool last, bool& closeAfter) {
        gateDone = false;
        closeAsked = false;
        bool closed = false;
        const bool open = http_.answer(stream, last, closed);
        if (countedInFlight) {  // the answer could not be written, so the logger never ran
            countedInFlight = false;
            inFlight_.end();
        }
        closeAfter = closed || closeAsked;
        return open;
    }

    void configure() {
        http_.set_payload_max_length(kMaxBody);
        http_.set_keep_alive_max_count(kKeepAliveRequests);
        http_.set_keep_alive_timeout(kKeepAliveSeconds);
        http_.set_default_headers({{"Cache-Control", "no-store"},
                                   {"X-Content-Type-Options", "nosniff"},
                                   {"Referrer-Policy", "no-referrer"},
                                   {"X-Frame-Options", "DENY"}});
        // A client that waits to be told to send its body is refused before it sends a byte of
        // it; otherwise the checks run before routing, which is before httplib reads a body.
        http_.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
            return gate(req, res) ? 100 : res.status;
        });
        http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            return gateDone || gate(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                              : httplib::Server::HandlerResponse::Handled;
        });
        // Each request is read, answered and logged on one worker: what began in gate ends in
        // the logger, which runs once its answer is written.
        http_.set_logger([this](const httplib::Request&, const httplib::Response& res) {
            closeAsked = res.get_header_value("Connection") == "close";
            if (!countedInFlight) return;  // refused by httplib before the checks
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
    }

    // Every request, once: counted in flight, then the checks. False: answered here, with a
    // closed connection when a body came with it that nobody will read.
    bool gate(const httplib::Request& req, httplib::Response& res) {
        gateDone = true;
        if (!inFlight_.begin()) {
            // A body of its own: once the server is stopped, no provider's is written.
            res.set_header("Connection", "close");
            res.set_content(json{{"error", "the server is stopping"}}.dump(), "application/json");
            res.status = 503;
            return false;
        }
        countedInFlight = true;
        if (admit(req, res)) return true;
        if (hasBody(req)) res.set_header("Connection", "close");
        return false;
    }

    void pageRoutes() {
        http_.Get("/", [this](const httplib::Request&, httplib::Response& res) { page(res); });
        for (std::size_t i = 0; i < kWebAssetCount; ++i) {
            const WebAsset& a = kWebAssets[i];
            if (a.path == "/index.html") continue;
            http_.Get(std::string(a.path), [&a](const httplib::Request&, httplib::Response& res) {
                res.set_content(a.bytes.data(), a.bytes.size(), std::string(a.type));
            });
        }
    }

    void readRoutes() {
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
        http_.Get("/api/frame", [this](const httplib::Request& req, httplib::Response& res) { frame(req, res); });
        // What the page asks every second: cheap, and the way a change made on disk reaches it.
        http_.Get("/api/version", [this](const httplib::Request&, httplib::Response& res) {
            run(res, [&] { return session_->checkDisk(); });
        });
    }

    void changeRoutes() {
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
        http_.Post("/api/keyframe", [this](const httplib::Request& req, httplib::Response& res) { keyframe(req, res); });
        http_.Post("/api/set", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            const auto assignments = listOf(body, "set", "NAME=VALUE");
            const std::optional<std::string> at = timeField(body, "at");
            const std::optional<std::string> gesture = gestureOf(body);
            run(res, [&] { return session_->set(assignments, atFrame(at), gesture); }, frameOf(body));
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
        http_.Post("/api/redo", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            run(res, [&] { return session_->redo(); }, frameOf(body));
        });
        http_.Post("/api/save-over", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            run(res, [&] { return session_->saveOverDisk(); }, frameOf(body));
        });
        http_.Post("/api/move", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            const std::string layer = layerOf(body);
            // A pair, not a structured binding: clang 14 (the fuzz build) cannot capture bindings.
            const std::pair<double, double> position = positionOf(body);
            const std::optional<std::string> at = timeField(body, "at");
            const std::optional<std::string> gesture = gestureOf(body);
            run(res, [&] { return session_->move(layer, position.first, position.second, atFrame(at), gesture); },
                frameOf(body));
        });
    }

    void keyframe(const httplib::Request& req, httplib::Response& res) {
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
        const std::optional<std::string> gesture = gestureOf(body);
        run(res, [&] { return session_->editKey(name, session_->frameAt(*frame), atFrame(to), style, gesture); },
            frameOf(body));
    }

    // Render from the page: the range the page asks, of the project as saved, by render itself.
    void renderRoutes() {
        http_.Post("/api/render", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = parseBody(req);
            RenderAsk ask;
            ask.kind = body.contains("kind") ? stringOf(body, "kind", "png, mp4, webm, mov or gif") : "png";
            const std::optional<std::pair<std::string, std::string>> frames = frameRangeOf(body);
            try {
                module_.call([&] {
                    const json c = session_->state()["composition"];
                    ask.first = frames ? session_->frameAt(frames->first) : c["start_frame"].get<int>();
                    ask.last = frames ? session_->frameAt(frames->second) : c["end_frame"].get<int>();
                });
                if (ask.last < ask.first) throw Error("the range's out point (" + std::to_string(ask.last) +
                                                      ") is before its in point (" + std::to_string(ask.first) + ")");
                answerJson(res, 200, render_.start(ask));
            } catch (const RenderBusy& e) {
                answerError(res, 409, e.what());
            } catch (const QueueFull& e) {
                res.set_header("Retry-After", "1");
                answerError(res, 503, e.what());
            } catch (const Error& e) {
                answerError(res, 400, e.what());
            }
        });
        http_.Get("/api/render", [this](const httplib::Request&, httplib::Response& res) {
            answerJson(res, 200, render_.status());
        });
        http_.Get("/api/render/output", [this](const httplib::Request& req, httplib::Response& res) {
            const std::optional<int> id = wholeParam(req, "id");
            const std::optional<int> frame = wholeParam(req, "frame");
            const std::optional<std::string> file = id ? render_.outputFile(*id, frame) : std::nullopt;
            if (!file) return answerError(res, 404, "no such output of a render from this page");
            answerFile(res, *file);
        });
    }

    // The other method on a known path: say which one it takes.
    void methodRoutes() {
        for (const char* path : {"/api/set", "/api/press", "/api/undo", "/api/redo", "/api/move", "/api/key", "/api/unkey",
                                 "/api/keyframe", "/api/save-over"}) {
            http_.Get(path, [](const httplib::Request&, httplib::Response& res) {
                res.set_header("Allow", "POST");
                answerError(res, 405, "this API changes the project: send a POST with a JSON body");
            });
        }
        for (const char* path : {"/api/state", "/api/controls", "/api/values", "/api/frame", "/api/version", "/api/render/output"}) {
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
        if (req.method == "POST") return admitChange(req, res, host);
        if (req.method != "GET") {
            res.set_header("Allow", "GET, POST");
            answerError(res, 405, "only GET and POST are answered");
            return false;
        }
        return true;
    }

    bool admitChange(const httplib::Request& req, httplib::Response& res, const std::string& host) {
        if (!originAllowed(req.get_header_value("Origin"), host)) {
            answerError(res, 403, "a change must come from this server's own page (the Origin header \"" +
                                      req.get_header_value("Origin") + "\" is not http://" + host + ")");
            return false;
        }
        if (!isJsonType(req.get_header_value("Content-Type"))) {
            answerError(res, 415, "a change is sent as JSON (Content-Type: application/json)");
            return false;
        }
        // Checked here, before the body is read: a chunked body has no length to check.
        if (!req.has_header("Content-Length")) {
            answerError(res, 411, "a change needs a Content-Length");
            return false;
        }
        if (req.get_header_value<uint64_t>("Content-Length") > kMaxBody) {
            answerError(res, 413, "the request body is larger than 64 KiB");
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
                if (ask) f = frameIfAny(*ask);
                return std::pair{std::move(j), session_->version()};
            });
            res.set_header("X-State-Version", std::to_string(version));
            if (!f) return answerJson(res, 200, answer);
            answerStateAndFrame(res, answer, *f);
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

    // A frame that cannot be had (a time outside the composition, a failed render) leaves the
    // answer the state alone: /api/frame says what went wrong. On the module thread.
    std::optional<Frame> frameIfAny(FrameAsk& ask) {
        try {
            if (ask.time) ask.request.frame = session_->frameAt(*ask.time);
            return session_->frame(ask.request);
        } catch (const Error&) {
            return std::nullopt;
        }
    }

    void frame(const httplib::Request& req, httplib::Response& res) {
        FrameAsk ask = frameAskOf(req);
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
    PageRender render_;
    Routes http_;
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
