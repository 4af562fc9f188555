// The fake client library: the calls the game's sound server client makes,
// with the real library's rules for states, callbacks and references, over
// a server that the test drives. Single-threaded: what the client thread
// would do happens in fake_pump, fake_fire_timers and each unlock.
#include "fake_pulse.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <pulse/pulseaudio.h>
#include <set>
#include <sys/time.h>

// A one-shot timer: firing clears armed, and only time_restart sets it again.
struct pa_time_event {
    pa_time_event_cb_t cb;
    void* userdata;
    bool armed;
};

// locks is a nesting count, not a real lock. Pending work runs when it falls back to 0 on a
// started loop.
struct pa_threaded_mainloop {
    pa_mainloop_api api;
    bool started;
    int locks;
};

// A connection lives while refs is above 0. connect_pending marks a connect that the next
// fake_pump will settle.
struct pa_context {
    int refs;
    pa_context_state_t state;
    pa_context_notify_cb_t state_cb;
    void* state_ud;
    std::vector<pa_stream*> streams; // each holds a reference
    bool connect_pending;
};

// Starts with two references, the caller's and the connection's. Unlinking clears context and
// gives up the connection's one, so a stream can outlive its connection as long as the caller
// holds it.
struct pa_stream {
    int refs;
    pa_stream_state_t state;
    pa_context* context; // null once unlinked
    pa_stream_notify_cb_t state_cb;
    void* state_ud;
    pa_stream_request_cb_t write_cb;
    void* write_ud;
    pa_stream_notify_cb_t underflow_cb;
    void* underflow_ud;
    uint32_t tlength; // asked for, in bytes
    std::string properties;
    bool create_pending;
    bool corked;
    // Bytes asked for through the write callback and not yet written; pa_stream_writable_size
    // reports it.
    size_t requested;
    std::string name;
    long long unplayed; // bytes written since the last flush
};

// Requests take effect within the call that makes them, so an operation carries no result and
// exists only to be unreferenced.
struct pa_operation {
    int refs;
};

struct pa_proplist {
    std::string text;
};

namespace {
FakeServer server;
// Broken rules are collected here instead of aborting, so that a test can go on and read them
// afterwards.
std::vector<std::string> misuses;
// These two sets hold every object not yet deleted. Membership is checked by address alone, so a
// freed pointer can be recognised without reading through it.
std::set<pa_context*> contexts;
std::set<pa_stream*> streams;
std::vector<pa_time_event*> timers;
std::vector<std::pair<std::string, std::function<void()>>> hooks;
long long written = 0;
int connections_made = 0;
int flushes = 0;
// Stands in for a thread identity: true while fake_pump or fake_fire_timers runs callbacks.
bool on_client_thread = false;
const size_t REQUEST_BYTES = 1024;
} // namespace

static void misuse(const std::string& what) {
    misuses.push_back(what);
}

// Runs at most one hook per call, the oldest for that function, so two hooks on one name act on
// two successive calls. The action is copied and erased before it runs, because it may add hooks
// or call the library itself, which would invalidate the iterator.
static void before(const char* function) {
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->first == function) {
            const std::function<void()> action = it->second;
            hooks.erase(it);
            action();
            return;
        }
    }
}

// The real library's pa_assert(c) and pa_assert(PA_REFCNT_VALUE(c) >= 1).
static bool usable(const pa_context* c, const char* function) {
    if (!c) {
        misuse(std::string(function) + " on a null connection");
        return false;
    }
    if (!contexts.count(const_cast<pa_context*>(c))) {
        misuse(std::string(function) + " on a freed connection");
        return false;
    }
    return true;
}

static bool usable(const pa_stream* s, const char* function) {
    if (!s) {
        misuse(std::string(function) + " on a null stream");
        return false;
    }
    if (!streams.count(const_cast<pa_stream*>(s))) {
        misuse(std::string(function) + " on a freed stream");
        return false;
    }
    return true;
}

static void stream_unlink(pa_stream* s);

static void stream_release(pa_stream* s) {
    if (--s->refs <= 0) {
        stream_unlink(s);
        streams.erase(s);
        delete s;
    }
}

