/*
 * Tests the startup password in two layers. The hash functions turn a password into a salted
 * string of the form pbkdf2-sha256$rounds$salt$hash and verify a typed password against it. The
 * lock functions keep an on/off flag and the stored password as the byte values WP1 and WP2 in the
 * window-position section of the settings file. The lock tests run on SettingsFolderTest's scratch
 * settings file and logs. They check that no plain password reaches the file or the debug log, and
 * that a correct password upgrades the older scrambled form to a hash.
 */
#include "config/StartupPassword.h"

#include "config/GlobalSettings.h"
#include "config/PasswordScramble.h"
#include "config/SettingsStore.h"
#include "testsupport/ScratchFolder.h"

#include "SettingsFolderTest.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Few rounds keep the tests quick; the stored count is what verification uses.
constexpr std::uint32_t kFewRounds = 1000;

// EXPECT is used because ASSERT cannot appear in a function returning a value. On failure the
// empty string makes the caller's checks fail.
std::string HashOf(std::string_view password)
{
    auto hash = HashStartupPassword(password, kFewRounds);
    EXPECT_TRUE(hash.has_value());
    return hash.value_or(std::string{});
}

TEST(StartupPasswordHashTest, RoundTripsAndRefusesEveryOtherPassword)
{
    // Each wrong password differs from the right one only by letter case or a single byte, and for
    // the empty password it is a single space.
    const struct {
        std::string password;
        std::string wrong;
    } cases[] = {
        {"Let me in, 1!", "let me in, 1!"},      // letter case matters
        {"", " "},                                // an empty password is a password
        {std::string(40, 'x'), std::string(39, 'x')},
        {"p\xC3\xA4sswort", "p\xC3\xA4sswor"},
        {"a$b$c$d", "a$b$c$"},                    // separators inside the password
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const std::string hash = HashOf(c.password);
        EXPECT_TRUE(IsStartupPasswordHash(hash));
        EXPECT_TRUE(VerifyStartupPasswordHash(hash, c.password));
        EXPECT_FALSE(VerifyStartupPasswordHash(hash, c.wrong));
        if (!c.password.empty()) {
            // The password must not appear in plain inside the hash. Empty is skipped because
            // find("") always matches at position 0.
            EXPECT_EQ(hash.find(c.password), std::string::npos);
        }
    }
}

TEST(StartupPasswordHashTest, SaltMakesEveryHashDifferent)
{
    // Two hashes of the same password differ because each gets a fresh salt.
    EXPECT_NE(HashOf("same"), HashOf("same"));
}

TEST(StartupPasswordHashTest, DefaultStrengthHashVerifies)
{
    const auto hash = HashStartupPassword("strong");
    ASSERT_TRUE(hash);
    // The default round count, 600000, is stored between "$" signs.
    EXPECT_NE(hash->find("$600000$"), std::string::npos);
    EXPECT_TRUE(VerifyStartupPasswordHash(*hash, "strong"));
}

TEST(StartupPasswordHashTest, RefusesPasswordsThatCannotBeStored)
{
    // kMaxStartupPasswordBytes is the longest accepted length. One byte more, an inner NUL or zero
    // rounds gives no hash.
    EXPECT_FALSE(HashStartupPassword(std::string(kMaxStartupPasswordBytes + 1, 'x'), kFewRounds));
    EXPECT_TRUE(HashStartupPassword(std::string(kMaxStartupPasswordBytes, 'x'), kFewRounds));
    EXPECT_FALSE(HashStartupPassword(std::string("a\0b", 3), kFewRounds));
    EXPECT_FALSE(HashStartupPassword("x", 0));
}

