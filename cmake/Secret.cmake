# The agent's shared key with the ONT, compiled in. The default is the
# published development key; a firmware image must be built with its own.
set(UPLINKD_DEV_KEY "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
set(UPLINKD_SECRET_KEY "${UPLINKD_DEV_KEY}" CACHE STRING
    "uplinkd's 32-byte ONT key as 64 hexadecimal digits")

string(LENGTH "${UPLINKD_SECRET_KEY}" _key_len)
if(NOT _key_len EQUAL 64 OR NOT UPLINKD_SECRET_KEY MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR
    "UPLINKD_SECRET_KEY must be exactly 64 hexadecimal digits (32 bytes); "
    "got ${_key_len} characters. Example: -DUPLINKD_SECRET_KEY=$(openssl rand -hex 32)")
endif()
string(TOLOWER "${UPLINKD_SECRET_KEY}" _key)

# What --version, the status and the start-up log tell about the key. A
# deployment key shows only a fingerprint that names it without giving it
# away: the first 8 bytes of SHA-256 over its 64 lower-case hex digits, i.e.
#   printf %s <key> | tr A-F a-f | sha256sum | cut -c1-16
string(SHA256 _key_sha "${_key}")
string(SUBSTRING "${_key_sha}" 0 16 UPLINKD_KEY_FINGERPRINT)
if(_key STREQUAL UPLINKD_DEV_KEY)
  set(UPLINKD_KEY_IS_DEVELOPMENT 1)
  set(UPLINKD_KEY_DESCRIPTION "development key")
  message(WARNING
    "uplinkd is built with the public development key. "
    "Replace it for a deployment: -DUPLINKD_SECRET_KEY=<64 hex digits>")
else()
  set(UPLINKD_KEY_IS_DEVELOPMENT 0)
  set(UPLINKD_KEY_DESCRIPTION "deployment key, SHA-256 fingerprint ${UPLINKD_KEY_FINGERPRINT}")
endif()
message(STATUS "uplinkd's ONT key: ${UPLINKD_KEY_DESCRIPTION}")

set(UPLINKD_SECRET_KEY_BYTES "")
foreach(_i RANGE 0 62 2)
  string(SUBSTRING "${_key}" ${_i} 2 _byte)
  string(APPEND UPLINKD_SECRET_KEY_BYTES "0x${_byte}, ")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/uplinkd_key.h.in
               ${PROJECT_BINARY_DIR}/generated/uplinkd_key.h @ONLY)
