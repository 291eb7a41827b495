// bbsintro --write-com: the DOS program embedded at build time, written as built, or with
// only its data block's flag and seed changed for --seed; a file that cannot be written
// is one message and exit status 2, and the program does not run.
#include "host/run/com_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/com_block.h"
#include "host/board/board.h"
#include "pc/music/hsc_format.h"

namespace {
namespace block = dos::com_block;

// The path is only built, not created, so a name with folders in it, such as
// "no/such/folder/x.com", points at a place that does not exist. The file itself stays in the temp
// folder after the test.
std::string Scratch(const std::string& name) { return testing::TempDir() + "com_file_test_" + name; }

// Runs bbsintro with the arguments (each quoted) and returns its exit status.
int RunProgram(const std::vector<std::string>& args) {
  // The macro is a string literal joined to its quotes at compile time. The single quotes keep
  // spaces in a path together for the shell, but an argument that itself holds a single quote
  // would end them early.
  std::string command = "'" BBSINTRO_EXE "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code, so it has to be unpacked. -1 stands for a
  // shell that did not exit normally and matches no status expected here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty, which then fails the comparison with the built
// image.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

TEST(ComFile, BuiltImageStartsWithTheJumpAndTheBlock) {
  const std::vector<uint8_t> image = host::BuiltComImage();
  // An ASSERT, because the checks below index into the block and would read past the end of a
  // shorter image.
  ASSERT_GT(image.size(), block::kFileOffset + block::kSize);
  EXPECT_LE(image.size(), 20480u);
  EXPECT_EQ(image[0], 0xE9);  // jmp near over the block
  EXPECT_TRUE(std::equal(block::kMagic, block::kMagic + 8, image.begin() + block::kFileOffset));
  EXPECT_EQ(image[block::kFileOffset + block::kVersionOffset], block::kVersion);
  EXPECT_EQ(image[block::kFileOffset + block::kSizeOffset], block::kSize);
  // As built: the time of day seeds the program.
  EXPECT_EQ(image[block::kFileOffset + block::kFlagsOffset], 0);
}

TEST(ComFile, WrittenAsBuiltWithoutSeed) {
  const std::string path = Scratch("plain.com");
  // A file left by an earlier run would let the comparison pass even if nothing was written now.
  std::remove(path.c_str());
  ASSERT_EQ(RunProgram({"--write-com", path}), 0);
  EXPECT_EQ(ReadFile(path), host::BuiltComImage());
}

TEST(ComFile, SeedChangesOnlyTheFlagAndTheSeed) {
  struct Case {
    std::string seed;
    uint32_t value;
  };
  // Zero must still count as a given seed, and 4294967295 is the largest that fits in 32 bits.
  for (const Case& c : {Case{"0", 0}, Case{"305419896", 0x12345678}, Case{"4294967295", 0xFFFFFFFF}}) {
    SCOPED_TRACE(c.seed);
    const std::string path = Scratch("seed.com");
    ASSERT_EQ(RunProgram({"--write-com", path, "--seed", c.seed}), 0);
    const std::vector<uint8_t> built = host::BuiltComImage();
    const std::vector<uint8_t> written = ReadFile(path);
    ASSERT_EQ(written.size(), built.size());
    std::vector<uint8_t> expected = built;
    const size_t at = block::kFileOffset;
    expected[at + block::kFlagsOffset] |= block::kFlagFixedSeed;
    // The seed is stored low byte first: 0x12345678 becomes 78 56 34 12.
    for (size_t i = 0; i < 4; ++i) expected[at + block::kSeedOffset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    EXPECT_EQ(written, expected);
    size_t differing = 0;
    for (size_t i = 0; i < built.size(); ++i) {
      if (written[i] != built[i]) {
        ++differing;
        EXPECT_TRUE(i == at + block::kFlagsOffset || (i >= at + block::kSeedOffset && i < at + block::kSeedOffset + 4))
            << "byte " << i;
      }
    }
    // The flag byte is 0 as built, so it differs even when the seed's own bytes happen to match.
    EXPECT_GE(differing, 1u);
  }
}

TEST(ComFile, UnwritableFilesAreExitStatus2) {
  const std::string dir = Scratch("dir");
  mkdir(dir.c_str(), 0755);
  const std::string dro = Scratch("same.dro");
  // A folder that does not exist, a path that is itself a folder, and one file named for two
  // outputs.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--write-com", Scratch("no/such/folder/x.com")},
           {"--write-com", dir},
           {"--write-com", dro, "--dro", dro},
       }) {
    SCOPED_TRACE(args[1]);
    EXPECT_EQ(RunProgram(args), 2);
  }
  EXPECT_FALSE(Exists(dro));
}

TEST(ComFile, PatchRefusesAnImageWithoutTheBlock) {
  std::string error;
  // Just the jump's three bytes: the image ends before the block begins.
  std::vector<uint8_t> tiny = {0xE9, 0x00, 0x00};
  EXPECT_FALSE(host::PatchComImage(tiny, 7u, error));
  EXPECT_FALSE(error.empty());
  std::vector<uint8_t> other = host::BuiltComImage();
  // The rest of the block stays intact, so the version byte alone causes the refusal.
  other[block::kFileOffset + block::kVersionOffset] = 2;
  EXPECT_FALSE(host::PatchComImage(other, 7u, error));
}

// Reads a 16-bit value stored low byte first, so 34 12 gives 0x1234. The caller makes sure that at
// + 1 is inside the image.
uint16_t Word(const std::vector<uint8_t>& image, size_t at) {
  return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

// A board small enough to fit, with bytes above 0x7F and an empty line. Its song is left as the
// default; the size test below fills it in.
host::Board SmallBoard() {
  host::Board board;
  board.scroll = {'h', 'i', 0xB0};
  board.lines = {{3, {0xC9, 0xCD, 0xBB}}, {1, {}}};
  return board;
}

TEST(ComFile, TheCompiledInBoardLeavesTheImageAsBuilt) {
  std::vector<uint8_t> image = host::BuiltComImage();
  std::string error;
  ASSERT_TRUE(host::PatchComBoard(image, host::BuiltInBoard(), error)) << error;
  EXPECT_EQ(image, host::BuiltComImage());
}

TEST(ComFile, ABoardIsAppendedAndNamedInTheBlock) {
  const std::vector<uint8_t> built = host::BuiltComImage();
  std::vector<uint8_t> image = built;
  std::string error;
  const host::Board board = SmallBoard();
  ASSERT_TRUE(host::PatchComBoard(image, board, error)) << error;
  const std::vector<uint8_t> packed = host::PackBoard(board);
  ASSERT_EQ(image.size(), built.size() + packed.size());
  EXPECT_TRUE(std::equal(packed.begin(), packed.end(), image.begin() + static_cast<std::ptrdiff_t>(built.size())));
  // Field offsets count from the block's start. kLoadAddress is where the block sits in memory, so
  // kLoadAddress - at is the address of the file's first byte.
  const size_t at = block::kFileOffset;
  EXPECT_EQ(Word(image, at + block::kBoardSizeOffset), packed.size());
  // The board starts where the image ended as built, and only the size field changed.
  EXPECT_EQ(Word(image, at + block::kImageEndOffset), block::kLoadAddress - at + built.size());
  // With the size field put back and the board cut off, the whole image must equal the built one,
  // which shows that no other byte was touched.
  image[at + block::kBoardSizeOffset] = built[at + block::kBoardSizeOffset];
  image[at + block::kBoardSizeOffset + 1] = built[at + block::kBoardSizeOffset + 1];
  image.resize(built.size());
  EXPECT_EQ(image, built);
  // A second board on a patched image would be lost: refused.
  std::vector<uint8_t> twice = built;
  ASSERT_TRUE(host::PatchComBoard(twice, board, error));
  EXPECT_FALSE(host::PatchComBoard(twice, board, error));
}

TEST(ComFile, ASongTooLargeForTheSegmentIsRefusedWithTheLargestThatFits) {
  const std::vector<uint8_t> built = host::BuiltComImage();
  // The board may use the memory from its address in the block up to the part kept free for the
  // stack below kStackTop.
  const uint32_t room = block::kStackTop - block::kStackRoom - Word(built, block::kFileOffset + block::kBoardAddressOffset);
  host::Board board = SmallBoard();
  board.song.assign(pc::hsc::kPatternOffset + 50 * pc::hsc::kPatternSize, 1);
  std::vector<uint8_t> image = built;
  std::string error;
  ASSERT_FALSE(host::PatchComBoard(image, board, error));
  // A refusal leaves the image untouched, so the same one can be patched again below.
  EXPECT_EQ(image, built);
  // What the packed board takes besides the song's own bytes. If the room were 30000 and this 20,
  // the largest song would be 29980 bytes.
  const size_t texts = host::PackBoard(board).size() - board.song.size();
  const std::string largest = "a song of at most " + std::to_string(room - texts) + " bytes fits";
  EXPECT_NE(error.find(largest), std::string::npos) << error;
  // That size fits; one byte more does not.
  board.song.resize(room - texts);
  EXPECT_TRUE(host::PatchComBoard(image, board, error)) << error;
  // Back to the built image, since one that already carries a board is refused whatever the song's
  // size.
  image = built;
  board.song.push_back(1);
  EXPECT_FALSE(host::PatchComBoard(image, board, error));
}

TEST(ComFile, ABlockWithoutRoomForABoardRefusesOne) {
  std::vector<uint8_t> image = host::BuiltComImage();
  // The block now claims to end after the seed, so it has no fields to describe a board, while the
  // seed can still be patched.
  image[block::kFileOffset + block::kSizeOffset] = static_cast<uint8_t>(block::kSeedOnlySize);
  std::string error;
  EXPECT_TRUE(host::PatchComImage(image, 7u, error)) << "the seed is still set: " << error;
  EXPECT_FALSE(host::PatchComBoard(image, SmallBoard(), error));
  EXPECT_NE(error.find("no room for a board"), std::string::npos) << error;
}

}  // namespace
