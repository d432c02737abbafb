#pragma once

#include <mpv/client.h>

#include <optional>

namespace arvel {

// libmpv's client calls, looked up in the library once it is loaded. The
// program does not link it: its two hundred libraries would cost a tenth of
// a second at every start, before the window could show.
struct MpvApi {
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_set_option) setOption = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_request_log_messages) requestLogMessages = nullptr;
    decltype(&mpv_observe_property) observeProperty = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&mpv_command_async) commandAsync = nullptr;
    decltype(&mpv_set_property_async) setPropertyAsync = nullptr;
    decltype(&mpv_get_property) getProperty = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_create_client) createClient = nullptr;
    decltype(&mpv_destroy) destroy = nullptr;
    decltype(&mpv_wakeup) wakeup = nullptr;
    decltype(&mpv_request_event) requestEvent = nullptr;
};

// The library this build was made against: "libmpv.so." and the major
// number of its client API, which is the library's.
const char *mpvLibraryName();

// Loads the named library and looks up every call; nothing when the library
// or any call is missing.
std::optional<MpvApi> loadMpvApi(const char *library);

// The program's libmpv, loaded by the first caller while later ones wait;
// null when it cannot be loaded.
const MpvApi *mpvApi();

// Loads it on a thread of its own, so that the first play finds it ready.
void preloadMpv();

} // namespace arvel
