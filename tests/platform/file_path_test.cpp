#include "platform/core/FileIO.h"

#include <gtest/gtest.h>

// Settings files name paths as the user typed them: the same file may come back in another case.
TEST(FilePath, SamePathIgnoresTheCaseOfLettersOnly)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"C:\\Velmar\\Default.CLR", "c:\\velmar\\default.clr", true},
        {"screens\\a.scr", "screens\\a.scr", true},
        {"screens\\a.scr", "screens\\a.scr2", false}, // a longer name is another file
        {"screens\\a.scr", "screens/a.scr", false},   // separators are not folded
        {"颜色.clr", "颜色.CLR", true},               // bytes outside ASCII compare as they are
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SamePath(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}
