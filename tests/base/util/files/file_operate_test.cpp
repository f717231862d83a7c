/*
 * Checks the file helpers in three groups: reading and writing content, operations on files and
 * folders, and the rules for joining and validating paths. Each fixture test works in its own
 * temporary folder and mostly compares the state on disk afterwards, including that no temporary
 * file stays behind. The path tests add a fixed layout of folders and links and run tables of
 * accepted and refused inputs over it. The last test compares a single link-status call with what
 * the standard library reports.
 */
#include "base/util/files/file_operate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/constant/kestrel_constant.h"
#include "base/util/logging/bmc_kestrel_logger.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using base::util::files::FileOperate;

namespace {

// The two refusals are told apart by their exact text. This one is for a part that is malformed in
// itself, such as one still absolute after a leading slash is dropped; the other is for a path
// that leaves its base or meets a link.
const char NOT_STANDARD[] = "Child path is not standard.";
const char NOT_SAFE[] = "File path contains symbolic link or path traversal.";

// Returns an empty text when nothing was thrown, so a comparison with an expected message also
// fails if the call unexpectedly succeeds.
std::string errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A directory is listed in no fixed order, so the names are compared as a set.
std::set<std::string> names(const std::vector<fs::directory_entry>& entries) {
    std::set<std::string> out;
    for (const auto& e : entries) {
        out.insert(e.path().filename().string());
    }
    return out;
}

// The framework builds a new fixture object for each test, so no test sees what another one wrote.
class FileOperateTest : public ::testing::Test {
  protected:
    fs::path at(const std::string& rel) const { return dir_.path() / rel; }
    std::string str(const std::string& rel) const { return at(rel).string(); }

