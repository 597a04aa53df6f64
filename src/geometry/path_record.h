// The path record: what the builders produce and the render driver replays into cairo, command by command.
#pragma once

#include <cstdint>
#include <vector>

#include "pf_basic.h"

namespace spanlet {

enum class PathOp : std::uint8_t { MoveTo, LineTo, CurveTo };

// One path command with its points: one for MoveTo and LineTo, three for CurveTo (the two
// controls, then the end).
struct PathCommand {
    PathOp op;
    A_FloatPoint p[3];
    bool operator==(const PathCommand& other) const {
        const int n = op == PathOp::CurveTo ? 3 : 1;
        if (op != other.op) return false;
        for (int i = 0; i < n; ++i) {
            if (p[i].x != other.p[i].x || p[i].y != other.p[i].y) return false;
        }
        return true;
    }
};

// An append-only list of commands, for one cairo context.
struct PathList {
    std::vector<PathCommand> commands;

    void moveTo(double x, double y) { commands.push_back({PathOp::MoveTo, {{x, y}, {}, {}}}); }
    void lineTo(double x, double y) { commands.push_back({PathOp::LineTo, {{x, y}, {}, {}}}); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
        commands.push_back({PathOp::CurveTo, {{x1, y1}, {x2, y2}, {x3, y3}}});
    }
};

// A frame's paths: every line of the drawing in one list, the Bézier handles in the other.
struct PathRecord {
    PathList strokes;
    PathList handles;
};

}  // namespace spanlet
