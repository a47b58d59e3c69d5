// A help library for the help system's tests: it answers to the four entry points the plug-in
// looks for and records every call, which the test reads through helpLibraryLog().

#include <string>

#define HELP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string& log() {
    static std::string calls;
    return calls;
}
void record(const char* call, const char* first = "", const char* second = "") {
    log() += call;
    log() += first;
    log() += second;
    log() += '\n';
}
}  // namespace

HELP_EXPORT void WWHelp_Startup(const char* helpUrl) {
    record("startup ", helpUrl);
}

HELP_EXPORT void WWHelp_Shutdown() {
    record("shutdown");
}

HELP_EXPORT void WWHelp_DisplayHelp(const char* context, const char* topic) {
    record("display ", context, (std::string("|") += topic).c_str());
}

HELP_EXPORT void WWHelp_DisplayHelpContents() {
    record("contents");
}

HELP_EXPORT const char* helpLibraryLog() {
    return log().c_str();
}

HELP_EXPORT void helpLibraryClear() {
    log().clear();
}
