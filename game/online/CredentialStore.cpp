/*
 * Remembers and looks up a password by e-mail, in the desktop's Secret Service or in a private
 * JSON file. Load and Store each ask Where afresh, which probes the session bus, and then go to
 * libsecret or to the file methods. The service can hold an entry per e-mail, while the file holds
 * a single pair that each store replaces. Failures come back as text in the error argument, with
 * GLib's errors converted and freed on the way.
 */
#include "game/online/CredentialStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/device/FileIO.h"

namespace game {

namespace {

// Store and lookup must use the same schema, since libsecret matches items by its name and the
// e-mail attribute. Changing either would leave passwords already kept unfound. The null entry
// ends the attribute list.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.valkyn.Login",
        SECRET_SCHEMA_NONE,
        {
            {"email", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Takes over the error: its text is copied before it is freed, and the caller's pointer is reset
// so it can be used again. Callers that only need the error gone ignore the returned text.
std::string TakeError(GError*& error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    error = nullptr;
    return text;
}

// A bus that is there already; GLib would otherwise try to launch one for us.
bool SessionBusKnown() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    // Without an address in the environment, the usual socket is looked for:
    // XDG_RUNTIME_DIR=/run/user/1000 gives /run/user/1000/bus. It must be a socket; a plain file
    // of that name does not count.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        const std::string socket = std::string(runtime) + "/bus";
        return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    return false;
}

// Handles two kinds of bus method. NameHasOwner takes the name and answers with one boolean; any
// other method is called without arguments and must answer with a list of strings, which is
// searched for the name. A call that fails or passes its 1000 ms limit counts as the name not
// being available.
bool BusNameAvailable(GDBusConnection* bus, const char* method, const char* name) {
    GError* error = nullptr;
    GVariant* reply = nullptr;
    if (std::strcmp(method, "NameHasOwner") == 0) {
        reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            method, g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                            G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
        if (!reply) {
            TakeError(error);
            return false;
        }
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }
    reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                                        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    if (!reply) {
        TakeError(error);
        return false;
    }
    bool found = false;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* each = nullptr;
    // With "&s" each name is borrowed from the reply, not copied, so the reply may be released
    // only after the loop.
    while (g_variant_iter_loop(names, "&s", &each))
        if (std::strcmp(each, name) == 0) found = true;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return found;
}

} // namespace

bool CredentialStore::SecretServiceRunning() {
    if (!SessionBusKnown()) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        TakeError(error);
        return false;
    }
    // A service that is not running yet but that the bus can start on demand counts too. That
    // second question is asked only when nobody owns the name now.
    const bool running = BusNameAvailable(bus, "NameHasOwner", "org.freedesktop.secrets") ||
                         BusNameAvailable(bus, "ListActivatableNames", "org.freedesktop.secrets");
    // Gives up this function's reference; GLib shares the session connection within the process,
    // so other users of it are not cut off.
    g_object_unref(bus);
    return running;
}

CredentialStore::Place CredentialStore::Where() const {
    return SecretServiceRunning() ? Place::SecretService : Place::File;
}

// An empty result has two meanings: with error untouched nothing is remembered for this e-mail,
// with error filled the lookup failed. The error is not cleared here, so a caller that tells the
// two apart must pass in an empty string.
std::optional<std::string> CredentialStore::Load(const std::string& email, std::string& error) const {
    if (email.empty()) return std::nullopt;
    if (Where() == Place::File) return LoadFile(email, error);
    GError* gerror = nullptr;
    gchar* found = secret_password_lookup_sync(Schema(), nullptr, &gerror, "email", email.c_str(), nullptr);
    // The lookup returns null both for a failure and for no match; the GError is what separates
    // them, so it is checked first.
    if (gerror) {
        error = "the Secret Service did not answer: " + TakeError(gerror);
        return std::nullopt;
    }
    if (!found) return std::nullopt;
    std::string password = found;
    // Must be libsecret's own function, which also wipes the buffer before releasing it.
    secret_password_free(found);
    return password;
}

bool CredentialStore::Store(const std::string& email, const std::string& password, std::string& error) const {
    if (Where() == Place::File) return StoreFile(email, password, error);
    GError* gerror = nullptr;
    const std::string label = "Valkyn login (" + email + ")";
    // An item with the same schema and e-mail is replaced, not added beside the old one. The label
    // is what a keyring program shows; lookups do not use it. The last null ends the attribute
    // pairs.
    const gboolean stored = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(),
                                                       nullptr, &gerror, "email", email.c_str(), nullptr);
    if (!stored) {
        error = "the Secret Service did not keep it: " + TakeError(gerror);
        return false;
    }
    return true;
}