    test::TempDir dir_;
};

// ---- content -----------------------------------------------------------------------------------

TEST_F(FileOperateTest, ReadAndWriteWholeFiles) {
    FileOperate::writeFile(at("a.txt"), "first\n");
    FileOperate::writeFile(str("a.txt"), "second");  // default truncates
    EXPECT_EQ(FileOperate::readFile(at("a.txt")), "second");
    FileOperate::writeFile(at("a.txt"), "+more", std::ios_base::app);
    EXPECT_EQ(FileOperate::readFile(str("a.txt")), "second+more");
    FileOperate::writeFile(at("empty"), "");
    EXPECT_EQ(FileOperate::readFile(at("empty")), "");
    FileOperate::writeFile(at("utf8"), "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80");
    EXPECT_EQ(FileOperate::readFile(at("utf8")), "\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80");

    // The path overload puts the full path in front of the message, exactly as it was passed.
    EXPECT_EQ(errorOf([&] { FileOperate::readFile(str("missing.json")); }),
              str("missing.json") + " file does not exist.");
    // Writing does not create missing parent folders.
    EXPECT_THROW(FileOperate::writeFile(at("no/such/dir/x"), "x"), fs::filesystem_error);
}

TEST_F(FileOperateTest, InvalidUtf8IsRefusedNotReturned) {
    // Both the file and the stream overload have to refuse these. In the second input valid text
    // comes before a character that is cut short, and the valid part is not handed out either.
    for (const std::string bytes : {"\xff", "ok\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
        dir_.write("bad", bytes);
        EXPECT_THROW(FileOperate::readFile(at("bad")), std::runtime_error);
        std::istringstream in(bytes);
        EXPECT_THROW(FileOperate::readFile(in), std::runtime_error);
    }
}

TEST_F(FileOperateTest, FilesAboveTheSizeCapAreNotRead) {
    const std::int64_t cap = base::constant::READ_FILE_MAX_SIZE;
    struct Case {
        std::int64_t size;
        bool read;
    };
    // Sparse files: the size costs no disk, only a reader that takes them whole would pay.
    const Case cases[] = {{cap, true}, {cap + 1, false}, {std::int64_t{1} << 30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Truncates what the previous round left before the new size is set.
        FileOperate::writeFile(at("big.sr"), "");
        fs::resize_file(at("big.sr"), static_cast<std::uintmax_t>(c.size));
        if (c.read) {
            EXPECT_EQ(FileOperate::readFile(at("big.sr")).size(), static_cast<std::size_t>(c.size));
            continue;
        }
        try {
            FileOperate::readFile(at("big.sr"));
            ADD_FAILURE() << "read";
        } catch (const base::util::files::FileTooLargeError& e) {
            // The error carries the real size of the file and not the number of bytes read before
            // giving up, so its text can name both the size and the limit.
            EXPECT_EQ(e.size(), c.size);
            EXPECT_EQ(std::string(e.what()), str("big.sr") + " is " + std::to_string(c.size) +
                                                 " bytes, over the limit of " + std::to_string(cap) + " bytes.");
        }
    }
    fs::remove(at("big.sr"));
}

// A big file's text takes about its own size: a run holds it while it builds the file's tree.
TEST_F(FileOperateTest, TextOfABigFileTakesItsSizeNotTwice) {
    const std::int64_t cap = base::constant::READ_FILE_MAX_SIZE;
    // Text grown by doubling would show here: 17 MiB would end up in a buffer of about 32 MiB,
    // while only 4096 bytes of slack are allowed.
    for (const std::int64_t size : {std::int64_t{17} << 20, (std::int64_t{33} << 20) + 5, cap}) {
        SCOPED_TRACE(size);
        FileOperate::writeFile(at("big.sr"), "");
        fs::resize_file(at("big.sr"), static_cast<std::uintmax_t>(size));  // sparse: no disk
        const std::string text = FileOperate::readFile(at("big.sr"));
        EXPECT_EQ(text.size(), static_cast<std::size_t>(size));
        EXPECT_LE(text.capacity(), static_cast<std::size_t>(size) + 4096);
    }
    fs::remove(at("big.sr"));
}

TEST_F(FileOperateTest, WriteReplacingSwapsInTheWholeText) {
    FileOperate::writeFileReplacing(at("issues.json"), "first");
    EXPECT_EQ(FileOperate::readFile(at("issues.json")), "first");
    const fs::path link = at("issues.link");
    fs::create_symlink(at("elsewhere"), link);
    // The target does not exist, so a write that followed the link would create it; the two checks
    // below show a regular file in place of the link and nothing at the target.
    FileOperate::writeFileReplacing(link, "replaces the link, not its target");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(at("elsewhere")));
    FileOperate::writeFileReplacing(at("issues.json"), std::string(100000, 'x'));
    EXPECT_EQ(FileOperate::readFile(at("issues.json")).size(), 100000u);
    EXPECT_EQ(names(FileOperate::listFiles(dir_.path())), (std::set<std::string>{"issues.json", "issues.link"}))
        << "no temp file left";
    EXPECT_THROW(FileOperate::writeFileReplacing(at("no/such/dir/x"), "x"), fs::filesystem_error);
}

TEST_F(FileOperateTest, KeepFinalNewlineFollowsTheFileItReplaces) {
    dir_.write("ends.json", "{}\n");
    dir_.write("open.json", "{}");
    dir_.write("empty.json", "");
    dir_.write("crlf.json", "{}\r\n");
    ASSERT_EQ(::mkfifo(str("fifo.json").c_str(), 0644), 0);
    fs::create_directory(at("folder.json"));
    fs::create_symlink(at("ends.json"), at("link.json"));
    struct Case {
        std::string file;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ends.json", "{\n}", "{\n}\n"},
        {"ends.json", "{}\n", "{}\n"},
        {"crlf.json", "{}", "{}\n"},
        {"open.json", "{}", "{}"},
        {"empty.json", "{}", "{}"},
        {"missing.json", "{}", "{}"},
        // Never read: a FIFO would block, a link could lead anywhere.
        {"fifo.json", "{}", "{}"},
        {"folder.json", "{}", "{}"},
        {"link.json", "{}", "{}"},
    };
    for (const Case& c : cases) {
        // Only computes the text and writes nothing, so the same file can serve several rows. A
        // newline is added when the old file ends in one and the new text does not: "{\n}" over
        // "{}\n" becomes "{\n}\n". The old CRLF ending still adds a single "\n".
        EXPECT_EQ(FileOperate::keepFinalNewline(at(c.file), c.text), c.expected) << c.file;
    }
}

TEST_F(FileOperateTest, WriteReplacingKeepsTheModeOfWhatItReplaces) {
    const auto mode = [](const fs::path& file) { return fs::status(file).permissions() & fs::perms::mask; };
    // A new file follows the umask: 0666 without the bits of 027 is 0640, which is read and write
    // for the owner and read for the group. The old mask is kept and put back at the end, since it
    // belongs to the whole process.
    const mode_t mask = ::umask(027);
    FileOperate::writeFileReplacing(at("new.txt"), "new");
    EXPECT_EQ(mode(at("new.txt")), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ::umask(022);
    // The modes are 0750, 0400 and 0677. Under the umask 022 a plain create would turn 0677 into
    // 0655, so the mode of the old file has to be set explicitly. The read-only 0400 is replaced
    // as well.
    for (const fs::perms kept :
         {fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perms::owner_read,
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_all | fs::perms::others_all}) {
        fs::permissions(at("new.txt"), kept);
        FileOperate::writeFileReplacing(at("new.txt"), "replaced");
        EXPECT_EQ(mode(at("new.txt")), kept);
        EXPECT_EQ(FileOperate::readFile(at("new.txt")), "replaced");
    }
    ::umask(mask);
}

TEST_F(FileOperateTest, WriteReplacingTakesNamesUpToTheLimit) {
    // A name of 255 bytes already fills the usual limit, so a temporary sibling with a prefix and
    // an ending of its own cannot carry it whole and has to shorten it. The second write repeats
    // this with the target present.
    for (const std::size_t length : {200, 233, 234, 255}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        FileOperate::writeFileReplacing(at(name), "first");
        FileOperate::writeFileReplacing(at(name), "second");
        EXPECT_EQ(FileOperate::readFile(at(name)), "second");
        EXPECT_EQ(names(FileOperate::listFiles(dir_.path())), (std::set<std::string>{name})) << "no temp file left";
        fs::remove(at(name));
    }
    // A name of three-byte characters, whose temporary sibling's name is cut between two of them.
    const std::string wide = std::string(1, 'x') + [] {
        std::string s;
        for (int i = 0; i < 84; ++i) {
            s += "\xE6\x96\x87";  // three bytes each
        }
        return s;
    }();
    // 1 + 84 * 3 = 253 bytes. The leading "x" shifts the characters, so they start at bytes 1, 4,
    // 7 and so on; the check keeps this sum true if the name is edited.
    ASSERT_EQ(wide.size(), 253u);
    FileOperate::writeFileReplacing(at(wide), "text");
    EXPECT_EQ(FileOperate::readFile(at(wide)), "text");
    // One byte over the limit fails for the target itself, and the failed write must not leave its
    // temporary file either, as the next check shows.
    EXPECT_THROW(FileOperate::writeFileReplacing(at(std::string(256, 'n')), "x"), fs::filesystem_error);
    EXPECT_EQ(names(FileOperate::listFiles(dir_.path())), (std::set<std::string>{wide})) << "no temp file left";
}

// Leftovers of killed writes: only regular files with the writer's prefix that are older than this
// process go; the tree is walked without entering ".git" or following links.
TEST_F(FileOperateTest, LeftoversOfEarlierProcessesAreRemoved) {
    const std::string prefix = FileOperate::REPLACING_TEMP_PREFIX;
    // Sets the time back an hour, so that the file is older than this process and counts as the
    // leftover of an earlier one.
    const auto old = [&](const std::string& rel) {
        const fs::path p = dir_.write(rel, "partial");
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return p;
    };
    test::TempDir outside;
    // Has the prefix and the age of a leftover, so only the refusal to follow links keeps it; two
    // links below "wc" lead to it.
    const fs::path outsideLeftover = outside.write(prefix + "secret.json.AAAAAA", "x");
    fs::last_write_time(outsideLeftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
    old("wc/" + prefix + "a.sr.AAAAAA");
    old("wc/sub/" + prefix + "b.json.BBBBBB");
    old("wc/.git/" + prefix + "c.CCCCCC");
    old("wc/other.sr.AAAAAA");
    // Written without the change of time, so it could belong to a write that is still going on.
    dir_.write("wc/" + prefix + "running.sr.DDDDDD", "being written now");
    fs::create_directory_symlink(outside.path(), at("wc/linked"));
    fs::create_symlink(outsideLeftover, at("wc/" + prefix + "link.EEEEEE"));

    // Without recursion only the folder itself is swept, and the result counts the files removed.
    EXPECT_EQ(FileOperate::removeReplacingLeftovers(at("wc"), false), 1u);
    EXPECT_FALSE(fs::exists(at("wc/" + prefix + "a.sr.AAAAAA")));
    EXPECT_TRUE(fs::exists(at("wc/sub/" + prefix + "b.json.BBBBBB")));
    // The recursive sweep finds only the one in "sub", because the first call has already removed
    // the other.
    EXPECT_EQ(FileOperate::removeReplacingLeftovers(at("wc"), true), 1u);
    EXPECT_FALSE(fs::exists(at("wc/sub/" + prefix + "b.json.BBBBBB")));
    for (const std::string& rel : {".git/" + prefix + "c.CCCCCC", std::string("other.sr.AAAAAA"),
                                   prefix + "running.sr.DDDDDD", prefix + "link.EEEEEE"}) {
        // Looks at the link itself; a plain exists() would follow it and answer for its target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(at("wc/" + rel)))) << rel;
    }
    EXPECT_TRUE(fs::exists(outsideLeftover));
    // A missing folder counts as nothing to remove and is no error.
    EXPECT_EQ(FileOperate::removeReplacingLeftovers(at("missing"), true), 0u);

    // A replacing write sweeps its own folder first.
    old("w/" + prefix + "x.json.FFFFFF");
    FileOperate::writeFileReplacing(at("w/x.json"), "{}");
    EXPECT_EQ(names(FileOperate::listFiles(at("w"))), (std::set<std::string>{"x.json"}));
}

// Parts are written one after another, as their joined text would be: beyond one write call's limit of
// parts, and with empty ones among them.
TEST_F(FileOperateTest, WriteReplacingOfPartsWritesTheirJoinedText) {
    // Every seventh part is empty, and the others vary in length and letter: part 1 is 1 + 37 %
    // 5000 = 38 times "b". The changing lengths put the borders of the parts at uneven offsets, so
    // a part resumed at the wrong place would change the text.
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i) {
        many.push_back(
            i % 7 == 0 ? std::string()
                       : std::string(static_cast<std::size_t>(1 + (i * 37) % 5000), static_cast<char>('a' + i % 26)));
    }
    many.push_back(std::string(300000, 'z'));
    // No parts at all and one empty part both have to give an empty file, not a failure or the old
    // content.
    const std::vector<std::vector<std::string>> cases = {{}, {""}, {"[", "", "\n    {}", "\n]"}, many};
    for (const std::vector<std::string>& parts : cases) {
        std::string joined;
        for (const std::string& part : parts) {
            joined += part;
        }
        FileOperate::writeFileReplacing(at("issues.json"), parts);
        EXPECT_EQ(FileOperate::readFile(at("issues.json")), joined) << parts.size() << " parts";
    }
    EXPECT_EQ(names(FileOperate::listFiles(dir_.path())), (std::set<std::string>{"issues.json"}))
        << "no temp file left";
    // The overload for parts reports a missing folder with the same kind of error as the one for a
    // single text.
    EXPECT_THROW(FileOperate::writeFileReplacing(at("no/such/dir/x"), std::vector<std::string>{"x"}),
                 fs::filesystem_error);
}

// Batches made one after another are written in turn (a batch of no parts does not end the text); a batch
// maker that throws leaves the file as it was and no temporary file.
TEST_F(FileOperateTest, WriteReplacingOfBatchesWritesThemInTurn) {
    const std::vector<std::vector<std::string>> batches = {{"[", "a"}, {}, {"", "b", std::string(70000, 'c')}, {"]"}};
    std::size_t made = 0;
    FileOperate::writeFileReplacing(at("issues.json"), [&](std::vector<std::string>& batch) {
        // The writer hands over an empty batch on each call, so a maker may append without
        // clearing it first.
        EXPECT_TRUE(batch.empty());
        // The end is told by the return value alone, which is why the empty second batch does not
        // stop the writing.
        if (made == batches.size()) {
            return false;
        }
        batch = batches[made++];
        return true;
    });
    EXPECT_EQ(FileOperate::readFile(at("issues.json")), "[ab" + std::string(70000, 'c') + "]");
    made = 0;
    EXPECT_THROW(FileOperate::writeFileReplacing(at("issues.json"),
                                                 [&](std::vector<std::string>& batch) {
                                                     // The first call delivers "half" and the second one
                                                     // throws, so the failure comes when there is already
                                                     // text to write.
                                                     if (made++ == 1) {
                                                         throw std::runtime_error("no more text");
                                                     }
                                                     batch = {"half"};
                                                     return true;
                                                 }),
                 std::runtime_error);
    // The target still holds the text of the earlier write, with no trace of "half".
    EXPECT_EQ(FileOperate::readFile(at("issues.json")), "[ab" + std::string(70000, 'c') + "]");
    EXPECT_EQ(names(FileOperate::listFiles(dir_.path())), (std::set<std::string>{"issues.json"}))
        << "no temp file left";
}

TEST_F(FileOperateTest, ReadToEndDrainsTheStream) {
    std::string big(10000, 'b');
    // One byte that differs makes a lost or moved piece visible where it would hide in a run of
    // equal letters.
    big[4095] = 'x';
    std::istringstream in(big);
    EXPECT_EQ(FileOperate::readToEnd(in), big);
    std::istringstream empty;
    // A declared length of 0 and an empty stream give an empty text.
    EXPECT_EQ(FileOperate::readToEnd(empty, 0), "");
    // A declared length is only a hint: a hostile one must not make us allocate it.
    std::istringstream small("abc");
    EXPECT_EQ(FileOperate::readToEnd(small, INT64_MAX), "abc");
    std::istringstream neg("abc");
    // A negative length is ignored like one that is too large, and the stream is read to its end.
    EXPECT_EQ(FileOperate::readToEnd(neg, -5), "abc");
}

// ---- files and folders -------------------------------------------------------------------------

TEST_F(FileOperateTest, OperationsOnAbsentSourcesDoNothing) {
    const fs::path none = at("absent");
    FileOperate::deleteFile(none);
    FileOperate::deleteDir(none);
    FileOperate::copyDir(none, at("copy"));
    FileOperate::moveDir(none, at("moved"));
    FileOperate::moveFile(none, at("moved.txt"));
    // This one reports that there was nothing to copy, while the calls above simply return.
    EXPECT_FALSE(FileOperate::copyDirNoOverwrite(none, at("nc")));
    // The folder is still empty, so none of the calls created its destination before noticing that
    // the source is absent.
    EXPECT_TRUE(fs::is_empty(dir_.path()));
    // A folder is no file and a file is no folder.
    fs::create_directory(at("d"));
    dir_.write("f", "x");
    // A call that finds the wrong kind of entry does nothing, just as with an absent one: "d" and
    // "f" are both still there below.
    FileOperate::deleteFile(at("d"));
    FileOperate::deleteDir(at("f"));
    FileOperate::moveFile(at("d"), at("d2"));
    EXPECT_TRUE(fs::is_directory(at("d")));
    EXPECT_TRUE(fs::is_regular_file(at("f")));
}

TEST_F(FileOperateTest, CreateDeleteAndResetFolders) {
    // The message about the deleted folder is read from the log further down, so the level has to
    // be lowered before the deletion.
    base::util::logging::debugLogger().setLevel(base::util::logging::LogLevel::DEBUG);
    EXPECT_EQ(FileOperate::createDir(at("x/y/z")), at("x/y/z"));
    // The path is returned only if the call created the folder; nullopt means that it was already
    // there.
    EXPECT_EQ(FileOperate::createDir(at("x/y/z")), std::nullopt);
    dir_.write("x/y/z/file", "1");
    dir_.write("blocker", "1");
    // A regular file in the place of a parent folder is an error and is not replaced.
    EXPECT_THROW(FileOperate::createDir(at("blocker/sub")), fs::filesystem_error);

    // Leaves the folder in place but empty, so "x/y/z" and the file in it are gone.
    FileOperate::resetDir(at("x/y"));
    EXPECT_TRUE(fs::is_directory(at("x/y")));
    EXPECT_TRUE(fs::is_empty(at("x/y")));

    FileOperate::deleteFile(at("blocker"));
    EXPECT_FALSE(fs::exists(at("blocker")));
    FileOperate::deleteDir(at("x"));
    EXPECT_FALSE(fs::exists(at("x")));
    // The log entry has to carry the tag of this module as well as the text checked next.
    EXPECT_NE(test::readFile(base::util::logging::debugLogger().getLogPath()).find("] [file_operate] ["),
              std::string::npos);
    EXPECT_NE(
        test::readFile(base::util::logging::debugLogger().getLogPath()).find("delete dir " + str("x") + " success"),
        std::string::npos);
}

TEST_F(FileOperateTest, DeletingNeverFollowsLinksOut) {
    dir_.write("outside/keep.txt", "precious");
    fs::create_directories(at("victim"));
    fs::create_directory_symlink(at("outside"), at("victim/link"));
    fs::create_directory_symlink(at("outside"), at("dirlink"));
    FileOperate::deleteDir(at("victim"));
    // A link to a folder is removed as a link, although the same call leaves a real folder alone.
    FileOperate::deleteFile(at("dirlink"));
    EXPECT_FALSE(fs::exists(at("victim")));
    // exists() on the path alone would follow the link, so the status of the link itself is asked
    // for.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("dirlink"))));
    EXPECT_EQ(test::readFile(at("outside/keep.txt")), "precious");
}

TEST_F(FileOperateTest, CopyDirOverwritesAndKeepsLinksAsLinks) {
    dir_.write("src/a.txt", "new");
    dir_.write("src/sub/b.txt", "b");
    dir_.write("outside/secret", "s");
    fs::create_directory_symlink(at("outside"), at("src/out"));
    dir_.write("dst/a.txt", "old");
    dir_.write("dst/extra.txt", "stays");
    // The copy merges: "a.txt" is overwritten, "extra.txt" stays, and "out" becomes a link again
    // instead of a copy of the folder behind it.
    FileOperate::copyDir(at("src"), str("dst"));
    EXPECT_EQ(test::readFile(at("dst/a.txt")), "new");
    EXPECT_EQ(test::readFile(at("dst/sub/b.txt")), "b");
    EXPECT_EQ(test::readFile(at("dst/extra.txt")), "stays");
    EXPECT_TRUE(fs::is_symlink(at("dst/out")));
    // Copying again replaces the link instead of failing on it.
    FileOperate::copyDir(at("src"), at("dst"));
    EXPECT_TRUE(fs::is_symlink(at("dst/out")));

    // A copy below its own source would keep finding what it has just written, so it is refused,
    // and the same holds for a copy onto itself.
    EXPECT_THROW(FileOperate::copyDir(at("src"), at("src/inner")), std::runtime_error);
    EXPECT_THROW(FileOperate::copyDir(at("src"), at("src")), std::runtime_error);
    // The refusal comes before the destination folder is made.
    EXPECT_FALSE(fs::exists(at("src/inner")));
}

TEST_F(FileOperateTest, MoveReplacesTheDestination) {
    dir_.write("src/a.txt", "a");
    dir_.write("dst/old.txt", "old");
    FileOperate::moveDir(at("src"), at("dst"));
    EXPECT_FALSE(fs::exists(at("src")));
    EXPECT_EQ(test::readFile(at("dst/a.txt")), "a");
    // Unlike copying, a move does not merge: the old destination goes as a whole.
    EXPECT_FALSE(fs::exists(at("dst/old.txt")));

    dir_.write("f1", "one");
    dir_.write("f2", "two");
    FileOperate::moveFile(at("f1"), str("f2"));
    EXPECT_FALSE(fs::exists(at("f1")));
    EXPECT_EQ(test::readFile(at("f2")), "one");
    // Moving a file onto itself must keep it; clearing the destination first would destroy the
    // only copy.
    FileOperate::moveFile(at("f2"), at("f2"));
    EXPECT_EQ(test::readFile(at("f2")), "one");
}

TEST_F(FileOperateTest, MoveThatCannotHappenKeepsBothSides) {
    dir_.write("src/a.txt", "a");
    dir_.write("dst/old.txt", "old");
    // Into itself: refused before anything is touched.
    EXPECT_THROW(FileOperate::moveDir(at("src"), at("src/below")), std::runtime_error);
    EXPECT_THROW(FileOperate::moveDir(at("src"), at("src")), std::runtime_error);
    // Into a missing parent: the old destination survives.
    EXPECT_THROW(FileOperate::moveDir(at("src"), at("nowhere/dst")), fs::filesystem_error);
    // The source is complete after all three failed moves.
    EXPECT_EQ(test::readFile(at("src/a.txt")), "a");
    EXPECT_EQ(test::readFile(at("dst/old.txt")), "old");
}

TEST_F(FileOperateTest, CopyNoOverwriteAddsOnlyMissingTopLevelEntries) {
    dir_.write("cache/new.json", "n");
    dir_.write("cache/same.json", "from cache");
    dir_.write("cache/mds/one.json", "1");
    dir_.write("cache/mds/two.json", "2");
    dir_.write("cache/fresh/x.json", "x");
    dir_.write("ws/same.json", "mine");
    dir_.write("ws/mds/one.json", "my one");
    // The decision is made once for each entry directly below the source. "new.json" and "fresh"
    // are missing and get copied, while "same.json" and "mds" exist and stay as they are.
    EXPECT_TRUE(FileOperate::copyDirNoOverwrite(at("cache"), at("ws")));
    EXPECT_EQ(test::readFile(at("ws/new.json")), "n");
    EXPECT_EQ(test::readFile(at("ws/same.json")), "mine");
    EXPECT_EQ(test::readFile(at("ws/mds/one.json")), "my one");
    EXPECT_FALSE(fs::exists(at("ws/mds/two.json")));  // no merge into an existing folder
    EXPECT_EQ(test::readFile(at("ws/fresh/x.json")), "x");
    // The destination is created with its missing parents, and since nothing exists there, "mds"
    // is now copied whole.
    EXPECT_TRUE(FileOperate::copyDirNoOverwrite(at("cache"), at("made/on/demand")));
    EXPECT_EQ(test::readFile(at("made/on/demand/mds/two.json")), "2");
}

TEST_F(FileOperateTest, TempFilesAreNewAndEmpty) {
    fs::path a = FileOperate::createTempFile(dir_.str());
    fs::path b = FileOperate::createTempFile(dir_.str());
    // The first file still exists at this point, so the second call has to find another name.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), dir_.path());
    EXPECT_TRUE(fs::is_regular_file(a));
    EXPECT_EQ(fs::file_size(a), 0u);
    // The folder for the temporary file has to exist and is not created.
    EXPECT_THROW(FileOperate::createTempFile(str("missing")), fs::filesystem_error);
}

TEST_F(FileOperateTest, ListingSeparatesFilesAndFolders) {
    dir_.write("f.txt", "");
    dir_.write(".hidden", "");
    dir_.write("sub/deep.txt", "");
    fs::create_directory_symlink(at("sub"), at("linked"));
    EXPECT_EQ(names(FileOperate::listFiles(at(""))), (std::set<std::string>{"f.txt", ".hidden"}));
    // A link to a folder is listed as a folder, so code that descends into the result has to look
    // for links itself.
    EXPECT_EQ(names(FileOperate::listFolders(dir_.str())), (std::set<std::string>{"sub", "linked"}));
    EXPECT_THROW(FileOperate::listFiles(at("none")), fs::filesystem_error);
}

// ---- paths -------------------------------------------------------------------------------------

TEST(GetRelativePathTest, Table) {
    const struct {
        std::string file, dir, expected;
    } ok[] = {
        {"/w/a/b.sr", "/w", "a/b.sr"},
        {"/w/a/b.sr", "/w/", "a/b.sr"},
        {"/w", "/w", ""},
        {"rel/x", "rel", "x"},
    };
    // The directory is compared by whole components and may end in a slash. A path relative to
    // itself is the empty text, while "/wx/a" below is refused although it begins with "/w".
    for (const auto& c : ok) {
        EXPECT_EQ(FileOperate::getRelativePath(c.file, c.dir), c.expected) << c.file;
    }
    EXPECT_EQ(errorOf([] { FileOperate::getRelativePath("/wx/a", "/w"); }),
              "File path '/wx/a' not under directory path '/w'");
    EXPECT_EQ(errorOf([] { FileOperate::getRelativePath("/w", "/w/a"); }),
              "File path '/w' not under directory path '/w/a'");
}

TEST(ValidateFileNameTest, Table) {
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {"", false},       {".", false},        {"..", false},
        {"a/b", false},    {"/", false},        {"..a", true},
        {".hidden", true}, {"name.json", true}, {std::string("a\0b", 3), false},
    };
    // Only the exact names "." and ".." are refused, so "..a" and ".hidden" pass. The last name is
    // built with its length of 3, because the literal alone would end at the zero byte.
    for (const auto& c : cases) {
        EXPECT_EQ(FileOperate::validateFileName(c.name), c.ok) << c.name;
    }
}

class PathJoinTest : public FileOperateTest {
  protected:
    // The base "w" gets a sibling "wx" that shares its leading text, a folder outside it, and
    // links at several depths: to a folder, to a file and to itself. "wlinked" leads to the base
    // from outside, for the cases where the base itself is reached through a link.
    void SetUp() override {
        fs::create_directories(at("w/a"));
        dir_.write("w/a/file.sr", "x");
        fs::create_directories(at("wx"));
        fs::create_directories(at("outside"));
        dir_.write("outside/passwd", "root");
        fs::create_directory_symlink(at("outside"), at("w/link"));
        fs::create_directory_symlink(at("outside"), at("w/a/deeplink"));
        // A link to itself cannot be resolved at all, so a check that only compares the resolved
        // target would have nothing to compare.
        fs::create_symlink(at("w/loop"), at("w/loop"));
        fs::create_symlink(at("outside/passwd"), at("w/a/filelink"));
        fs::create_directory_symlink(at("w"), at("wlinked"));
        base_ = str("w");
    }
    std::string base_;
};

TEST_F(PathJoinTest, AcceptedJoins) {
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{"", ""}, ""},
        {{"/only/one"}, "/only/one"},
        {{base_}, base_},
        {{base_, "/x.json"}, base_ + "/x.json"},
        {{base_, "a", "b.sr"}, base_ + "/a/b.sr"},
        {{base_, "", "a", "", "file.sr"}, base_ + "/a/file.sr"},
        {{base_, "a..b"}, base_ + "/a..b"},
        {{base_, "new/dir/file.json"}, base_ + "/new/dir/file.json"},
        {{base_, "./a/./file.sr"}, base_ + "/./a/./file.sr"},
        {{base_ + "/", "a"}, base_ + "/a"},
        // The base itself may lie behind a link.
        {{str("wlinked"), "a/file.sr"}, str("wlinked") + "/a/file.sr"},
        // Relative bases join lexically.
        {{"", "a/b.json"}, "a/b.json"},
        {{"", "", "x"}, "x"},
        {{"mds", "/service.json"}, "mds/service.json"},
        {{"interface_config/redfish", "sub", "f.json"}, "interface_config/redfish/sub/f.json"},
    };
    // Empty parts are skipped and one leading slash of a child is dropped, so base and "/x.json"
    // give base + "/x.json". The text is not normalized otherwise: "./a/./file.sr" keeps its dots.
    // The path need not exist.
    for (const auto& c : cases) {
        EXPECT_EQ(FileOperate::pathJoin(c.args), c.expected) << testing::PrintToString(c.args);
    }
}