TEST(StartupPasswordHashTest, MalformedStoredValuesOpenNothing)
{
    const std::string good = HashOf("pw");
    // "pbkdf2-sha256$" is 14 characters, so the search from 14 finds the "$" after "1000" at index
    // 18. The 32-character salt therefore starts at 19.
    const std::string salt = good.substr(good.find('$', 14) + 1, 32);
    // The hash is everything after the last "$".
    const std::string hash = good.substr(good.rfind('$') + 1);
    const std::string malformed[] = {
        "",
        "pw",
        "pbkdf2-sha256$1000$" + salt,                                 // field missing
        "pbkdf2-sha256$1000$" + salt + "$" + hash + "$",              // field too many
        "pbkdf2-sha1$1000$" + salt + "$" + hash,                      // other scheme
        "pbkdf2-sha256$0$" + salt + "$" + hash,                       // no rounds
        "pbkdf2-sha256$99999999999$" + salt + "$" + hash,             // beyond the limit
        "pbkdf2-sha256$1000$" + salt + "$" + hash.substr(2),          // short hash
        "pbkdf2-sha256$1000$" + salt + "$" + hash.substr(1) + "g",    // not hex
        "pbkdf2-sha256$1000$$" + hash,                                // no salt
        "pbkdf2-sha256$1000$+1" + salt.substr(2) + "$" + hash,        // sign in hex
    };
    for (const std::string& stored : malformed) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(IsStartupPasswordHash(stored));
        EXPECT_FALSE(VerifyStartupPasswordHash(stored, "pw"));
    }
    EXPECT_TRUE(VerifyStartupPasswordHash(good, "pw"));
}

class StartupLockTest : public testing::SettingsFolderTest {
protected:
    SettingsStore& Store() { return store_; }
    StartupLock Lock() const { return ReadStartupLock(store_.Load().data); }
    void Set(const char* name, SettingBytes bytes)
    {
        // This writes raw bytes under the given name, bypassing the lock functions, to set up
        // stored states directly.
        ASSERT_TRUE(store_.Edit([&](SettingsData& d) { return d.Set(kWindowPositionSection, name, bytes); }));
    }
    // The form earlier versions wrote: 40 scrambled bytes and a zero.
    void StoreOldForm(const std::string& password)
    {
        // The trailing zero ends the scrambled bytes. The final ASSERT confirms this form is not
        // taken for a hash.
        const auto scrambled = ScramblePassword(password);
        ASSERT_TRUE(scrambled.has_value());
        SettingBytes bytes(scrambled->begin(), scrambled->end());
        bytes.push_back(0);
        Set("WP1", SettingBytes{1});
        Set("WP2", bytes);
        ASSERT_FALSE(IsStartupPasswordHash(StoredText()));
    }
    std::string StoredText() const
    {
        const auto lock = Lock();
        // This is WP2 read as text, or empty when no password is stored.
        return lock.stored ? std::string(lock.stored->begin(), lock.stored->end()) : std::string{};
    }

    SettingsStore store_{SettingsFile()};
};

TEST_F(StartupLockTest, StoredPasswordIsAHashThatOpensTheLock)
{
    // The true argument turns the lock on, and kFewRounds sets the hash's round count.
    ASSERT_TRUE(StoreStartupPassword(Store(), true, "Secret 40", kFewRounds));
    EXPECT_TRUE(Lock().enabled);
    EXPECT_TRUE(IsStartupPasswordHash(StoredText()));
    const std::string file = testing::ReadWholeFile(SettingsFile());
    EXPECT_EQ(file.find("Secret 40"), std::string::npos);
    // The stored value is not the scrambled form either: unscrambling its first kScrambledLength
    // bytes fails.
    EXPECT_FALSE(UnscramblePassword(StoredText().substr(0, kScrambledLength)));

    EXPECT_EQ(MatchStartupPassword(Lock(), "Secret 40"), StartupPasswordMatch::Match);
    EXPECT_TRUE(CheckStartupPassword(Store(), "Secret 40", kFewRounds));
    EXPECT_FALSE(CheckStartupPassword(Store(), "secret 40", kFewRounds));
    EXPECT_FALSE(CheckStartupPassword(Store(), "", kFewRounds));
    // Even with every log level captured, the password never reaches the debug log.
    EXPECT_EQ(DebugLog().find("Secret 40"), std::string::npos);
}

