// The desktop's notifications: see desktop_note.h.
#include "desktop_note.h"

#include <cstdlib>
#include <libnotify/notify.h>
#include <mutex>
#include <thread>

static std::mutex notes; // libnotify's set-up and its calls, one at a time

void note_on_desktop(const std::string& summary, const std::string& body) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) {
        return; // no session bus: GLib would try to start one
    }
    std::thread([summary, body] {
        const std::lock_guard<std::mutex> one(notes);
        if (!notify_is_initted() && !notify_init("paddleball")) {
            return;
        }
        NotifyNotification* n =
            notify_notification_new(summary.c_str(), body.c_str(), "paddleball");
        notify_notification_set_urgency(n, NOTIFY_URGENCY_NORMAL);
        GError* error = nullptr;
        if (!notify_notification_show(n, &error) && error) {
            g_error_free(error);
        }
        g_object_unref(G_OBJECT(n));
    }).detach();
}
