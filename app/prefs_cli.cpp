#include "app/prefs_cli.h"

#include <cstdio>

#include "engine/io/prefs_store.h"
#include "game/storage/profile.h"

namespace vorx {
namespace {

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

}  // namespace

int PrefsDump(bool raw) {
    if (raw) {
        for (const PrefsStore::Entry& e : PrefsStore::Entries())
            std::printf("%s = %s\n", e.key.c_str(), e.value.c_str());
        return 0;
    }
    for (const ProfileProperty& p : ProfileProperties())
        std::printf("%.*s (%s) = %s\n", static_cast<int>(p.key.size()), p.key.data(),
                    ProfileTypeName(p.type), p.get().c_str());
    return 0;
}

int PrefsGet(const std::string& key) {
    const ProfileProperty* p = Lookup(key);
    if (!p) return 2;
    std::printf("%s\n", p->get().c_str());
    return 0;
}

int PrefsSet(const std::string& key, const std::string& value) {
    const ProfileProperty* p = Lookup(key);
    if (!p) return 2;
    if (!p->set(value)) {
        std::fprintf(stderr, "vorx prefs: '%s' is not a valid %s value for '%s'; nothing changed\n",
                     value.c_str(), ProfileTypeName(p->type), key.c_str());
        return 2;
    }
    return 0;
}

}  // namespace vorx
