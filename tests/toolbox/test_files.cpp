// Data-fork file calls on POSIX paths: create, open, write, read, length,
// close, delete, Finder type and creator, and their error codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/xattr.h>

#include "support/run_command.h"
#include "toolbox/files.h"

namespace {

TEST(ToolboxFiles, WriteReadAndDelete) {
    std::string dir = scratchdir("rw");
    ASSERT_FALSE(dir.empty());
    FSSpec fileSpec;
    std::string path = dir + "/data.bin";
    ASSERT_EQ(NativePathNameToFSSpec(path.c_str(), &fileSpec, 0), fnfErr);
    short ref = 0;
    EXPECT_EQ(FSpOpenDF(&fileSpec, fsRdPerm, &ref), fnfErr);
    FInfo info{};
    EXPECT_EQ(FSpGetFInfo(&fileSpec, &info), fnfErr);
    EXPECT_EQ(FSpDelete(&fileSpec), fnfErr);

    ASSERT_EQ(FSpCreate(&fileSpec, FOUR_CHAR_CODE("qlmz"), FOUR_CHAR_CODE("data"), smSystemScript),
              noErr);
    EXPECT_EQ(FSpCreate(&fileSpec, FOUR_CHAR_CODE("qlmz"), FOUR_CHAR_CODE("data"), smSystemScript),
              dupFNErr);
    ASSERT_EQ(FSpOpenDF(&fileSpec, fsRdWrPerm, &ref), noErr);
    long count = 11;
    ASSERT_EQ(FSWrite(ref, &count, "hello world"), noErr);
    EXPECT_EQ(count, 11);
    long eof = 0;
    ASSERT_EQ(GetEOF(ref, &eof), noErr);
    EXPECT_EQ(eof, 11);
    ASSERT_EQ(FSClose(ref), noErr);
    EXPECT_EQ(FSClose(ref), rfNumErr); // closed already
    EXPECT_EQ(GetEOF(ref, &eof), rfNumErr);

    ASSERT_EQ(FSpOpenDF(&fileSpec, fsRdPerm, &ref), noErr);
    char buf[32] = {};
    count = 5;
    ASSERT_EQ(FSRead(ref, &count, buf), noErr);
    EXPECT_EQ(std::string(buf, 5), "hello");
    count = 20; // more than is left: the rest and eofErr
    EXPECT_EQ(FSRead(ref, &count, buf), eofErr);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::string(buf, 6), " world");
    count = 1;
    EXPECT_EQ(FSWrite(ref, &count, "x"), wrPermErr);
    ASSERT_EQ(FSClose(ref), noErr);

    // Type and creator come back where the file system keeps extended
    // attributes; elsewhere they read as 0 without an error.
    ASSERT_EQ(FSpGetFInfo(&fileSpec, &info), noErr);
    char probe[8];
    bool kept = getxattr(path.c_str(), "user.cadenzo.finderinfo", probe, sizeof probe) == 8;
    EXPECT_EQ(info.fdType, kept ? FOUR_CHAR_CODE("data") : 0u);
    EXPECT_EQ(info.fdCreator, kept ? FOUR_CHAR_CODE("qlmz") : 0u);

    ASSERT_EQ(FSpDelete(&fileSpec), noErr);
    EXPECT_EQ(NativePathNameToFSSpec(path.c_str(), &fileSpec, 0), fnfErr);
}

TEST(ToolboxFiles, FileWithoutFinderInfoIsNoError) {
    std::string dir = scratchdir("plain");
    std::string path = dir + "/plain.txt";
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    FSSpec fileSpec;
    ASSERT_EQ(NativePathNameToFSSpec(path.c_str(), &fileSpec, 0), noErr);
    FInfo info{1, 2, 3};
    ASSERT_EQ(FSpGetFInfo(&fileSpec, &info), noErr);
    EXPECT_EQ(info.fdType, 0u);
    EXPECT_EQ(info.fdCreator, 0u);
    // A directory is no data fork.
    FSSpec dirSpec;
    ASSERT_EQ(NativePathNameToFSSpec(dir.c_str(), &dirSpec, 0), noErr);
    short ref = 0;
    EXPECT_EQ(FSpOpenDF(&dirSpec, fsRdPerm, &ref), paramErr);
}

} // namespace