TEST_F(PathJoinTest, HostileJoinsAreRefused) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{base_, "/"}, NOT_STANDARD},
        {{base_, "//etc/passwd"}, NOT_STANDARD},
        {{"", "/etc/passwd"}, NOT_STANDARD},
        {{"", "a", "/etc/passwd"}, NOT_STANDARD},
        {{base_, std::string("a\0/../../x", 10)}, NOT_STANDARD},
        {{base_, "../x"}, NOT_SAFE},
        {{base_, "a/../../x"}, NOT_SAFE},
        {{base_, "a", ".."}, NOT_SAFE},
        {{base_, ".."}, NOT_SAFE},
        {{base_, "."}, NOT_SAFE},
        {{base_, "./", "."}, NOT_SAFE},
        {{"", "."}, NOT_SAFE},
        {{base_, "link"}, NOT_SAFE},
        {{base_, "link/passwd"}, NOT_SAFE},
        {{base_, "a", "deeplink", "passwd"}, NOT_SAFE},
        {{base_, "a/filelink"}, NOT_SAFE},
        {{base_, "loop"}, NOT_SAFE},
        {{base_, "loop/x"}, NOT_SAFE},
        {{"", "../x"}, NOT_SAFE},
        {{"mds", "a/../../x"}, NOT_SAFE},
        {{base_, std::string(100000, 'n') + "/../x"}, NOT_SAFE},
    };
    // In "//etc/passwd" one slash is dropped and the rest is still absolute, which makes the part
    // malformed. The result must not be the base itself either, so "." is refused although "./a"
    // is accepted. Links are refused wherever they stand below the base, at the end or in the
    // middle.
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { FileOperate::pathJoin(c.args); }), c.message) << testing::PrintToString(c.args);
    }
}