// Uses lstat so that a link is judged as itself and not by its target. The permission mask keeps
// the group and other bits: 0644 & 077 is 044, so the file is set to 0600 first, while 0600 gives
// 0 and is read as it is.
std::optional<std::string> CredentialStore::LoadFile(const std::string& email, std::string& error) const {
    struct stat st {};
    if (::lstat(_file.c_str(), &st) != 0) return std::nullopt;
    // Never through a link or into a FIFO: only the file the game wrote.
    if (!S_ISREG(st.st_mode)) {
        error = _file.string() + " is not a regular file";
        return std::nullopt;
    }
    // A file others can read is not what we wrote; it is closed to them again before use.
    if ((st.st_mode & 077) != 0 && ::chmod(_file.c_str(), 0600) != 0) {
        error = _file.string() + " can be read by others and could not be closed to them";
        return std::nullopt;
    }
    try {
        // Parsing without exceptions yields a discarded value for bad JSON, which then fails the
        // object test. The error therefore carries a fixed text and not the parser's message,
        // which could quote the file's contents.
        const nlohmann::json file = nlohmann::json::parse(engine::ReadFile(_file, 64 * 1024, false), nullptr, false);
        if (!file.is_object()) throw std::runtime_error("not a JSON object");
        const auto e = file.find("email");
        const auto p = file.find("password");
        if (e == file.end() || p == file.end() || !e->is_string() || !p->is_string())
            throw std::runtime_error("no e-mail and password");
        // The file belonging to another e-mail is not an error: nothing is remembered for the one
        // asked for.
        if (e->get_ref<const std::string&>() != email) return std::nullopt;
        return p->get<std::string>();
    } catch (const std::exception& ex) {
        error = _file.string() + ": " + ex.what();
        return std::nullopt;
    }
}

bool CredentialStore::StoreFile(const std::string& email, const std::string& password, std::string& error) const {
    // Written beside the target, closed to others from its creation, then renamed over it.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path temporary = _file.string() + ".tmp-" + std::to_string(random() & 0xffffffffu);
    // O_EXCL makes the call fail if the name exists already, even as a link, so no other file is
    // opened or overwritten. The temporary file is in the target's folder, which keeps the later
    // rename within one file system.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    // Bytes that are not valid UTF-8 are replaced in the output; by default dump would throw on
    // them, here with the descriptor still open.
    const std::string bytes = nlohmann::json{{"email", email}, {"password", password}}.dump(-1, ' ', false,
                                                                                          nlohmann::json::error_handler_t::replace);
    size_t written = 0;
    bool ok = true;
    // One write may take only part of the data: if 40 of 60 bytes are taken, the next round offers
    // the 20 from offset 40. An interrupted call is repeated without moving on.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Flushed to disk before the rename, so the target's name does not come to stand for contents
    // that are not written yet.
    ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    // close may change errno, so the reason for a failed write, chmod or sync is saved first. A
    // failed rename comes later and is reported from errno itself.
    const int savedErrno = errno;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), _file.c_str()) != 0) {
        error = _file.string() + ": " + std::strerror(ok ? errno : savedErrno);
        ::unlink(temporary.c_str());
        // The temporary file is gone by now and the previous credentials file is as it was.
        return false;
    }
    return true;
}

} // namespace game
