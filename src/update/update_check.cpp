#include "src/update/update_check.hpp"

#include <iostream>
#include <thread>

#include "host/app.hpp"
#include "src/update/updater.hpp"

namespace quillvane::update {

namespace {

// A native dialog blocks until the user answers; it waits on a thread of its
// own so that no pool worker is held meanwhile. (Not a coroutine itself, and
// its callers pass named locals: temporaries of class type inside a co_await
// expression are destroyed twice by the compiler in use here.)
host::Async<bool> on_own_thread(std::function<bool()> fn) {
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, bool)>(
      [](auto handler, std::function<bool()> work) {
        std::thread([handler = std::move(handler), work = std::move(work)]() mutable {
          std::exception_ptr error;
          bool value = false;
          try {
            value = work();
          } catch (...) {
            error = std::current_exception();
          }
          auto ex = asio::get_associated_executor(handler);
          asio::post(ex, [handler = std::move(handler), error, value]() mutable { std::move(handler)(error, value); });
        }).detach();
      },
      asio::use_awaitable, std::move(fn));
}

std::function<bool()> message(host::Dialogs& d, std::string title, std::string text, host::MessageKind kind) {
  return [&d, title = std::move(title), text = std::move(text), kind] {
    d.message(title, text, kind);
    return true;
  };
}

}  // namespace

host::Async<void> run_update_check(UpdateCheckEnv env) {
  host::Dialogs& dialogs = *env.dialogs;
  const host::AppConfig& config = *env.config;
  try {
    auto built = Updater::build(config.updater, config.version, env.options);
    if (!std::holds_alternative<Updater>(built)) {
      auto shown = message(dialogs, "Updates Not Available", "Update checking is not available in this build.",
                           host::MessageKind::Warning);
      co_await on_own_thread(std::move(shown));
      co_return;
    }
    const Updater& updater = std::get<Updater>(built);

    CheckOutcome outcome = co_await updater.check();
    if (outcome.kind == CheckOutcome::Kind::Failed) {
      auto shown = message(dialogs, "Update Check Failed", "Failed to check for updates: " + outcome.error,
                           host::MessageKind::Error);
      co_await on_own_thread(std::move(shown));
      co_return;
    }
    if (outcome.kind == CheckOutcome::Kind::UpToDate) {
      auto shown = message(dialogs, "No Updates Available",
                           "Quillvane\nApp Version " + config.version + "\n\nYou're up to date!", host::MessageKind::Info);
      co_await on_own_thread(std::move(shown));
      co_return;
    }

    std::string text =
        "A new app version " + outcome.release.version + " is available. Would you like to update now?";
    std::function<bool()> question = [&dialogs, text] {
      return dialogs.ask("Update Available", text, "OK", "Cancel", host::MessageKind::Info);
    };
    bool agreed = co_await on_own_thread(std::move(question));
    if (!agreed) co_return;

    std::ostream& out = env.out ? *env.out : std::cout;
    // A failed download, verification or installation shows no dialog and
    // installs nothing; the updater logs why. The line below is written only
    // once every byte of the release is on disk.
    std::function<void()> downloaded = [&out] {
      out << "Update download finished\n";
      out.flush();
    };
    (void)co_await updater.download_and_install(outcome.release, std::move(downloaded));
  } catch (...) {
    // Nothing of the check may escape as an error: the command answers null.
  }
}

}  // namespace quillvane::update
