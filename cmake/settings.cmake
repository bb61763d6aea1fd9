# Build settings compiled into the program. Override with -DNAME=value.
set(QV_IDP_TENANT_SOURCE "https://*.auth0.com" CACHE STRING
  "Content-security-policy source covering the identity provider's hosted tenants")
set(QV_ANALYTICS_ENDPOINT "https://eu.i.posthog.com" CACHE STRING
  "Product-analytics endpoint the interface reports to (HTTPS)")
set(QV_ANALYTICS_ASSET_HOST "https://eu-assets.i.posthog.com" CACHE STRING
  "Analytics service's asset host (HTTPS)")
set(QV_ANALYTICS_APP_HOST "https://eu.posthog.com" CACHE STRING
  "Analytics service's application host (HTTPS)")
set(QV_UPDATE_SERVER "https://updates.quillvane.app" CACHE STRING
  "Update-check server; the path /check/Quillvane/quillvane-app/{{target}}/{{arch}}/{{current_version}} is appended")
set(QV_UPDATER_PUBKEY "" CACHE STRING
  "Base64 text of the minisign public key file that every downloaded release must verify against (empty: config/updater_pubkey.txt)")
if(QV_UPDATER_PUBKEY STREQUAL "" AND EXISTS ${CMAKE_SOURCE_DIR}/config/updater_pubkey.txt)
  file(READ ${CMAKE_SOURCE_DIR}/config/updater_pubkey.txt QV_UPDATER_PUBKEY)
  string(STRIP "${QV_UPDATER_PUBKEY}" QV_UPDATER_PUBKEY)
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/settings.hpp.in ${CMAKE_BINARY_DIR}/generated/quillvane_settings.hpp @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
set(QV_SETTING_DEFINES "")