TEST_F(PathJoinTest, ValidatePathComparesWholeComponents) {
    const struct {
        std::string input, header;
        bool ok;
    } cases[] = {
        {str("w/a/file.sr"), base_, true},
        {base_, base_, true},
        {str("w/missing/deeper"), base_, true},
        {str("wx/a"), base_, false},
        {str("w/../wx"), base_, false},
        {str("w/link"), base_, false},
        {str("w/a/deeplink/passwd"), base_, false},
        {"/etc/passwd", base_, false},
        {"a/b", base_, false},
        {"a/b", "", true},
        {"/a/b", "", false},
        {"mds/x", "mds", true},
        {"mdsx/x", "mds", false},
        {str("w/a/file.sr/below"), base_, true},
        {std::string(100000, 'q'), "", true},
    };
    // With an empty base any plain relative path passes and an absolute one does not. Names that
    // do not exist pass, even "below" under a regular file, while "wx/a" and "mdsx/x" fail because
    // a shared beginning of text is no shared folder.
    for (const auto& c : cases) {
        EXPECT_EQ(FileOperate::validatePath(c.input, c.header), c.ok)
            << c.input.substr(0, 200) << " under " << c.header;
    }
    // A name no file system accepts gives an answer, not a crash.
    EXPECT_NO_THROW(FileOperate::validatePath(base_ + "/" + std::string(100000, 'q'), base_));
}

