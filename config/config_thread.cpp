/*
 * Runs a configuration builder on a thread with an 8 MiB stack and waits for it. Any exception
 * becomes error text inside the thread, and a failure to create the thread becomes its own
 * message.
 */
#include <pthread.h>

#include <cstring>
#include <exception>

#include "config/app_context.hpp"

namespace quillvane::config {

namespace {

constexpr std::size_t kStackSize = 8388608;  // 8 MiB

struct Job {
  const std::function<host::AppContext()>* build;
  ConfigOutcome outcome;
};

// Catches everything, so no exception leaves the thread's start routine; the outcome is read only
// after the join.
void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    job->outcome.context = (*job->build)();
  } catch (const std::exception& e) {
    job->outcome.error = std::string("the compiled configuration failed during its creation: ") + e.what();
  } catch (...) {
    job->outcome.error = "the compiled configuration failed during its creation";
  }
  return nullptr;
}

std::string system_error(int code) {
  char buf[256];
  // GNU strerror_r returns the text, which need not be in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

ConfigOutcome build_on_config_thread(const std::function<host::AppContext()>& build) {
  Job job{&build, {}};
  pthread_attr_t attr;
  // Each step runs only while rc is 0, so the code of the first failing call is the one reported;
  // the attribute object is destroyed whether or not the thread started.
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, kStackSize);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc == 0) rc = pthread_join(thread, nullptr);
  }
  if (rc != 0) {
    ConfigOutcome failed;
    failed.error = "unable to create thread with 8MiB stack: " + system_error(rc);
    return failed;
  }
  return std::move(job.outcome);
}

ConfigOutcome build_app_context_on_config_thread() { return build_on_config_thread(build_app_context); }

}  // namespace quillvane::config
