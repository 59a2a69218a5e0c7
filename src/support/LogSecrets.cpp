/*
 * Holds one process-wide list of registered secrets, each tagged with the LogSecrets object that
 * added it. RedactLogSecrets masks them in log text, and an owner's destructor wipes and removes
 * its own entries.
 */
#include "support/LogSecrets.h"

#include "support/HarrowUtils.h"

#include <string.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace qm {

namespace {

struct Registered {
    const LogSecrets* owner;
    std::string secret;
};

struct Registry {
    std::mutex mutex;
    std::vector<Registered> secrets;  // longest first, so a secret inside another is never left half
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

}  // namespace

LogSecrets::~LogSecrets()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (Registered& entry : registry.secrets)
        if (entry.owner == this) WipeSecret(entry.secret);
    std::erase_if(registry.secrets, [this](const Registered& entry) { return entry.owner == this; });
}

void LogSecrets::Add(std::string_view secret)
{
    if (secret.empty()) return;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto at = std::find_if(registry.secrets.begin(), registry.secrets.end(),
                                 [&](const Registered& entry) { return entry.secret.size() < secret.size(); });
    registry.secrets.insert(at, Registered{this, std::string(secret)});
}

std::string RedactLogSecrets(std::string text)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (const Registered& entry : registry.secrets) {
        for (std::size_t at = text.find(entry.secret); at != std::string::npos;
             at = text.find(entry.secret, at + std::char_traits<char>::length(kMaskedSecret)))
            text.replace(at, entry.secret.size(), kMaskedSecret);
    }
    return text;
}

void WipeSecret(std::string& text)
{
    // The whole capacity: earlier, longer contents may still sit beyond the size.
    text.resize(text.capacity());
    ::explicit_bzero(text.data(), text.size());
    text.clear();
}

}  // namespace qm