// Cuts the stream from its connection and silences its callbacks. A null context marks it as done,
// so a second call does nothing. The release must come last, as it may delete the stream.
static void stream_unlink(pa_stream* s) {
    if (!s->context) {
        return;
    }
    auto& list = s->context->streams;
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    s->context = nullptr;
    s->state_cb = nullptr;
    s->write_cb = nullptr;
    s->underflow_cb = nullptr;
    s->create_pending = false;
    stream_release(s);
}

// The new state is stored before the callback, which may ask for it. The extra reference keeps the
// stream alive if the callback drops its own. Unlinking waits until after the callback, since it
// clears state_cb. Setting the state it already has calls nothing.
static void stream_set_state(pa_stream* s, pa_stream_state_t st) {
    if (s->state == st) {
        return;
    }
    ++s->refs;
    s->state = st;
    if (s->state_cb) {
        s->state_cb(s, s->state_ud);
    }
    if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) {
        stream_unlink(s);
    }
    stream_release(s);
}

static void context_release(pa_context* c);

// Ends every stream of the connection, as failed if the connection failed and as terminated
// otherwise. It works on a copy because unlinking edits c->streams, and takes a reference on all
// of them first because one stream's callback may release another.
static void context_unlink(pa_context* c) {
    std::vector<pa_stream*> list = c->streams;
    for (pa_stream* s : list) {
        ++s->refs;
    }
    for (pa_stream* s : list) {
        stream_set_state(s,
                         c->state == PA_CONTEXT_FAILED ? PA_STREAM_FAILED : PA_STREAM_TERMINATED);
        stream_release(s);
    }
    c->state_cb = nullptr;
    c->connect_pending = false;
}

static void context_release(pa_context* c) {
    if (--c->refs <= 0) {
        context_unlink(c);
        // A stream already failed is not unlinked again: the real library
        // leaves it pointing at the freed connection, and reads through
        // that pointer once the stream's own failure goes on.
        for (pa_stream* s : streams) {
            // This happens when a stream's failure callback drops the last reference to its
            // connection: the stream is already FAILED, so context_unlink changes nothing for it,
            // and its own unlink has not run yet.
            if (s->context == c) {
                misuse("a connection freed under its stream");
                s->context = nullptr;
            }
        }
        contexts.erase(c);
        delete c;
    }
}

// Tells the connection's own callback first and ends its streams afterwards. The added reference
// keeps c valid through both, even if the callback releases it.
static void context_set_state(pa_context* c, pa_context_state_t st) {
    if (c->state == st) {
        return;
    }
    ++c->refs;
    c->state = st;
    if (c->state_cb) {
        c->state_cb(c, c->state_ud);
    }
    if (st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) {
        context_unlink(c);
    }
    context_release(c);
}

// ---- the test's side ----

FakeServer& fake_server() {
    return server;
}

// Connections and streams are not cleared, so any that the client still holds go on counting in
// the live totals. Timers are deleted, so the client must no longer use its pointers to them.
void reset_fake_pulse() {
    server = FakeServer{};
    misuses.clear();
    hooks.clear();
    written = 0;
    connections_made = 0;
    flushes = 0;
    for (pa_time_event* t : timers) {
        delete t;
    }
    timers.clear();
}