// Bases as callers pass them: with a trailing slash, through a link, or naming themselves.
TEST_F(PathJoinTest, ValidatePathTableOfBases) {
    // One dangling link lies below the base and one serves as a base: the first is refused like
    // any other link, the second is allowed.
    fs::create_directory_symlink(at("nowhere"), at("w/dangling"));
    fs::create_directory_symlink(at("nowhere"), at("dangling-base"));
    // The target "a" is itself inside the other base, so the same file can be checked against a
    // second linked base.
    fs::create_directory_symlink(at("w/a"), at("alinked"));
    const std::string slashBase = base_ + "/";
    const std::string linkedBase = str("wlinked");
    const struct {
        std::string input, header;
        bool ok;
    } cases[] = {
        // A base given with a trailing slash behaves as without it.
        {base_ + "/a/file.sr", slashBase, true},
        {base_ + "/link/passwd", slashBase, false},
        {base_ + "/a/../../x", slashBase, false},
        {base_ + "/missing/tail.json", slashBase, true},
        // A base behind a link is allowed; links below it are not.
        {linkedBase + "/a/file.sr", linkedBase, true},
        {linkedBase + "/a/new/tail.json", linkedBase, true},
        {linkedBase + "/link", linkedBase, false},
        {linkedBase + "/a/deeplink/passwd", linkedBase, false},
        {linkedBase + "/a/filelink", linkedBase, false},
        {linkedBase + "/../outside/passwd", linkedBase, false},
        {linkedBase + "/a/file.sr", base_, false},
        {str("alinked/file.sr"), str("alinked"), true},
        // A base that is a link to nothing yet: new names below it pass, as for any missing base.
        {str("dangling-base/x"), str("dangling-base"), true},
        {str("nowhere/x"), str("nowhere"), true},
        // A dangling link below the base is still a link.
        {base_ + "/dangling", base_, false},
        {base_ + "/dangling/x", base_, false},
        // The base itself, also behind links or looping.
        {linkedBase, linkedBase, true},
        {base_ + "/./", base_, true},
        {base_ + "/loop", base_ + "/loop", false},
        // Components named like links but below a missing folder do not exist.
        {base_ + "/missing/link", base_, true},
        // A base with ".." inside (compared as given).
        {str("w/../w/a/file.sr"), str("w/../w"), true},
        {str("w/../w/link"), str("w/../w"), false},
        // Too long for the kernel.
        {base_ + "/" + std::string(5000, 'q'), base_, false},
        {base_ + "/" + std::string(300, 'q'), base_, false},
    };
    // The base is compared as it was given: "wlinked/a/file.sr" is accepted under "wlinked" but
    // not under "w", although both name the same file. The looping link is refused even when it is
    // its own base, and so is a single name of 300 characters.
    for (const auto& c : cases) {
        EXPECT_EQ(FileOperate::validatePath(c.input, c.header), c.ok)
            << c.input.substr(0, 200) << " under " << c.header.substr(0, 200);
    }
}

