/*
 * Tests the Blowfish block cipher, the hex coding, the enciphered password text, the installation
 * key and the salted password check against fixed vectors and round trips. EncryptText and
 * DecryptText take no key argument: they work under the key held by CCipherKey, which all tests
 * here share, so one must be set before they can succeed. The CipherTest fixture sets and clears
 * it around each of its tests, while the plain tests that touch the key do so themselves.
 * CBlowfish is given its key directly and serves as the yardstick for the text functions.
 */
#include "core/cipher/CBlowfish.h"
#include "core/cipher/CCipherKey.h"
#include "core/cipher/CPasswordCheck.h"
#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserInfoXml.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Restores "no key" after each test so no test depends on another's key.
class CipherTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on without its
    // key.
    void SetUp() override { ASSERT_TRUE(CCipherKey::Set(Hex("0123456789ABCDEF"))); }
    void TearDown() override { CCipherKey::Clear(); }
};

// The buffer takes at most 15 blocks of 16 digits (240) plus the terminator, which is 119 bytes of
// text. Longer text needs the QByteArray form of EncryptText.
std::string Encrypt(const char* text)
{
    char out[256] = {};
    EXPECT_TRUE(EncryptText(text, out, sizeof out));
    return out;
}

// Hands the result back through ok instead of expecting success, so callers can also use it where
// deciphering may fail. The buffer starts zeroed, so output left alone comes back as an empty
// string.
std::string Decrypt(const char* hex, bool* ok = nullptr)
{
    char out[256] = {};
    const bool result = DecryptText(hex, out, sizeof out);
    if (ok)
        *ok = result;
    return out;
}

} // namespace

// Published Blowfish ECB vectors (key, clear, cipher), big-endian halves.
TEST(BlowfishTest, PublishedVectors)
{
    struct Vector {
        const char* key;
        const char* clear;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.key);
        const QByteArray key = Hex(v.key);
        CBlowfish cipher(reinterpret_cast<const uint8_t*>(key.constData()), 8);
        ASSERT_TRUE(cipher.IsValid());

        QByteArray block = Hex(v.clear);
        auto* bytes = reinterpret_cast<uint8_t*>(block.data());
        // Input and output are the same buffer, so this also checks that working in place is
        // allowed.
        cipher.Encrypt(bytes, bytes, 8);
        EXPECT_EQ(block.toHex().toUpper(), QByteArray(v.cipher));
        cipher.Decrypt(bytes, bytes, 8);
        EXPECT_EQ(block, Hex(v.clear));

        // The same through the two-halves form.
        const QByteArray clear = Hex(v.clear);
        // Reading the halves as big-endian gives the same numbers on any host: 0123456789ABCDEF
        // becomes left 0x01234567 and right 0x89ABCDEF.
        uint32_t left = qFromBigEndian<uint32_t>(clear.constData());
        uint32_t right = qFromBigEndian<uint32_t>(clear.constData() + 4);
        cipher.EncryptBlock(left, right);
        const QByteArray expected = Hex(v.cipher);
        EXPECT_EQ(left, qFromBigEndian<uint32_t>(expected.constData()));
        EXPECT_EQ(right, qFromBigEndian<uint32_t>(expected.constData() + 4));
        cipher.DecryptBlock(left, right);
        EXPECT_EQ(left, qFromBigEndian<uint32_t>(clear.constData()));
    }
}

