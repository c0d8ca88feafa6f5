// A console whose output fails: the first failure stops the run, and what is
// still to be said goes to the error stream instead of failing again.
#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/stop.hpp"

namespace quorvane {
namespace {

TEST(ConsoleOutput, AFullOutputStopsOnceThenSpeaksOnTheErrorStream) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  std::istringstream in("\n");
  std::ofstream out("/dev/full");
  ASSERT_TRUE(out.is_open());
  std::ostringstream errors;
  Console console(in, out, &errors);
  try {
    console.write("banner\n");
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.kind, Stop::Kind::write_failed);
    EXPECT_EQ(stop.status, 5);
    EXPECT_EQ(stop.console, "\nERROR WRITING TO THE CONSOLE (" + std::string(std::strerror(ENOSPC)) + ")\n");
    // No pause: nobody could see it.
    EXPECT_FALSE(stop.pause);
  }
  EXPECT_TRUE(console.failed());
  EXPECT_NO_THROW(console.write("the stop's text\n"));
  EXPECT_NO_THROW(console.pause("pause text"));
  EXPECT_EQ(errors.str(), "the stop's text\npause text\n");
}

}  // namespace
}  // namespace quorvane
