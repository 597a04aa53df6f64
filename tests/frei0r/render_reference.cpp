// References for the plugin's frames: the substitute host rendering as render does.
#include "render_reference.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "actions/user_actions.h"
#include "project/evaluated_effect.h"
#include "render/frame_render.h"
#include "support.h"

namespace frei0r::test {

namespace {

// Started by the first caller and then shared by the whole process, so whatever a render leaves in
// the host is there for the next one.
hostsim::Host& startedHost() {
    static const std::unique_ptr<hostsim::Host> host = [] {
        auto h = std::make_unique<hostsim::Host>(SPANLET_MODULE_PATH);
        h->start();
        return h;
    }();
    return *host;
}

}  // namespace

// The steps depend on their order: the project replaces the last one in the shared host,
// openEffect then works on it, and only after that is it evaluated at frame. The layer is passed
// on as a pointer, so it must outlive the call.
hostsim::Image renderReference(const std::string& project, int frame, int width, int height,
                               const hostsim::Image* layer) {
    hostsim::Host& host = startedHost();
    host.project() = hostsim::loadProject(project, host.controls());
    hostsim::openEffect(host);
    const hostsim::EffectInstance effect = hostsim::evaluatedEffect(host.project(), host.controls(), nullptr, frame);
    hostsim::RenderSettings settings;
    settings.layerWidth = width;
    settings.layerHeight = height;
    settings.input = layer;
    settings.options.frame = frame;
    hostsim::RenderResult result = hostsim::renderFrame(host, effect, settings);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return an image.
    EXPECT_EQ(result.report.result, PF_Err_NONE);
    return hostsim::toImage(result.output);
}

// The path is slipped in after the first word: {"set", "Mode=Arc"} runs as set PATH Mode=Arc
// --quiet. A command therefore needs at least one word. ASSERT leaves only this function, so the
// calling test goes on after a failure.
void makeProject(const std::string& path, const std::vector<std::string>& newOptions,
                 const std::vector<std::vector<std::string>>& commands) {
    std::vector<std::string> make = {"new", path, "--force", "--quiet"};
    make.insert(make.end(), newOptions.begin(), newOptions.end());
    const hostsim::test::ToolRun made = hostsim::test::runTool(make);
    ASSERT_EQ(made.exitCode, 0) << hostsim::test::describe(made);
    for (const std::vector<std::string>& words : commands) {
        std::vector<std::string> args = {words.front(), path};
        args.insert(args.end(), words.begin() + 1, words.end());
        args.push_back("--quiet");
        const hostsim::test::ToolRun run = hostsim::test::runTool(args);
        ASSERT_EQ(run.exitCode, 0) << hostsim::test::describe(run);
    }
}

// Swaps the descriptor and not a C++ stream, so text written by loaded libraries is caught too.
// The first flush keeps earlier text out of the capture, and the one after body pushes its
// buffered text into the sink before the old descriptor returns.
std::string capturedStderr(const std::function<void()>& body) {
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(sink), STDERR_FILENO);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The duplicated descriptor shares its offset with sink, which now stands at the end of what
    // was written. Without the rewind nothing would be read.
    std::rewind(sink);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink)) > 0;) text.append(buffer, n);
    std::fclose(sink);
    return text;
}

}  // namespace frei0r::test
