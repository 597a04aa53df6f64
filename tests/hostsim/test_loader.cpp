// Loading: a missing module, one without its entry point, bad descriptions, a module that
// disagrees with its description.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/host.h"
#include "support.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// Only constructs the Host and never starts it, so the message comes from loading alone. An empty
// result means that nothing was refused, which makes the callers' text searches fail. Exceptions
// other than Error pass through and fail the test.
std::string loadError(const std::string& path) {
    try {
        Host host(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(Loader, MissingModuleNamesThePath) {
    std::string why = loadError("/nonexistent/dir/Spanlet.so");
    EXPECT_NE(why.find("/nonexistent/dir/Spanlet.so"), std::string::npos) << why;
    EXPECT_NE(why.find("no such file"), std::string::npos) << why;
}

TEST(Loader, ModuleWithoutTheEntryPointIsRefused) {
    // The message must hold both the name that was looked up and the module's path, since either
    // one could be the wrong one.
    std::string why = loadError(HOSTSIM_NO_ENTRY_MODULE);
    EXPECT_NE(why.find("no entry point 'EntryPointFunc'"), std::string::npos) << why;
    EXPECT_NE(why.find(HOSTSIM_NO_ENTRY_MODULE), std::string::npos) << why;
}

TEST(Loader, FileThatIsNoModuleIsRefused) {
    ScratchDir dir;
    test::writeFile(dir.file("m.so"), "not an ELF file");
    // A valid description is put beside the text file, so that the only thing wrong is the module
    // itself; without it, the missing description could be what is reported. It has the module's
    // name with the extension replaced.
    fs::copy_file(fs::path(HOSTSIM_FAKE_MODULE).replace_extension(".plugin.json"), dir.file("m.plugin.json"));
    std::string why = loadError(dir.file("m.so"));
    EXPECT_NE(why.find("cannot load module '" + dir.file("m.so") + "'"), std::string::npos) << why;
}

TEST(Loader, BadDescriptionsAreRefusedWithTheReason) {
    // The fields without braces or a format, so that the "newer format" case differs from an
    // acceptable description in its format number alone.
    const std::string good = R"("kind": "effect", "name": "Fake", "entry_point": "EntryPointFunc",
                                "version": 65536, "out_flags": 4, "out_flags2": 0)";
    struct Case {
        const char* name;
        std::string text;  // empty: no description file at all
        const char* expected;
    } cases[] = {
        {"missing", "", "cannot read plug-in description"},
        {"not json", "{ format: 1", "not valid JSON"},
        {"not an object", "[1, 2]", "expected a JSON object"},
        {"newer format", "{\"format\": 2, " + good + "}", "format 2"},
        {"no entry point", R"({"format": 1, "kind": "effect", "name": "F", "version": 1, "out_flags": 0, "out_flags2": 0})",
         "\"entry_point\" is missing"},
        {"entry point not a name", R"({"format": 1, "kind": "effect", "name": "F", "entry_point": "a b",
             "version": 1, "out_flags": 0, "out_flags2": 0})",
         "is not a function name"},
        {"version not a number", R"({"format": 1, "kind": "effect", "name": "F", "entry_point": "EntryPointFunc",
             "version": "1.5.4", "out_flags": 0, "out_flags2": 0})",
         "\"version\" is \"1.5.4\""},
        {"wrong kind", R"({"format": 1, "kind": "aegp", "name": "F", "entry_point": "EntryPointFunc",
             "version": 1, "out_flags": 0, "out_flags2": 0})",
         "kind \"aegp\""},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so that no description is left from the case before and
        // "missing" really has none. The module copied into it is a working one, which leaves the
        // description as the only reason to refuse.
        ScratchDir dir;
        fs::copy_file(HOSTSIM_FAKE_MODULE, dir.file("m.so"));
        if (!c.text.empty()) test::writeFile(dir.file("m.plugin.json"), c.text);
        std::string why = loadError(dir.file("m.so"));
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.name << ": " << why;
        // The message has to name the description file, not the module, as that is the file to
        // correct.
        EXPECT_NE(why.find(dir.file("m.plugin.json")), std::string::npos) << c.name << ": " << why;
    }
}

// The real module, beside a description that says something else than its global set-up.
TEST(Loader, DisagreementWithTheDescriptionIsAnError) {
    // Each case changes one field and keeps the module's real values in the others, so the
    // expected message can come from that field only.
    struct Case {
        const char* field;
        const char* text;
        const char* expected;
    } cases[] = {
        {"version", R"("version": 696322, "out_flags": 68, "out_flags2": 8)",
         "version 696321 (0x000AA001) but the description says 696322 (0x000AA002)"},
        {"out_flags2", R"("version": 696321, "out_flags": 68, "out_flags2": 0)",
         "out_flags2 8 (0x00000008) but the description says 0"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // The module is copied so that it can stand beside a description written here, leaving the
        // one next to the built module as it is.
        fs::copy_file(SPANLET_MODULE_PATH, dir.file("Spanlet.so"));
        test::writeFile(dir.file("Spanlet.plugin.json"),
                        std::string(R"({"format": 1, "kind": "effect", "name": "Spanlet", "entry_point": "EntryPointFunc", )") +
                            c.text + "}");
        // Outside the try block because construction must succeed: the description is well formed,
        // and the disagreement shows only when start() gets the module's own values.
        Host host(dir.file("Spanlet.so"));
        try {
            host.start();
            ADD_FAILURE() << c.field << ": start() accepted a disagreeing description";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.field << ": " << e.what();
        }
        // A start that was refused must not leave the host counted as started.
        EXPECT_FALSE(host.started());
    }
}

TEST(Loader, RealModuleStartsAndAgreesWithItsDescription) {
    Host host(SPANLET_MODULE_PATH);
    EXPECT_EQ(host.description().entryPoint, "EntryPointFunc");
    host.start();
    EXPECT_TRUE(host.started());
    // The one extra parameter is the input layer, which the plug-in interface counts as parameter
    // 0 and controls() leaves out.
    EXPECT_EQ(host.numParams(), A_long(host.controls().size()) + 1);
}

}  // namespace
}  // namespace hostsim
