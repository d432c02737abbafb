/*
 * Opens libmpv at run time and fills a table of its client calls, whole or not at all. One table
 * is made per process for the library named at build time, and mpvApi() hands out a pointer to it
 * in static storage, which callers must not free. The preload goes through the same once-guard, so
 * it may overlap a first play without loading twice.
 */
#include "playback/MpvLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <thread>

namespace arvel {

namespace {

// "libmpv.so.2": the build reads it from the headers it compiles against.
constexpr const char *kLibraryName = ARVEL_MPV_LIBRARY;

// Call is deduced from the field passed in; dlsym checks only the name, so a name paired with the
// wrong field still compiles.
template <typename Call> bool lookUp(void *library, const char *name, Call &call)
{
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

} // namespace

const char *mpvLibraryName()
{
    return kLibraryName;
}

std::optional<MpvApi> loadMpvApi(const char *library)
{
    // Bound at once, on the loading thread, rather than call by call later
    // on the window's.
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    MpvApi api;
    // The chain stops at the first missing name and leaves the later fields null, so a partial
    // table is never returned.
    const bool complete = lookUp(handle, "mpv_create", api.create) &&
                          lookUp(handle, "mpv_initialize", api.initialize) &&
                          lookUp(handle, "mpv_terminate_destroy", api.terminateDestroy) &&
                          lookUp(handle, "mpv_set_option", api.setOption) &&
                          lookUp(handle, "mpv_set_option_string", api.setOptionString) &&
                          lookUp(handle, "mpv_request_log_messages", api.requestLogMessages) &&
                          lookUp(handle, "mpv_observe_property", api.observeProperty) &&
                          lookUp(handle, "mpv_set_wakeup_callback", api.setWakeupCallback) &&
                          lookUp(handle, "mpv_command_async", api.commandAsync) &&
                          lookUp(handle, "mpv_set_property_async", api.setPropertyAsync) &&
                          lookUp(handle, "mpv_get_property", api.getProperty) &&
                          lookUp(handle, "mpv_wait_event", api.waitEvent) &&
                          lookUp(handle, "mpv_create_client", api.createClient) &&
                          lookUp(handle, "mpv_destroy", api.destroy) &&
                          lookUp(handle, "mpv_wakeup", api.wakeup) &&
                          lookUp(handle, "mpv_request_event", api.requestEvent);
    if (!complete) {
        dlclose(handle);
        return std::nullopt;
    }
    // Kept for the rest of the run: the library's threads outlive any engine.
    return api;
}

const MpvApi *mpvApi()
{
    static std::once_flag once;
    static std::optional<MpvApi> api;
    // A failed load counts as done too: api stays empty, and later calls return null without
    // another try.
    std::call_once(once, [] { api = loadMpvApi(kLibraryName); });
    return api ? &*api : nullptr;
}

void preloadMpv()
{
    // Nothing joins this thread; its result stays in mpvApi()'s static.
    std::thread([] { mpvApi(); }).detach();
}

} // namespace arvel
