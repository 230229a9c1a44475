// The piece-state dump a tool reads while the plugin runs: whole or not at all, and a failed write
// leaves what was at the path as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/TestFiles.h"
#include "framework/passes/Debris.h"
#include "framework/passes/DebrisDump.h"
#include "platform/Files.h"

namespace {

using platform::PathExists;
using quarn::kDebrisPieces;
using quarn::kDebrisStateFields;
using quarn::testing::ReadFile;

std::vector<float> Pieces(float value) {
    return std::vector<float>(kDebrisPieces * kDebrisStateFields, value);
}

class DebrisDumpFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.empty()); }
    quarn::testing::TempFolder temp{"quarn_dump"};
    const std::string& folder = temp.Path();
};

TEST_F(DebrisDumpFile, ANewDumpReplacesTheOldOneWhole) {
    const std::string path = folder + "/pieces.csv";
    ASSERT_TRUE(quarn::WriteDebrisDump(path, Pieces(1.0f)));
    ASSERT_TRUE(quarn::WriteDebrisDump(path, Pieces(0.25f)));
    std::istringstream lines(ReadFile(path));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::string header = "piece";
    for (const char* field : quarn::kDebrisStateFieldNames) header += std::string(",") + field;
    EXPECT_EQ(line, header);
    int rows = 0;
    while (std::getline(lines, line)) {
        std::string expected = std::to_string(rows);
        for (int f = 0; f < kDebrisStateFields; ++f) expected += ",0.25";
        EXPECT_EQ(line, expected);
        ++rows;
    }
    EXPECT_EQ(rows, kDebrisPieces);
    EXPECT_FALSE(PathExists(path + ".partial"));
}

TEST_F(DebrisDumpFile, AFailedWriteLeavesThePathAsItWas) {
    // An existing dump and the wrong number of values.
    const std::string dump = folder + "/pieces.json";
    ASSERT_TRUE(quarn::WriteDebrisDump(dump, Pieces(2.0f)));
    const std::string before = ReadFile(dump);
    EXPECT_FALSE(quarn::WriteDebrisDump(dump, std::vector<float>(7, 1.0f)));
    EXPECT_EQ(ReadFile(dump), before);

    // The path names a folder, empty or not: the rename onto it fails and neither folder is touched.
    for (const std::string name : {"/empty", "/full"}) {
        const std::string target = folder + name;
        ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
        if (name == "/full") std::ofstream(target + "/kept.txt") << "kept";
        EXPECT_FALSE(quarn::WriteDebrisDump(target, Pieces(1.0f))) << name;
        struct stat status;
        ASSERT_EQ(stat(target.c_str(), &status), 0) << name;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << name;
        EXPECT_FALSE(PathExists(target + ".partial")) << name;
    }
    EXPECT_EQ(ReadFile(folder + "/full/kept.txt"), "kept");

    // A folder that does not exist is not made.
    EXPECT_FALSE(quarn::WriteDebrisDump(folder + "/missing/pieces.csv", Pieces(1.0f)));
    EXPECT_FALSE(PathExists(folder + "/missing"));
}

}  // namespace
