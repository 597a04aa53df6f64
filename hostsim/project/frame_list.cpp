// Frame lists: the text's parts checked, overlaps taken out by interval arithmetic, runs indexed.
#include "project/frame_list.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "support/error.h"

namespace hostsim {

namespace {

struct Part {
    long long first, last;
};

// Digits only, at most 12 of them, as every whole number of a time is.
bool digitsOnly(const std::string& text, long long* out) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::stoll(text);
    return true;
}

std::vector<Part> parseParts(const std::string& text, const Timeline& t) {
    const long long first = t.startFrame, last = static_cast<long long>(t.startFrame) + t.durationFrames - 1;
    const std::string range = std::to_string(first) + "-" + std::to_string(last);
    std::vector<Part> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        const std::string part = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        const Error bad("frames \"" + text + "\": \"" + part + "\" is not A-B or A (e.g. 0-10,20,30-40)");
        long long a = 0, b = 0;
        const std::size_t dash = part.find('-');
        if (dash == std::string::npos) {
            if (!digitsOnly(part, &a)) throw bad;
            b = a;
        } else if (!digitsOnly(part.substr(0, dash), &a) || !digitsOnly(part.substr(dash + 1), &b)) {
            throw bad;
        }
        if (b < a) {
            throw Error("frames \"" + part + "\" is an empty range (the end comes before the start); write A-B with A <= B");
        }
        if (a < first || b > last) {
            throw Error("frames \"" + part + "\" lie outside the composition, whose frames are " + range);
        }
        parts.push_back(Part{a, b});
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    return parts;
}

// Steps already given for one remainder modulo every: disjoint [from, to] by from.
using Covered = std::map<long long, long long>;

// Adds the steps [from, to] of one remainder to the list, less those covered, and covers them.
void addUncovered(FrameList& list, Covered& covered, long long from, long long to, long long remainder, int every) {
    long long at = from;
    auto it = covered.upper_bound(from);
    if (it != covered.begin() && std::prev(it)->second >= from) --it;
    for (; it != covered.end() && it->first <= to; ++it) {
        if (it->first > at) list.addRun(remainder + at * every, it->first - at, every);
        at = std::max(at, it->second + 1);
    }
    if (at <= to) list.addRun(remainder + at * every, to - at + 1, every);
    // Cover [from, to], merging whatever it touches.
    long long lo = from, hi = to;
    auto first = covered.upper_bound(from);
    if (first != covered.begin() && std::prev(first)->second + 1 >= from) --first;
    auto last = first;
    while (last != covered.end() && last->first <= to + 1) {
        lo = std::min(lo, last->first);
        hi = std::max(hi, last->second);
        ++last;
    }
    covered.erase(first, last);
    covered.emplace(lo, hi);
}

}  // namespace

int FrameList::operator[](std::size_t i) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), i, [](std::size_t v, const Run& r) { return v < r.before; });
    const Run& run = *std::prev(it);
    return int(run.first + static_cast<long long>(i - run.before) * run.step);
}

bool FrameList::contains(int frame) const {
    return std::any_of(runs_.begin(), runs_.end(), [frame](const Run& r) {
        const long long k = frame - r.first;
        return k >= 0 && k % r.step == 0 && k / r.step < r.count;
    });
}

std::vector<int> FrameList::all() const {
    std::vector<int> frames;
    frames.reserve(size_);
    for (const Run& r : runs_) {
        for (long long k = 0; k < r.count; ++k) frames.push_back(int(r.first + k * r.step));
    }
    return frames;
}

void FrameList::addRun(long long first, long long count, int step) {
    if (count <= 0) return;
    runs_.push_back(Run{first, count, step, size_});
    size_ += std::size_t(count);
}

FrameList parseFrames(const std::string& text, int every, const Timeline& timeline) {
    if (every < 1) throw Error("--every " + std::to_string(every) + " is not a step; use 1 (every frame) or more");
    FrameList list;
    // A part's frames are a, a + every, ...: steps of one remainder modulo every, and two parts
    // share frames only when their remainders agree.
    std::map<long long, Covered> byRemainder;
    for (const Part& p : parseParts(text, timeline)) {
        const long long remainder = ((p.first % every) + every) % every;
        const long long from = (p.first - remainder) / every, to = (p.last - remainder) / every;
        addUncovered(list, byRemainder[remainder], from, to, remainder, every);
    }
    return list;
}

}  // namespace hostsim
