// A test fixture with a fresh working folder of its own (named after the
// test, so tests running side by side never share one) and a channel set on
// it; both are gone after the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/channels.hpp"

namespace quorvane::testing {

class ChannelFolderTest : public ::testing::Test {
 protected:
  explicit ChannelFolderTest(std::string stem) : stem_(std::move(stem)) {}
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              (stem_ + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    channels_ = std::make_unique<Channels>(folder_);
  }
  void TearDown() override {
    channels_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::string stem_;
  std::filesystem::path folder_;
  std::unique_ptr<Channels> channels_;
};

}  // namespace quorvane::testing
