// One running program for a whole test suite: starting the window is the slow
// part. Derive as `class MySuite : public qvtest::WindowSuite<MySuite>`; each
// suite gets a driver of its own.
#pragma once
#include <gtest/gtest.h>

#include "support/webdriver.hpp"

namespace qvtest {

template <class Suite>
class WindowSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    driver_ = new WebDriver(app_binary());
    ASSERT_TRUE(driver_->wait_for_page());
  }
  static void TearDownTestSuite() {
    delete driver_;
    driver_ = nullptr;
  }
  WebDriver& d() { return *driver_; }

  static inline WebDriver* driver_ = nullptr;
};

}  // namespace qvtest
