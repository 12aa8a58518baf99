/*
 * Builds the Notify method call for the notification service from a NotificationContent. Arguments
 * go in the order of the Notify signature, the hints dictionary is filled through appendHint, and
 * one failed append anywhere makes the whole result null. The finished message never asks the bus
 * to start the service.
 */
#include "notification_message.h"

#include "core/application_title.h"

namespace mezamerun::notify {
namespace {

// Appends one entry of the hints dictionary, a{sv}.
bool appendHint(DBusMessageIter& hints, const char* key, int type, const void* value)
{
    // The variant's signature is the single type code plus a terminator; DBUS_TYPE_BYTE, for
    // example, gives "y".
    const char signature[] = {static_cast<char>(type), '\0'};
    DBusMessageIter entry;
    DBusMessageIter variant;
    // The && chain stops at the first failure and leaves the opened containers unclosed; the
    // caller then drops the whole message.
    return dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) &&
           dbus_message_iter_append_basic(&variant, type, value) &&
           dbus_message_iter_close_container(&entry, &variant) && dbus_message_iter_close_container(&hints, &entry);
}

} // namespace

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
power::MessagePtr notificationMessage(const NotificationContent& content)
{
    power::MessagePtr message(dbus_message_new_method_call(kService, kPath, kInterface, "Notify"));
    if (!message)
        return nullptr;
    const char* appName = core::kApplicationTitle;
    const char* icon = kDesktopEntry;
    const char* summary = content.summary.c_str();
    const char* body = content.body.c_str();
    const dbus_uint32_t replacesId = content.replaces;
    // In the notification spec, an expire_timeout of 0 means the notification never expires, and
    // -1 leaves the timeout to the server.
    const dbus_int32_t expiry = content.neverExpires ? 0 : -1;
    // The enum values follow the spec's urgency byte, so Critical is sent as 2.
    const auto urgency = static_cast<unsigned char>(content.urgency);
    const dbus_bool_t resident = content.resident ? TRUE : FALSE;
    const char* entry = kDesktopEntry;

    DBusMessageIter args;
    DBusMessageIter list;
    DBusMessageIter hints;
    dbus_message_iter_init_append(message.get(), &args);
    // `built` carries every later step: after one failure, nothing more is appended.
    bool built = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &appName) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replacesId) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary) &&
                 dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &body) &&
                 dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &list);
    // Each (key, label) pair becomes two strings in the flat actions array, e.g. "default", then
    // "開く".
    for (const auto& [key, label] : content.actions) {
        const char* keyText = key.c_str();
        const char* labelText = label.c_str();
        built = built && dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &keyText) &&
                dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &labelText);
    }
    built = built && dbus_message_iter_close_container(&args, &list) &&
            dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
            appendHint(hints, "urgency", DBUS_TYPE_BYTE, &urgency) &&
            (!content.resident || appendHint(hints, "resident", DBUS_TYPE_BOOLEAN, &resident)) &&
            appendHint(hints, "desktop-entry", DBUS_TYPE_STRING, &entry) &&
            dbus_message_iter_close_container(&args, &hints) &&
            dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expiry);
    if (!built)
        return nullptr;
    dbus_message_set_auto_start(message.get(), FALSE);
    return message;
}

} // namespace mezamerun::notify