// Does the client thread's pending work in order: connections, then stream creation, then requests
// for data. Each step takes its snapshot after the one before, so a stream made and connected in
// the READY callback can be created and asked for data in the same pump. The old flag is put back
// at the end for nested use.
void fake_pump() {
    const bool was = on_client_thread;
    on_client_thread = true;
    std::vector<pa_context*> cs(contexts.begin(), contexts.end());
    for (pa_context* c : cs) {
        // A callback earlier in the loop may have freed this connection, so the set is asked
        // before the pointer is followed.
        if (!contexts.count(c) || !c->connect_pending) {
            continue;
        }
        ++c->refs;
        c->connect_pending = false;
        if (server.up) {
            for (pa_context_state_t st :
                 {PA_CONTEXT_AUTHORIZING, PA_CONTEXT_SETTING_NAME, PA_CONTEXT_READY}) {
                // The client may disconnect from within a callback; without this check the next
                // step would bring an ended connection back to life.
                if (c->state == PA_CONTEXT_FAILED || c->state == PA_CONTEXT_TERMINATED) {
                    break;
                }
                context_set_state(c, st);
            }
        } else {
            context_set_state(c, PA_CONTEXT_FAILED);
        }
        context_release(c);
    }
    std::vector<pa_stream*> ss(streams.begin(), streams.end());
    for (pa_stream* s : ss) {
        // While links_streams is false the stream stays in CREATING with its request pending, and
        // a later pump takes it up.
        if (!streams.count(s) || !s->create_pending || !server.links_streams) {
            continue;
        }
        ++s->refs;
        s->create_pending = false;
        stream_set_state(s, server.sink ? PA_STREAM_READY : PA_STREAM_FAILED);
        stream_release(s);
    }
    // A fresh snapshot, since the callbacks above may have added or freed streams.
    ss.assign(streams.begin(), streams.end());
    for (pa_stream* s : ss) {
        if (!streams.count(s)) {
            continue;
        }
        ++s->refs;
        if (s->state == PA_STREAM_READY && !s->corked && s->write_cb) {
            // Raised before the callback, so that the writable size read inside it includes this
            // request. A client that writes nothing sees 1024 bytes after one pump and 2048 after
            // two.
            s->requested += REQUEST_BYTES;
            s->write_cb(s, REQUEST_BYTES, s->write_ud);
        }
        stream_release(s);
    }
    on_client_thread = was;
}

void fake_fire_timers() {
    const bool was = on_client_thread;
    on_client_thread = true;
    // Goes by index and reads the size anew each time, because a callback may add timers and so
    // move the vector's storage. A timer added during the pass is armed and fires in it too.
    for (size_t i = 0; i < timers.size(); ++i) {
        pa_time_event* t = timers[i];
        if (t->armed && t->cb) {
            // Cleared before the callback, so that a restart made inside it is kept.
            t->armed = false;
            timeval now{};
            // The callback gets a null API and a zero time, so it must rely on its userdata and
            // the timer only.
            t->cb(nullptr, t, &now, t->userdata);
        }
    }
    on_client_thread = was;
}

// Fails the streams that are ready or being created, while their connections stay as they are.
void fake_kill_streams() {
    std::vector<pa_stream*> ss(streams.begin(), streams.end());
    for (pa_stream* s : ss) {
        if (streams.count(s) && s->context && (s->state == PA_STREAM_READY || s->create_pending)) {
            stream_set_state(s, PA_STREAM_FAILED);
        }
    }
}

void fake_drop_connections() {
    std::vector<pa_context*> cs(contexts.begin(), contexts.end());
    for (pa_context* c : cs) {
        // PA_CONTEXT_IS_GOOD covers connecting up to ready, so connections not yet connected or
        // already ended are left alone.
        if (contexts.count(c) && PA_CONTEXT_IS_GOOD(c->state)) {
            context_set_state(c, PA_CONTEXT_FAILED);
        }
    }
}

// The name must be the string a function passes to before(): timers use "time_new" and
// "time_restart", and functions without such a call, like pa_context_get_state, never trigger an
// action.
void fake_before_next(const std::string& function, std::function<void()> action) {
    hooks.emplace_back(function, std::move(action));
}

void fake_forget_pending_failures() {
    hooks.clear();
}

std::vector<std::string> fake_misuses() {
    return misuses;
}

int fake_live_contexts() {
    return static_cast<int>(contexts.size());
}

int fake_live_streams() {
    return static_cast<int>(streams.size());
}

// Counts corked streams as well; what matters is a ready stream with a write callback on a ready
// connection.
int fake_playing_streams() {
    int n = 0;
    for (const pa_stream* s : streams) {
        if (s->state == PA_STREAM_READY && s->write_cb && s->context &&
            s->context->state == PA_CONTEXT_READY) {
            ++n;
        }
    }
    return n;
}

int fake_connections_made() {
    return connections_made;
}

