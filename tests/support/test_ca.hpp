// A certificate authority and a server certificate it signs for localhost
// and 127.0.0.1, written as PEM files: made afresh for a test, or kept in a
// folder across starts for the development identity provider.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace qvtest {

struct TestCertificates {
  std::filesystem::path ca_cert;      // the authority a client trusts
  std::filesystem::path server_cert;  // leaf certificate, then nothing else
  std::filesystem::path server_key;
};

// Writes ca.pem, server.pem and server-key.pem into `dir` (made when
// missing), a new authority every time. Throws std::runtime_error when
// OpenSSL fails.
TestCertificates make_test_certificates(const std::filesystem::path& dir);

// Told, in one sentence, what was made anew or set aside and why.
using CertificateNote = std::function<void(const std::string&)>;

// The development provider's lasting authority in `dir` (made 0700 when
// missing): ca.pem with its key ca-key.pem, and server.pem / server-key.pem
// signed by it. What is there is used as it is, so a browser that trusts
// ca.pem keeps trusting the provider. A file that cannot be read is kept
// aside as "<name>.damaged-<time>" and made anew; a server certificate that
// expires within 30 days, does not name localhost and 127.0.0.1 or is not
// the authority's is made anew under the same authority. Every file is
// written 0600 and atomically. Throws std::runtime_error when a file cannot
// be written or OpenSSL fails.
TestCertificates keep_certificates(const std::filesystem::path& dir, const CertificateNote& note);

}  // namespace qvtest
