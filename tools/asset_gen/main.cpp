// asset_gen: turns a folder of built interface files into a C++ source file
// holding the asset table as constant data (brotli blobs, a sorted index and
// the script hashes the content security policy needs).
//
//   asset_gen table <input-dir> <output.cpp> [--function ns::name] [--quality Q]
//                   [--large-quality Q] [--jobs N] [--cache-dir DIR]
//   asset_gen bytes <input-file> <output.cpp> --symbol ns::name [--expect-size N]
//
// "table" defines `const host::AssetTable& <function>()` (default
// host::embedded_assets). "bytes" defines `std::span<const unsigned char>
// <symbol>()` over the file's raw bytes (used for the window icon).
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string mode;
  fs::path input;
  fs::path output;
  std::string function = "host::embedded_assets";
  std::string symbol;
  int quality = 11;
  // Quality 11 packs a 5.5 MB script chunk in about 8 s against 0.8 s at
  // quality 9 for a stream only 10 % larger, so files above 1 MiB use this.
  int large_quality = 9;
  unsigned jobs = 0;
  fs::path cache_dir;
  long long expect_size = -1;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "asset_gen: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) fail("cannot read " + path.string());
  return out.str();
}

// Writes through a temporary file so an interrupted build never leaves a
// half-written source that a later build would compile. The temporary name is
// the writer's own: two packing workers can hold identical files (the same
// cache entry), and a shared name let one rename the other's file away.
void write_file(const fs::path& path, const std::string& text) {
  static std::atomic<unsigned> next_writer{0};
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(next_writer++);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot write " + tmp.string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) fail("cannot write " + tmp.string());
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) fail("cannot rename " + tmp.string() + ": " + ec.message());
}