TEST(BlowfishTest, PartialBlocksAndShortKeysDoNothing)
{
    const QByteArray key = Hex("0123456789ABCDEF");
    CBlowfish cipher(reinterpret_cast<const uint8_t*>(key.constData()), 8);
    uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t copy[12];
    std::memcpy(copy, data, sizeof data);
    // Twelve bytes are a block and a half. The whole call must be refused: enciphering just the
    // first 8 bytes would already change data and fail the comparison below.
    cipher.Encrypt(data, data, 12);
    cipher.Encrypt(data, data, 0);
    EXPECT_EQ(0, std::memcmp(data, copy, sizeof data));

    CBlowfish tooShort(reinterpret_cast<const uint8_t*>(key.constData()), 4);
    EXPECT_FALSE(tooShort.IsValid());

    // Keys beyond 56 bytes are cut to 56.
    QByteArray longKey(64, 'k');
    // The bytes must differ by position. Blowfish repeats its key cyclically to fill its subkeys,
    // so 64 equal bytes would act like 56 of them and the test would pass even if nothing were
    // cut.
    for (int i = 0; i < longKey.size(); ++i)
        longKey[i] = static_cast<char>(i);
    CBlowfish full(reinterpret_cast<const uint8_t*>(longKey.constData()), 64);
    CBlowfish cut(reinterpret_cast<const uint8_t*>(longKey.constData()), 56);
    uint8_t a[8] = {}, b[8] = {};
    full.Encrypt(a, a, 8);
    cut.Encrypt(b, b, 8);
    EXPECT_EQ(0, std::memcmp(a, b, 8));
}