long long fake_bytes_written() {
    return written;
}

void fake_underflow() {
    std::vector<pa_stream*> ss(streams.begin(), streams.end());
    for (pa_stream* s : ss) {
        if (streams.count(s) && s->state == PA_STREAM_READY && s->underflow_cb) {
            s->underflow_cb(s, s->underflow_ud);
        }
    }
}

static const pa_stream* playing(const std::string& name) {
    for (const pa_stream* s : streams) {
        if (s->state == PA_STREAM_READY && s->write_cb && s->name == name) {
            return s;
        }
    }
    return nullptr;
}

int fake_playing_latency_frames(const std::string& name) {
    const pa_stream* s = playing(name);
    // A tlength of 4096 bytes gives 1024 frames; -1 means that no such stream is playing.
    return s ? static_cast<int>(s->tlength / 4) : -1; // 16-bit stereo
}

std::string fake_playing_properties(const std::string& name) {
    const pa_stream* s = playing(name);
    return s ? s->properties : "";
}

int fake_flushes() {
    return flushes;
}

bool fake_any_timer_armed() {
    return std::any_of(timers.begin(), timers.end(), [](pa_time_event* t) { return t->armed; });
}

// ---- the library's side ----

static pa_time_event* fake_time_new(pa_mainloop_api*, const timeval*, pa_time_event_cb_t cb,
                                    void* userdata) {
    before("time_new");
    // Armed from the start; the requested time is ignored, as fake_fire_timers decides when it
    // fires.
    timers.push_back(new pa_time_event{cb, userdata, true});
    return timers.back();
}

static void fake_time_restart(pa_time_event* e, const timeval*) {
    before("time_restart");
    e->armed = true;
}

static void fake_time_free(pa_time_event* e) {
    // Taken off the list before deletion, so that later passes over the timers do not meet a dead
    // pointer.
    timers.erase(std::remove(timers.begin(), timers.end(), e), timers.end());
    delete e;
}

