/*
 * Stores the startup password as a PBKDF2-HMAC-SHA256 hash in the
 * "pbkdf2-sha256$iterations$salt$hash" text form and checks typed passwords against it.
 * ReadStartupLock pulls the on/off byte and the stored value out of the settings.
 * MatchStartupPassword decides whether the stored value is a hash or the older scrambled form.
 * CheckStartupPassword combines the two and, when an old-form password matches, rewrites it as a
 * hash through StoreStartupPassword. The functions that write use SettingsStore::Edit, so each
 * change is a locked read-modify-write.
 */
#include "config/StartupPassword.h"

#include "config/PasswordScramble.h"
#include "config/SettingsStore.h"
#include "support/HarrowUtils.h"
#include "support/Numbers.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <vector>

namespace qm {

namespace {

constexpr std::string_view kHashScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltLength = 16;
constexpr std::size_t kHashLength = 32;

std::string ToHex(const std::uint8_t* bytes, std::size_t length)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // Each byte becomes two lowercase digits, the high nibble first: 0xA7 gives "a7".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text)
{
    // Empty text or an odd number of digits is refused, so the salt and the hash always have at
    // least one byte.
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto value = ParseHex64(text.substr(i, 2));
        // A pair that starts with a sign or a blank is refused even if ParseHex64 would take it,
        // so each pair must be exactly two hex digits.
        if (!value || text[i] == '+' || text[i] == '-' || text[i] == ' ') return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*value));
    }
    return bytes;
}

bool Derive(std::string_view password, const std::uint8_t* salt, std::size_t saltLength, std::uint32_t iterations,
            std::uint8_t* out, std::size_t outLength)
{
    // The int casts are within range for the values passed here: a password is at most
    // kMaxStartupPasswordBytes, the salt is 16 bytes (or whatever a valid stored hash holds), and
    // there are at most kMaxStartupPasswordIterations rounds.
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltLength),
                             static_cast<int>(iterations), EVP_sha256(), static_cast<int>(outLength), out) == 1;
}

struct ParsedHash {
    std::uint32_t iterations = 0;
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> hash;
};

std::optional<ParsedHash> ParseHash(std::string_view stored)
{
    std::array<std::string_view, 4> parts;
    std::size_t count = 0;
    // The value is split on '$' into exactly four fields. "a$b$c" runs out after three fields and
    // fails the count check below. "a$b$c$d$e" still has text left after the fourth field and is
    // refused inside the loop.
    while (count < parts.size()) {
        const std::size_t end = stored.find('$');
        parts[count++] = stored.substr(0, end);
        if (end == std::string_view::npos) {
            stored = {};
            break;
        }
        stored.remove_prefix(end + 1);
        if (count == parts.size()) return std::nullopt;  // more fields than a hash has
    }
    if (count != parts.size() || parts[0] != kHashScheme) return std::nullopt;
    const auto iterations = ParseInt64(parts[1], 1, kMaxStartupPasswordIterations);
    auto salt = FromHex(parts[2]);
    auto hash = FromHex(parts[3]);
    // The salt may have any number of bytes, but the hash must be exactly 32 bytes, because it is
    // compared with 32 derived bytes.
    if (!iterations || !salt || !hash || hash->size() != kHashLength) return std::nullopt;
    return ParsedHash{static_cast<std::uint32_t>(*iterations), std::move(*salt), std::move(*hash)};
}

std::string_view AsText(const SettingBytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The password of an older stored form: 40 scrambled bytes, usually followed by a zero.
std::optional<std::string> OldFormPassword(const SettingBytes& bytes)
{
    std::string_view stored = AsText(bytes);
    // 41 bytes ending in a zero lose that zero before unscrambling. Any other length goes to
    // UnscramblePassword unchanged.
    if (stored.size() == kScrambledLength + 1 && stored.back() == '\0') stored.remove_suffix(1);
    return UnscramblePassword(stored);
}

SettingBytes HashBytes(const std::string& hash)
{
    return SettingBytes(hash.begin(), hash.end());
}

}  // namespace

std::optional<std::string> HashStartupPassword(std::string_view password, std::uint32_t iterations)
{
    // A NUL is refused, because PBKDF2 takes the password by length, so "ab\0" would hash
    // differently from any text that stops at the NUL.
    if (password.size() > kMaxStartupPasswordBytes || password.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (iterations == 0 || iterations > kMaxStartupPasswordIterations) return std::nullopt;
    std::array<std::uint8_t, kSaltLength> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        WriteDebug(LOG_GENERAL, "Startup password: no random salt available");
        return std::nullopt;
    }
    std::array<std::uint8_t, kHashLength> hash{};
    if (!Derive(password, salt.data(), salt.size(), iterations, hash.data(), hash.size())) return std::nullopt;
    return std::string(kHashScheme) + "$" + std::to_string(iterations) + "$" + ToHex(salt.data(), salt.size()) + "$" +
           ToHex(hash.data(), hash.size());
}

bool IsStartupPasswordHash(std::string_view stored)
{
    return ParseHash(stored).has_value();
}