TEST(HexTest, EncodeAndDecodeRules)
{
    const uint8_t bytes[] = {0x00, 0x9A, 0xFF, 0x10};
    char text[9] = {};
    HexEncode(bytes, text, 4);
    EXPECT_STREQ(text, "009AFF10");

    struct Case {
        const char* text;
        bool ok;
    };
    // Accepted text has an even number of digits, upper case only, with no spaces. The empty
    // string is valid and stands for no bytes.
    const Case cases[] = {
        {"009AFF10", true}, {"", true},     {"009", false},   {"009aff10", false},
        {"00 9A", false},   {"0G", false},  {"ABCDEF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t out[8] = {0xEE};
        EXPECT_EQ(HexDecode(c.text, out, sizeof out), c.ok);
    }
    uint8_t small[2];
    // Four decoded bytes do not fit into two, so well-formed text is refused for its size alone.
    EXPECT_FALSE(HexDecode("00112233", small, sizeof small));
}

TEST_F(CipherTest, PaddingGivesWholeBlocksWithATerminator)
{
    struct Case {
        std::string clear;
        size_t digits;
    };
    // The digit count is (length / 8 + 1) * 16, because the terminating zero is always enciphered
    // too. Seven characters and the zero fill one block, 16 digits; eight characters make 9 bytes,
    // padded to 16, so 32 digits.
    const Case cases[] = {
        {"", 16}, {"1234567", 16}, {"12345678", 32}, {"123456789012345", 32},
        {"1234567890123456", 48}, {std::string(63, 'p'), 128}, {"pässwörd", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clear);
        const std::string hex = Encrypt(c.clear.c_str());
        EXPECT_EQ(hex.size(), c.digits);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        bool ok = false;
        EXPECT_EQ(Decrypt(hex.c_str(), &ok), c.clear);
        EXPECT_TRUE(ok);
    }
}

TEST_F(CipherTest, EnciphersTheZeroPaddedTextBlockByBlock)
{
    // "1234567" plus one zero byte is exactly one block.
    const QByteArray key = Hex("0123456789ABCDEF");
    CBlowfish cipher(reinterpret_cast<const uint8_t*>(key.constData()), 8);
    uint8_t block[8] = {'1', '2', '3', '4', '5', '6', '7', 0};
    // The expected digits come from the bare cipher, so this ties the text format to plain
    // Blowfish over the padded bytes, with no header or other prefix.
    cipher.Encrypt(block, block, 8);
    const QByteArray expected = QByteArray(reinterpret_cast<char*>(block), 8).toHex().toUpper();
    EXPECT_EQ(Encrypt("1234567"), expected.toStdString());

    // Under the all-zero key the empty password is the first published vector.
    ASSERT_TRUE(CCipherKey::Set(Hex("0000000000000000")));
    EXPECT_EQ(Encrypt(""), "4EF997456198DD78");
}

TEST_F(CipherTest, EqualPrefixesGiveEqualLeadingDigits)
{
    EXPECT_EQ(Encrypt("secret"), Encrypt("secret"));
    // Each 8-byte block is enciphered on its own, with nothing random or chained. Both texts share
    // the block "abcdefgh" and so their first 16 digits; the second blocks, "1" and "22" with
    // padding, differ.
    const std::string a = Encrypt("abcdefgh1");
    const std::string b = Encrypt("abcdefgh22");
    EXPECT_EQ(a.substr(0, 16), b.substr(0, 16));
    EXPECT_NE(a, b);
}

TEST_F(CipherTest, EveryDecodedByteTakesPartEvenZeroBytes)
{
    // Find a password whose cipher text contains a zero byte: a decoder that stopped at
    // the first zero byte of the cipher text would lose the rest.
    for (int i = 0; i < 5000; ++i) {
        const std::string clear = "pw" + std::to_string(i);
        const std::string hex = Encrypt(clear.c_str());
        bool hasZero = false;
        // Steps by whole bytes, so that only a real zero byte counts: in "1001" the two middle
        // zeros belong to the bytes 10 and 01.
        for (size_t d = 0; d < hex.size(); d += 2)
            hasZero = hasZero || hex.compare(d, 2, "00") == 0;
        if (!hasZero)
            continue;
        EXPECT_EQ(Decrypt(hex.c_str()), clear);
        return;
    }
    // Without a suitable password the loop would have checked nothing, so running out of
    // candidates counts as a failure.
    FAIL() << "no cipher text with a zero byte found";
}

TEST_F(CipherTest, MalformedTextIsRefusedAndLeavesTheOutputAlone)
{
    const std::string good = Encrypt("admin");
    std::string lower = good;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The good text is one block, 16 digits. Fifteen digits are an odd count; fourteen are valid
    // hex but only 7 bytes, not a whole block.
    const std::string cases[] = {lower, good.substr(0, 15), good.substr(0, 14), good + "X", "ZZ"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // The marker text shows whether a refused call wrote anything, which a zeroed buffer could
        // not show for an empty result.
        char out[16] = "untouched";
        EXPECT_FALSE(DecryptText(text.c_str(), out, sizeof out));
        EXPECT_STREQ(out, "untouched");
    }
    bool ok = false;
    EXPECT_EQ(Decrypt("", &ok), "");
    EXPECT_TRUE(ok);
}

TEST_F(CipherTest, BuffersTooSmallAreRefused)
{
    char out[17] = {};
    EXPECT_FALSE(EncryptText("1234567", out, 16)); // needs 17 with the terminator
    EXPECT_TRUE(EncryptText("1234567", out, sizeof out));
    // The room needed is the text plus its terminator, not the whole deciphered block. Both texts
    // below fill one 8-byte block, yet five bytes suffice for "1234" and not for "12345".
    char clear[5] = {};
    EXPECT_FALSE(DecryptText(Encrypt("12345").c_str(), clear, sizeof clear));
    EXPECT_TRUE(DecryptText(Encrypt("1234").c_str(), clear, sizeof clear));
    EXPECT_STREQ(clear, "1234");
}

TEST_F(CipherTest, LongPasswordsRoundTrip)
{
    const std::string clear(120, 'x');
    const auto hex = EncryptText(QByteArray::fromStdString(clear));
    ASSERT_TRUE(hex);
    // 120 characters and the zero make 121 bytes, padded to 128, so 256 digits. With a terminator
    // that is one more than the Encrypt helper can hold.
    EXPECT_EQ(hex->size(), 256);
    const auto back = DecryptText(*hex);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toStdString(), clear);
}

TEST_F(CipherTest, NothingIsEncipheredWithoutAKey)
{
    CCipherKey::Clear();
    char out[64] = "untouched";
    EXPECT_FALSE(EncryptText("secret", out, sizeof out));
    EXPECT_STREQ(out, "untouched");
    EXPECT_FALSE(EncryptText(QByteArray("secret")));
    // The text is well formed, one whole block in upper case, so only the absent key can be the
    // reason for the refusal.
    EXPECT_FALSE(DecryptText(QByteArray("4EF997456198DD78")));
}

