// The test programs' entry: GoogleTest's own, except that a test that did not run fails.
// No test here skips on purpose. GoogleTest skips every test of a suite whose set-up failed
// (no GL context, say), and CTest counts a test whose output shows GoogleTest's skip mark as
// passed, so a broken machine would look green. Here a skipped test is reported as not run,
// under its own mark, and the program fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {
// GoogleTest's printer, with skipped tests shown as not run.
class NotRunIsFailure : public testing::TestEventListener {
 public:
  explicit NotRunIsFailure(testing::TestEventListener* printer) : printer_(printer) {}

  void OnTestProgramStart(const testing::UnitTest& u) override { printer_->OnTestProgramStart(u); }
  void OnTestIterationStart(const testing::UnitTest& u, int i) override { printer_->OnTestIterationStart(u, i); }
  void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpStart(u); }
  void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override { printer_->OnEnvironmentsSetUpEnd(u); }
  void OnTestSuiteStart(const testing::TestSuite& s) override { printer_->OnTestSuiteStart(s); }
  void OnTestStart(const testing::TestInfo& t) override { printer_->OnTestStart(t); }
  void OnTestPartResult(const testing::TestPartResult& r) override { printer_->OnTestPartResult(r); }
  void OnTestEnd(const testing::TestInfo& t) override {
    if (!t.result()->Skipped()) return printer_->OnTestEnd(t);
    std::printf("[ NOT RUN  ] %s.%s\n", t.test_suite_name(), t.name());
    std::fflush(stdout);
  }
  void OnTestSuiteEnd(const testing::TestSuite& s) override { printer_->OnTestSuiteEnd(s); }
  void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownStart(u); }
  void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override { printer_->OnEnvironmentsTearDownEnd(u); }
  void OnTestIterationEnd(const testing::UnitTest& u, int i) override {
    if (u.skipped_test_count() == 0) return printer_->OnTestIterationEnd(u, i);
    std::printf(
        "\n[  FAILED  ] %d of %d test(s) did NOT RUN. Nothing here skips on purpose: a suite's set-up\n"
        "             failed (its message is above) and GoogleTest skipped the suite's tests.\n",
        u.skipped_test_count(), u.test_to_run_count());
    std::fflush(stdout);
  }
  void OnTestProgramEnd(const testing::UnitTest& u) override { printer_->OnTestProgramEnd(u); }

 private:
  std::unique_ptr<testing::TestEventListener> printer_;
};
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  listeners.Append(new NotRunIsFailure(listeners.Release(listeners.default_result_printer())));
  const int status = RUN_ALL_TESTS();
  return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 1 : status;
}
