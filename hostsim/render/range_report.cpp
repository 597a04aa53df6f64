// The progress line and the summary of a range render.
#include "render/range_report.h"

#include <cstdio>
#include <iostream>

#include "support/count_text.h"

namespace hostsim::cli {

namespace {

// Measured on the steady clock, so a change of the system time during a render cannot bend the
// rates or the time left.
double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Three digits at most: a summary is read, not parsed (--json has the milliseconds).
std::string shortSeconds(double s) {
    char text[32];
    // The size picks the decimals: 2.064 gives "2.06 s", 20.64 gives "20.6 s" and 206.4 gives "206
    // s".
    std::snprintf(text, sizeof text, s < 10 ? "%.2f s" : s < 100 ? "%.1f s" : "%.0f s", s);
    return text;
}

}  // namespace

void ProgressLine::show(const FrameCounts& counts) {
    // Returning here leaves drawn_ false, so end() prints no stray newline for a hidden line.
    if (!shown_) return;
    const double seconds = secondsSince(begin_);
    const std::size_t done = counts.rendered + counts.skipped;
    const double fps = seconds > 0 ? double(counts.rendered) / seconds : 0;
    const std::string jobs = countOf(jobs_, "job");
    char line[192];
    // The rate is 0 while every frame so far was skipped; the time left would then divide by zero,
    // so it is left out.
    if (fps > 0) {
        // The carriage return redraws over the last text, and the trailing spaces cover what a
        // longer one left behind. At 30 of 48 and 12.5 fps, 18 / 12.5 = 1.44 shows as "1 s left".
        std::snprintf(line, sizeof line, "\rframe %zu of %zu, %s, %.1f fps, %.0f s left   ", done, counts.total,
                      jobs.c_str(), fps, double(counts.total - done) / fps);
    } else {
        std::snprintf(line, sizeof line, "\rframe %zu of %zu, %s   ", done, counts.total, jobs.c_str());
    }
    std::cerr << line << std::flush;
    drawn_ = true;
}

void ProgressLine::end() {
    if (drawn_) std::cerr << "\n";
    // Makes a second call do nothing: the collector ends the line in finish() and again in
    // report().
    drawn_ = false;
}

void printRangeSummary(const RangeJob& job, const FrameCounts& counts, const std::string& firstFile) {
    const std::string size = std::to_string(job.width) + "x" + std::to_string(job.height);
    const long long written = (long long)counts.rendered;
    // A stream's standard output carries the pixels, so text there would corrupt the frames.
    std::ostream& out = job.output == RangeOutput::Stream ? std::cerr : std::cout;
    if (job.output == RangeOutput::Video) {
        out << "wrote " << job.out << " (" << videoKindName(job.video) << ", " << countOf(written, "frame") << ", " << size
            << ", " << formatFrameRate(job.rate) << " fps)\n";
    } else if (job.output == RangeOutput::Stream) {
        // A lone frame that was skipped fails this test and is told by the count below, with its
        // skip.
        out << "spanlet-host: streamed " << countOf(written, "frame") << " of " << size << "\n";
    } else if (job.frames.size() == 1 && written == 1) {
        out << "wrote " << firstFile << " (" << size << ")\n";
    } else {
        out << "wrote " << countOf(written, "frame") << " to " << job.out;
        if (counts.skipped) out << ", skipped " << counts.skipped << " (already there or claimed)";
        out << "\n";
    }
    if (job.replaced.count) out << replacedLine(job.replaced) << "\n";
    out << doneLine(written, secondsSince(job.started), job.output == RangeOutput::Stream ? "standard output" : job.out)
        << "\n";
}

std::string doneLine(long long frames, double wallSeconds, const std::string& output) {
    char fps[32];
    std::snprintf(fps, sizeof fps, "%.1f", wallSeconds > 0 ? double(frames) / wallSeconds : 0.0);
    return "done: " + countOf(frames, "frame") + " in " + shortSeconds(wallSeconds) + " (" + fps + " fps), " + output;
}

}  // namespace hostsim::cli