TEST_F(CipherTest, AWrongKeyDoesNotGiveThePasswordBack)
{
    const std::string hex = Encrypt("operator-pw");
    ASSERT_TRUE(CCipherKey::Set(Hex("FEDCBA9876543210")));
    // Only the text is compared. Whether DecryptText reports failure under a wrong key is
    // deliberately left open.
    EXPECT_NE(Decrypt(hex.c_str()), "operator-pw");
}

TEST(CipherKeyTest, ANewInstallationGetsAKeyThatStays)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Config.ini");
    ASSERT_TRUE(CCipherKey::LoadOrCreate(ini));
    char first[64] = {};
    ASSERT_TRUE(EncryptText("pw", first, sizeof first));
    const QString stored = QSettings(ini, QSettings::IniFormat).value(CCipherKey::kSettingKey).toString();
    EXPECT_EQ(stored.size(), 16);

    // Forgetting the key makes the second load depend on what the file holds, as after a restart.
    CCipherKey::Clear();
    ASSERT_TRUE(CCipherKey::LoadOrCreate(ini));
    char second[64] = {};
    ASSERT_TRUE(EncryptText("pw", second, sizeof second));
    // Equal text gives equal digits under one key, so matching results show the same key came back
    // without reading it out.
    EXPECT_STREQ(first, second);
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(CCipherKey::kSettingKey).toString(), stored);
    CCipherKey::Clear();
}

TEST(CipherKeyTest, AMalformedKeyIsNeitherUsedNorReplaced)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Config.ini");
    {
        // The inner scope matters: QSettings writes pending changes when it is destroyed, so the
        // file is complete before LoadOrCreate reads it.
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(CCipherKey::kSettingKey, "12345");
    }
    CCipherKey::Clear();
    EXPECT_FALSE(CCipherKey::LoadOrCreate(ini));
    EXPECT_FALSE(CCipherKey::IsSet());
    // The bad value must stay in the file: a new key written over it could not decipher passwords
    // stored under the old one.
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(CCipherKey::kSettingKey).toString(), "12345");

    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(CCipherKey::kSettingKey, "fedcba9876543210"); // lower case is fine here
    }
    EXPECT_TRUE(CCipherKey::LoadOrCreate(ini));
    CCipherKey::Clear();
}

// ---- the password check kept beside an account ----

namespace {

// A check as an earlier build wrote it, derived by another implementation of PBKDF2-HMAC-SHA256
// (600000 iterations of "Wächter-7" over the salt 00..0F followed by "op").
const QByteArray kKnownCheck("PBKDF2-SHA256$600000$000102030405060708090A0B0C0D0E0F$"
                             "0BFC6611BD1D439B64C7BDDB1FC969984D0502E204496910868E7DD12265F8C6");
// The same derivation with one iteration: a cheap check a file might claim.
const QByteArray kOneIteration("PBKDF2-SHA256$1$000102030405060708090A0B0C0D0E0F$"
                               "CF6ACAE98DD952A9D5C003B66AA4C9DD2CF10501157A31D9A31F3DEC0BF7D788");

struct CheckCase {
    const char* what;
    QByteArray check;
    const char* name;
    const char* password;
    bool passes;
};

// Works on its own copy and puts in another upper-case hex digit, so the check stays well formed
// and can only fail on its value.
QByteArray WithDigitChanged(QByteArray check, qsizetype at)
{
    check[at] = check[at] == 'A' ? 'B' : 'A';
    return check;
}

}  // namespace

