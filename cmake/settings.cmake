# Build settings compiled into the program. Override with -DNAME=value at
# configure time; docs/build-settings.md lists them with their defaults.
set(QV_IDP_TENANT_SOURCE "https://*.auth0.com" CACHE STRING
  "Content-security-policy source covering the identity provider's hosted tenants")
set(QV_ANALYTICS_ENDPOINT "https://eu.i.posthog.com" CACHE STRING
  "Product-analytics endpoint the interface reports to (HTTPS)")
set(QV_ANALYTICS_ASSET_HOST "https://eu-assets.i.posthog.com" CACHE STRING
  "Analytics service's asset host (HTTPS)")
set(QV_ANALYTICS_APP_HOST "https://eu.posthog.com" CACHE STRING
  "Analytics service's application host (HTTPS)")
set(QV_UPDATE_SERVER "https://updates.quillvane.app" CACHE STRING
  "Update-check server (HTTPS); the path /check/Quillvane/quillvane-app/{{target}}/{{arch}}/{{current_version}} is appended")
# The default public key is the committed config/updater_pubkey.txt.
file(READ ${CMAKE_SOURCE_DIR}/config/updater_pubkey.txt QV_UPDATER_PUBKEY_DEFAULT)
string(STRIP "${QV_UPDATER_PUBKEY_DEFAULT}" QV_UPDATER_PUBKEY_DEFAULT)
set(QV_UPDATER_PUBKEY "${QV_UPDATER_PUBKEY_DEFAULT}" CACHE STRING
  "Base64 text of the minisign public key file (comment line and key line) that every downloaded release must verify against")
if(QV_UPDATER_PUBKEY STREQUAL "")
  # An empty key could verify nothing: an old cache entry falls back to the default.
  set(QV_UPDATER_PUBKEY "${QV_UPDATER_PUBKEY_DEFAULT}")
endif()

if(NOT QV_UPDATE_SERVER MATCHES "^https://")
  message(WARNING "QV_UPDATE_SERVER is not an HTTPS address; the updater will refuse it")
endif()

# The values become C++ string literals.
foreach(name QV_IDP_TENANT_SOURCE QV_ANALYTICS_ENDPOINT QV_ANALYTICS_ASSET_HOST QV_ANALYTICS_APP_HOST
             QV_UPDATE_SERVER QV_UPDATER_PUBKEY)
  string(REPLACE "\\" "\\\\" ${name}_CXX "${${name}}")
  string(REPLACE "\"" "\\\"" ${name}_CXX "${${name}_CXX}")
endforeach()
# Only the configuration (qv_config) sees them.
set(QV_SETTINGS_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated/settings)
configure_file(${CMAKE_SOURCE_DIR}/cmake/settings.hpp.in ${QV_SETTINGS_INCLUDE_DIR}/quillvane_settings.hpp @ONLY)
