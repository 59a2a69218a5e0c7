#pragma once
// The startup password lock: the switch WP1 (one byte) and the password WP2 in
// "QM-WindowPosition". The password is kept only as a salted PBKDF2-HMAC-SHA256 hash, so
// the settings file never gives it away. A password still in the older reversible form is
// accepted once and then replaced by its hash.

#include "config/SettingsData.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class SettingsStore;
struct SettingsSaveResult;

inline constexpr const char* kStartupLockFlagName = "WP1";
inline constexpr const char* kStartupLockPasswordName = "WP2";
inline constexpr std::size_t kMaxStartupPasswordLength = 40;  // characters
// The longest password the hash takes, in UTF-8 bytes: 40 characters of any kind.
inline constexpr std::size_t kMaxStartupPasswordBytes = 4 * kMaxStartupPasswordLength;
inline constexpr std::uint32_t kStartupPasswordIterations = 600000;
// Stored counts above this are refused so that a damaged value cannot stall the start.
inline constexpr std::uint32_t kMaxStartupPasswordIterations = 10000000;

// "pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>" with a fresh random salt; no value
// when the password is longer than kMaxStartupPasswordBytes, contains a NUL or no random
// salt could be had.
std::optional<std::string> HashStartupPassword(std::string_view password,
                                               std::uint32_t iterations = kStartupPasswordIterations);
bool IsStartupPasswordHash(std::string_view stored);
// Exact comparison (letter case matters) in constant time; false for anything not a hash.
bool VerifyStartupPasswordHash(std::string_view stored, std::string_view password);

// The lock as stored.
struct StartupLock {
    bool enabled = false;
    std::optional<SettingBytes> stored;  // WP2; none when absent
};
StartupLock ReadStartupLock(const SettingsData& data);

enum class StartupPasswordMatch {
    Match,         // matches the stored hash
    MatchOldForm,  // matches a password stored in the older form (or absent: the empty one)
    Mismatch,      // wrong, or the stored value cannot be read
};
StartupPasswordMatch MatchStartupPassword(const StartupLock& lock, std::string_view typed);

// Whether typed opens the stored lock; an old-form password that matches is re-stored as a
// hash. True when the lock is off.
bool CheckStartupPassword(SettingsStore& store, std::string_view typed,
                          std::uint32_t iterations = kStartupPasswordIterations);

// Writes WP1 and the hash of password as WP2 (the hash of the empty password when off).
SettingsSaveResult StoreStartupPassword(SettingsStore& store, bool enabled, std::string_view password,
                                        std::uint32_t iterations = kStartupPasswordIterations);
// Writes WP1 and puts back the WP2 of an earlier reading, to keep the password unchanged.
SettingsSaveResult StoreStartupLockFlag(SettingsStore& store, bool enabled, const StartupLock& earlier);

}  // namespace qm
