#pragma once

// The property list a plug-in library exports: what the host checks before it calls the
// plug-in, and the list as text for the user.

#include <string>

#include "pluginapi/pluginProperties.h"

namespace filterhost {

// The table found under PA_PLUGIN_PROPERTIES_SYMBOL (null: none), checked: a table of this
// host's version, a filter, with a menu name, a category and an entry point, that takes RGB
// documents of 8 or 16 bits. Throws HostError with a one-line message naming the plug-in
// otherwise. Whether the entry point is exported is the loader's check.
const PAPluginProperties& checkedProperties(const PAPluginProperties* table,
                                            const std::string& pluginPath);

// A four-character code as its characters, or in hex when they are not all printable.
std::string fourCharacters(PAKey code);

// The checked list, one property a line.
std::string describeProperties(const PAPluginProperties& properties);

}  // namespace filterhost
