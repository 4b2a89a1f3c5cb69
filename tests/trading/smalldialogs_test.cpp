// The small trade dialogs' logic: password check, three-button results, the program list and the
// margin-monitoring centre's form and page file.
#include "trading/SmallDialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

TEST(SmallDialogs, PasswordChangeAndCheck)
{
    // Each case gives the mode, the typed and confirmed text and the target before, then the
    // expected end, match, target after and error.
    struct Case {
        bool check;
        std::string typed, confirm, target;
        bool ends, matched;
        std::string targetAfter, error;
    } cases[] = {
        {false, "abc123", "abc123", "old", true, true, "abc123", ""},
        {false, "abc123", "abc124", "old", false, false, "old", "两次密码输入不一致!"},
        {true, "secret", "", "secret", true, true, "secret", ""},
        {true, "wrong", "", "secret", true, false, "secret", ""},
    };
    for (const Case& c : cases) {
        std::string target = c.target, error;
        bool matched = true;
        // In change mode the target takes the typed text only when both entries agree; in check
        // mode the dialog ends either way, and matched says whether the text equals the target.
        EXPECT_EQ(PasswordDialogOk(c.check, c.typed, c.confirm, target, matched, error), c.ends);
        EXPECT_EQ(matched, c.matched);
        EXPECT_EQ(target, c.targetAfter);
        EXPECT_EQ(error, c.error);
    }
}

TEST(SmallDialogs, ConfirmButtonsAndResults)
{
    // Button 3 shows only when it has a label, and button 4 only when its own label is given as
    // well.
    EXPECT_FALSE(Confirm3Buttons("", "").bButton3);
    EXPECT_FALSE(Confirm3Buttons("", "").bButton4);
    EXPECT_TRUE(Confirm3Buttons("放弃", "").bButton3);
    EXPECT_TRUE(Confirm3Buttons("放弃", "宣告撤单").bButton4);
    // Button ids 1, 3 and 4 map to results 1, 2 and 4; ids 2 and 0 give 0.
    const int ids[] = {1, 3, 4, 2, 0};
    const int results[] = {1, 2, 4, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Confirm3Result(ids[i]), results[i]);
}

TEST(SmallDialogs, OrderProgramList)
{
    std::vector<std::string> names = {"a", "b", "c"}, paths = {"/a", "/b", "/c"};
    COrderProgList l(names, paths);
    // With three programs listed, the proposed name ends in 4.
    EXPECT_EQ(l.ProposedName(), "网上交易程序4");
    // An empty name is refused with -1 when adding, and Modify refuses it too.
    EXPECT_EQ(l.Add("", "/x"), -1);
    EXPECT_EQ(l.Add("d", "/d"), 3);
    EXPECT_FALSE(l.Modify(1, "", "/q"));
    EXPECT_TRUE(l.Modify(1, "bb", "/bb"));
    EXPECT_EQ(l.Remove(3), 0); // the last line went: the first is selected
    EXPECT_EQ(l.Remove(0), 0);
    // The list edits the vectors it was given, so the caller's names and paths follow each change.
    EXPECT_EQ(names, (std::vector<std::string>{"bb", "c"}));
    EXPECT_EQ(paths, (std::vector<std::string>{"/bb", "/c"}));
    l.Remove(0);
    // Removing from a list already emptied gives -1.
    EXPECT_EQ(l.Remove(0), -1);
}

TEST(SmallDialogs, MarginCentreFormValuesCannotAddFields)
{
    const std::string form = BuildMarginCenterForm("0001", "u&keyid=9", 12, "t+k=/%x y");
    // Values are percent-encoded, so &, =, +, / and % in them cannot split a field or add one; a
    // space becomes +.
    EXPECT_EQ(form, "companyID=0001&userid=u%26keyid%3D9&keyid=12&passwd=t%2Bk%3D%2F%25x+y"
                    "&pcompinfo=BV&productinfo=VM&productversion=V3.80.0");
    const auto fields = ParseForm(form);
    // Parsing gives back seven fields holding the original values.
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(fields[1].second, "u&keyid=9");
    EXPECT_EQ(fields[2].second, "12");
    EXPECT_EQ(fields[3].second, "t+k=/%x y");

    const std::string page = MarginCenterPostPage("https://centre.example/loginByKey.do", form);
    // In the page the value is HTML-escaped, with & written as &amp;.
    EXPECT_NE(page.find("value=\"u&amp;keyid=9\""), std::string::npos);
    EXPECT_NE(page.find("action=\"https://centre.example/loginByKey.do\""), std::string::npos);

    char dir[] = "/tmp/bvmcXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = WriteMarginCenterPage(dir, page);
    ASSERT_FALSE(path.empty());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // the token is for its owner only
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    // The file holds the page byte for byte, and removing it deletes the file.
    EXPECT_EQ(ss.str(), page);
    RemoveMarginCenterPage(path);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    rmdir(dir);
}