TEST_F(StartupLockTest, LockOffLetsEveryoneIn)
{
    EXPECT_TRUE(CheckStartupPassword(Store(), "anything", kFewRounds));  // nothing stored
    // Turning the lock off writes WP1 as {0} and stores the hash of the empty password, not the
    // password given.
    ASSERT_TRUE(StoreStartupPassword(Store(), false, "ignored", kFewRounds));
    EXPECT_FALSE(Lock().enabled);
    EXPECT_EQ(Store().Load().data.Bytes(kWindowPositionSection, "WP1"), (SettingBytes{0}));
    EXPECT_TRUE(CheckStartupPassword(Store(), "anything", kFewRounds));
    // Off stores the empty password, never the one given.
    EXPECT_TRUE(VerifyStartupPasswordHash(StoredText(), ""));
}

TEST_F(StartupLockTest, OldFormIsAcceptedOnceAndReStoredAsAHash)
{
    StoreOldForm("open sesame");

    // A wrong password fails and leaves the old form as it was.
    EXPECT_FALSE(CheckStartupPassword(Store(), "Open sesame", kFewRounds));
    EXPECT_FALSE(IsStartupPasswordHash(StoredText())) << "a wrong password changes nothing";

    EXPECT_EQ(MatchStartupPassword(Lock(), "open sesame"), StartupPasswordMatch::MatchOldForm);
    // The right password opens the old form and rewrites WP2 as a hash, so the next match reports
    // Match instead of MatchOldForm.
    EXPECT_TRUE(CheckStartupPassword(Store(), "open sesame", kFewRounds));
    EXPECT_TRUE(Lock().enabled);
    EXPECT_TRUE(IsStartupPasswordHash(StoredText()));
    EXPECT_EQ(MatchStartupPassword(Lock(), "open sesame"), StartupPasswordMatch::Match);
    EXPECT_FALSE(CheckStartupPassword(Store(), "Open sesame", kFewRounds));
    EXPECT_EQ(DebugLog().find("open sesame"), std::string::npos);
}

TEST_F(StartupLockTest, OldFormWithoutTerminatorIsReadToo)
{
    const auto scrambled = ScramblePassword("pw");
    ASSERT_TRUE(scrambled);
    Set("WP1", {1});
    // Same as the old form but without the trailing zero byte.
    Set("WP2", SettingBytes(scrambled->begin(), scrambled->end()));
    EXPECT_EQ(MatchStartupPassword(Lock(), "pw"), StartupPasswordMatch::MatchOldForm);
}

TEST_F(StartupLockTest, LockOnWithoutStoredPasswordExpectsTheEmptyOne)
{
    Set("WP1", {1});
    // With the flag on and no WP2, only the empty password opens, and a successful check stores
    // its hash.
    EXPECT_FALSE(CheckStartupPassword(Store(), "x", kFewRounds));
    EXPECT_TRUE(CheckStartupPassword(Store(), "", kFewRounds));
    EXPECT_TRUE(IsStartupPasswordHash(StoredText()));
    EXPECT_TRUE(CheckStartupPassword(Store(), "", kFewRounds));
}

TEST_F(StartupLockTest, DamagedStoredPasswordKeepsTheLockShut)
{
    Set("WP1", {1});
    // These five bytes are neither a hash nor the old form. Every password fails, and the debug
    // log records why.
    Set("WP2", {1, 2, 3, 4, 5});
    for (const char* typed : {"", "\x01\x02\x03", "anything"})
        EXPECT_FALSE(CheckStartupPassword(Store(), typed, kFewRounds));
    EXPECT_NE(DebugLog().find("Startup password unreadable"), std::string::npos);
}

TEST_F(StartupLockTest, FlagCanChangeWhileThePasswordIsKept)
{
    ASSERT_TRUE(StoreStartupPassword(Store(), true, "kept", kFewRounds));
    const StartupLock earlier = Lock();
    // Something else overwrites the password (as the general settings write does).
    Set("WP2", {0});
    // Passing the earlier lock writes its stored password back along with the flag, which undoes
    // the overwrite.
    ASSERT_TRUE(StoreStartupLockFlag(Store(), true, earlier));
    EXPECT_TRUE(CheckStartupPassword(Store(), "kept", kFewRounds));

    // Passing an empty StartupLock with the flag off clears the stored password too.
    ASSERT_TRUE(StoreStartupLockFlag(Store(), false, StartupLock{}));
    EXPECT_FALSE(Lock().enabled);
    EXPECT_FALSE(Lock().stored);
}

}  // namespace
}  // namespace qm
