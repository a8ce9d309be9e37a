# Build-time defaults of the client's settings. Each one is overridable at run time by the
# environment variable TELVI_<NAME> (tests and scripts/run point the client at the devservice this way).
set(TELVI_SETTING_NAMES
  API_BASE_URL IM_ENDPOINT IM_PLATFORM_PREFIX MEDIA_SERVER_ENDPOINT IMAGE_CDN_HOST
  OSS_BUCKET_HOST OSS_BUCKET_NAME OSS_REGION OSS_PROVIDER_DOMAIN MAP_WEB_KEY MAP_WEB_HOST
  SHARE_BASE_URL SHOP_BASE_URL PAYLOAD_KEY YOUTH_PIN_PREFIX IM_SERVICE_ID LEGAL_HOST TERMS_FILE
  AMAP_MARKER_HOST MAP_TILE_HOST MAP_COPYRIGHT_HOST AVATAR_UPLOAD_TOKEN
  DEBUG_LOG)

set(TELVI_API_BASE_URL "https://api.telvi.example" CACHE STRING "Scheme and host of the HTTP API, no trailing slash")
set(TELVI_IM_ENDPOINT "wss://im.telvi.example/websocket" CACHE STRING "IM WebSocket URL")
set(TELVI_IM_PLATFORM_PREFIX "desktop" CACHE STRING "Prefix of the desktop client's IM session ids")
set(TELVI_MEDIA_SERVER_ENDPOINT "wss://rtc.telvi.example/livekit" CACHE STRING "Media (LiveKit) server")
set(TELVI_IMAGE_CDN_HOST "https://img.telvi.example" CACHE STRING "Image CDN host")
set(TELVI_OSS_BUCKET_HOST "https://telvi-media.oss.telvi.example" CACHE STRING "Object-storage bucket host")
set(TELVI_OSS_BUCKET_NAME "telvi-media" CACHE STRING "Object-storage bucket name")
set(TELVI_OSS_REGION "oss-cn-hangzhou" CACHE STRING "Object-storage region")
set(TELVI_OSS_PROVIDER_DOMAIN "aliyuncs.com" CACHE STRING "Object-storage provider domain")
set(TELVI_MAP_WEB_KEY "" CACHE STRING "Map web-service key")
set(TELVI_MAP_WEB_HOST "https://restapi.amap.com" CACHE STRING "Scheme and host (and port) of the map web service's nearby-place search")
set(TELVI_SHARE_BASE_URL "https://share.telvi.example" CACHE STRING "Share page base URL")
set(TELVI_SHOP_BASE_URL "https://shop.telvi.example" CACHE STRING "Shop page base URL")
# Development key shared with the devservice; release builds pass the service's key with -DTELVI_PAYLOAD_KEY=...
# The client refuses the development key for any API host that is not loopback.
set(TELVI_DEVELOPMENT_PAYLOAD_KEY "0f1e2d3c4b5a6978")
set(TELVI_PAYLOAD_KEY "${TELVI_DEVELOPMENT_PAYLOAD_KEY}" CACHE STRING "16 hexadecimal digits shared with the service")
# Stored PIN hashes depend on it: it never changes once released. A build folder still holding the earlier
# development value (under which no hash was ever stored) takes the released one.
if(TELVI_YOUTH_PIN_PREFIX STREQUAL "telvi-youth-")
  unset(TELVI_YOUTH_PIN_PREFIX CACHE)
endif()
set(TELVI_YOUTH_PIN_PREFIX "telka-minor-lock-r4:" CACHE STRING "Salt prefix of the youth-mode PIN hash")
set(TELVI_IM_SERVICE_ID "0" CACHE STRING "The IM identity the service's own notices come from")
set(TELVI_LEGAL_HOST "legal.telvi.example" CACHE STRING "Host name of the service's legal pages")
set(TELVI_TERMS_FILE "user-terms.html" CACHE STRING "File name of the hosted user terms page")
set(TELVI_AMAP_MARKER_HOST "https://uri.amap.com" CACHE STRING "Scheme and host of the web map's marker links")
set(TELVI_MAP_TILE_HOST "https://tile.openstreetmap.org" CACHE STRING "Scheme and host (and port) of the location map's raster tiles")
set(TELVI_MAP_COPYRIGHT_HOST "https://www.openstreetmap.org" CACHE STRING "Scheme and host of the map data's copyright page")
set(TELVI_AVATAR_UPLOAD_TOKEN "token" CACHE STRING "The token field of the avatar upload")
set(TELVI_DEBUG_LOG "" CACHE STRING "1: the output carries users' texts; 0: never; empty: only a debug build's")

set(TELVI_SETTINGS_ENTRIES "")
foreach(name IN LISTS TELVI_SETTING_NAMES)
  string(REPLACE "\\" "\\\\" value "${TELVI_${name}}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(APPEND TELVI_SETTINGS_ENTRIES "    {\"${name}\", \"${value}\"},\n")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/settings_defaults.h.in
  ${CMAKE_BINARY_DIR}/generated/settings_defaults.h @ONLY)