// Nothing proven in one call is trusted in the next: a link appearing between two checks is refused.
TEST_F(PathJoinTest, LinkMadeAfterAFirstCheckIsRefused) {
    fs::create_directories(at("w/later/deeper"));
    // This first answer must not be reused. It is true now, and the same question has to give
    // false once the folder has become a link.
    EXPECT_TRUE(FileOperate::validatePath(base_ + "/later/deeper/f.json", base_));
    // "fresh" does not exist yet and passes as a new name, which is what lets it turn into a link
    // later.
    EXPECT_TRUE(FileOperate::validatePath(base_ + "/fresh/f.json", base_));

    // A folder replaced by a link to the outside.
    fs::remove_all(at("w/later"));
    fs::create_directory_symlink(at("outside"), at("w/later"));
    EXPECT_FALSE(FileOperate::validatePath(base_ + "/later/deeper/f.json", base_));
    // Joining makes the same fresh check as validating, so it refuses the changed folder too.
    EXPECT_EQ(errorOf([&] { FileOperate::pathJoin({base_, "later", "passwd"}); }), NOT_SAFE);

    // A new name that became a link.
    fs::create_directory_symlink(at("outside"), at("w/fresh"));
    EXPECT_FALSE(FileOperate::validatePath(base_ + "/fresh/f.json", base_));

    // A deeper folder replaced by a link, below folders that stayed.
    fs::create_directories(at("w/a/b/c"));
    EXPECT_TRUE(FileOperate::validatePath(base_ + "/a/b/c/f.json", base_));
    fs::remove_all(at("w/a/b/c"));
    fs::create_directory_symlink(at("outside"), at("w/a/b/c"));
    // "a" and "b" are unchanged since the accepted check; only the last folder differs, so each
    // component has to be looked at again.
    EXPECT_FALSE(FileOperate::validatePath(base_ + "/a/b/c/f.json", base_));
}

}  // namespace

