// Group-account files and the login tables: round trips, damaged files and lines, the leader
// check, the station rule, remember modes, protected codes and the soft keypad's layouts.
#include "tests/trading/support/TradeCoreAccess.h"
#include "platform/core/Profile.h"
#include "tests/support/TestSupport.h"
#include "tests/trading/support/TradeFakes.h"
#include "trading/GroupAccounts.h"
#include "trading/TradeBarModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Every group file in these tests is written and read with this key, and the GroupLogin fixture
// gives the same key to the model, so the model can open files the tests write.
const BYTE kKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Builds a group line whose name is "n" followed by the id, so a logged-in account's name can be
// checked as "n1001". Markets and ratio are fixed so that a round trip can compare them.
GROUPLINE Line(int broker, const char* id, const char* pwd, int station, int no)
{
    GROUPLINE l;
    l.nBroker = broker;
    l.strInvestor = id;
    l.strPassword = pwd;
    l.strName = std::string("n") + id;
    l.qwMarkets = 0x3130;
    l.nStation = station;
    l.nAccountNo = no;
    float r = 1.5f;
    // The ratio is kept as the raw four bytes of a float in dwRatioBits. memcpy moves the bits
    // without any conversion, so 1.5f reads back exactly.
    std::memcpy(&l.dwRatioBits, &r, 4);
    return l;
}

