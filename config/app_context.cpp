/*
 * Assembles the configuration compiled into the program: fixed names and the build settings become
 * one host::AppContext with a single main window, a content security policy, an updater endpoint,
 * package fields and the default icon. content_security_policy joins its directives into one
 * string, which build_app_context stores in the config. The version is checked before the other
 * fields are filled in, so a malformed one throws out of build_app_context and no context is
 * returned.
 */
#include "config/app_context.hpp"

#include <string_view>

#include "config/semver.hpp"
#include "config/window_icon.hpp"
#include "quillvane_settings.hpp"

namespace quillvane::config {

namespace {

constexpr std::string_view kProductName = "Quillvane";
constexpr std::string_view kIdentifier = "com.quillvane.app";
constexpr std::string_view kDescription = "A personal library of developer knowledge";
constexpr std::string_view kUpdatePath = "/check/Quillvane/quillvane-app/{{target}}/{{arch}}/{{current_version}}";
constexpr std::string_view kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

}  // namespace

std::string content_security_policy() {
  using namespace quillvane::settings;
  std::string policy;
  // Each call appends "name source source;", with one space before it unless it is the first
  // directive, so the first two calls give "default-src 'self'; connect-src 'self' ipc: ...;".
  auto directive = [&](std::string_view name, std::initializer_list<std::string_view> sources) {
    if (!policy.empty()) policy += ' ';
    policy += name;
    policy += ' ';
    policy += join(sources);
    policy += ';';
  };
  directive("default-src", {"'self'"});
  directive("connect-src", {"'self'", "ipc:", idp_tenant_source, analytics_endpoint, analytics_asset_host,
                            analytics_app_host, "http://localhost:*"});
  directive("script-src", {"'self'", "'unsafe-inline'", "'unsafe-eval'", analytics_asset_host});
  directive("style-src", {"'self'", "'unsafe-inline'"});
  // The drawing canvas scales inserted images through blob: images.
  directive("img-src", {"'self'", "data:", "blob:", "https:"});
  directive("font-src", {"'self'", "data:"});
  return policy;
}

host::AppContext build_app_context() {
  host::AppContext ctx;
  host::AppConfig& c = ctx.config;
  c.product_name = std::string(kProductName);
  c.version = std::string(settings::version);
  // The parsed result is discarded; the call is only there to throw.
  parse_semantic_version(c.version);  // throws on a malformed version
  c.identifier = std::string(kIdentifier);
  c.asset_scheme = std::string(kAssetScheme);
  c.credential_schema = std::string(kCredentialSchema);

  host::WindowConfig main;
  main.label = "main";
  // The home page: the interface's routes know "/", not the page's file name,
  // and a restored session would otherwise open on the not-found screen.
  main.url = "/";
  main.title = c.product_name;
  main.width = 1200;
  main.height = 800;
  main.min_width = 800;
  main.min_height = 600;
  main.center = true;
  main.transparent_title_bar = true;
  c.windows.push_back(std::move(main));

  c.csp = content_security_policy();
  c.capabilities = {"default"};
  c.deep_link_scheme = "quillvane";
  // One endpoint: the update server followed directly by the path, whose {{...}} placeholders are
  // kept as written.
  c.updater.endpoints = {std::string(settings::update_server) + std::string(kUpdatePath)};
  c.updater.pubkey = std::string(settings::updater_pubkey);
  c.shell_open_pattern = std::string(kShellOpenPattern);

  ctx.assets = &host::embedded_assets();

  ctx.package.name = c.product_name;
  ctx.package.version = c.version;
  ctx.package.authors = c.product_name;
  ctx.package.crate_name = c.product_name;
  ctx.package.description = std::string(kDescription);

  auto icon = window_icon_rgba();
  ctx.default_icon_rgba.assign(icon.begin(), icon.end());
  ctx.default_icon_size = 32;
  return ctx;
}

}  // namespace quillvane::config
