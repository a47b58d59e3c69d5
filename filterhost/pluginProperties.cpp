/*
 * Checks the property table a plug-in library exports and renders it as text for the user.
 * checkedProperties tests the table field by field in a fixed order and throws HostError at the
 * first failure. The version is tested before any other field, and the terminology before
 * describeProperties walks it. describeProperties writes one "key: value" line per property. It
 * uses small helpers that show null strings as empty, four-character codes as text or hex, and
 * flags in hex.
 */
#include "filterhost/pluginProperties.h"

#include <cstdio>

#include "filterhost/hostError.h"

namespace filterhost {

namespace {

// The RGB and RGB48 mode bits; a table must enable at least one of them.
constexpr uint32_t kRgbModes =
    PA_ENABLED_MODE(PA_IMAGE_MODE_RGB) | PA_ENABLED_MODE(PA_IMAGE_MODE_RGB48);

// A null pointer and an empty string both count as no text.
bool hasText(const char* text) {
    return text && *text;
}

// Null is printed as nothing, so a table missing an optional string still describes.
std::string text(const char* value) {
    return value ? value : "";
}

// A null value shows as an empty pair of quotes, the same as an empty string.
std::string quoted(const char* value) {
    std::string out(1, '"');
    if (value) out += value;
    out += '"';
    return out;
}

// Sixteen bytes hold "0x", up to eight hex digits of a 32-bit value and the terminator.
std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%x", unsigned(value));
    return buffer;
}

// Names only the two RGB modes, comma-separated: both bits set give "RGB, RGB48", neither gives an
// empty string, and other mode bits are not named.
std::string modeNames(uint32_t enabled) {
    std::string names;
    for (const auto& [mode, name] : {std::pair{PA_IMAGE_MODE_RGB, "RGB"},
                                     std::pair{PA_IMAGE_MODE_RGB48, "RGB48"}})
        if (enabled & PA_ENABLED_MODE(mode)) names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

}  // namespace

// Bytes are taken from the most significant down. One byte outside space to tilde makes the whole
// code come back in hex, so a code is never shown half as characters.
std::string fourCharacters(PAKey code) {
    std::string chars;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xff);
        if (c < 0x20 || c > 0x7e) return hex(code);
        chars += c;
    }
    return chars;
}

const PAPluginProperties& checkedProperties(const PAPluginProperties* table,
                                            const std::string& pluginPath) {
    const std::string plugin = "the plug-in " + pluginPath;
    if (!table)
        throw HostError(plugin + " has no property list (" + PA_PLUGIN_PROPERTIES_SYMBOL + ")");
    // Nothing else of a table is read before its version says what the rest is.
    if (table->version != PA_PLUGIN_PROPERTIES_VERSION)
        throw HostError(plugin + " has a property list of version " +
                        std::to_string(table->version) + "; this host reads version " +
                        std::to_string(PA_PLUGIN_PROPERTIES_VERSION));
    // The kind is shown through fourCharacters, so an unprintable kind appears in hex inside the
    // quotes.
    if (table->kind != PA_KIND_FILTER)
        throw HostError(plugin + " is not a filter (kind '" + fourCharacters(table->kind) +
                        "')");
    if (!hasText(table->entryPoint)) throw HostError(plugin + " names no entry point");
    if (!hasText(table->name) || !hasText(table->category))
        throw HostError(plugin + " has no menu name or category");
    // Both are required: the RGB mode flag and at least one enabled RGB mode.
    if (!(table->modeFlags & PA_MODE_FLAG_RGB) || !(table->enabledModes & kRgbModes))
        throw HostError(plugin + " takes no RGB documents");
    const PATerminology& terms = table->terminology;
    // A negative count, or a positive count without an array, is refused. A count of zero with no
    // array passes, and describeProperties then prints no parameter lines.
    if (terms.parameterCount < 0 || (terms.parameterCount > 0 && !terms.parameters))
        throw HostError(plugin + " has a broken scripting terminology");
    return *table;
}

// Expects a table that passed checkedProperties, since it reads parameters[0] to
// parameters[parameterCount - 1] without further tests.
std::string describeProperties(const PAPluginProperties& p) {
    std::string out;
    const auto line = [&out](const std::string& key, const std::string& value) {
        out += key + ": " + value + "\n";
    };
    line("kind", fourCharacters(p.kind));
    line("name", quoted(p.name));
    line("category", quoted(p.category));
    // The high 16 bits are the major number and the low 16 the minor: 0x00020001 prints "2.1".
    line("version", std::to_string(p.interfaceVersion >> 16) + "." +
                        std::to_string(p.interfaceVersion & 0xffff));
    line("entry point", text(p.entryPoint));
    line("modes", modeNames(p.enabledModes) + " (mode flags " + hex(p.modeFlags) + ")");
    line("enabled when", quoted(p.enableRule));
    line("scripting", "class " + fourCharacters(p.scriptClass) + ", event " +
                          fourCharacters(p.scriptEvent) + ", terminology " +
                          std::to_string(p.terminologyId) + ", scope " + text(p.scope));
    line("filter layers", hex(p.filterLayerSupport));
    std::string cases;
    // Each case is four numbers separated by spaces, and the cases are separated by commas.
    for (const PAFilterCase& c : p.filterCases)
        cases += (cases.empty() ? "" : ", ") + std::to_string(c.inputHandling) + " " +
                 std::to_string(c.outputHandling) + " " + std::to_string(c.flags1) + " " +
                 std::to_string(c.flags2);
    line("filter cases", cases);
    const PATerminology& t = p.terminology;
    line("suite", quoted(t.suiteName) + " " + quoted(t.suiteDescription) + " " +
                      fourCharacters(t.suiteId) + ", level " + std::to_string(t.suiteLevel) +
                      ", version " + std::to_string(t.suiteVersion));
    line("event", quoted(t.eventName) + " " + quoted(t.eventDescription) + " " +
                      fourCharacters(t.eventClass) + " " + fourCharacters(t.eventId));
    line("reply", fourCharacters(t.replyType) + " " + quoted(t.replyDescription) + ", flags " +
                      hex(t.replyFlags));
    line("direct parameter", fourCharacters(t.directParameterType) + " " +
                                 quoted(t.directParameterDescription) + ", flags " +
                                 hex(t.directParameterFlags));
    for (int32_t i = 0; i < t.parameterCount; ++i) {
        const PAScriptParameter& q = t.parameters[i];
        line("parameter", quoted(q.name) + " " + fourCharacters(q.key) + " " +
                              fourCharacters(q.type) + " " + quoted(q.description) + ", flags " +
                              hex(q.flags));
    }
    return out;
}

}  // namespace filterhost