// Returns only the permission bits (the mode masked with 0777), so the result compares directly
// with 0600 or 0700. A path that stat cannot reach gives -1, which matches neither.
int Mode(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

TEST(GroupFile, RoundTripIsOwnerOnlyAndOpensOnlyUnderItsKey)
{
    bvtest::TempProgramDir dir;
    // The directory is made owner-only before the file is written into it. The test then expects
    // 0700 on the directory and 0600 on the file.
    ASSERT_TRUE(MakeOwnerOnlyDir(dir.file("VuZoved2")));
    const std::string path = dir.file("VuZoved2/Team07.txt");
    ASSERT_TRUE(WriteGroupFile(path, {Line(0, "1001", "pw1", 0, 3), Line(1, "1002", "pw2", 1, 4)}, kKey));
    EXPECT_EQ(Mode(dir.file("VuZoved2")), 0700);
    EXPECT_EQ(Mode(path), 0600);
    std::string bytes = dir.read("VuZoved2/Team07.txt");
    // The password must not appear as plain bytes anywhere in the written file.
    EXPECT_EQ(bytes.find("pw1"), std::string::npos);

    std::vector<GROUPLINE> out;
    ASSERT_TRUE(ReadGroupFile(path, kKey, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].strInvestor, "1002");
    EXPECT_EQ(out[1].strPassword, "pw2");
    EXPECT_EQ(out[1].qwMarkets, 0x3130u);
    // Unary plus promotes a narrow field to int, so a failure prints a number rather than a
    // character.
    EXPECT_EQ(+(out[1].nStation), 1);
    EXPECT_EQ(out[1].nAccountNo, 4);
    float r;
    std::memcpy(&r, &out[1].dwRatioBits, 4);
    EXPECT_FLOAT_EQ(r, 1.5f);

    const BYTE other[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    // out already holds two lines here, so only the return value shows that the wrong key is
    // refused.
    EXPECT_FALSE(ReadGroupFile(path, other, out)); // copied from another installation
}

// A line's display name is at most 16 GBK bytes: six Chinese characters (12 GBK bytes, 18 in
// UTF-8) are saved and read back, as is a name an older file holds in GBK; nine (18 GBK bytes) are not.
TEST(GroupFile, NamesAreMeasuredInTheirFieldsEncoding)
{
    bvtest::TempProgramDir dir;
    const std::string path = dir.file("Team01.txt");
    GROUPLINE six = Line(0, "1001", "pw1", 0, 3);
    six.strName = "六个汉字名称";
    GROUPLINE gbk = Line(0, "1002", "pw2", 0, 4);
    // Utf8ToGbk makes the name as a GBK field holds it. The read below expects it back in UTF-8,
    // just like the six-character name.
    gbk.strName = Utf8ToGbk("旧文件");
    ASSERT_TRUE(WriteGroupFile(path, {six, gbk}, kKey));
    std::vector<GROUPLINE> out;
    ASSERT_TRUE(ReadGroupFile(path, kKey, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].strName, "六个汉字名称");
    EXPECT_EQ(out[1].strName, "旧文件");

    GROUPLINE nine = six;
    nine.strName = "九个汉字的帐户名称";
    // The over-long name does not make the write fail. The read succeeds but yields no lines, and
    // out, which held two, is emptied: ReadGroupFile replaces its output rather than appending to
    // it.
    ASSERT_TRUE(WriteGroupFile(path, {nine}, kKey));
    ASSERT_TRUE(ReadGroupFile(path, kKey, out));
    EXPECT_TRUE(out.empty());
}

TEST(GroupFile, DamagedFilesAreRefused)
{
    bvtest::TempProgramDir dir;
    const std::string path = dir.file("t.txt");
    ASSERT_TRUE(WriteGroupFile(path, {Line(0, "1001", "pw1", 0, 3)}, kKey));
    // good holds the bytes of a valid one-line file, and each case damages a copy of it.
    const std::string good = dir.read("t.txt");
    auto put = [&](std::string b) { dir.write("t.txt", b); };
    // Overwrites four bytes at the offset with v in the host's byte order. The cases use offsets 8
    // and 12, which their names call N and P.
    auto u32 = [](std::string& b, int at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    struct Case {
        const char* name;
        std::function<std::string()> make;
    } cases[] = {
        {"missing",
         [&] {
             // Removing the file and returning an empty string makes the loop skip the write, so
             // the read finds no file at all.
             std::filesystem::remove(path);
             return std::string();
         }},
        {"head only", [&] { return good.substr(0, 100); }},
        {"short body", [&] { return good.substr(0, 108); }},
        {"N beyond the file",
         [&] {
             std::string b = good;
             // 4096 stands for a length larger than the file holds.
             u32(b, 8, 4096);
             return b;
         }},
        {"N too small",
         [&] {
             std::string b = good;
             u32(b, 8, 8);
             return b;
         }},
        {"P above N",
         [&] {
             std::string b = good;
             // P becomes the whole file's size, which the case name places above N.
             u32(b, 12, static_cast<uint32_t>(good.size()));
             return b;
         }},
        {"P of one",
         [&] {
             std::string b = good;
             u32(b, 12, 1);
             return b;
         }},
        {"CRC",
         [&] {
             std::string b = good;
             // Flipping one bit of the first byte must be caught by the checksum.
             b[0] ^= 1;
             return b;
         }},
        {"cipher text",
         [&] {
             std::string b = good;
             // Offset 104 lies past the 100-byte head, inside the body that the 108-byte case cuts
             // short. Changing it must make the read fail even though the file's length is
             // unchanged.
             b[104] ^= 0x40;
             return b;
         }},
    };
    // After each case the good bytes are written back, so neither damage nor the missing file
    // carries into the next case. out is fresh each time and only the return value is tested.
    for (auto& c : cases) {
        std::string b = c.make();
        if (!b.empty())
            put(b);
        std::vector<GROUPLINE> out;
        EXPECT_FALSE(ReadGroupFile(path, kKey, out)) << c.name;
        put(good);
    }
}

// Tabs and single spaces both separate fields, and a trailing carriage return is tolerated, as the
// first two cases show.
TEST(GroupFile, LinesAreParsedWithBounds)
{
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        {"0\t1001\tpw\tname\t30\t2\t5\t3fc00000\r", true},
        {"0 1001 pw name 30 2 5 3fc00000", true},
        {"0\t1001\tpw\tname\t30\t2\t5", false},                // seven fields
        {"0\t123456789012345678\tpw\tn\t30\t2\t5\t0", false},  // id longer than its field
        {"0\t1001\t12345678901234567\tn\t30\t2\t5\t0", false}, // password longer than its field
        {"x\t1001\tpw\tn\t30\t2\t5\t0", false},                // not a number
        {"0\t1001\tpw\tn\t30\t70000\t5\t0", false},            // station beyond a u16
        {"", false},
    };
    for (auto& c : cases) {
        GROUPLINE l;
        // A fresh line for each case, so fields parsed by an earlier case cannot make a later one
        // look valid.
        EXPECT_EQ(ParseGroupLine(c.line, l), c.ok) << c.line;
    }
}

TEST(GroupFile, ImportText)
{
    // Lines starting with ';' are comments. Each '#组' header sets the group and the later one
    // wins, yet the lines read under the earlier header are kept. The 'bad' line and the
    // 300-character line are dropped without failing the import.
    GROUPIMPORT g = ParseGroupImport("; comment\r\n#组 3\r\n1001 pw1 0 1.5\r\n1002 pw2 1\r\nbad\r\n#组 4\r\n" +
                                     std::string(300, 'z') + "\r\n");
    EXPECT_EQ(+(g.nGroup), 4);
    ASSERT_EQ(g.lines.size(), 2u);
    EXPECT_EQ(g.lines[0].strInvestor, "1001");
    EXPECT_FLOAT_EQ(g.lines[0].fRatio, 1.5f);
    EXPECT_EQ(+(g.lines[1].nStation), 1);
    // A line without a ratio gets 0, not the 1.5 of the line before it.
    EXPECT_FLOAT_EQ(g.lines[1].fRatio, 0.f);
    g.Wipe();
    EXPECT_TRUE(g.lines.empty());
}

// A view that keeps only the text of each system message; its other two arguments are ignored.
struct NullView : ITradeBarView {
    std::vector<std::string> sys;
    void ShowSystemMessage(const std::string& t, const std::string&, int) override { sys.push_back(t); }
};

class GroupLogin : public ::testing::Test {
protected:
    bvtest::TempProgramDir dir;
    tfake::Market market;
    NullView view;
    std::unique_ptr<CTradeBarModel> m;
    // The ini defines broker indexes 0 and 1 and six stations, s0 to s5, at indexes 0 to 5. Only
    // s2 belongs to broker 1, which the station-rule tests rely on.
    void SetUp() override
    {
        // gateway brokers; the stations point at a closed port: the links fail later, quietly
        dir.write("VuZoved.ini", "[TradeBroke]\nA=0 1111\nB=0 2222\n[TradeServers]\ns0=0 127.0.0.1 9 a b\n"
                                 "s1=0 127.0.0.1 9 a b\ns2=1 127.0.0.1 9 a b\ns3=0 127.0.0.1 9 a b\n"
                                 "s4=0 127.0.0.1 9 a b\ns5=0 127.0.0.1 9 a b\n");
        // The program directory is passed with a trailing slash. Init is asserted before the key
        // is set, and the key equals kKey so the model opens the files the tests write.
        m = std::make_unique<CTradeBarModel>(market, view, dir.path().string() + "/");
        ASSERT_TRUE(m->Init());
        m->SetFileKey(kKey);
    }
    // Logs a group in through the model and returns its message, which is empty on success. The
    // account number is fixed at 1 here; group lines carry their own, as wId shows below.
    std::string Login(int group, const char* id, const char* pwd, int station)
    {
        TRADELOGINCHOICE c;
        c.strAccount = id;
        c.strPassword = pwd;
        c.nGroup = group;
        c.nStation = station;
        c.wAccountNo = 1;
        return m->GroupLogin(c);
    }
};

TEST_F(GroupLogin, TheLeaderIsTheVerifiedFirstLineAndItsStationIsReplaced)
{
    // the leader names station 3, the user chose 5: lines naming 3 use 5, others keep theirs
    ASSERT_TRUE(
        WriteGroupFile(m->GroupFilePath(2),
                       {Line(0, "1001", "pw1", 3, 1), Line(0, "1002", "pw2", 3, 2), Line(0, "1003", "pw3", 4, 3),
                        Line(0, "1004", "pw4", 2, 4),  // station 2 belongs to broker 1: skipped
                        Line(7, "1005", "pw5", 0, 5)}, // no such broker: skipped
                       kKey));
    ASSERT_EQ(Login(2, "1001", "pw1", 5), "");
    // Three of the five lines log in, in file order. 1001 and 1002 named station 3 and now use 5,
    // while 1003 keeps 4 and takes wId 3 from its line's account number. The group number comes
    // from the login choice.
    ASSERT_EQ(m->AccountCount(), 3u);
    EXPECT_EQ(FieldText(m->AccountAt(0).szInvestor), "1001");
    EXPECT_EQ(+(m->AccountAt(0).nStation), 5);
    EXPECT_EQ(+(m->AccountAt(0).nGroup), 2);
    EXPECT_EQ(FieldText(m->AccountAt(0).szName), "n1001");
    EXPECT_EQ(+(m->AccountAt(1).nStation), 5);
    EXPECT_EQ(+(m->AccountAt(2).nStation), 4);
    EXPECT_EQ(+(m->AccountAt(2).wId), 3);
}

TEST_F(GroupLogin, ALineOnTheLeadersStationIsCheckedAgainstTheChosenStationsBroker)
{
    // the leader names station 3 (broker 0); the user chose station 2, which is broker 1's: a
    // later broker-0 line naming 3 would go to broker 1's station and is skipped
    ASSERT_TRUE(WriteGroupFile(m->GroupFilePath(5),
                               {Line(0, "1001", "pw1", 3, 1), Line(0, "1002", "pw2", 3, 2),
                                Line(1, "1003", "pw3", 3, 3), Line(0, "1004", "pw4", 4, 4)},
                               kKey));
    // Leaves 1001, 1003 and 1004. 1002 (broker 0, station 3) is dropped, 1003 (broker 1, station
    // 3) moves to station 2 and stays broker 1, and 1004 on station 4 is untouched.
    ASSERT_EQ(Login(5, "1001", "pw1", 2), "");
    ASSERT_EQ(m->AccountCount(), 3u);
    EXPECT_EQ(FieldText(m->AccountAt(1).szInvestor), "1003");
    EXPECT_EQ(+(m->AccountAt(1).nStation), 2);
    EXPECT_EQ(+(m->AccountAt(1).bBroker), 1);
    EXPECT_EQ(FieldText(m->AccountAt(2).szInvestor), "1004");
    EXPECT_EQ(+(m->AccountAt(2).nStation), 4);
}

TEST_F(GroupLogin, FailuresLeaveNoAccount)
{
    // Group 3's first line is usable. Group 4's first line names s2, which the ini gives to broker
    // 1, while the line says broker 0.
    ASSERT_TRUE(
        WriteGroupFile(m->GroupFilePath(3), {Line(0, "1001", "pw1", 0, 1), Line(0, "1002", "pw2", 1, 2)}, kKey));
    ASSERT_TRUE(
        WriteGroupFile(m->GroupFilePath(4), {Line(0, "1001", "pw1", 2, 1), Line(0, "1002", "pw2", 1, 2)}, kKey));
    struct Case {
        const char* name;
        int group;
        const char* id;
        const char* pwd;
    } cases[] = {
        {"wrong password", 3, "1001", "pwX"},
        {"not the leader", 3, "1002", "pw2"},
        {"no such file", 9, "1001", "pw1"},
        {"the leader's line cannot be used", 4, "1001", "pw1"},
    };
    // Every failure returns the same message and leaves the account table empty.
    for (auto& c : cases) {
        EXPECT_EQ(Login(c.group, c.id, c.pwd, 0), "组登录失败!") << c.name;
        EXPECT_EQ(m->AccountCount(), 0u) << c.name;
    }
    // Station -1 means no station was chosen. An id containing "/" and ".." is refused as badly
    // formed, just as IsValidInvestorId refuses "../x".
    EXPECT_EQ(Login(0, "1001", "pw1", -1), "未选择主站, 无法登录!");
    EXPECT_EQ(Login(0, "10/../x", "pw1", 0), "交易帐号或密码格式有误!");
    EXPECT_EQ(m->AccountCount(), 0u);
}

TEST_F(GroupLogin, ImportWritesAGroupFileTheLoginOpens)
{
    // The text naming group 0 is refused, and no file for group 0 is left behind.
    EXPECT_EQ(m->ImportGroupAccounts("#g 0\r\n1001 pw1 0\r\n"), "原始组帐户信息文件有误, 组帐户信息导入失败!");
    EXPECT_FALSE(std::filesystem::exists(m->GroupFilePath(0)));
    // Station 99 lies past the six stations, so only two lines are saved.
    ASSERT_EQ(m->ImportGroupAccounts("#g 6\r\n1001 pw1 0\r\n1002 pw2 1 2.5\r\n1003 pw3 99\r\n"), "");
    std::vector<GROUPLINE> out;
    ASSERT_TRUE(ReadGroupFile(m->GroupFilePath(6), kKey, out));
    ASSERT_EQ(out.size(), 2u);
    // Imported lines get a placeholder name and a fixed market value, and each gets its own
    // account number.
    EXPECT_EQ(out[0].strName, "_");
    EXPECT_EQ(out[0].qwMarkets, 0x30u);
    EXPECT_NE(out[0].nAccountNo, out[1].nAccountNo);
    ASSERT_EQ(Login(6, "1001", "pw1", 0), "");
    EXPECT_EQ(m->AccountCount(), 2u);
    EXPECT_EQ(Login(0, "1001", "pw1", 0), ""); // the first is not logged in yet, so not a duplicate
}

// An account is its broker and its investor id: the number of a logged-in account at one broker
// logs in at another, and only a second login at the same broker is a duplicate.
TEST_F(GroupLogin, SameNumberAtAnotherBrokerIsNoDuplicate)
{
    ASSERT_EQ(Login(0, "1001", "pw1", 0), "");
    // bLogin is set by hand because the stations point at a closed port and no login answer ever
    // arrives. Without it the duplicate check would not see the first account as logged in.
    TablesOf(m->Core()).LockAccounts()->m_arrAccount[0].bLogin |= 1; // as its login answer leaves it
    // Switching the current broker to 1 makes the next login belong to broker 1, whose station is
    // 2.
    m->LoginTables().m_nCurBroker = 1;
    EXPECT_EQ(Login(0, "1001", "pw9", 2), "");
    EXPECT_EQ(m->AccountCount(), 2u);
    EXPECT_EQ(+m->AccountAt(1).bBroker, 1);
    m->LoginTables().m_nCurBroker = 0;
    // Back at broker 0 the same id is a duplicate, and the count stays at 2.
    EXPECT_EQ(Login(0, "1001", "pw1", 0), "禁止重复登录!");
    EXPECT_EQ(m->AccountCount(), 2u);
}

// A bare login table plus the ini path; each test writes its own ini before loading it.
class LoginTables : public ::testing::Test {
protected:
    bvtest::TempProgramDir dir;
    CTradeLoginTables t;
    std::string ini() { return dir.file("VuZoved.ini"); }
};

// Station names are [TradeServers] keys that the 20-byte GBK station record holds: 1 to 10 Chinese
// characters fit (the tenth fills the field), 11 do not; the same from a UTF-8 and a GBK file, and
// the record's name finds the station's front section again.
TEST_F(LoginTables, StationNamesAreMeasuredInGbk)
{
    // Each character takes three UTF-8 bytes, so substr(0, 3 * n) gives the first n characters.
    const std::string hanzi = "一二三四五六七八九十百";
    for (bool gbkFile : {false, true}) {
        std::string text = "[TradeBroke]\nctp=80 9999\n[TradeServers]\n";
        std::vector<std::string> names;
        for (std::size_t n = 1; n <= 11; ++n) {
            names.push_back(hanzi.substr(0, 3 * n));
            text += names.back() + "=0\n";
        }
        // A section named after the tenth station holds one front, to check that the stored name
        // finds its section again.
        text += "[" + names[9] + "]\nf1=tcp://127.0.0.1:41205\n";
        dir.write("VuZoved.ini", gbkFile ? Utf8ToGbk(text) : text);
        // Load returns the broker count, one here. The eleven station keys give only ten records
        // because the eleventh name overflows the field.
        ASSERT_EQ(t.Load(ini()), 1);
        ASSERT_EQ(t.m_arrStation.size(), 10u) << gbkFile;
        for (std::size_t n = 0; n < 10; ++n)
            EXPECT_EQ(t.m_arrStation[n].Name(), names[n]) << gbkFile << " " << n;
        auto fronts = GetPrivateProfileSection(t.m_arrStation[9].Name(), ini());
        ASSERT_EQ(fronts.size(), 1u);
        EXPECT_EQ(fronts[0], "f1=tcp://127.0.0.1:41205");
    }
}

TEST_F(LoginTables, BrokersStationsAndProtectedCodes)
{
    const std::string code = "ABCDEFGHIJKLM";
    // EncodeProtectedCode produces the text a broker line carries when its last field is 8. The
    // ctp broker reads the plain code back from it.
    const std::string prot = CTradeLoginTables::EncodeProtectedCode(code);
    std::string badCrc = prot;
    // Character 1 becomes '.', or '/' if it already was '.', so the text always changes and the
    // checksum must fail.
    badCrc[1] = static_cast<char>(badCrc[1] == '.' ? '/' : '.');
    dir.write("VuZoved.ini", "[TradeBroke]\nctp=80 9999 " + prot + " 8\nplain=80 8888 AUTHCODE\nbad=80 7777 " + badCrc +
                                 " 8\nshort=80 6666 " + prot.substr(0, 16) + " 8\nother=0 5555 " + prot +
                                 " 9\ntoolong=0 123456789012 X\n[TradeServers]\nfull=0 10.0.0.1 41205 t1 t2\n"
                                 "two=1 10.0.0.2\nthree=1 10.0.0.3 5\nwide=0 " +
                                 std::string(45, 'a') + " 1 t1 t2\n[System]\nCurBroker=9\n");
    // Load returns 6, one per broker line, even for lines whose code or id is dropped.
    ASSERT_EQ(t.Load(ini()), 6);
    EXPECT_EQ(FieldText(t.m_arrBroker[0].szAuthCode), code);
    // The type field is read as hexadecimal: "80" gives 0x80.
    EXPECT_EQ(+(t.m_arrBroker[0].bType), 0x80);
    EXPECT_EQ(FieldText(t.m_arrBroker[1].szAuthCode), "AUTHCODE");
    EXPECT_EQ(FieldText(t.m_arrBroker[2].szAuthCode), "");
    EXPECT_EQ(FieldText(t.m_arrBroker[3].szAuthCode), ""); // exactly 16 characters
    EXPECT_EQ(FieldText(t.m_arrBroker[4].szAuthCode), ""); // not marked 8
    EXPECT_EQ(FieldText(t.m_arrBroker[5].szBrokerId), ""); // wider than its field
    // CurBroker=9 lies past the six brokers and falls back to 0.
    EXPECT_EQ(t.m_nCurBroker, 0);
    ASSERT_EQ(t.m_arrStation.size(), 4u);
    EXPECT_EQ(FieldText(t.m_arrStation[0].szAddress), "10.0.0.1");
    EXPECT_EQ(+(t.m_arrStation[0].dwPort), 41205u);
    EXPECT_EQ(FieldText(t.m_arrStation[0].szText2), "t2");
    EXPECT_EQ(FieldText(t.m_arrStation[1].szAddress), "10.0.0.2");
    // A station with an address and a port but no text fields is expected to keep its broker but
    // lose its address. A station with only an address keeps it.
    EXPECT_EQ(FieldText(t.m_arrStation[2].szAddress), "");
    EXPECT_EQ(+(t.m_arrStation[2].bBroker), 1);
    // The 45-character address is wider than its field and is dropped.
    EXPECT_EQ(FieldText(t.m_arrStation[3].szAddress), "");

    CTradeLoginTables none;
    dir.write("empty.ini", "[System]\nCurBroker=0\n");
    // An ini without broker lines loads zero brokers.
    EXPECT_EQ(none.Load(dir.file("empty.ini")), 0);
}

TEST_F(LoginTables, RememberModes)
{
    dir.write("VuZoved.ini", "[TradeBroke]\nA=80 1\nB=80 2\n[TradeServers]\ns=0 h 1 a b\n[TradeAccount]\n"
                             "a1_0=a1 0 3\nb1_1=b1 1 4\na2_0=a2 0 5\na3_0=a3 0 6\n");
    ASSERT_EQ(t.Load(ini()), 2);
    // The next number is one past the largest saved number, 6.
    EXPECT_EQ(t.m_wNextAccountNo, 7);

    TRADELOGINCHOICE c;
    c.strAccount = "a2";
    c.nRemember = 1;
    c.nStation = 0;
    // Remember mode 1 with an account already saved keeps its number 5 and leaves the four keys as
    // they are.
    t.ApplyChoice(c, false, ini());
    EXPECT_EQ(c.wAccountNo, 5); // already remembered: nothing changes
    EXPECT_EQ(GetPrivateProfileKeys("TradeAccount", ini()).size(), 4u);

    c.strAccount = "new";
    // A new account under mode 1 gets number 7 and replaces every broker-0 entry. b1_1 of broker 1
    // stays, and the in-memory saved lists shrink to match.
    t.ApplyChoice(c, false, ini());
    EXPECT_EQ(c.wAccountNo, 7);
    auto keys = GetPrivateProfileKeys("TradeAccount", ini());
    EXPECT_EQ(keys, (std::vector<std::string>{"b1_1", "new_0"}));
    EXPECT_EQ(t.m_arrSavedId.size(), 2u);
    EXPECT_EQ(t.m_arrSavedNo.size(), 2u);
    EXPECT_EQ(t.m_arrSavedBroker.size(), 2u);
    // The chosen station's name and the account are also written under key "0".
    EXPECT_EQ(GetPrivateProfileString("TaSvrSel", "0", "", ini()), "s");
    EXPECT_EQ(GetPrivateProfileString("TaAccountSel", "0", "", ini()), "new");

    c.strAccount = "other";
    c.nRemember = 2;
    // Mode 2 with accounts already logged in clears the account number and writes no selection.
    t.ApplyChoice(c, true, ini());
    EXPECT_EQ(c.wAccountNo, 0);
    EXPECT_EQ(GetPrivateProfileString("TaAccountSel", "0", "", ini()), "new"); // accounts logged in: not written

    c.nRemember = 0;
    // Mode 0 adds the account beside the saved ones with the next number, 8.
    t.ApplyChoice(c, false, ini());
    EXPECT_EQ(c.wAccountNo, 8);
    EXPECT_EQ(GetPrivateProfileString("TradeAccount", "other_0", "", ini()), "other 0 8");
    EXPECT_EQ(t.GetOrAddAccountNumber(0, "other", ini()), 8);
    // The same id at broker 1 is a different account and gets a new number, 9.
    EXPECT_EQ(t.GetOrAddAccountNumber(1, "other", ini()), 9);
}

TEST_F(LoginTables, KeypadLayoutsNeverRepeatAndHoldEveryDigit)
{
    // Each of the seven layouts must be a permutation of the ten digits.
    for (int l = 0; l < 7; ++l) {
        std::string digits;
        for (int p = 0; p < 10; ++p)
            digits += CTradeLoginTables::KeypadDigit(l, p);
        std::sort(digits.begin(), digits.end());
        EXPECT_EQ(digits, "0123456789");
    }
    EXPECT_EQ(CTradeLoginTables::KeypadDigit(0, 0), '7');
    EXPECT_EQ(CTradeLoginTables::KeypadDigit(6, 9), '5');
    // With the time fixed at 1000 on every call, the layout still changes from one call to the
    // next.
    int prev = t.NextKeypadLayout(1000);
    for (int n = 0; n < 20; ++n) {
        int l = t.NextKeypadLayout(1000); // the same second every time
        EXPECT_NE(l, prev);
        prev = l;
    }
}

TEST(InvestorIds, OnlySafeShortIds)
{
    // Letters, digits, '_' and '-' are accepted up to twelve characters. Empty ids, longer ids,
    // path characters, spaces, '=' and non-ASCII text are refused.
    for (const char* ok : {"10001", "ab_C-9", "123456789012"})
        EXPECT_TRUE(IsValidInvestorId(ok)) << ok;
    for (const char* bad : {"", "1234567890123", "../x", "a b", "a=b", "中文"})
        EXPECT_FALSE(IsValidInvestorId(bad)) << bad;
}

} // namespace