std::string sha256(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string base64(std::string_view data) {
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string hex(std::string_view data) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : data) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string script_hash(std::string_view bytes) { return "'sha256-" + base64(sha256(bytes)) + "'"; }

std::string compress(const std::string& data, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  // The largest window lets big script chunks refer back further than the
  // default 4 MiB; decoders handle it without extra settings.
  int lgwin = BROTLI_MAX_WINDOW_BITS;
  if (!BrotliEncoderCompress(quality, lgwin, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    fail("brotli compression failed");
  out.resize(size);
  return out;
}

// Same bytes and quality give the same stream, so unchanged chunks (the
// bundler keeps their hashed names and bytes across builds) are not packed
// again: quality 11 is slow on the large entry chunk.
std::string compress_cached(const std::string& data, int quality, const fs::path& cache_dir) {
  if (cache_dir.empty()) return compress(data, quality);
  fs::path cached = cache_dir / (hex(sha256(data)) + "-q" + std::to_string(quality) + ".br");
  std::error_code ec;
  if (fs::exists(cached, ec)) return read_file(cached);
  std::string packed = compress(data, quality);
  write_file(cached, packed);
  return packed;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < needle.size() && same; ++j) same = lower(text[i + j]) == lower(needle[j]);
    if (same) return i;
  }
  return std::string_view::npos;
}

// The text content of every <script> element of an HTML page, in document
// order. Script content is raw text in HTML, so it ends at the first
// "</script" whatever it contains; comments around elements are skipped.
std::vector<std::string> script_texts(std::string_view html) {
  std::vector<std::string> texts;
  std::size_t pos = 0;
  while (pos < html.size()) {
    std::size_t comment = html.find("<!--", pos);
    std::size_t open = find_ci(html, "<script", pos);
    if (open == std::string_view::npos) break;
    if (comment != std::string_view::npos && comment < open) {
      std::size_t end = html.find("-->", comment + 4);
      if (end == std::string_view::npos) break;
      pos = end + 3;
      continue;
    }
    std::size_t after = open + 7;
    // "<scripts>" or "<script-x>" is another element.
    if (after < html.size() && html[after] != '>' && html[after] != '/' && html[after] != ' ' &&
        html[after] != '\t' && html[after] != '\n' && html[after] != '\r' && html[after] != '\f') {
      pos = after;
      continue;
    }
    // The start tag ends at the first '>' outside a quoted attribute value.
    std::size_t i = after;
    char quote = 0;
    for (; i < html.size(); ++i) {
      char c = html[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (i >= html.size()) fail("unterminated <script> start tag");
    std::size_t content = i + 1;
    std::size_t close = find_ci(html, "</script", content);
    if (close == std::string_view::npos) fail("<script> element without </script>");
    texts.emplace_back(html.substr(content, close - content));
    pos = close + 8;
  }
  return texts;
}

// A C++ string literal for arbitrary bytes, split into lines. Escapes are
// always three-digit octal so a following digit can never join them.
void append_literal(std::string& out, std::string_view bytes) {
  out += '"';
  std::size_t line = 0;
  for (unsigned char c : bytes) {
    if (line >= 160) {
      out += "\"\n\"";
      line = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
      line += 1;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
      line += 4;
    }
  }
  out += '"';
}

std::string cxx_literal(std::string_view text) {
  std::string out;
  append_literal(out, text);
  return out;
}

// "a::b::name" -> namespace "a::b", name "name".
std::pair<std::string, std::string> split_qualified(const std::string& q) {
  auto at = q.rfind("::");
  if (at == std::string::npos) return {"", q};
  return {q.substr(0, at), q.substr(at + 2)};
}

struct File {
  std::string key;
  fs::path path;
  std::string packed;
  std::string hash;  // script hash for .js files
};

std::string relative_key(const fs::path& root, const fs::path& file) {
  std::string key;
  for (const auto& part : fs::relative(file, root)) {
    key += '/';
    key += part.string();
  }
  return key;
}

int make_table(const Options& opt) {
  std::error_code ec;
  if (!fs::is_directory(opt.input, ec)) fail("not a folder: " + opt.input.string());
  if (!opt.cache_dir.empty()) fs::create_directories(opt.cache_dir, ec);

  std::vector<File> files;
  for (auto it = fs::recursive_directory_iterator(opt.input); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    files.push_back(File{relative_key(opt.input, it->path()), it->path(), {}, {}});
  }
  // Byte order, as the run-time binary search compares keys.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

  std::string page_key;
  std::vector<std::string> page_hashes;

  // Largest first so the slow entry chunk starts at once.
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::uintmax_t> sizes(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) sizes[i] = fs::file_size(files[i].path);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

  std::atomic<std::size_t> next{0};
  unsigned jobs = opt.jobs ? opt.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = std::min<unsigned>(jobs, static_cast<unsigned>(std::max<std::size_t>(1, files.size())));
  auto work = [&] {
    for (std::size_t n; (n = next.fetch_add(1)) < order.size();) {
      File& f = files[order[n]];
      std::string bytes = read_file(f.path);
      if (ends_with(f.key, ".js")) f.hash = script_hash(bytes);
      int quality = bytes.size() > (1u << 20) ? std::min(opt.quality, opt.large_quality) : opt.quality;
      f.packed = compress_cached(bytes, quality, opt.cache_dir);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();

  for (const File& f : files) {
    if (f.key == "/index.html") {
      page_key = f.key;
      for (const auto& text : script_texts(read_file(f.path))) {
        std::string h = script_hash(text);
        if (std::find(page_hashes.begin(), page_hashes.end(), h) == page_hashes.end()) page_hashes.push_back(h);
      }
    }
  }

  auto [ns, name] = split_qualified(opt.function);
  std::string out;
  out += "// Generated by tools/asset_gen from the built interface files. Do not edit.\n";
  out += "#include <string_view>\n\n#include \"host/asset_table.hpp\"\n\n";
  out += "namespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out += "// " + files[i].key + "\n";
    out += "constexpr unsigned char blob_" + std::to_string(i) + "[" + std::to_string(files[i].packed.size() + 1) +
           "] =\n";
    append_literal(out, files[i].packed);
    out += ";\n";
  }
  out += "\nconstexpr host::AssetEntry entries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    out += "    {std::string_view(" + cxx_literal(files[i].key) + ", " + std::to_string(files[i].key.size()) + "), blob_" +
           std::to_string(i) + ", " + std::to_string(files[i].packed.size()) + "},\n";
  if (files.empty()) out += "    {std::string_view(), nullptr, 0},\n";
  out += "};\n\n";

  std::size_t hash_count = 0;
  out += "constexpr std::string_view script_hashes[] = {\n";
  for (const File& f : files)
    if (!f.hash.empty()) {
      out += "    " + cxx_literal(f.hash) + ",\n";
      ++hash_count;
    }
  if (hash_count == 0) out += "    std::string_view(),\n";
  out += "};\n\n";
  out += "constexpr std::string_view page_hashes[] = {\n";
  for (const auto& h : page_hashes) out += "    " + cxx_literal(h) + ",\n";
  if (page_hashes.empty()) out += "    std::string_view(),\n";
  out += "};\n\n";
  out += "constexpr host::AssetTable table{\n";
  out += "    entries, " + std::to_string(files.size()) + ",\n";
  out += "    script_hashes, " + std::to_string(hash_count) + ",\n";
  out += "    std::string_view(" + cxx_literal(page_key) + "),\n";
  out += "    page_hashes, " + std::to_string(page_hashes.size()) + ",\n";
  out += "};\n\n}  // namespace\n\n";
  if (!ns.empty()) out += "namespace " + ns + " {\n";
  out += "const host::AssetTable& " + name + "() { return table; }\n";
  if (!ns.empty()) out += "}  // namespace " + ns + "\n";

  write_file(opt.output, out);
  return 0;
}

int make_bytes(const Options& opt) {
  if (opt.symbol.empty()) fail("bytes needs --symbol");
  std::string bytes = read_file(opt.input);
  if (opt.expect_size >= 0 && static_cast<long long>(bytes.size()) != opt.expect_size)
    fail(opt.input.string() + " holds " + std::to_string(bytes.size()) + " bytes, expected " +
         std::to_string(opt.expect_size));
  auto [ns, name] = split_qualified(opt.symbol);
  std::string out;
  out += "// Generated by tools/asset_gen. Do not edit.\n#include <span>\n\n";
  out += "namespace {\nconstexpr unsigned char data[" + std::to_string(bytes.size() + 1) + "] =\n";
  append_literal(out, bytes);
  out += ";\n}  // namespace\n\n";
  if (!ns.empty()) out += "namespace " + ns + " {\n";
  out += "std::span<const unsigned char> " + name + "() { return {data, " + std::to_string(bytes.size()) + "}; }\n";
  if (!ns.empty()) out += "}  // namespace " + ns + "\n";
  write_file(opt.output, out);
  return 0;
}

Options parse(int argc, char** argv) {
  Options opt;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--function") opt.function = value();
    else if (a == "--symbol") opt.symbol = value();
    else if (a == "--quality") opt.quality = std::stoi(value());
    else if (a == "--large-quality") opt.large_quality = std::stoi(value());
    else if (a == "--jobs") opt.jobs = static_cast<unsigned>(std::stoul(value()));
    else if (a == "--cache-dir") opt.cache_dir = value();
    else if (a == "--expect-size") opt.expect_size = std::stoll(value());
    else if (a.rfind("--", 0) == 0) fail("unknown option " + a);
    else positional.push_back(a);
  }
  if (positional.size() != 3 || (positional[0] != "table" && positional[0] != "bytes"))
    fail("usage: asset_gen table|bytes <input> <output.cpp> [options]");
  if (opt.quality < 0 || opt.quality > 11 || opt.large_quality < 0 || opt.large_quality > 11)
    fail("quality must be 0..11");
  opt.mode = positional[0];
  opt.input = positional[1];
  opt.output = positional[2];
  return opt;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options opt = parse(argc, argv);
    return opt.mode == "table" ? make_table(opt) : make_bytes(opt);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}
