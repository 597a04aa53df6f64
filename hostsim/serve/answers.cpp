// The preview server's answers: JSON and errors, frame headers, a state with its frame.
#include "serve/answers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/utf_text.h"

namespace hostsim::serve {

using nlohmann::json;

// Builds the preview server's HTTP answers and leaves the sending to httplib's content providers.
// JSON, errors and a state with its frame are put in shared buffers and passed to answerBytes,
// whose provider keeps them alive while they are sent. Files are read piece by piece from an open
// descriptor instead, and one that cannot be used becomes a JSON error.
void answerJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    answerBytes(res, std::make_shared<const std::string>(body.dump()), "application/json");
}

// The message is made valid UTF-8 first, because json's dump throws on invalid bytes.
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
    // The outer remainder adds nothing to a length that already fits: 10 bytes get 2 spaces, 12
    // get none.
    text.append((4 - text.size() % 4) % 4, ' ');
    auto both = std::make_shared<std::vector<std::uint8_t>>();
    both->reserve(4 + text.size() + f.bytes->size());
    // The length counts the padding spaces and goes out lowest byte first: 300 becomes 44, 1, 0,
    // 0.
    for (int shift = 0; shift < 32; shift += 8) both->push_back(std::uint8_t(text.size() >> shift));
    both->insert(both->end(), text.begin(), text.end());
    both->insert(both->end(), f.bytes->begin(), f.bytes->end());
    answerBytes(res, std::shared_ptr<const std::vector<std::uint8_t>>(std::move(both)), kStateAndFrame);
}

}  // namespace hostsim::serve

namespace hostsim::serve {

namespace {

// The suffix match is case-sensitive, so ".PNG" falls through to the generic type.
const char* typeOf(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".png", "image/png"}, {".mp4", "video/mp4"}, {".webm", "video/webm"}, {".mov", "video/quicktime"}, {".gif", "image/gif"}};
    for (auto [ext, type] : kTypes) {
        const std::size_t n = std::strlen(ext);
        if (path.size() >= n && path.compare(path.size() - n, n, ext) == 0) return type;
    }
    return "application/octet-stream";
}

}  // namespace

void answerFile(httplib::Response& res, const std::string& path) {
    struct Descriptor {
        int fd = -1;
        ~Descriptor() {
            if (fd >= 0) close(fd);
        }
    };
    // The provider's lambda shares this descriptor, so it stays open after answerFile returns and
    // closes with the last copy.
    auto file = std::make_shared<Descriptor>();
    file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (file->fd < 0 || fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return answerError(res, 404, "the render's output '" + path + "' cannot be read: " + std::strerror(errno));
    }
    res.set_content_provider(std::size_t(st.st_size), typeOf(path),
                             [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 char buffer[1 << 16];
                                 // Reads at most 64 KiB a call, at the offset httplib asks for. A
                                 // read error, or a file that has become shorter than the
                                 // announced size, returns false and ends the transfer.
                                 const ssize_t n = pread(file->fd, buffer, std::min(length, sizeof buffer), off_t(offset));
                                 return n > 0 && sink.write(buffer, std::size_t(n));
                             });
}

}  // namespace hostsim::serve
