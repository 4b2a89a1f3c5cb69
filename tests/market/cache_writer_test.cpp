// The init caches' writer: files land in the order asked, an unchanged file is left alone, and what
// was asked is on disk once the writer is gone.
#include "market/CacheWriter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace {

ino_t Inode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(CacheWriter, WritesInOrderAndLeavesAnUnchangedFileAlone)
{
    bvtest::TempProgramDir dir;
    CCacheWriter w;
    w.Write("VidaVozo0.dat", "first");
    w.Write("VidaVozo0.dat", std::string(3'000'000, 'x'));
    w.Flush();
    EXPECT_EQ(dir.read("VidaVozo0.dat"), std::string(3'000'000, 'x'));
    const ino_t before = Inode(dir.file("VidaVozo0.dat"));
    ASSERT_NE(before, 0u);
    // the same bytes again: the file is not replaced
    w.Write("VidaVozo0.dat", std::string(3'000'000, 'x'));
    w.Flush();
    EXPECT_EQ(Inode(dir.file("VidaVozo0.dat")), before);
    // new bytes replace it whole; nothing of the writing is left beside it
    w.Write("VidaVozo0.dat", "second");
    w.Flush();
    EXPECT_EQ(dir.read("VidaVozo0.dat"), "second");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(CacheWriter, WhatWasAskedIsWrittenWhereItWasAskedBeforeTheWriterGoes)
{
    bvtest::TempProgramDir dir;
    auto w = std::make_unique<CCacheWriter>();
    w->Write("VidaVozo1.dat", "futures");
    {
        bvtest::TempProgramDir other; // the current directory moves on meanwhile
        w.reset();
        EXPECT_FALSE(other.exists("VidaVozo1.dat"));
    }
    EXPECT_EQ(dir.read("VidaVozo1.dat"), "futures");
}

} // namespace
