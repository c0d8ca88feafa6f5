/*
 * Runs startup_dialogue on scripted answers read from a string stream and checks the RunState, the
 * console text and the channels it leaves behind. The first test points the dialogue at an
 * existing parameters file. The other two answer "n" to the fifth question, so the dialogue goes
 * on to write a new parameters file under the default name checked below. Each test works in its
 * own temporary folder and removes it at the end.
 */
#include "run/startup.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/stop.hpp"

namespace quorvane {
namespace {

TEST(StartupDialogue, ScanModes) {
  struct Case {
    const char* answers;
    int scan_mode;
  };
  // Each string holds five answers and then the file name. A yes to the third answer gives scan
  // mode 1 and a yes to the fourth gives 2, which wins when both are yes. A capital Y counts as a
  // yes.
  const Case cases[] = {
      {"y\nn\nn\nn\ny\nparams.txt\n", 0},
      {"y\nn\ny\nn\ny\nparams.txt\n", 1},
      {"y\nn\nn\nY\ny\nparams.txt\n", 2},
      {"y\nn\ny\ny\ny\nparams.txt\n", 2},  // "y" to both questions
      {"\n\n\n\n\nparams.txt\n", 0},       // empty answers take the defaults
  };
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvane_startup_test";
  std::filesystem::create_directories(folder);
  // The file's single line is read back below, which shows the dialogue leaves the parameters
  // channel open at its start.
  std::ofstream(folder / "params.txt") << "climate.txt\n";
  for (const Case& c : cases) {
    std::istringstream in(c.answers);
    std::ostringstream out;
    Console console(in, out);
    // A fresh Channels and RunState for each case keep one case's open channel or scan mode out of
    // the next.
    Channels channels(folder);
    RunState state;
    EXPECT_EQ(startup_dialogue(state, console, channels), Startup::proceed) << c.answers;
    EXPECT_EQ(state.scan_mode, c.scan_mode) << c.answers;
    EXPECT_EQ(state.params_file, "params.txt");
    EXPECT_EQ(channels.read_line(params_channel), std::optional<std::string>("climate.txt"));
  }
  std::filesystem::remove_all(folder);
}

TEST(StartupDialogue, RollYourOwnHandsOverToTheParametersDialogue) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvane_startup_own";
  std::filesystem::create_directories(folder);
  std::istringstream in("y\nn\nn\nn\nn\n");
  std::ostringstream out;
  Console console(in, out);
  Channels channels(folder);
  RunState state;
  // The input ends inside the parameters dialogue, which gives up on its file.
  EXPECT_THROW(startup_dialogue(state, console, channels), Stop);
  EXPECT_NE(out.str().find("==> \nOkay, roll your own. Good luck!\n"), std::string::npos);
  EXPECT_EQ(state.params_file, "NRQ_d2o3v8e_Params_File.txt");
  std::filesystem::remove_all(folder);
}

TEST(StartupDialogue, ANewParametersFileThatCannotBeCreatedEndsTheRunNamingIt) {
  // A folder of that name stands where the file would go.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvane_startup_blocked";
  std::filesystem::remove_all(folder);
  // Opening a file where a folder stands fails with EISDIR, and the Stop text below must carry
  // that error's message.
  std::filesystem::create_directories(folder / "NRQ_d2o3v8e_Params_File.txt");
  std::istringstream in("y\nn\nn\nn\nn\n");
  std::ostringstream out;
  Console console(in, out);
  Channels channels(folder);
  RunState state;
  try {
    startup_dialogue(state, console, channels);
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.kind, Stop::Kind::write_failed);
    EXPECT_EQ(stop.console, "\nERROR CREATING RESULT FILE: NRQ_d2o3v8e_Params_File.txt (" + std::string(std::strerror(EISDIR)) + ")\n");
    EXPECT_EQ(stop.pause, "*** Fatal Exit NRQ_v2o3r8a6_VEVozi ***");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorvane
