#include "effectkit/host.h"

namespace fx {

namespace {
// Constant-initialised, so a host built during static initialisation finds it ready.
Host* g_host = nullptr;
}  // namespace

Host* Host::instance() {
    return g_host;
}

Host::Host() {
    g_host = this;
}

Host::~Host() {
    if (g_host == this) g_host = nullptr;
}

}  // namespace fx
