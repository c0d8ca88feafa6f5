// Output channels that cannot be written: every failure stops the run with
// the file's name and the system's reason, whether it shows at a write, at
// the flush of a close or rewind, or in the closing of every channel. A name
// linked to /dev/full stands for a full disk: it opens, and every write to
// it fails once the data leave the buffer.
#include "platform/channels.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/stop.hpp"
#include "tests/channel_folder.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

const std::string disk_full = " (" + std::string(std::strerror(ENOSPC)) + ")\n";

class ChannelFailures : public testing::ChannelFolderTest {
 protected:
  ChannelFailures() : ChannelFolderTest("quorvane_channel_failures_") {}
  void SetUp() override {
    ChannelFolderTest::SetUp();
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  }
  void link_to_full(const std::string& name) const { fs::create_symlink("/dev/full", folder_ / name); }
  std::string read(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs `steps` and returns the stop they raise (none: a failed test).
  Stop stop_of(const std::function<void(Channels&)>& steps) {
    try {
      steps(*channels_);
    } catch (const Stop& stop) {
      return stop;
    }
    ADD_FAILURE() << "no stop";
    return Stop::immediate();
  }
};

TEST_F(ChannelFailures, EveryWayAFailedWriteShowsStopsNamingTheFile) {
  const std::string long_text(100000, 'x');
  struct Case {
    const char* what;
    std::function<void(Channels&)> steps;
  };
  const Case cases[] = {
      {"a short table fails only when its channel is closed",
       [](Channels& c) {
         c.create(30, "full.txt");
         c.write(30, "one line\n");
         c.close(30);
       }},
      {"a long table fails while it is written",
       [&](Channels& c) {
         c.create(30, "full.txt");
         c.write(30, long_text);
         ADD_FAILURE() << "the write went by unnoticed";
       }},
      {"rewinding a written file to read it back",
       [](Channels& c) {
         c.create(30, "full.txt");
         c.write(30, "one line\n");
         c.rewind(30);
       }},
      {"opening the channel again closes the old file first",
       [](Channels& c) {
         c.create(30, "full.txt");
         c.write(30, "one line\n");
         c.create(30, "next.txt");
       }},
      {"closing every channel",
       [](Channels& c) {
         c.create(29, "fine.txt");
         c.write(29, "kept\n");
         c.create(30, "full.txt");
         c.write(30, "one line\n");
         c.close_all();
       }},
      {"closing every channel but the listing",
       [](Channels& c) {
         c.create(11, "listing.txt");
         c.create(30, "full.txt");
         c.write(30, "one line\n");
         c.close_all_except(11);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    link_to_full("full.txt");
    channels_ = std::make_unique<Channels>(folder_);
    const Stop stop = stop_of(c.steps);
    EXPECT_EQ(stop.kind, Stop::Kind::write_failed);
    EXPECT_EQ(stop.status, 5);
    EXPECT_EQ(stop.console, "\nERROR WRITING RESULT FILE: full.txt" + disk_full);
    EXPECT_EQ(stop.pause, "*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***");
    // The failed file is closed, so ending the run does not report it again.
    EXPECT_FALSE(channels_->is_open(30));
    EXPECT_NO_THROW(channels_->close_all());
    // Replacing opens what the name leads to: the link is still there.
    EXPECT_TRUE(fs::is_symlink(folder_ / "full.txt"));
  }
}

TEST_F(ChannelFailures, ClosingEveryChannelClosesTheOthersAndKeepsTheListing) {
  link_to_full("full.txt");
  channels_->create(11, "listing.txt");
  channels_->write(11, "listing line\n");
  channels_->create(18, "full.txt");
  channels_->write(18, "lost\n");
  channels_->create(40, "table.txt");
  channels_->write(40, "table line\n");
  const Stop stop = stop_of([](Channels& c) { c.close_all_except(11); });
  EXPECT_EQ(stop.console, "\nERROR WRITING RESULT FILE: full.txt" + disk_full);
  // The file after the failed one was closed all the same, complete.
  EXPECT_FALSE(channels_->is_open(40));
  EXPECT_EQ(read("table.txt"), "table line\n");
  ASSERT_TRUE(channels_->is_open(11));
  channels_->close(11);
  EXPECT_EQ(read("listing.txt"), "listing line\n");
}

TEST_F(ChannelFailures, TheDefaultFileOfAChannelIsCheckedToo) {
  // Written without a name, as the monthly summaries and the scan listing are.
  link_to_full(Channels::default_name(31));
  channels_->write(31, "scan line\n");
  Stop stop = stop_of([](Channels& c) { c.close_all(); });
  EXPECT_EQ(stop.console, "\nERROR WRITING RESULT FILE: FOR031.DAT" + disk_full);

  // A default file that cannot be created at all.
  fs::create_directory(folder_ / Channels::default_name(19));
  stop = stop_of([](Channels& c) { c.write(19, "summary line\n"); });
  EXPECT_EQ(stop.kind, Stop::Kind::write_failed);
  EXPECT_EQ(stop.console, "\nERROR CREATING RESULT FILE: FOR019.DAT (" + std::string(std::strerror(EISDIR)) + ")\n");
  EXPECT_FALSE(channels_->is_open(19));
}

TEST_F(ChannelFailures, DeletingDropsWhatWasWrittenButMustSucceed) {
  // The contents of a file closed with deletion are not wanted: their
  // failed write loses nothing.
  link_to_full("full.txt");
  channels_->create(30, "full.txt");
  channels_->write(30, "dropped\n");
  EXPECT_NO_THROW(channels_->close_delete(30));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "full.txt")));

  // A file that is still there after its deletion would be taken for a
  // finished one: something the system cannot remove stands in its place.
  channels_->create(30, "half.txt");
  channels_->write(30, "first lines\n");
  fs::remove(folder_ / "half.txt");
  fs::create_directories(folder_ / "half.txt" / "inside");
  const Stop stop = stop_of([](Channels& c) { c.close_delete(30); });
  EXPECT_EQ(stop.kind, Stop::Kind::write_failed);
  EXPECT_EQ(stop.console.rfind("\nERROR DELETING RESULT FILE: half.txt (", 0), 0u) << stop.console;
  EXPECT_FALSE(channels_->is_open(30));
}

}  // namespace
}  // namespace quorvane
