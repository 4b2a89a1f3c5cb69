// Saved passwords at rest: the current form round-trips under the per-user key, a value stored the
// earlier way loads once and is stored again the current way, and a damaged value is refused.
#include "market/MarketLink.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"
#include "platform/core/Secret.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// written by the earlier form under the key bytes 0..31 (nonce bytes 100..115)
constexpr const char* kOldDemo = "BVP1:ZGVmZ2hpamtsbW5vcHFyczR5ij6EhDDWordSxBSTTBC064C7A00lXBZ+qZ7eb1sgjWecOQ==";
constexpr const char* kOldLong = "BVP1:ZGVmZ2hpamtsbW5vcHFyc95SNWpp4BNz21v4NqLUs3lcIs0pyrUjL0ALWj4OT7pGDblSsahc7XuqWmUH"
                                 "FJ+OJofFGxP1NysLOZXjvfTcF+CgVjOL5kAl+8k=";
constexpr const char* kLongPlain = "代理-secret-0123456789-abcdefghijklmnop";

class StoredSecret : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* p = std::getenv("BV_REGISTRY_FILE"))
            m_strPrevRegistry = p;
        ::setenv("BV_REGISTRY_FILE", dir.file("cfg/registry.ini").c_str(), 1);
        std::string key;
        for (int i = 0; i < 32; ++i)
            key.push_back(static_cast<char>(i));
        ASSERT_TRUE(MakeDirs(dir.file("cfg")));
        ASSERT_TRUE(WriteFileAtomic(SecretKeyFilePath(), key, true));
    }
    void TearDown() override
    {
        if (m_strPrevRegistry.empty())
            ::unsetenv("BV_REGISTRY_FILE");
        else
            ::setenv("BV_REGISTRY_FILE", m_strPrevRegistry.c_str(), 1);
    }

    bvtest::TempProgramDir dir;
    std::string m_strPrevRegistry;
};

TEST_F(StoredSecret, CurrentFormRoundTripsWithAFreshNonceEachTime)
{
    for (const std::string& plain : {std::string(), std::string("pw1"), std::string(kLongPlain)}) {
        const std::string a = ProtectSecret(plain), b = ProtectSecret(plain);
        ASSERT_EQ(a.rfind("BVP2:", 0), 0u) << plain;
        EXPECT_NE(a, b) << plain;
        EXPECT_FALSE(IsOutdatedSecret(a));
        std::string back = "left over";
        ASSERT_TRUE(UnprotectSecret(a, back)) << plain;
        EXPECT_EQ(back, plain);
        ASSERT_TRUE(UnprotectSecret(b, back)) << plain;
        EXPECT_EQ(back, plain);
        if (!plain.empty()) {
            EXPECT_EQ(a.find(plain), std::string::npos);
        }
    }
}

TEST_F(StoredSecret, EarlierFormLoadsOnceAndIsStoredAgainTheCurrentWay)
{
    std::string plain;
    ASSERT_TRUE(UnprotectSecret(kOldDemo, plain));
    EXPECT_EQ(plain, "demo");
    EXPECT_TRUE(IsOutdatedSecret(kOldDemo));

    // the saved login password
    dir.write("Enter.sec", kOldDemo);
    EXPECT_EQ(CMarketLink::ReadEnterPassword(), "demo");
    const std::string rewritten = dir.read("Enter.sec");
    EXPECT_EQ(rewritten.rfind("BVP2:", 0), 0u);
    EXPECT_EQ(CMarketLink::ReadEnterPassword(), "demo");
    EXPECT_EQ(dir.read("Enter.sec"), rewritten); // the current form is left as it is

    // the proxy password in the profile
    dir.write("bvterm.ini", std::string("[ProxySet]\nUsed=2\nPWD=") + kOldLong + "\n");
    EXPECT_EQ(ReadProxySet("bvterm.ini").strPwd, kLongPlain);
    const std::string value = GetPrivateProfileString("ProxySet", "PWD", "", "bvterm.ini");
    EXPECT_EQ(value.rfind("BVP2:", 0), 0u);
    EXPECT_EQ(ReadProxySet("bvterm.ini").strPwd, kLongPlain);
    EXPECT_EQ(GetPrivateProfileString("ProxySet", "PWD", "", "bvterm.ini"), value);
    EXPECT_EQ(GetPrivateProfileInt("ProxySet", "Used", 0, "bvterm.ini"), 2u);
}

TEST_F(StoredSecret, DamagedOrCutValuesAreRefusedWhole)
{
    const std::string good = ProtectSecret("pw1");
    std::string flipped = good;
    flipped[good.size() / 2] = flipped[good.size() / 2] == 'A' ? 'B' : 'A';
    std::string oldFlipped = kOldDemo;
    oldFlipped[30] = oldFlipped[30] == 'A' ? 'B' : 'A';
    const std::string cases[] = {
        flipped,     good.substr(0, good.size() - 4), good.substr(0, 5), "BVP2:",
        "BVP2:!!!!", "BVP2:" + std::string(200, 'A'), oldFlipped,        std::string(kOldDemo).substr(0, 40),
        "BVP1:",
    };
    for (const std::string& text : cases) {
        std::string plain = "left over";
        EXPECT_FALSE(UnprotectSecret(text, plain)) << text;
        EXPECT_EQ(plain, "") << text;
    }
    // a damaged saved password is none at all and stays as it was
    dir.write("Enter.sec", flipped);
    EXPECT_EQ(CMarketLink::ReadEnterPassword(), "");
    EXPECT_EQ(dir.read("Enter.sec"), flipped);
    // under another key nothing opens
    std::string other(32, '\x5a');
    ASSERT_TRUE(WriteFileAtomic(SecretKeyFilePath(), other, true));
    std::string plain;
    EXPECT_FALSE(UnprotectSecret(good, plain));
    EXPECT_FALSE(UnprotectSecret(kOldDemo, plain));
}

// Programs started at once each make the per-user key when none is there: one key wins, and what each
// of them sealed opens under it.
TEST_F(StoredSecret, ProgramsMakingTheKeyAtOnceAllSealUnderTheOneThatWins)
{
    constexpr int kRounds = 12, kPrograms = 6;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(RemoveFile(SecretKeyFilePath()));
        const std::string go = dir.file("go");
        std::remove(go.c_str());
        std::vector<pid_t> children;
        for (int i = 0; i < kPrograms; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // all start together, as processes the user starts at once
                while (::access(go.c_str(), F_OK) != 0)
                    ::usleep(100);
                const std::string sealed = ProtectSecret("pw" + std::to_string(i));
                const bool ok = !sealed.empty() && WriteFileAtomic(dir.file("sealed" + std::to_string(i)), sealed);
                ::_exit(ok ? 0 : 1);
            }
            children.push_back(pid);
        }
        dir.write("go", "");
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        for (int i = 0; i < kPrograms; ++i) {
            std::string plain;
            EXPECT_TRUE(UnprotectSecret(dir.read("sealed" + std::to_string(i)), plain)) << "round " << round;
            EXPECT_EQ(plain, "pw" + std::to_string(i));
        }
        // no file of a losing program is left beside the key
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("cfg")))
            files += e.path().filename().string().rfind("secret.key", 0) == 0;
        EXPECT_EQ(files, 1);
    }
}

} // namespace