TEST(PasswordCheckTest, OnlyTheAccountsOwnPasswordPassesItsCheck)
{
    // Searching for "$0001" skips the separator before the iteration count and lands on the first
    // salt digit.
    const qsizetype salt = kKnownCheck.indexOf("$0001") + 1;
    const qsizetype derived = kKnownCheck.lastIndexOf('$') + 1;
    // The account name is compared without regard to case, the password exactly. kOneIteration
    // must fail even though its derived key fits the password, so the count has to be judged apart
    // from the key comparison. The empty check must not pass even for an empty password.
    const CheckCase cases[] = {
        {"as written", kKnownCheck, "op", "Wächter-7", true},
        {"name typed in capitals", kKnownCheck, "OP", "Wächter-7", true},
        {"another password", kKnownCheck, "op", "Wächter-8", false},
        {"password in other case", kKnownCheck, "op", "wächter-7", false},
        {"check of another account", kKnownCheck, "admin", "Wächter-7", false},
        {"salt changed", WithDigitChanged(kKnownCheck, salt + 5), "op", "Wächter-7", false},
        {"derived key changed", WithDigitChanged(kKnownCheck, derived + 7), "op", "Wächter-7", false},
        {"another iteration count", QByteArray(kKnownCheck).replace("$600000$", "$600001$"), "op", "Wächter-7", false},
        {"a cheap count", kOneIteration, "op", "Wächter-7", false},
        {"a count that holds the login", QByteArray(kKnownCheck).replace("$600000$", "$999999999$"), "op", "Wächter-7", false},
        {"another scheme", QByteArray(kKnownCheck).replace("PBKDF2-SHA256", "PBKDF2-SHA1"), "op", "Wächter-7", false},
        {"salt cut short", QByteArray(kKnownCheck).remove(salt, 2), "op", "Wächter-7", false},
        {"not hexadecimal", QByteArray(kKnownCheck).replace(derived, 1, "G"), "op", "Wächter-7", false},
        {"a field more", kKnownCheck + "$00", "op", "Wächter-7", false},
        {"empty", QByteArray(), "op", "", false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CPasswordCheck::Matches(c.check, QString::fromUtf8(c.name), QByteArray(c.password)), c.passes);
    }
}

TEST(PasswordCheckTest, EachCheckHasItsOwnSaltAndSettingAPasswordKeepsBoth)
{
    const QByteArray first = CPasswordCheck::Make(QStringLiteral("op"), "Wächter-7");
    const QByteArray second = CPasswordCheck::Make(QStringLiteral("op"), "Wächter-7");
    EXPECT_NE(first, second) << "a fresh salt each time";
    EXPECT_TRUE(first.startsWith("PBKDF2-SHA256$" + QByteArray::number(CPasswordCheck::kIterations) + '$'));
    EXPECT_TRUE(CPasswordCheck::Matches(second, QStringLiteral("op"), "Wächter-7"));

    // SetPassword also stores the password enciphered, so it needs a key. This test has no fixture
    // and must set and clear it itself.
    ASSERT_TRUE(CCipherKey::Set(Hex("0123456789ABCDEF")));
    CUserInfoXml account;
    ASSERT_TRUE(CPasswordCheck::SetPassword(account, QStringLiteral("op"), "Wächter-7"));
    EXPECT_EQ(DecryptText(QByteArray(account.UserPassword)), QByteArray("Wächter-7"));
    EXPECT_TRUE(CPasswordCheck::Matches(QByteArray(account.PasswordCheck), QStringLiteral("op"), "Wächter-7"));

    // A password too long to store leaves the account as it was.
    const CUserInfoXml before = account;
    // 200 characters would take 416 digits. Both fields are compared afterwards because a new
    // check beside an old password would leave the account contradicting itself.
    EXPECT_FALSE(CPasswordCheck::SetPassword(account, QStringLiteral("op"), QByteArray(200, 'x')));
    EXPECT_STREQ(account.UserPassword, before.UserPassword);
    EXPECT_STREQ(account.PasswordCheck, before.PasswordCheck);
    CCipherKey::Clear();
    EXPECT_FALSE(CPasswordCheck::SetPassword(account, QStringLiteral("op"), "Wächter-7")) << "no key, nothing set";
    EXPECT_STREQ(account.UserPassword, before.UserPassword);
}
