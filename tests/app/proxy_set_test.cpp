// The proxy settings of the application profile: only changed keys are written, and a profile
// that holds the proxy password is readable by its owner alone.
#include "market/MarketLink.h"
#include "platform/core/Profile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

unsigned Mode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0xFFFF;
    return st.st_mode & 0777;
}

TEST(ProxySet, PasswordMakesTheProfileOwnerOnlyAndKeepsItSo)
{
    bvtest::TempProgramDir dir;
    dir.write("app.ini", "[行情主站]\nUID=u1\n[ProxySet]\nUsed=0\n");
    ::chmod(dir.file("app.ini").c_str(), 0644);
    ProxySet before = ReadProxySet("app.ini");
    ProxySet after = before;
    after.nUsed = 2;
    after.strAddress = "10.0.0.9";
    after.nPort = 1080;
    after.strId = "bob";
    after.strPwd = "p@ss";
    EXPECT_TRUE(SaveProxySet("app.ini", before, after));
    EXPECT_EQ(Mode(dir.file("app.ini")), 0600u);
    ProxySet back = ReadProxySet("app.ini");
    EXPECT_EQ(back.nUsed, 2);
    EXPECT_EQ(back.strAddress, "10.0.0.9");
    EXPECT_EQ(back.nPort, 1080);
    EXPECT_EQ(back.strId, "bob");
    EXPECT_EQ(back.strPwd, "p@ss");
    EXPECT_EQ(GetPrivateProfileString("行情主站", "UID", "", "app.ini"), "u1");
    // later writes of other settings leave it closed
    WritePrivateProfileString("行情主站", "当前站", "1", "app.ini");
    EXPECT_EQ(Mode(dir.file("app.ini")), 0600u);

    // a profile that does not exist yet is created closed
    ProxySet fresh;
    fresh.strPwd = "x";
    EXPECT_TRUE(SaveProxySet("new.ini", ProxySet{}, fresh));
    EXPECT_EQ(Mode(dir.file("new.ini")), 0600u);

    // an already stored password closes the profile on the next save too
    dir.write("old.ini", "[ProxySet]\nUsed=1\nPWD=kept\n");
    ::chmod(dir.file("old.ini").c_str(), 0644);
    ProxySet old = ReadProxySet("old.ini");
    ProxySet moved = old;
    moved.nPort = 99;
    EXPECT_TRUE(SaveProxySet("old.ini", old, moved));
    EXPECT_EQ(Mode(dir.file("old.ini")), 0600u);
}

TEST(ProxySet, WithoutPasswordTheModeStaysAndOnlyChangedKeysAreWritten)
{
    bvtest::TempProgramDir dir;
    dir.write("app.ini", "[ProxySet]\nUsed=2\nAddress=a\n");
    ::chmod(dir.file("app.ini").c_str(), 0644);
    ProxySet before = ReadProxySet("app.ini");
    // meanwhile another writer changed the kind; the dialog left it alone, so it stays
    WritePrivateProfileString("ProxySet", "Used", "3", "app.ini");
    ProxySet after = before;
    after.strAddress = "b";
    EXPECT_TRUE(SaveProxySet("app.ini", before, after));
    EXPECT_EQ(Mode(dir.file("app.ini")), 0644u);
    ProxySet back = ReadProxySet("app.ini");
    EXPECT_EQ(back.nUsed, 3);
    EXPECT_EQ(back.strAddress, "b");
    EXPECT_EQ(GetPrivateProfileKeys("ProxySet", "app.ini").size(), 2u) << "unchanged keys are not added";
}

} // namespace
