// Instances on several threads at once draw what one thread draws alone, the Random line order
// included, while other code of the host draws from the C library's rand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "plugin_handle.h"
#include "render_reference.h"
#include "support.h"

namespace frei0r::test {

namespace {

constexpr int kFrames = 24;
constexpr int kThreads = 8;

TEST(Frei0rPlugin, ThreadsDrawWhatOneThreadDraws) {
    hostsim::test::ScratchDir dir;
    const std::string project = dir.file("random.json");
    // Random order reseeds rand for every frame and shuffles twenty lines with it.
    makeProject(project, {"--size", "120x80", "--fps", "24", "--duration", std::to_string(kFrames)},
                {{"set", "Trim Paths/Enable=on", "Additional Lines=19", "Order Modifier=Random", "Multi-line Stagger=80",
                  "Line Width=2"},
                 {"key", "Trim Paths/End@0=5", "Trim Paths/End@23=100"}});
    std::vector<hostsim::Image> alone;
    {
        PluginInstance instance(120, 80);
        instance.setProject(project);
        for (int f = 0; f < kFrames; ++f) alone.push_back(instance.frame(f / 24.0));
    }
    // The shuffle is the C library's, as render's module draws it with the process's one rand.
    for (int f : {0, 11, 23}) {
        EXPECT_EQ(alone[std::size_t(f)].rgba, renderReference(project, f, 120, 80).rgba) << "frame " << f;
    }

    std::atomic<bool> drawing{true};
    std::thread other([&] {
        // The host's own code using rand meanwhile, as another plugin might.
        while (drawing) {
            std::srand(12345);
            for (int i = 0; i < 64; ++i) (void)std::rand();
        }
    });
    std::vector<std::vector<hostsim::Image>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            PluginInstance instance(120, 80);
            instance.setProject(project);
            // Each thread all frames, starting at a frame of its own, so the same frame is drawn on
            // several threads at once.
            for (int k = 0; k < kFrames; ++k) drawn[std::size_t(t)].push_back(instance.frame(((t * 3 + k) % kFrames) / 24.0));
        });
    }
    for (std::thread& th : threads) th.join();
    drawing = false;
    other.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kFrames; ++k) {
            const int f = (t * 3 + k) % kFrames;
            EXPECT_EQ(drawn[std::size_t(t)][std::size_t(k)].rgba, alone[std::size_t(f)].rgba) << "thread " << t << " frame " << f;
        }
    }
}

}  // namespace

}  // namespace frei0r::test
