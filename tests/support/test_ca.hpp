// A certificate authority made at test time, and a server certificate it
// signs for localhost and 127.0.0.1, written as PEM files.
#pragma once
#include <filesystem>

namespace qvtest {

struct TestCertificates {
  std::filesystem::path ca_cert;      // the authority a client trusts
  std::filesystem::path server_cert;  // leaf certificate, then nothing else
  std::filesystem::path server_key;
};

// Writes ca.pem, server.pem and server-key.pem into `dir` (made when
// missing). Throws std::runtime_error when OpenSSL fails.
TestCertificates make_test_certificates(const std::filesystem::path& dir);

}  // namespace qvtest