namespace {

// Sets the access and the modification time, on a link itself if the path names one. The ASSERT
// leaves only this helper, not the test that called it, but the failure is still recorded.
void setModified(const fs::path& path, std::time_t seconds, long nanos) {
    const struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

// The listings take kind, size and time from this one lstat where they asked the standard library three
// times: it must say what those said, links and special files included.
TEST_F(FileOperateTest, LinkStatSaysWhatTheStandardLibrarySays) {
    FileOperate::writeFile(at("model.json"), R"({"a":1})");
    // The fraction of a second makes the comparison below fail if the time were cut to whole
    // seconds.
    setModified(at("model.json"), 1'700'000'000, 123'456'789);
    FileOperate::writeFile(at("empty.sr"), "");
    fs::create_directory(at("folder.dds"));
    fs::create_symlink(at("model.json"), at("link.json"));
    fs::create_symlink(at("gone"), at("dangling.json"));
    ASSERT_EQ(::mkfifo(at("pipe.json").c_str(), 0600), 0);
    FileOperate::writeFile(at("late.json"), "{}");
    // 9300000000 seconds are 9.3e18 nanoseconds, more than the roughly 9.22e18 that a signed
    // 64-bit count can hold.
    setModified(at("late.json"), 9'300'000'000, 0);  // beyond what a file time holds

    for (const std::string rel : {"model.json", "empty.sr", "folder.dds", "link.json", "dangling.json", "pipe.json",
                                  "missing.json", "model.json/below", "late.json"}) {
        std::error_code ours;
        const base::util::files::LinkStat stat = FileOperate::linkStat(at(rel), ours);
        std::error_code theirs;
        const fs::file_status status = fs::symlink_status(at(rel), theirs);
        // The error codes have to agree as well, also for a missing name and for a name below a
        // regular file.
        EXPECT_EQ(ours, theirs) << rel;
        EXPECT_EQ(stat.type, status.type()) << rel;
        EXPECT_EQ(stat.isRegular(), fs::is_regular_file(status)) << rel;
        // True only if something exists there that is not a regular file. For a missing name this
        // and isRegular() are both false, so neither one can be used as the opposite of the other.
        EXPECT_EQ(stat.holdsNoRegularFile(), fs::exists(status) && !fs::is_regular_file(status)) << rel;
        // Size and time are compared for regular files only; the standard calls below would follow
        // a link, while linkStat describes the link itself.
        if (!stat.isRegular()) {
            continue;
        }
        EXPECT_EQ(stat.size, fs::file_size(at(rel))) << rel;
        std::error_code timeEc;
        const fs::file_time_type modified = fs::last_write_time(at(rel), timeEc);
        // A time out of range does not fail linkStat itself. It only sets this flag, and the error
        // comes when the time is asked for.
        EXPECT_EQ(stat.timeTooLarge, static_cast<bool>(timeEc)) << rel;
        if (timeEc) {
            EXPECT_THROW(stat.modifiedOrThrow(at(rel)), fs::filesystem_error) << rel;
        } else {
            EXPECT_EQ(stat.modifiedOrThrow(at(rel)), modified) << rel;
        }
    }
    std::error_code ec;
    // The text {"a":1} has 7 bytes.
    EXPECT_EQ(FileOperate::linkStat(at("model.json"), ec).size, 7U);
    EXPECT_EQ(FileOperate::linkStat(at("pipe.json"), ec).type, fs::file_type::fifo);
    EXPECT_EQ(FileOperate::linkStat(at("missing.json"), ec).type, fs::file_type::not_found);
}
