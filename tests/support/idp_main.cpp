// qv_dev_idp: the stand-in identity provider as a program, for signing in to a
// development build without a real tenant. It listens on 127.0.0.1 only.
//
//   qv_dev_idp [--port N] [--dir PATH] [--client-id ID] [--auto-approve]
//
// Start the application with QUILLVANE_EXTRA_CA_FILE set to the printed CA
// file so that its HTTPS client trusts this provider, and point the
// interface's domain at the printed "127.0.0.1:<port>".
//
// The folder (default: $XDG_STATE_HOME/com.quillvane.app/dev-idp) keeps the
// certificate authority, the server certificate and the refresh tokens issued,
// so a restart keeps the browser's trust and the program's session. What the
// provider makes anew, and a refresh token it refuses, is said on standard
// error.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/idp_server.hpp"

int main(int argc, char** argv) {
  qvtest::IdpOptions options;
  options.port = 8443;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "qv_dev_idp: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--port") options.port = std::atoi(value().c_str());
    else if (a == "--dir") dir = value();
    else if (a == "--client-id") options.client_id = value();
    else if (a == "--auto-approve") options.auto_approve = true;
    else {
      std::fprintf(stderr, "usage: qv_dev_idp [--port N] [--dir PATH] [--client-id ID] [--auto-approve]\n");
      return 2;
    }
  }
  if (dir.empty()) {
    // The user's, like the keyring that holds the refresh token it accepts
    // and the browser's trust in its authority (scripts/run-app says more).
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state && *state == '/') dir = std::string(state) + "/com.quillvane.app/dev-idp";
    else if (home && *home) dir = std::string(home) + "/.local/state/com.quillvane.app/dev-idp";
    else {
      std::fprintf(stderr, "qv_dev_idp: neither XDG_STATE_HOME nor HOME is set: give --dir\n");
      return 2;
    }
  }
  options.note = [](const std::string& text) {
    std::fprintf(stderr, "qv_dev_idp: %s\n", text.c_str());
    std::fflush(stderr);
  };

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start

  try {
    qvtest::IdpServer server(dir, options);
    std::printf("domain=%s\nclient_id=%s\nQUILLVANE_EXTRA_CA_FILE=%s\n", server.domain().c_str(),
                options.client_id.c_str(), server.ca_file().c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qv_dev_idp: %s\n", e.what());
    return 1;
  }
  return 0;
}
