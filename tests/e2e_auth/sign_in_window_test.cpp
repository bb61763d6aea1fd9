// Sign-in as the page drives it: the real program opens the authorization
// page in the session's default browser (headless Chromium), the stand-in
// identity provider redirects to the loopback listener, and the page goes on
// with the exchange, the profile, a refresh and logout.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/app_context.hpp"
#include "host/credential_store.hpp"
#include "host/fs_util.hpp"
#include "host/http_client.hpp"
#include "support/idp_server.hpp"
#include "support/temp_dir.hpp"
#include "support/webdriver.hpp"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

fs::path env_path(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? fs::path(v) : fs::path();
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Makes headless Chromium the default handler of http and https links for
// this private session. The browser is only ever pointed at 127.0.0.1; it
// accepts the stand-in provider's test certificate, the program does not
// need to (it trusts the test CA through QUILLVANE_EXTRA_CA_FILE).
void install_headless_browser(const fs::path& work) {
  fs::path script = work / "browser.sh";
  write_text(script,
             "#!/bin/sh\n"
             "setsid chromium --headless=new --no-sandbox --disable-gpu --no-first-run "
             "--ignore-certificate-errors --password-store=basic --user-data-dir='" + (work / "profile").string() + "' \"$1\" "
             ">'" + (work / "chromium.log").string() + "' 2>&1 &\n"
             "echo $! >'" + (work / "chromium.pid").string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  write_text(env_path("XDG_DATA_HOME") / "applications" / "qv-headless-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Headless browser\nExec=" + script.string() +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
  write_text(env_path("XDG_CONFIG_HOME") / "mimeapps.list",
             "[Default Applications]\nx-scheme-handler/http=qv-headless-browser.desktop\n"
             "x-scheme-handler/https=qv-headless-browser.desktop\n");
}

void stop_browser(const fs::path& work) {
  auto pid = host::fs::read_file(work / "chromium.pid");
  if (pid && std::atoi(pid->c_str()) > 0) ::kill(-std::atoi(pid->c_str()), SIGTERM);
}

TEST(SignInWindow, LoginExchangeUserInfoRefreshLogout) {
  if (env_path("XDG_DATA_HOME").empty() || env_path("QV_HEADLESS_ROOT").empty())
    GTEST_SKIP() << "run inside scripts/headless-env";
  qvtest::TempDir work;
  qvtest::IdpOptions options;
  options.auto_approve = true;  // the provider's sign-in form needs no typing here
  options.code_prefix = "a|b ";   // characters that must reach the exchange unchanged
  qvtest::IdpServer idp(work.path() / "idp", options);
  ::setenv(host::http::kExtraCaEnv, idp.ca_file().c_str(), 1);
  install_headless_browser(work.path());

  qvtest::WebDriver driver(qvtest::app_binary());
  ASSERT_TRUE(driver.wait_for_page());
  json config = {{"domain", idp.domain()}, {"clientId", options.client_id}};

  json login;
  try {
    login = driver.invoke("login", {{"config", config}});
  } catch (const std::exception& e) {
    login = {{"error", e.what()}};
  }
  stop_browser(work.path());
  if (!login.contains("ok"))
    std::fprintf(stderr, "browser started: %s\nbrowser log:\n%s\n", fs::exists(work / "chromium.pid") ? "yes" : "no",
                 host::fs::read_file(work / "chromium.log").value_or("").c_str());
  ASSERT_TRUE(login.contains("ok")) << login.dump();
  json code_and_redirect = login["ok"];
  ASSERT_TRUE(code_and_redirect.is_object()) << login.dump();
  EXPECT_TRUE(code_and_redirect.value("code", "").starts_with("a|b ")) << "code not carried whole";
  EXPECT_TRUE(code_and_redirect.value("redirectUri", "").starts_with("http://localhost:800")) << login.dump();

  json tokens = driver.invoke("exchange_code_for_tokens", {{"config", config}, {"codeAndRedirect", code_and_redirect}});
  ASSERT_TRUE(tokens.contains("ok")) << tokens.dump();
  EXPECT_EQ(idp.last_token_form()["code"], code_and_redirect["code"]);
  std::string access = tokens["ok"]["accessToken"];
  std::string refresh_token = tokens["ok"]["refreshToken"];

  json user = driver.invoke("get_user_info", {{"accessToken", access}, {"domain", idp.domain()}});
  ASSERT_TRUE(user.contains("ok")) << user.dump();
  EXPECT_EQ(user["ok"]["sub"], options.user_sub);
  EXPECT_EQ(user["ok"]["emailVerified"], true);

  // The refresh token is in the keyring and nowhere in the store file.
  auto keyring = host::make_secret_service_store(std::string(quillvane::config::kCredentialSchema));
  auto found = keyring->get("com.quillvane.app.auth", "refresh_token");
  ASSERT_EQ(found.status, host::SecretLookup::Status::Found) << found.error;
  EXPECT_EQ(found.value, refresh_token);
  fs::path store = env_path("XDG_DATA_HOME") / "com.quillvane.app" / "quillvane-auth.json";
  auto text = host::fs::read_file(store);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find(refresh_token), std::string::npos);
  EXPECT_EQ(text->find("refresh_token"), std::string::npos);

  json refreshed = driver.invoke("refresh_access_token", {{"config", config}});
  ASSERT_TRUE(refreshed.contains("ok")) << refreshed.dump();
  std::string rotated = refreshed["ok"]["refreshToken"];
  EXPECT_NE(rotated, refresh_token);
  EXPECT_EQ(keyring->get("com.quillvane.app.auth", "refresh_token").value, rotated);

  json out = driver.invoke("logout");
  ASSERT_TRUE(out.contains("ok")) << out.dump();
  EXPECT_TRUE(out["ok"].is_null());
  json after = driver.invoke("refresh_access_token", {{"config", config}});
  EXPECT_EQ(after.value("error", ""), "Refresh token not found") << after.dump();
  EXPECT_EQ(keyring->get("com.quillvane.app.auth", "refresh_token").status, host::SecretLookup::Status::Absent);
}

}  // namespace
