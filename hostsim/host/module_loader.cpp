// Finding and opening the module: its description, dlopen, and the entry point the description names.
#include <dlfcn.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "host/module_loader.h"
#include "support/json_text.h"

namespace hostsim {

namespace fs = std::filesystem;

namespace {

// Turns a module path into an opened library, its parsed description and the address of its entry
// point. loadModule works out where the binary and the description lie, reads and checks the
// description, and only then opens the library and looks up the function the description names.
// After global set-up, checkAgainstDescription compares what the module reported with the same
// description. Loading problems are thrown as Error, while a disagreement comes back as text for
// the caller to throw.
constexpr int kDescriptionFormat = 1;

// Both paths are derived from the module path alone; whether the files exist is found out later.
struct Located {
    std::string binary;
    std::string description;
};

// A macOS bundle keeps the binary in Contents/MacOS and the description in Contents/Resources;
// elsewhere the description sits beside the module, named after it.
Located locate(const std::string& modulePath) {
    fs::path p(modulePath);
    std::string stem = p.stem().string();
    if (fs::is_directory(p)) {
        // For a directory out/Glow.plugin the stem is Glow, giving Contents/MacOS/Glow and
        // Contents/Resources/Glow.plugin.json inside it.
        return {(p / "Contents" / "MacOS" / stem).string(),
                (p / "Contents" / "Resources" / (stem + ".plugin.json")).string()};
    }
    // Only the last extension is dropped: lib/glow.so looks for lib/glow.plugin.json, and
    // lib/glow.2.so for lib/glow.2.plugin.json.
    return {modulePath, (p.parent_path() / (stem + ".plugin.json")).string()};
}

// Returns a reference into j, so j must outlive the use of the result.
const nlohmann::json& member(const nlohmann::json& j, const char* key, const std::string& path, const char* expected) {
    if (!j.contains(key)) {
        throw Error("bad plug-in description '" + path + "': \"" + key + "\" is missing (expected " + expected + ")");
    }
    return j.at(key);
}

// An optional key may be absent, which gives an empty string, but when present it must still be a
// string; a JSON null is refused.
std::string stringMember(const nlohmann::json& j, const char* key, const std::string& path, bool required) {
    if (!required && !j.contains(key)) return {};
    const auto& v = member(j, key, path, "a string");
    if (!v.is_string()) {
        throw Error("bad plug-in description '" + path + "': \"" + key + "\" is " + v.dump() + " (expected a string)");
    }
    return v.get<std::string>();
}

A_long integerMember(const nlohmann::json& j, const char* key, const std::string& path) {
    const auto& v = member(j, key, path, "an integer");
    // The range spans signed and unsigned 32-bit values, so flags with the top bit set can be
    // written either way: 2147483648 and -2147483648 give the same bits in a 32-bit A_long.
    if (!v.is_number_integer() || v.get<long long>() < INT32_MIN || v.get<long long>() > UINT32_MAX) {
        throw Error("bad plug-in description '" + path + "': \"" + key + "\" is " + v.dump() +
                    " (expected a 32-bit integer)");
    }
    return static_cast<A_long>(v.get<long long>());
}

bool isIdentifier(const std::string& s) {
    // The cast matters where char is signed: isdigit and isalnum are undefined for negative values
    // other than EOF.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char ch : s) {
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
    }
    return true;
}

}  // namespace

PluginDescription readDescription(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw Error("cannot read plug-in description '" + path + "': no such file or not readable");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json j = parseJsonText(text, "bad plug-in description '" + path + "'", "plug-in description");
    if (!j.is_object()) throw Error("bad plug-in description '" + path + "': expected a JSON object");
    PluginDescription d;
    d.path = path;
    // Checked before the other keys, so a description in another format is refused for its format
    // and not for a key it happens to lack.
    d.format = integerMember(j, "format", path);
    if (d.format != kDescriptionFormat) {
        throw Error("bad plug-in description '" + path + "': format " + std::to_string(d.format) +
                    " is not the one this host reads (" + std::to_string(kDescriptionFormat) + ")");
    }
    d.kind = stringMember(j, "kind", path, true);
    if (d.kind != "effect") {
        throw Error("bad plug-in description '" + path + "': kind \"" + d.kind + "\" (expected \"effect\")");
    }
    d.name = stringMember(j, "name", path, true);
    d.matchName = stringMember(j, "match_name", path, false);
    d.category = stringMember(j, "category", path, false);
    d.entryPoint = stringMember(j, "entry_point", path, true);
    if (!isIdentifier(d.entryPoint)) {
        throw Error("bad plug-in description '" + path + "': entry_point \"" + d.entryPoint +
                    "\" is not a function name");
    }
    d.version = integerMember(j, "version", path);
    d.outFlags = integerMember(j, "out_flags", path);
    d.outFlags2 = integerMember(j, "out_flags2", path);
    return d;
}

LoadedModule loadModule(const std::string& modulePath) {
    Located where = locate(modulePath);
    if (!fs::exists(where.binary)) throw Error("cannot load module '" + modulePath + "': no such file");
    LoadedModule m;
    // Read before dlopen, so a bad description is refused before any of the module's initializers
    // run.
    m.description = readDescription(where.description);
    // Clears an error left by an earlier call, so the message read below belongs to this dlopen.
    dlerror();
    // Never unmapped, as in a real host: the libraries the module pulls in (cairo, pixman) keep
    // process-wide caches that must stay reachable, and leak reports keep their symbols.
    void* lib = dlopen(where.binary.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) {
        const char* why = dlerror();
        throw Error("cannot load module '" + modulePath + "': " + (why ? why : "dlopen failed"));
    }
    // Stored at once so that the throw for a missing symbol closes the handle as m is destroyed.
    m.handle.lib = lib;
    void* symbol = dlsym(lib, m.description.entryPoint.c_str());
    if (!symbol) {
        throw Error("module '" + modulePath + "' has no entry point '" + m.description.entryPoint +
                    "' (named by its description '" + where.description + "')");
    }
    m.entry = reinterpret_cast<PF_EntryPointFunc>(symbol);
    return m;
}

ModuleHandle::~ModuleHandle() {
    // Gives back this handle's reference; the code stays mapped because it was opened with
    // RTLD_NODELETE.
    if (lib) dlclose(lib);
}

std::string checkAgainstDescription(const PF_OutData& out, const PluginDescription& d) {
    auto hex = [](A_long v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
        return std::string(buf);
    };
    std::string problems;
    // Collects mismatches instead of stopping at the first, joined by "; ". A reported 64 against
    // a described 0 reads as 64 (0x00000040) but the description says 0 (0x00000000).
    auto compare = [&](const char* what, A_long reported, A_long described) {
        if (reported == described) return;
        if (!problems.empty()) problems += "; ";
        problems += std::string(what) + " " + std::to_string(reported) + " (" + hex(reported) + ") but the description says " +
                    std::to_string(described) + " (" + hex(described) + ")";
    };
    // The cast matches integerMember's, so a version with the top bit set compares equal on both
    // sides.
    compare("version", static_cast<A_long>(out.my_version), d.version);
    compare("out_flags", out.out_flags, d.outFlags);
    compare("out_flags2", out.out_flags2, d.outFlags2);
    if (problems.empty()) return {};
    return "module disagrees with its description '" + d.path + "': global set-up reports " + problems;
}

}  // namespace hostsim
