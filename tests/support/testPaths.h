#pragma once
// Where a test program finds what the build made and the reference data beside the project.
//
// The build puts every program, the plug-in and its data in one bin folder, so each path is
// named relative to the running program and found at run time: the tests compile the same in
// every clone and build folder (no absolute path in their flags), and a compiler cache serves
// one clone from another's objects. The build's paths reach a test as macros that call these
// functions with the path relative to bin, for instance VORLIX_PLUGIN_PATH.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace vtest {

// The folder of the running program.
inline const std::string& programDir() {
    static const std::string dir = [] {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string(".") : self.parent_path().string();
    }();
    return dir;
}

// PATH named relative to the program's folder, as a string that lives as long as the program
// (the build's paths are used where a C string is expected, as the macros were before).
inline const char* besideProgram(const std::string& path) {
    static std::mutex guard;
    static std::set<std::string> paths;
    const std::lock_guard<std::mutex> lock(guard);
    return paths.insert(programDir() + "/" + path).first->c_str();
}

// shared/data beside the project, or beside the folder of worktrees that holds it: the nearest
// folder above the program that has shared/data/README.md. The environment variable
// VORLIX_SHARED_DATA_DIR names another; "" when there is none.
inline const char* sharedDataDir() {
    static const std::string dir = [] {
        if (const char* named = std::getenv("VORLIX_SHARED_DATA_DIR"); named && *named)
            return std::string(named);
        std::error_code error;
        for (std::filesystem::path up = programDir(); up.has_relative_path();
             up = up.parent_path()) {
            const std::filesystem::path data = up / "shared" / "data";
            if (std::filesystem::exists(data / "README.md", error))
                return data.lexically_normal().string();
        }
        return std::string();
    }();
    return dir.c_str();
}

}  // namespace vtest
