/*
 * Tests how the install value and key are made: InitInstallKeyAndShellFolders makes or reuses an
 * eight-digit value in the registry file that BV_REGISTRY_FILE points at, then derives
 * g_abInstallKey by calling the cipher it is passed. FakeCipher XORs key into block, so the test
 * can recompute the expected key itself.
 */
#include "market/InstallKey.h"
#include "platform/core/Profile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace {

// Stands in for DES: records the key it was given and mixes it into the block.
BYTE g_abSeenKey[8];
void FakeCipher(const BYTE key[8], const BYTE in[8], BYTE out[8])
{
    std::memcpy(g_abSeenKey, key, 8);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<BYTE>(in[i] ^ key[i]);
}

class InstallKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_reg = m_dir.file("registry.ini");
        // Each test gets its own registry file inside its temporary folder, so stored values never
        // carry over between tests.
        setenv("BV_REGISTRY_FILE", m_reg.c_str(), 1);
    }
    void TearDown() override { unsetenv("BV_REGISTRY_FILE"); }

    bvtest::TempProgramDir m_dir;
    std::string m_reg;
};

bool AllDigits(const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    // Exactly n digits and then the terminator: with n = 8, "0123456789" fails because s[8] is
    // '8'.
    return s[n] == 0;
}

} // namespace

TEST_F(InstallKeyTest, MakesStoresAndReusesTheValue)
{
    InitInstallKeyAndShellFolders(FakeCipher);
    ASSERT_TRUE(AllDigits(g_szInstallValue, 8)) << g_szInstallValue;
    EXPECT_EQ(RegGetString(kInstallRegKey, kInstallRegValue, ""), std::string(g_szInstallValue));
    // the store holds a key-deriving value: owner-only
    struct stat st {};
    ASSERT_EQ(stat(m_reg.c_str(), &st), 0);
    // No group or other permission bits may be set on the registry file.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // the key is DES of "Wd4%Hs7m" under the value's 8 bytes
    EXPECT_EQ(std::memcmp(g_abSeenKey, g_szInstallValue, 8), 0);
    BYTE expect[8];
    FakeCipher(reinterpret_cast<const BYTE*>(g_szInstallValue), reinterpret_cast<const BYTE*>("Wd4%Hs7m"), expect);
    EXPECT_EQ(std::memcmp(g_abInstallKey, expect, 8), 0);

    std::string first = g_szInstallValue;
    // Zeroing the key shows that the second call derives it again from the stored value instead of
    // leaving the old key in place.
    std::memset(g_abInstallKey, 0, 8);
    InitInstallKeyAndShellFolders(FakeCipher);
    EXPECT_EQ(std::string(g_szInstallValue), first);
    EXPECT_EQ(std::memcmp(g_abInstallKey, expect, 8), 0);
}

TEST_F(InstallKeyTest, StoredValueWinsAndABadOneIsReplaced)
{
    RegSetString(kInstallRegKey, kInstallRegValue, "01234567");
    InitInstallKeyAndShellFolders(FakeCipher);
    EXPECT_STREQ(g_szInstallValue, "01234567");

    RegSetString(kInstallRegKey, kInstallRegValue, "0123456789"); // longer than the value may be
    InitInstallKeyAndShellFolders(FakeCipher);
    EXPECT_TRUE(AllDigits(g_szInstallValue, 8));
    EXPECT_EQ(RegGetString(kInstallRegKey, kInstallRegValue, ""), std::string(g_szInstallValue));
}

TEST(InstallValue, ComesFromARandomSource)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        char v[9];
        MakeInstallValue(v);
        EXPECT_TRUE(AllDigits(v, 8));
        seen.insert(v);
    }
    // a clock-seeded generator called within one millisecond would repeat itself
    EXPECT_GT(seen.size(), 15u);
    BYTE out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // With no cipher, the output is expected to be all zeros even though it was filled with ones.
    DeriveInstallKey("12345678", nullptr, out);
    EXPECT_EQ(std::memcmp(out, "\0\0\0\0\0\0\0\0", 8), 0);
}