extern "C" {

// Only the three timer functions are filled in. The other members stay null, so the client must
// not call them.
pa_threaded_mainloop* pa_threaded_mainloop_new(void) {
    pa_threaded_mainloop* m = new pa_threaded_mainloop{};
    m->api.time_new = fake_time_new;
    m->api.time_restart = fake_time_restart;
    m->api.time_free = fake_time_free;
    return m;
}

int pa_threaded_mainloop_start(pa_threaded_mainloop* m) {
    m->started = true;
    return 0;
}

void pa_threaded_mainloop_stop(pa_threaded_mainloop* m) {
    // The real call waits for the loop's thread to end, which that thread cannot do for itself.
    if (on_client_thread) {
        misuse("pa_threaded_mainloop_stop on the loop's own thread");
    }
    m->started = false;
}

void pa_threaded_mainloop_free(pa_threaded_mainloop* m) {
    if (m->locks != 0) {
        misuse("pa_threaded_mainloop_free while locked");
    }
    delete m;
}

// Only counts, so it never blocks, and nested locking is allowed. A call from a callback is
// recorded as misuse but still counted.
void pa_threaded_mainloop_lock(pa_threaded_mainloop* m) {
    if (on_client_thread) {
        misuse("pa_threaded_mainloop_lock on the loop's own thread");
    }
    ++m->locks;
}

void pa_threaded_mainloop_unlock(pa_threaded_mainloop* m) {
    // Returns before the count can go negative, which would upset later lock and unlock pairs.
    if (m->locks <= 0) {
        misuse("pa_threaded_mainloop_unlock without the lock");
        return;
    }
    --m->locks;
    // The client's thread runs whenever the lock is free.
    if (m->locks == 0 && m->started) {
        // Callbacks run inside this outermost unlock, so states may have changed, and objects may
        // be gone, by the time it returns.
        fake_pump();
    }
}

// No thread ever waits here, so signalling does nothing beyond running a hook.
void pa_threaded_mainloop_signal(pa_threaded_mainloop*, int) {
    before("pa_threaded_mainloop_signal");
}

int pa_threaded_mainloop_in_thread(pa_threaded_mainloop*) {
    return on_client_thread ? 1 : 0;
}

pa_mainloop_api* pa_threaded_mainloop_get_api(pa_threaded_mainloop* m) {
    return &m->api;
}

struct timeval* pa_gettimeofday(struct timeval* tv) {
    gettimeofday(tv, nullptr);
    return tv;
}

struct timeval* pa_timeval_add(struct timeval* tv, pa_usec_t) {
    return tv; // the fake's timers fire when the test says
}

pa_context* pa_context_new(pa_mainloop_api*, const char*) {
    before("pa_context_new");
    pa_context* c = new pa_context{};
    // Counts connections created, whether or not they are ever connected.
    ++connections_made;
    c->refs = 1;
    c->state = PA_CONTEXT_UNCONNECTED;
    contexts.insert(c);
    return c;
}

void pa_context_set_state_callback(pa_context* c, pa_context_notify_cb_t cb, void* userdata) {
    if (!usable(c, "pa_context_set_state_callback")) {
        return;
    }
    if (c->state == PA_CONTEXT_TERMINATED || c->state == PA_CONTEXT_FAILED) {
        return; // as the real one: a failed connection keeps its callback
    }
    c->state_cb = cb;
    c->state_ud = userdata;
}

int pa_context_connect(pa_context* c, const char*, pa_context_flags_t, const pa_spawn_api*) {
    // The hook comes before the checks, so an action that drops or frees the connection already
    // affects this same call. The other functions with hooks and a usable check keep this order.
    before("pa_context_connect");
    if (!usable(c, "pa_context_connect")) {
        return -1;
    }
    if (c->state != PA_CONTEXT_UNCONNECTED) {
        return -PA_ERR_BADSTATE;
    }
    // The state callback may release the connection, and c is still read below.
    ++c->refs;
    context_set_state(c, PA_CONTEXT_CONNECTING);
    int result = 0;
    // With refuse_at_once the failure callback runs within this call and an error is returned.
    // Otherwise a server that is down gives 0 here, and the failure comes with the next pump.
    if (!server.up && server.refuse_at_once) {
        context_set_state(c, PA_CONTEXT_FAILED);
        result = -PA_ERR_CONNECTIONREFUSED;
    } else if (c->state == PA_CONTEXT_CONNECTING) {
        // Reached only if the CONNECTING callback has not already ended the connection.
        c->connect_pending = true;
    }
    context_release(c);
    return result;
}

// A null or freed connection is recorded as misuse and reported as FAILED, so the caller gets a
// valid state value.
pa_context_state_t pa_context_get_state(const pa_context* c) {
    if (!usable(c, "pa_context_get_state")) {
        return PA_CONTEXT_FAILED;
    }
    return c->state;
}

void pa_context_disconnect(pa_context* c) {
    before("pa_context_disconnect");
    if (!usable(c, "pa_context_disconnect")) {
        return;
    }
    // A connection that was never connected, or has ended, keeps its state. The caller's reference
    // remains in any case and still needs pa_context_unref.
    if (PA_CONTEXT_IS_GOOD(c->state)) {
        context_set_state(c, PA_CONTEXT_TERMINATED);
    }
}

void pa_context_unref(pa_context* c) {
    if (!usable(c, "pa_context_unref")) {
        return;
    }
    context_release(c);
}

pa_stream* pa_stream_new(pa_context* c, const char* name, const pa_sample_spec*,
                         const pa_channel_map*) {
    before("pa_stream_new");
    // The connection's state is not tested here; pa_stream_connect_playback is what insists on
    // READY.
    if (!usable(c, "pa_stream_new")) {
        return nullptr;
    }
    pa_stream* s = new pa_stream{};
    s->refs = 2; // the caller's and the connection's
    s->state = PA_STREAM_UNCONNECTED;
    s->name = name ? name : "";
    s->context = c;
    c->streams.push_back(s);
    streams.insert(s);
    return s;
}

void pa_stream_set_state_callback(pa_stream* s, pa_stream_notify_cb_t cb, void* userdata) {
    if (!usable(s, "pa_stream_set_state_callback")) {
        return;
    }
    if (s->state == PA_STREAM_TERMINATED || s->state == PA_STREAM_FAILED) {
        return; // as the real one: a failed stream keeps its callback
    }
    s->state_cb = cb;
    s->state_ud = userdata;
}

void pa_stream_set_write_callback(pa_stream* s, pa_stream_request_cb_t cb, void* userdata) {
    if (!usable(s, "pa_stream_set_write_callback")) {
        return;
    }
    // Once the stream has ended the request is ignored, even one to clear the callback. Unlinking
    // is what clears it then.
    if (s->state == PA_STREAM_TERMINATED || s->state == PA_STREAM_FAILED) {
        return;
    }
    s->write_cb = cb;
    s->write_ud = userdata;
}

void pa_stream_set_underflow_callback(pa_stream* s, pa_stream_notify_cb_t cb, void* userdata) {
    if (!usable(s, "pa_stream_set_underflow_callback")) {
        return;
    }
    if (s->state == PA_STREAM_TERMINATED || s->state == PA_STREAM_FAILED) {
        return;
    }
    s->underflow_cb = cb;
    s->underflow_ud = userdata;
}

// Returns an operation whose one reference belongs to the caller, or null when the stream is not
// ready. The success callback is never called. Of the attributes only tlength is kept, for
// fake_playing_latency_frames.
pa_operation* pa_stream_set_buffer_attr(pa_stream* s, const pa_buffer_attr* attr,
                                        pa_stream_success_cb_t, void*) {
    before("pa_stream_set_buffer_attr");
    if (!usable(s, "pa_stream_set_buffer_attr")) {
        return nullptr;
    }
    if (!attr) {
        misuse("pa_stream_set_buffer_attr without attributes");
        return nullptr;
    }
    if (s->state != PA_STREAM_READY) {
        return nullptr;
    }
    s->tlength = attr->tlength;
    return new pa_operation{1};
}

pa_proplist* pa_proplist_new(void) {
    return new pa_proplist{};
}

void pa_proplist_free(pa_proplist* p) {
    delete p;
}

// Appends "key=value;" to the text, so key "a" with format "%d" and 5 adds "a=5;". A repeated key
// is added again, not replaced. Values are cut to 63 characters by the buffer.
int pa_proplist_setf(pa_proplist* p, const char* key, const char* format, ...) {
    char value[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(value, sizeof value, format, args);
    va_end(args);
    p->text += std::string(key) + "=" + value + ";";
    return 0;
}

pa_operation* pa_stream_proplist_update(pa_stream* s, pa_update_mode_t, pa_proplist* p,
                                        pa_stream_success_cb_t, void*) {
    before("pa_stream_proplist_update");
    if (!usable(s, "pa_stream_proplist_update")) {
        return nullptr;
    }
    if (!p) {
        misuse("pa_stream_proplist_update without properties");
        return nullptr;
    }
    if (s->state != PA_STREAM_READY) {
        return nullptr;
    }
    // Replaces the whole text whatever the update mode. It is a copy, so the caller may free p
    // straight afterwards.
    s->properties = p->text;
    return new pa_operation{1};
}

int pa_stream_connect_playback(pa_stream* s, const char*, const pa_buffer_attr* attr,
                               pa_stream_flags_t flags, const pa_cvolume*, pa_stream*) {
    before("pa_stream_connect_playback");
    if (!usable(s, "pa_stream_connect_playback")) {
        return -1;
    }
    // Stored before the state check, so tlength changes even when the call then returns an error.
    if (attr) {
        s->tlength = attr->tlength;
    }
    if (s->state != PA_STREAM_UNCONNECTED || !s->context || s->context->state != PA_CONTEXT_READY) {
        return -PA_ERR_BADSTATE;
    }
    s->corked = (flags & PA_STREAM_START_CORKED) != 0;
    // Keeps s readable after the CREATING callback, which may release it.
    ++s->refs;
    stream_set_state(s, PA_STREAM_CREATING);
    // The callback may have ended the stream, for instance by disconnecting the connection, and
    // then nothing must stay pending. Otherwise fake_pump decides between READY and FAILED.
    if (s->state == PA_STREAM_CREATING) {
        s->create_pending = true;
    }
    stream_release(s);
    return 0;
}

pa_stream_state_t pa_stream_get_state(const pa_stream* s) {
    if (!usable(s, "pa_stream_get_state")) {
        return PA_STREAM_FAILED;
    }
    return s->state;
}

int pa_stream_disconnect(pa_stream* s) {
    before("pa_stream_disconnect");
    if (!usable(s, "pa_stream_disconnect")) {
        return -1;
    }
    // A stream still being created cannot be disconnected this way: the call returns an error and
    // the creation stays pending.
    if (s->state != PA_STREAM_READY || !s->context || s->context->state != PA_CONTEXT_READY) {
        return -PA_ERR_BADSTATE;
    }
    // The server's reply ends it.
    stream_set_state(s, PA_STREAM_TERMINATED);
    return 0;
}

void pa_stream_unref(pa_stream* s) {
    if (!usable(s, "pa_stream_unref")) {
        return;
    }
    stream_release(s);
}

// Only the byte count matters: the data is not read and the free callback is never called, so the
// buffer remains the caller's.
int pa_stream_write(pa_stream* s, const void*, size_t nbytes, pa_free_cb_t, int64_t,
                    pa_seek_mode_t) {
    before("pa_stream_write");
    if (!usable(s, "pa_stream_write")) {
        return -1;
    }
    if (s->state != PA_STREAM_READY) {
        return -PA_ERR_BADSTATE;
    }
    written += static_cast<long long>(nbytes);
    s->unplayed += static_cast<long long>(nbytes);
    // Clamped because size_t cannot go below 0: writing 1500 bytes against a request of 1024
    // leaves 0.
    s->requested = s->requested > nbytes ? s->requested - nbytes : 0;
    return 0;
}

size_t pa_stream_writable_size(const pa_stream* s) {
    if (!usable(s, "pa_stream_writable_size")) {
        return static_cast<size_t>(-1);
    }
    // The largest size_t is the error value, so a caller must test for it before using the result
    // as a length.
    return s->state == PA_STREAM_READY ? s->requested : static_cast<size_t>(-1);
}

pa_operation* pa_stream_cork(pa_stream* s, int b, pa_stream_success_cb_t, void*) {
    before("pa_stream_cork");
    if (!usable(s, "pa_stream_cork") || s->state != PA_STREAM_READY) {
        return nullptr;
    }
    // While this is set, fake_pump asks the stream for no more data; direct writes are still
    // accepted.
    s->corked = b != 0;
    return new pa_operation{1};
}

pa_operation* pa_stream_flush(pa_stream* s, pa_stream_success_cb_t, void*) {
    before("pa_stream_flush");
    if (!usable(s, "pa_stream_flush") || s->state != PA_STREAM_READY) {
        return nullptr;
    }
    // Brings the latency back to 0. The outstanding request and the total of bytes written are
    // left as they were.
    s->unplayed = 0;
    ++flushes;
    return new pa_operation{1};
}

// Everything written since the last flush is still to be heard.
int pa_stream_get_latency(pa_stream* s, pa_usec_t* usec, int* negative) {
    // Four bytes make a frame and 44100 frames a second, so 176400 unplayed bytes give 1000000
    // microseconds. Multiplying before dividing keeps the fraction of a second. On an error
    // neither output is written.
    if (!usable(s, "pa_stream_get_latency")) {
        return -1;
    }
    if (s->state != PA_STREAM_READY) {
        return -PA_ERR_BADSTATE;
    }
    *usec = static_cast<pa_usec_t>(s->unplayed / 4) * PA_USEC_PER_SEC / 44100;
    *negative = 0;
    return 0;
}

// Callers receive operations with one reference, so a single call normally deletes them. Null is a
// misuse here, so a caller must test the result of cork, flush and the like first.
void pa_operation_unref(pa_operation* o) {
    if (!o) {
        misuse("pa_operation_unref on a null operation");
        return;
    }
    if (--o->refs <= 0) {
        delete o;
    }
}

} // extern "C"