bool VerifyStartupPasswordHash(std::string_view stored, std::string_view password)
{
    const auto parsed = ParseHash(stored);
    // The length check comes before Derive, so an overlong typed password is refused without
    // spending the iterations.
    if (!parsed || password.size() > kMaxStartupPasswordBytes) return false;
    std::array<std::uint8_t, kHashLength> derived{};
    if (!Derive(password, parsed->salt.data(), parsed->salt.size(), parsed->iterations, derived.data(), derived.size()))
        return false;
    return CRYPTO_memcmp(derived.data(), parsed->hash.data(), kHashLength) == 0;
}

StartupLock ReadStartupLock(const SettingsData& data)
{
    StartupLock lock;
    const auto flag = data.Bytes(kWindowPositionSection, kStartupLockFlagName);
    // The lock is on only when WP1 exists, is not empty, and its first byte is not zero. Any later
    // bytes are ignored.
    lock.enabled = flag && !flag->empty() && (*flag)[0] != 0;
    lock.stored = data.Bytes(kWindowPositionSection, kStartupLockPasswordName);
    return lock;
}

StartupPasswordMatch MatchStartupPassword(const StartupLock& lock, std::string_view typed)
{
    // With no WP2 stored, only the empty password matches. It counts as old form, so
    // CheckStartupPassword goes on to store a hash for it.
    if (!lock.stored) return typed.empty() ? StartupPasswordMatch::MatchOldForm : StartupPasswordMatch::Mismatch;
    const std::string_view stored = AsText(*lock.stored);
    if (IsStartupPasswordHash(stored))
        return VerifyStartupPasswordHash(stored, typed) ? StartupPasswordMatch::Match : StartupPasswordMatch::Mismatch;
    if (const auto old = OldFormPassword(*lock.stored)) {
        // CRYPTO_memcmp needs equal lengths, so the sizes are compared first. The bytes are then
        // compared in constant time.
        const bool equal = old->size() == typed.size() && CRYPTO_memcmp(old->data(), typed.data(), typed.size()) == 0;
        return equal ? StartupPasswordMatch::MatchOldForm : StartupPasswordMatch::Mismatch;
    }
    // A damaged value opens nothing: the lock stays shut rather than open to anyone.
    WriteDebug(LOG_GENERAL, "Startup password unreadable (%d bytes stored)", static_cast<int>(lock.stored->size()));
    return StartupPasswordMatch::Mismatch;
}

bool CheckStartupPassword(SettingsStore& store, std::string_view typed, std::uint32_t iterations)
{
    // A load error is ignored here, and whatever could be read is used. A damaged WP2 then gives
    // Mismatch.
    const StartupLock lock = ReadStartupLock(store.Load().data);
    if (!lock.enabled) return true;
    const StartupPasswordMatch match = MatchStartupPassword(lock, typed);
    if (match == StartupPasswordMatch::Mismatch) return false;
    if (match == StartupPasswordMatch::MatchOldForm) {
        // The password is re-stored with the lock on. If that save fails, it is only logged, and
        // the match still lets the user in.
        const auto saved = StoreStartupPassword(store, true, typed, iterations);
        if (saved) {
            WriteDebug(LOG_GENERAL, "Startup password re-stored as a hash");
        } else {
            WriteDebug(LOG_GENERAL, "Startup password not re-stored: %s", saved.error.c_str());
        }
    }
    return true;
}

SettingsSaveResult StoreStartupPassword(SettingsStore& store, bool enabled, std::string_view password,
                                        std::uint32_t iterations)
{
    // The hash is computed before Edit, so the costly key derivation runs without holding the
    // settings lock. With the lock off, the empty password is hashed, so WP2 never keeps the old
    // password.
    const auto hash = HashStartupPassword(enabled ? password : std::string_view{}, iterations);
    if (!hash) {
        SettingsSaveResult refused;
        refused.error = "Startup password: the password cannot be stored";
        return refused;
    }
    // If either Set fails, the edit returns false and nothing is written.
    return store.Edit([&](SettingsData& data) {
        return data.Set(kWindowPositionSection, kStartupLockFlagName,
                        SettingBytes{static_cast<std::uint8_t>(enabled)}) &&
               data.Set(kWindowPositionSection, kStartupLockPasswordName, HashBytes(*hash));
    });
}

SettingsSaveResult StoreStartupLockFlag(SettingsStore& store, bool enabled, const StartupLock& earlier)
{
    return store.Edit([&](SettingsData& data) {
        if (!data.Set(kWindowPositionSection, kStartupLockFlagName, SettingBytes{static_cast<std::uint8_t>(enabled)}))
            return false;
        // WP2 is written back exactly as it was in the earlier reading, whatever form it had. If
        // it was absent then, it is removed now.
        if (earlier.stored) return data.Set(kWindowPositionSection, kStartupLockPasswordName, *earlier.stored);
        data.Remove(kWindowPositionSection, kStartupLockPasswordName);
        return true;
    });
}

}  // namespace qm
