/*
 * Backs the dump, get and set of profile entries on the command line and turns each result into an
 * exit code. Values go to stdout and complaints to stderr. Get and set resolve the key through
 * Lookup first and then work through the property's own read and set. The typed dump walks the
 * whole property table, while the raw one takes the entries straight from the store.
 */
#include "app/prefs_cli.h"

#include <cstdio>
#include <vector>

#include "engine/io/prefs_store.h"
#include "game/match/global.h"
#include "game/storage/profile.h"

namespace vorx {
namespace {

using Found = SecuredPrefs::Found;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Returns null after listing the known keys on stderr, so PrefsGet and PrefsSet return kUsage
// without a message of their own.
const ProfileProperty* Lookup(const std::string& key) {
    const ProfileProperty* p = FindProfileProperty(key);
    if (!p) {
        std::fprintf(stderr, "vorx prefs: unknown key '%s'; known keys:", key.c_str());
        for (const ProfileProperty& q : ProfileProperties())
            std::fprintf(stderr, " %.*s", static_cast<int>(q.key.size()), q.key.data());
        std::fprintf(stderr, "\n");
    }
    return p;
}

void Unreadable() {
    std::fprintf(stderr,
                 "vorx prefs: the profile at %s could not be read (see the line above); nothing "
                 "is shown rather than defaults\n",
                 PrefsStore::Path().c_str());
}

// `used` is the text that read produced along with Found::Damaged; the stored bytes themselves are
// not shown.
void Damaged(const ProfileProperty& p, const std::string& used) {
    std::fprintf(stderr,
                 "vorx prefs: the stored '%.*s' is damaged (it does not decrypt to a valid %s); "
                 "the game reads it as %s\n",
                 static_cast<int>(p.key.size()), p.key.data(), ProfileTypeName(p.type),
                 used.c_str());
}

}  // namespace

int PrefsDump(bool raw) {
    if (raw) {
        std::vector<PrefsStore::Entry> entries;
        if (PrefsStore::ReadAll(entries) != PrefsStatus::Ok) {
            Unreadable();
            return kFailed;
        }
        for (const PrefsStore::Entry& e : entries)
            std::printf("%s = %s\n", e.key.c_str(), e.value.c_str());
        return 0;
    }
    int code = 0;
    for (const ProfileProperty& p : ProfileProperties()) {
        std::string text;
        const Found found = p.read(text);
        // An unreadable store ends the dump at once. A damaged entry still prints its line and
        // lets the loop go on, with the failure remembered in `code`.
        if (found == Found::Unavailable) {
            Unreadable();
            return kFailed;
        }
        std::printf("%.*s (%s) = %s%s\n", static_cast<int>(p.key.size()), p.key.data(),
                    ProfileTypeName(p.type), text.c_str(),
                    found == Found::Damaged ? "  (damaged entry: the default)" : "");
        if (found == Found::Damaged) code = kFailed;
    }
    return code;
}

int PrefsGet(const std::string& key) {
    const ProfileProperty* p = Lookup(key);
    if (!p) return kUsage;
    std::string text;
    switch (p->read(text)) {
        case Found::Unavailable:
            Unreadable();
            return kFailed;
        case Found::Damaged:
            Damaged(*p, text);
            return kFailed;
        // An absent entry prints the text read left and exits 0, just like a stored one.
        case Found::Value:
        case Found::Absent:
            break;
    }
    std::printf("%s\n", text.c_str());
    return 0;
}

int PrefsSet(const std::string& key, const std::string& value) {
    const ProfileProperty* p = Lookup(key);
    if (!p) return kUsage;
    const std::optional<PrefsStatus> status = p->set(value);
    // An empty optional means the text did not parse as the property's type, a usage error; a
    // status means the write was tried.
    if (!status) {
        std::fprintf(stderr,
                     "vorx prefs: '%s' is not a valid %s value for '%s'%s; nothing changed\n",
                     value.c_str(), ProfileTypeName(p->type), key.c_str(),
                     p->type == ProfileType::Float ? " (a finite number)" : "");
        return kUsage;
    }
    if (*status != PrefsStatus::Ok) {
        // Not kept for later either: the user is told now and may try again.
        Global::DiscardPendingProfile();
        std::fprintf(stderr, "vorx prefs: '%s' was not written: the profile at %s %s\n",
                     key.c_str(), PrefsStore::Path().c_str(),
                     *status == PrefsStatus::ReadOnly
                         ? "can only be read (a read-only folder or a full disk)"
                         : "could not be written (see the line above)");
        return kFailed;
    }
    return 0;
}

}  // namespace vorx
